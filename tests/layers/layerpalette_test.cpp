// The palette file, the swatch pictures and the nearest-colour search.
#include "layers/layerpalettefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/appstate.h"
#include "layers/layercolormatch.h"
#include "layers/layerswatch.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"

namespace {

// Collects the log lines written while it lives.
class MessageCapture
{
public:
    // qInstallMessageHandler returns the handler that was in place, and the destructor puts that
    // one back, so captures have to end in the reverse of the order they began. Clearing the lines
    // here gives each capture an empty list, even when several follow one another in a loop.
    MessageCapture() { previous = qInstallMessageHandler(&Handler); lines().clear(); }
    ~MessageCapture() { qInstallMessageHandler(previous); }
    QString All() const { return lines().join('\n'); }
    bool Contains(const QString& text) const { return All().contains(text); }

private:
    // The handler is a plain function pointer and can't carry an object, so the lines live in a
    // static list that all captures share. Two captures alive at the same time would mix their
    // lines.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& m) { lines() << m; }
    QtMessageHandler previous = nullptr;
};

class Palette : public ::testing::Test
{
protected:
    // Each call overwrites the same palette.json, so a test can go through several contents in a
    // loop. The file is closed, and its content flushed, when f goes out of scope, which is before
    // the caller gets to open the path.
    QString Write(const QByteArray& content)
    {
        const QString path = dir.filePath("palette.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(Palette, FiveStringsChangeTheFirstFiveSlotsOnly)
{
    const QVector<QColor> c =
        LayerPaletteFile::Read(Write(R"(["111111", "222222", "333333", "444444", "555555"])"));
    ASSERT_EQ(c.size(), 32);
    // The five strings are multiples of 0x111111: slot 0 expects 0x111111 and slot 4 expects
    // 0x555555.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c[i], QColor::fromRgb(0x111111 * (i + 1))) << i;
    for (int i = 5; i < 32; ++i)
        EXPECT_EQ(c[i], DefaultLayerColor(i)) << i;
}

TEST_F(Palette, ThirtyThreeElementsIgnored)
{
    QByteArray list = "[";
    // The comma goes before every element but the first, which keeps the list valid JSON. Its
    // length, one more than the 32 slots, is then what makes the reader drop the whole list
    // instead of using the first 32 colours.
    for (int i = 0; i < 33; ++i)
        list += QByteArray(i ? "," : "") + "\"00ff00\"";
    list += "]";
    EXPECT_EQ(LayerPaletteFile::Read(Write(list)), LayerPaletteFile::Defaults());
}

TEST_F(Palette, ElementsAndDocumentsThatKeepTheDefaults)
{
    struct Case {
        const char* content;
        QColor slot0;
    };
    // Each document differs from a good one in one respect: an empty list, an object, a number, a
    // string that is no colour, or no JSON at all. The number 65280 is 0x00ff00, so a reader that
    // took numbers would give green and fail the case.
    const Case cases[] = {
        {"[]", DefaultLayerColor(0)},
        {R"({"0": "00ff00"})", DefaultLayerColor(0)},
        {"[65280]", DefaultLayerColor(0)},
        {R"(["zz"])", DefaultLayerColor(0)},
        {"not json", DefaultLayerColor(0)},
        {R"(["00ff00"])", QColor(0, 255, 0)},
        {R"(["80ff8000"])", QColor(255, 128, 0, 255)}, // its own alpha is ignored
    };
    for (const Case& c : cases) {
        const QVector<QColor> colors = LayerPaletteFile::Read(Write(c.content));
        EXPECT_EQ(colors[0], c.slot0) << c.content;
        EXPECT_EQ(colors[0].alpha(), 255) << c.content;
        // None of the documents has a usable second element, so slot 1 shows that a short or
        // refused list leaves the later slots alone.
        EXPECT_EQ(colors[1], DefaultLayerColor(1)) << c.content;
    }
    EXPECT_EQ(LayerPaletteFile::Read(dir.filePath("missing.json")), LayerPaletteFile::Defaults());
}

TEST_F(Palette, OversizeFileIsRefusedWithALogLineNamingIt)
{
    QByteArray big = R"(["00ff00")";
    // The padding is white space inside the list, so the file stays valid JSON and is ten bytes
    // over the limit. A reader that parsed it anyway would turn slot 0 green and fail the
    // comparison with the defaults.
    big += QByteArray(int(LayerPaletteFile::kMaxBytes), ' ');
    big += "]";
    const QString path = Write(big);
    MessageCapture log;
    EXPECT_EQ(LayerPaletteFile::Read(path), LayerPaletteFile::Defaults());
    EXPECT_TRUE(log.Contains(path)) << log.All().toStdString();
}

// Read at start-up: a FIFO or a folder in the file's place would hold up
// the window for ever if it were opened. It is skipped, logged by name, and
// left as it is.
TEST_F(Palette, AFifoOrAFolderIsSkippedWithALogLineAndLeftInPlace)
{
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {fifo, folder}) {
        // A new capture for each path, so that the line about the FIFO can't satisfy the check for
        // the folder.
        MessageCapture log;
        EXPECT_EQ(LayerPaletteFile::Read(path), LayerPaletteFile::Defaults());
        EXPECT_TRUE(log.Contains(QStringLiteral("Layer palette %1 ignored: ").arg(path))) << log.All().toStdString();
    }
    // The type is read from the file system again, because a FIFO replaced by a regular file of
    // the same name would still exist.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(LayerSwatchTest, LabelsAndTheirColours)
{
    EXPECT_EQ(LayerSwatch::Label(0, 1), "00");
    EXPECT_EQ(LayerSwatch::Label(8, 1), "08");
    EXPECT_EQ(LayerSwatch::Label(31, 2), "T2");
    EXPECT_EQ(LayerSwatch::LabelColor(DefaultLayerColor(0)), QColor(Qt::white));
    EXPECT_EQ(LayerSwatch::LabelColor(DefaultLayerColor(8)), QColor(Qt::black));

    // The label is drawn: a white label puts white pixels on black.
    QFont font;
    font.setPixelSize(64);
    const LayerSwatch labelled(DefaultLayerColor(0), LayerSwatch::Label(0, 1), font);
    const LayerSwatch plain(DefaultLayerColor(0), QString(), font);
    // Counts pixels with a grey value above 200, which leaves out the darker edge pixels of
    // smoothed text. The plain swatch has to count 0, so what is found on the labelled one comes
    // from the label.
    auto whitePixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) > 200;
        return n;
    };
    EXPECT_GT(whitePixels(labelled.Icon()), 50);
    EXPECT_GT(whitePixels(labelled.Swatch()), 5);
    EXPECT_EQ(whitePixels(plain.Icon()), 0);
}

TEST(LayerSwatchTest, CurrentSwatchIsAFrameAGapAndTheColour)
{
    const LayerSwatch s(QColor(10, 20, 30), QString(), QFont());
    const QImage& c = s.Current();
    ASSERT_EQ(c.size(), QSize(60, 40));
    struct Case {
        int x, y, alpha;
    };
    // The points pin down both sides of each border: a frame one pixel wide, a clear gap of three
    // rows above and below and two columns at the sides, then the block from (3, 4) to (56, 35).
    const Case cases[] = {
        {0, 0, 255},  {30, 0, 255},  {59, 20, 255}, {30, 39, 255}, // outer frame
        {30, 1, 0},   {30, 3, 0},    {30, 36, 0},   {30, 38, 0},   // gap rows
        {1, 20, 0},   {2, 20, 0},    {57, 20, 0},   {58, 20, 0},   // gap columns
        {3, 20, 255}, {30, 4, 255},  {56, 35, 255},                // inner block
    };
    for (const Case& k : cases)
        EXPECT_EQ(qAlpha(c.pixel(k.x, k.y)), k.alpha) << k.x << "," << k.y;
    EXPECT_EQ(QColor(c.pixel(30, 20)).rgb(), QColor(10, 20, 30).rgb());
}

TEST(ColorMatch, NearestSlotByDistanceAndLimit)
{
    // The search functions take no state argument and work on this AppState. The preferences and
    // the layer table both have to be there before the first search.
    AppState state;
    state.preferences = MakeOwned<Preferences>();
    BuildLayerTable();
    struct Case {
        QColor color;
        bool tools;
        bool loose;
        int slot;
    };
    // Slots 3 (#00e000) and 11 (#00a000) are 64 apart in green: #00c000 is
    // as near to both.
    const Case cases[] = {
        {QColor(1, 0, 0), false, false, 0},        {QColor(0, 192, 0), false, false, 3},
        {QColor(48, 16, 0), false, false, -1},     {QColor(48, 16, 0), false, true, 0},
        {QColor(0xf3, 0x69, 0x26), true, false, 30}, {QColor(0x0c, 0x96, 0xd9), true, false, 31},
    };
    // On a tie the lower slot wins: (0, 192, 0) is 32 away from slots 3 and 11 and gives 3. (48,
    // 16, 0) is too far from black in the strict mode, which gives -1, and gets slot 0 in the
    // loose one.
    for (const Case& c : cases) {
        state.preferences->LooseColorMatch = c.loose;
        EXPECT_EQ(FindNearestLayerColor(c.color, c.tools), c.slot) << c.color.name().toStdString();
    }
    state.preferences->LooseColorMatch = true;
    // The colour is exactly that of slot 30, but tool slots are no candidates unless they are
    // asked for, even with loose matching.
    EXPECT_NE(FindNearestLayerColor(QColor(0xf3, 0x69, 0x26), false), 30);
    // The second argument is a bit mask of the slots taken, bit 0 for slot 0. With all 32 bits set
    // nothing is free and the result is -1; the value 2 below sets bit 1 and so takes slot 1.
    EXPECT_EQ(FindNearestFreeLayerColor(QColor(0, 0, 0), 0xffffffffull), -1);
    EXPECT_EQ(FindNearestFreeLayerColor(QColor(0, 0, 250), 0), 1);
    EXPECT_EQ(FindNearestFreeLayerColor(QColor(0, 0, 250), 2), 9) << "slot 1 taken: the nearest free one";
}

} // namespace
