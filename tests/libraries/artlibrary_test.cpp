// Art library files: what the program writes is read back by a decoder of
// our own in Python (struct only), and damaged files made by another script
// are refused with a message that names them.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/gettargetfilenamedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artlibrary.h"
#include "libraries/artlibrarylist.h"
#include "services/preferences.h"

namespace {

// Tests the art library classes on files in a temporary folder. A typical test creates a library,
// adds shapes, saves, then looks at the result twice: through Dump, which runs a separate Python
// decoder, and through a second ArtLibrary that loads the same path. Graphics wait in the record's
// pending list until Save writes them, so checks before and after a save see different files. The
// fixture answers message boxes and name prompts from queues, which a test must fill before the
// call that asks. The last test covers the list of loaded libraries, which the fixture empties
// after each test.
QString ArtData(const QString& name) { return QStringLiteral(KX_TEST_DATA_DIR "/kxart/") + name; }

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same to the caller.
QByteArray ArtBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file as the independent decoder reads it.
QJsonObject Dump(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(KX_TEST_DATA_DIR "/kxart_dump.py"), path});
    // A program that did not start also ends up here, since waitForFinished then returns false.
    // The failure is recorded without stopping the test, because the function must return a value;
    // the empty object makes later size checks fail.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "kxart_dump.py failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Holds what the shapes and libraries of a test lean on. Members are destroyed in reverse order,
// so the shapes in owned go before the layer they point to, and state goes last.
class ArtLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        // Records the box, then presses the button whose label is next in boxAnswers. With an
        // empty queue or a label the box does not have, indexOf gives -1 and the escape button is
        // pressed, so an unexpected box never hangs a test.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            const QString answer = boxAnswers.isEmpty() ? QString() : boxAnswers.takeFirst();
            const int index = call.buttons.indexOf(answer);
            return index >= 0 ? index : call.escapeButton;
        });
        // An empty queue returns false, which stands for a cancelled prompt. Otherwise the next
        // answer is handed over as UTF-8.
        previousName = SetTargetFilenameResponder([this](const TargetFilenameCall& call, QByteArray& name, bool&) {
            nameCalls << call.title;
            if (nameAnswers.isEmpty())
                return false;
            name = nameAnswers.takeFirst().toUtf8();
            return true;
        });
    }
    void TearDown() override
    {
        // The list is emptied here, while state and the temporary folder still exist; both are
        // destroyed only after TearDown.
        FreeAllArtLibraries();
        SetMessageBoxResponder(previousBox);
        SetTargetFilenameResponder(previousName);
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // A rectangle of the given size centred on (cx, cy), owned by the test.
    Shape* Rect(float w, float h, float cx = 0, float cy = 0)
    {
        // RectShape takes half sizes: Rect(12.5f, 40.0f) builds it with 6.25 and 20, and the saved
        // entry then measures 12.5 by 40.
        auto r = std::make_unique<RectShape>(w / 2, h / 2);
        r->layer = &layer;
        r->SetTransform(Matrix2x3::FromTranslation(Point2(cx, cy)));
        owned.push_back(std::move(r));
        // The pointer stays valid when owned grows, because the vector moves the unique_ptrs and
        // not the shapes behind them.
        return owned.back().get();
    }
    ArtLibrary::ImportReader RectReader(float w, float h)
    {
        return [this, w, h](const QString&) -> std::unique_ptr<Shape> {
            auto r = std::make_unique<RectShape>(w / 2, h / 2);
            r->layer = &layer;
            return r;
        };
    }

    // Library code picks up these preferences without being passed them, as the
    // GroupImportedShapes test shows.
    AppState state;
    CutSetting layer;
    QTemporaryDir dir;
    // Keeps the shapes from Rect alive for the whole test; AddGraphic gets bare pointers.
    std::vector<std::unique_ptr<Shape>> owned;
    QList<MessageBoxCall> boxes;
    // Button labels, used from the front. Labels a call does not use up stay for the next box.
    QStringList boxAnswers;
    QStringList nameCalls;
    QStringList nameAnswers;
    // The responders in place before SetUp, put back by TearDown so that other tests do not call
    // into a destroyed fixture.
    MessageBoxResponder previousBox;
    TargetFilenameResponder previousName;
};

TEST_F(ArtLibraryTest, NewFileIsEightBytesAndLoadsEmpty)
{
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("new.kxart")));
    // The whole content is compared, so an extra byte or another byte order fails here.
    EXPECT_EQ(ArtBytes(Path("new.kxart")).toHex(), QByteArray("0000000800000000"));
    EXPECT_EQ(lib.name, QString("new"));
    ArtLibrary again;
    ASSERT_TRUE(again.Load(Path("new.kxart")));
    EXPECT_TRUE(again.entries.isEmpty());
    EXPECT_TRUE(again.lastModified.isValid());
}

// Follows two graphics from pending to stored: usable before the save, in the file after it, and
// still readable by a fresh record.
TEST_F(ArtLibraryTest, SavedGraphicsReadBackThroughTheIndependentDecoder)
{
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("signs.kxart")));
    ASSERT_TRUE(lib.AddGraphic({Rect(12.5f, 40.0f)}, "Star10"));
    // Two 5 wide squares centred on 0 and 20 reach from -2.5 to 22.5, which gives the width of 25
    // expected below.
    ASSERT_TRUE(lib.AddGraphic({Rect(5, 5), Rect(5, 5, 20, 0)}, "Star2"));
    EXPECT_EQ(lib.AddGraphic({Rect(1, 1)}, "star2"), false) << "the same name without regard to case";
    // Nothing is written before the save, but the pending graphic is usable.
    EXPECT_EQ(ArtBytes(Path("signs.kxart")).size(), 8);
    QByteArray xml;
    ASSERT_TRUE(lib.ReadGraphicData(lib.FindGraphic("Star2"), xml));
    EXPECT_TRUE(xml.contains("KestreluxShapes"));
    ASSERT_TRUE(lib.Save());
    EXPECT_TRUE(lib.pending.isEmpty());

    const QJsonObject dump = Dump(Path("signs.kxart"));
    EXPECT_EQ(dump["count"].toInt(), 2);
    EXPECT_TRUE(dump["contiguous"].toBool());
    EXPECT_TRUE(dump["indexEndsFile"].toBool());
    const QJsonArray entries = dump["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    // Star10 was added first, and plain text order would also put it first because '1' sorts
    // before '2'. Comparing the digits as numbers, 2 before 10, gives this order.
    EXPECT_EQ(entries[0].toObject()["name"].toString(), QString("Star2")) << "natural order";
    EXPECT_DOUBLE_EQ(entries[0].toObject()["width"].toDouble(), 25.0);
    EXPECT_EQ(entries[1].toObject()["name"].toString(), QString("Star10"));
    // The exact bits of the double are compared, so rounding on the way would show. 12.5 is 1.5625
    // times 2 to the 3rd: exponent 3 + 1023 = 0x402, fraction .5625 = 0x9, hence 4029 and zeros.
    EXPECT_EQ(entries[1].toObject()["widthHex"].toString(), QString("4029000000000000"));
    EXPECT_EQ(entries[1].toObject()["heightHex"].toString(), QString("4044000000000000"));
    for (const QJsonValue& v : entries) {
        const QJsonObject e = v.toObject();
        EXPECT_TRUE(e["pngSignature"].toBool());
        // A reader refuses or stops by the declared length, so it must equal what the list really
        // unpacks to.
        EXPECT_EQ(e["declaredLength"].toInt(), e["xmlLength"].toInt());
        EXPECT_TRUE(e["xmlStart"].toString().contains("KestreluxShapes"));
    }

    // Read back by the program: the shapes come out of the stored list.
    ArtLibrary again;
    ASSERT_TRUE(again.Load(Path("signs.kxart")));
    ASSERT_EQ(again.entries.size(), 2);
    // Index 0 is Star2, the graphic made of two rectangles, hence the two top-level shapes counted
    // below.
    ASSERT_TRUE(again.ReadGraphicData(0, xml));
    Document doc;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(doc.ReadShapes(&buffer, false));
    int top = 0;
    for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
        ++top;
    EXPECT_EQ(top, 2);
    QByteArray thumb;
    ASSERT_TRUE(again.ReadThumbnail(1, thumb));
    EXPECT_TRUE(thumb.startsWith("\x89PNG"));
}

TEST_F(ArtLibraryTest, NamesAreCutWholeAndLongNamesHaveNoTerminator)
{
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("names.kxart")));
    const QString exact(52, QChar('n'));
    // 51 letters, then an emoji that takes two UTF-16 units, then four more letters: 57 units in
    // all. A cut at 52 would fall between the two halves of the emoji.
    const QString longer = QString(51, QChar('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    ASSERT_TRUE(lib.AddGraphic({Rect(1, 1)}, exact));
    ASSERT_TRUE(lib.AddGraphic({Rect(1, 1)}, longer));
    ASSERT_TRUE(lib.Save());
    const QJsonArray entries = Dump(Path("names.kxart"))["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    // The emoji does not fit into the 52nd unit: the cut leaves it out
    // instead of keeping half a pair.
    EXPECT_EQ(entries[0].toObject()["name"].toString(), QString(51, QChar('a')));
    EXPECT_EQ(entries[1].toObject()["name"].toString(), exact);
    // A name of 52 units fills its field and leaves no room for a terminator, so a reader must
    // stop at the field's end. The reload below checks that the program does.
    EXPECT_FALSE(entries[1].toObject()["terminated"].toBool());
    ArtLibrary again;
    ASSERT_TRUE(again.Load(Path("names.kxart")));
    EXPECT_GE(again.FindGraphic(exact), 0);
    EXPECT_EQ(ArtLibrary::CutName(QString(60, QChar('x'))).size(), 52);
}

// Entries are sorted by name while pending bytes sit in a list of their own. The test mixes
// removals and renames before a save to show that each entry still gets its own bytes.
TEST_F(ArtLibraryTest, RemovingAndRenamingKeepPendingBytesWithTheirEntry)
{
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("p.kxart")));
    ASSERT_TRUE(lib.AddGraphic({Rect(10, 10)}, "Alpha"));
    ASSERT_TRUE(lib.AddGraphic({Rect(20, 20)}, "Beta"));
    ASSERT_TRUE(lib.Save());
    const qint64 sizeWithBoth = QFileInfo(Path("p.kxart")).size();
    // Pending graphics removed and renamed before any save.
    ASSERT_TRUE(lib.AddGraphic({Rect(30, 30)}, "Gamma"));
    ASSERT_TRUE(lib.AddGraphic({Rect(40, 40)}, "Delta"));
    ASSERT_TRUE(lib.RemoveGraphic(lib.FindGraphic("Gamma")));
    int at = -1;
    // The entries are Alpha, Beta and Delta at this point. The new name sorts before Alpha, so the
    // entry moves to index 0 and that index comes back through the last argument.
    ASSERT_TRUE(lib.RenameGraphic(lib.FindGraphic("Delta"), "Aardvark", &at));
    EXPECT_EQ(at, 0);
    ASSERT_TRUE(lib.RemoveGraphic(lib.FindGraphic("Alpha")));
    EXPECT_FALSE(lib.RenameGraphic(lib.FindGraphic("Beta"), "aardvark")) << "taken, in another case";
    // Changing only the case of a graphic's own name is allowed; the clash test must not count the
    // entry itself.
    ASSERT_TRUE(lib.RenameGraphic(lib.FindGraphic("Beta"), "BETA", &at));
    ASSERT_TRUE(lib.Save());

    const QJsonObject dump = Dump(Path("p.kxart"));
    EXPECT_TRUE(dump["contiguous"].toBool());
    const QJsonArray entries = dump["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject()["name"].toString(), QString("Aardvark"));
    // Delta was the 40 wide shape and the removed Gamma the 30 wide one. A width of 30 here would
    // mean that the bytes followed the position instead of the name.
    EXPECT_DOUBLE_EQ(entries[0].toObject()["width"].toDouble(), 40.0) << "Delta's own bytes";
    EXPECT_EQ(entries[1].toObject()["name"].toString(), QString("BETA"));
    EXPECT_DOUBLE_EQ(entries[1].toObject()["width"].toDouble(), 20.0);
    EXPECT_GT(sizeWithBoth, 8);
    // The removed graphic's bytes are gone from the data area.
    ArtLibrary again;
    ASSERT_TRUE(again.Load(Path("p.kxart")));
    QByteArray xml;
    // Reading each entry proves that the stored positions were brought up to date after Alpha left
    // the file.
    for (int i = 0; i < again.entries.size(); ++i)
        EXPECT_TRUE(again.ReadGraphicData(i, xml)) << i;
}

// Damage to the index refuses the file at load. Damage inside one graphic's shape list, as in
// bomb.kxart, lets the library load and shows only when that graphic is read.
TEST_F(ArtLibraryTest, DamagedFilesAreRefusedWithTheirName)
{
    struct Case {
        const char* file;
        bool loads;
        // Entries expected after Load. Refused files expect 0, so a failed load must not leave a
        // partly filled record.
        int entries;
    };
    const Case cases[] = {
        {"empty.kxart", true, 0},        {"two.kxart", true, 2},
        {"short.kxart", false, 0},       {"hugecount.kxart", false, 0},
        {"negativeindex.kxart", false, 0}, {"notend.kxart", false, 0},
        {"pastend.kxart", false, 0},     {"negativesize.kxart", false, 0},
        {"intoheader.kxart", false, 0},  {"duplicates.kxart", true, 1},
        {"bomb.kxart", true, 1},         {"badthumb.kxart", true, 1},
        {"hugethumb.kxart", true, 2},    {"shapebomb.kxart", true, 1},
        {"missing.kxart", false, 0},
    };
    for (const Case& c : cases) {
        ArtLibrary lib;
        QString error;
        EXPECT_EQ(lib.Load(ArtData(c.file), &error), c.loads) << c.file;
        EXPECT_EQ(lib.entries.size(), c.entries) << c.file;
        if (!c.loads) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.file))) << c.file << ": " << error.toStdString();
        }
    }
    ArtLibrary dup;
    ASSERT_TRUE(dup.Load(ArtData("duplicates.kxart")));
    EXPECT_DOUBLE_EQ(dup.entries[0].width, 1.0) << "the first record of a name stays";
    ArtLibrary bomb;
    ASSERT_TRUE(bomb.Load(ArtData("bomb.kxart")));
    QByteArray xml;
    EXPECT_FALSE(bomb.ReadGraphicData(0, xml)) << "a declared 4 GiB is refused before it is allocated";
    ArtLibrary two;
    ASSERT_TRUE(two.Load(ArtData("two.kxart")));
    EXPECT_EQ(two.entries[0].name, QString("Star2"));
    ASSERT_TRUE(two.ReadGraphicData(1, xml));
    EXPECT_TRUE(xml.contains("<Shape Type=\"Ellipse\""));
}

TEST_F(ArtLibraryTest, ShapeListsStopAtWhatTheyMakeAndSayWhy)
{
    // Libraries made here: a shape list declaring exactly the bound whose
    // stream makes more, and one a byte past the bound (both a few KB).
    auto library = [this](const QString& name, quint32 declares, qint64 makes) {
        // A run of one repeated character packs to a few KB. qCompress puts the unpacked length in
        // front as four big-endian bytes, and the next line overwrites them with the length to
        // declare.
        QByteArray data = qCompress(QByteArray(int(makes), '<'), 9);
        qToBigEndian<quint32>(declares, data.data());
        ArtLibrary lib;
        EXPECT_TRUE(lib.CreateFile(Path(name)));
        // Entry and pending data are filled in by hand under one name, since AddGraphic would
        // build a correct shape list by itself.
        lib.entries.append({QStringLiteral("Bomb"), 0, 0, 0, int(data.size()), 1.0f, 1.0f});
        lib.pending.append({QStringLiteral("Bomb"), QByteArray(), data});
        EXPECT_TRUE(lib.Save());
        return Path(name);
    };
    const qint64 bound = ArtLibrary::MaxShapeListBytes;
    // Two different refusals. A declared length above the bound is turned down from the number
    // alone: bound + 1 fails although its stream matches. A length within the bound is accepted at
    // first, and the list counts as damaged when the stream makes more, as with 100 declared and 1
    // MiB made.
    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {ArtData("bomb.kxart"), "would make more than 64 MB"},   // declares 4 GiB
        {ArtData("shapebomb.kxart"), "damaged"},                 // declares 100 bytes, makes 1 MiB
        {library("atbound.kxart", quint32(bound), bound + 4096), "damaged"},
        {library("pastbound.kxart", quint32(bound + 1), bound + 1), "would make more than 64 MB"},
    };
    for (const Case& c : cases) {
        ArtLibrary lib;
        ASSERT_TRUE(lib.Load(c.path)) << c.path.toStdString();
        // Starts with old content so that the isEmpty check proves a failed read clears the
        // output.
        QByteArray xml = "old";
        QString error;
        EXPECT_FALSE(lib.ReadGraphicData(0, xml, &error)) << c.path.toStdString();
        EXPECT_TRUE(xml.isEmpty());
        // The message must name the file in the platform's notation, the graphic and the reason.
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.path)) && error.contains("\"Bomb\"")
                    && error.contains(c.reason))
            << error.toStdString();
    }
}

TEST_F(ArtLibraryTest, SaveFailuresLeaveFileAndRecordAlone)
{
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("s.kxart")));
    ASSERT_TRUE(lib.AddGraphic({Rect(10, 10)}, "Kept"));
    ASSERT_TRUE(lib.Save());
    // A temporary file of the old scheme's name no longer stops a save.
    QFile stale(Path("s__tempkxart"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(lib.AddGraphic({Rect(20, 20)}, "New"));
    ASSERT_TRUE(lib.Save());
    const QByteArray good = ArtBytes(Path("s.kxart"));

    // The stored graphics cannot be copied (the file was cut behind the
    // program's back): the save fails, says so, and keeps the pending one.
    ASSERT_TRUE(lib.AddGraphic({Rect(30, 30)}, "Third"));
    QFile cut(Path("s.kxart"));
    // Kept and New now exist only in the file, and 20 bytes cannot hold them, so Save cannot copy
    // them into the new file.
    ASSERT_TRUE(cut.resize(20));
    QString error;
    EXPECT_FALSE(lib.Save(&error));
    EXPECT_TRUE(error.contains("s.kxart")) << error.toStdString();
    // Still 20 bytes: the failed save did not touch the target. With Third still pending, the
    // caller can try again.
    EXPECT_EQ(QFileInfo(Path("s.kxart")).size(), 20);
    EXPECT_EQ(lib.pending.size(), 1);

    // A folder that is gone: the failure is reported, nothing pretends.
    ArtLibrary lost;
    QTemporaryDir gone;
    ASSERT_TRUE(lost.CreateFile(gone.path() + "/lost.kxart"));
    ASSERT_TRUE(lost.AddGraphic({Rect(5, 5)}, "X"));
    // The folder goes after the graphic was added, so the save itself has to notice that it cannot
    // write.
    ASSERT_TRUE(gone.remove());
    EXPECT_FALSE(lost.IsWritable());
    EXPECT_FALSE(lost.Save(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(good.isEmpty());
}

TEST_F(ArtLibraryTest, ImportAsksAboutTakenNamesAndEscapeSkips)
{
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("i.kxart")));
    QString name;
    ASSERT_TRUE(lib.ImportGraphicFile("/somewhere/Logo.svg", RectReader(10, 10), name));
    EXPECT_EQ(name, QString("Logo"));
    ASSERT_TRUE(lib.Save());

    // Escape: skipped, the existing graphic untouched.
    ASSERT_TRUE(lib.ImportGraphicFile("/elsewhere/logo.svg", RectReader(30, 30), name));
    EXPECT_TRUE(name.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QString("Name already in use"));
    EXPECT_EQ(boxes[0].buttons, QStringList({"Skip", "Rename", "Replace"}));
    EXPECT_EQ(boxes[0].buttons.value(boxes[0].escapeButton), QString("Skip"));
    EXPECT_DOUBLE_EQ(lib.entries[0].width, 10.0);

    // Rename, first cancelled (the box again), then to a free name.
    boxAnswers << "Rename" << "Rename";
    // "Logo 2" is free and is taken at the first prompt, so one of the two "Rename" answers stays
    // in the queue.
    nameAnswers << "Logo 2";
    ASSERT_TRUE(lib.ImportGraphicFile("/x/Logo.svg", RectReader(20, 20), name));
    EXPECT_EQ(name, QString("Logo 2"));
    EXPECT_EQ(nameCalls.size(), 1);

    // Replace: the old graphic goes, the new one takes its name.
    boxAnswers << "Replace";
    ASSERT_TRUE(lib.ImportGraphicFile("/y/Logo.svg", RectReader(40, 40), name));
    EXPECT_EQ(name, QString("Logo"));
    ASSERT_TRUE(lib.Save());
    ArtLibrary again;
    ASSERT_TRUE(again.Load(Path("i.kxart")));
    ASSERT_EQ(again.entries.size(), 2);
    EXPECT_DOUBLE_EQ(again.entries[again.FindGraphic("Logo")].width, 40.0);

    // A reader that gives nothing, a read-only library.
    EXPECT_FALSE(lib.ImportGraphicFile("/z/None.svg", [](const QString&) { return std::unique_ptr<Shape>(); }, name));
    ArtLibrary readOnly;
    // A path set by hand to a file that was never created makes a library that cannot be written,
    // and the import is refused.
    readOnly.path = Path("absent.kxart");
    EXPECT_FALSE(readOnly.ImportGraphicFile("/z/A.svg", RectReader(1, 1), name));
}

TEST_F(ArtLibraryTest, ImportedGroupsComeApartUnlessGroupsAreKept)
{
    auto groupReader = [this](const QString&) -> std::unique_ptr<Shape> {
        auto g = std::make_unique<GroupShape>();
        // Two 10 by 10 squares centred on x = 0 and 30 reach from -5 to 35, so the group measures
        // 40 by 10.
        for (float x : {0.0f, 30.0f}) {
            auto r = std::make_unique<RectShape>(5.0f, 5.0f);
            r->layer = &layer;
            r->SetTransform(Matrix2x3::FromTranslation(Point2(x, 0)));
            g->AddChild(std::move(r), false);
        }
        g->SetTransform(Matrix2x3::FromTranslation(Point2(100, 50)));
        return g;
    };
    ArtLibrary lib;
    ASSERT_TRUE(lib.CreateFile(Path("g.kxart")));
    for (bool keep : {false, true}) {
        // Read at import time, so each round sees its own setting: the group is first taken apart,
        // then kept whole.
        state.preferences->GroupImportedShapes = keep;
        QString name;
        ASSERT_TRUE(lib.ImportGraphicFile(keep ? "/a/Kept.svg" : "/a/Apart.svg", groupReader, name));
        QByteArray xml;
        ASSERT_TRUE(lib.ReadGraphicData(lib.FindGraphic(name), xml));
        Document doc;
        QBuffer buffer(&xml);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_TRUE(doc.ReadShapes(&buffer, false));
        int top = 0;
        for (Shape* s = doc.GetFirstShape(); s; s = s->Next())
            ++top;
        EXPECT_EQ(top, keep ? 1 : 2) << name.toStdString();
        // Either way the graphic keeps its size and place.
        const ArtLibraryEntry* e = lib.GetEntry(lib.FindGraphic(name));
        ASSERT_NE(e, nullptr);
        EXPECT_NEAR(e->width, 40.0, 1e-3);
        EXPECT_NEAR(e->height, 10.0, 1e-3);
        // The group moves its content by 100, so the first square's left edge is 100 - 5 = 95.
        // Children taken out without the group's transform would start at -5.
        const Rect2 b = doc.GetFirstShape()->GetBounds();
        EXPECT_NEAR(b.x, 95.0, 1e-3);
    }
}

TEST_F(ArtLibraryTest, TheListKeepsNameOrderAndFindsByPathThenName)
{
    QDir().mkpath(Path("a"));
    QDir().mkpath(Path("b"));
    // Each record lives for one round; what remains is an empty file on disk for LoadArtLibrary to
    // pick up.
    for (const QString& p : {Path("a/Signs10.kxart"), Path("a/Signs2.kxart"), Path("b/signs2.kxart")}) {
        ArtLibrary lib;
        ASSERT_TRUE(lib.CreateFile(p));
    }
    EXPECT_TRUE(LoadArtLibrary(Path("a/Signs10.kxart")));
    EXPECT_TRUE(LoadArtLibrary(Path("a/Signs2.kxart")));
    EXPECT_TRUE(LoadArtLibrary(Path("b/signs2.kxart")));
    EXPECT_FALSE(LoadArtLibrary(Path("a/Signs2.kxart"))) << "listed already";
    QString error;
    EXPECT_FALSE(LoadArtLibrary(ArtData("pastend.kxart"), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(GetArtLibraryCount(), 3);
    // Sorted by library name with case ignored and digits compared as numbers, so the signs2 from
    // folder b stands between Signs2 and Signs10.
    EXPECT_EQ(GetArtLibrary(0)->path, Path("a/Signs2.kxart"));
    EXPECT_EQ(GetArtLibrary(1)->path, Path("b/signs2.kxart"));
    EXPECT_EQ(GetArtLibrary(2)->path, Path("a/Signs10.kxart"));
    EXPECT_EQ(GetArtLibrary(1)->GetListIndex(), 1);
    EXPECT_EQ(FindArtLibrary("/nowhere/Signs10.kxart"), GetArtLibrary(2)) << "by name when the path is not listed";
    EXPECT_EQ(FindArtLibrary("/nowhere/Other.kxart"), nullptr);

    StoreArtLibraryPaths();
    EXPECT_EQ(state.preferences->ArtLibraries,
              QStringList({Path("a/Signs2.kxart"), Path("b/signs2.kxart"), Path("a/Signs10.kxart")}));

    // Another program changes a file: the record is read again.
    EXPECT_FALSE(ReloadChangedArtLibraries());
    // QFile::copy does not overwrite, so the old file has to go first.
    QFile::remove(Path("a/Signs2.kxart"));
    QFile::copy(ArtData("two.kxart"), Path("a/Signs2.kxart"));
    QFile touched(Path("a/Signs2.kxart"));
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // A minute ahead, so the change shows even if the copy's own time equals the one in the
    // record.
    touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    touched.close();
    EXPECT_TRUE(ReloadChangedArtLibraries());
    EXPECT_EQ(GetArtLibrary(0)->entries.size(), 2);

    EXPECT_TRUE(UnloadArtLibrary(Path("b/signs2.kxart")));
    EXPECT_EQ(GetArtLibraryCount(), 2);
    FreeAllArtLibraries();
    EXPECT_EQ(GetArtLibraryCount(), 0);
}

} // namespace
