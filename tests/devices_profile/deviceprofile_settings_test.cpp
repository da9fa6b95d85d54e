/*
 * Checks how a DeviceProfile stores and returns JSON settings, picks its icon and interpolates
 * scan offsets, and which texts pass as device GUIDs. Tests that need a profile build their own,
 * so no settings carry over from one test to another; the shared input is the protocol registry,
 * whose GRBL entry supplies the fallback logo. Most tests run over a table that sets the expected
 * result beside its input. PngBase64 makes real PNG data in memory, so that the icon limits can be
 * probed at exact sizes.
 */
#include "devicecore/deviceguid.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "fixtures.h"

#include <QBuffer>
#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace {

TEST(DeviceProfileSettings, TypedGettersAnswerOnlyForTheirJsonType)
{
    DeviceProfile p;
    p.SetInt(QStringLiteral("NetworkPort"), 23);
    p.SetString(QStringLiteral("Text"), QStringLiteral("G21"));
    p.SetBool(QStringLiteral("Flag"), true);
    p.SetFloat(QStringLiteral("Half"), 0.5f);
    // JSON has a single number type, so the int 23 is held as the double 23.0. This is also why
    // GetInt answers for the float stored under Half.
    EXPECT_EQ(p.Settings.value("NetworkPort"), QJsonValue(23.0));

    // Each getter against each stored type: only the matching one answers,
    // the others leave the sentinel in the output.
    const QStringList keys = {"NetworkPort", "Text", "Flag", "Half", "Missing"};
    // The columns of the three answer tables follow the order of keys, so a new key needs an entry
    // in each of them.
    const bool intAnswers[] = {true, false, false, true, false};
    const bool stringAnswers[] = {false, true, false, false, false};
    const bool boolAnswers[] = {false, false, true, false, false};
    for (int i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i].toStdString());
        // Neither stored number converts to -7 (23 stays 23 and 0.5 becomes 0), so an unchanged n
        // shows that a refusing getter wrote nothing.
        int n = -7;
        EXPECT_EQ(p.GetInt(keys[i], n), intAnswers[i]);
        if (!intAnswers[i]) {
            EXPECT_EQ(n, -7);
        }
        QString s = QStringLiteral("sentinel");
        EXPECT_EQ(p.GetString(keys[i], s), stringAnswers[i]);
        if (!stringAnswers[i]) {
            EXPECT_EQ(s, "sentinel");
        }
        // A bool has no spare value for a sentinel. False serves because the one stored flag is
        // true.
        bool b = false;
        EXPECT_EQ(p.GetBool(keys[i], b), boolAnswers[i]);
        if (!boolAnswers[i]) {
            EXPECT_FALSE(b);
        }
    }
    int port = 0;
    EXPECT_TRUE(p.GetInt(QStringLiteral("NetworkPort"), port));
    EXPECT_EQ(port, 23);
    float half = 0;
    EXPECT_TRUE(p.GetFloat(QStringLiteral("Half"), half));
    // An exact comparison is fair here: 0.5 is a power of two and passes from float to double and
    // back without rounding.
    EXPECT_EQ(half, 0.5f);
}

TEST(DeviceProfileSettings, GetIntTruncatesTowardZeroAndClampsOutsideNumbers)
{
    struct Case
    {
        double stored;
        int expected;
    };
    // -2.9 must give -2 and not the -3 that rounding down would give. 1e12 lies beyond the int
    // range, and 1e300 beyond 64-bit integers too, so the range has to be checked on the double
    // before the conversion.
    const Case cases[] = {{2.9, 2}, {-2.9, -2}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {1e300, INT_MAX}};
    for (const Case& c : cases) {
        DeviceProfile p;
        p.Settings.insert("N", c.stored);
        int n = 0;
        EXPECT_TRUE(p.GetInt(QStringLiteral("N"), n));
        EXPECT_EQ(n, c.expected) << c.stored;
    }
}

TEST(DeviceProfileSettings, DoubleListStopsAtFirstNonNumber)
{
    DeviceProfile p;
    p.SetDoubleList(QStringLiteral("L"), {1.5, 2.5, 3.5});
    // The old 9 must be gone afterwards: a found array replaces the list and is not appended to
    // it.
    QList<double> out{9};
    EXPECT_TRUE(p.GetDoubleList(QStringLiteral("L"), out));
    EXPECT_EQ(out, (QList<double>{1.5, 2.5, 3.5}));

    // The result is false, yet the numbers before the text stay in the output, so a caller has to
    // look at the return value and not at whether the list is empty.
    p.Settings.insert("Mixed", QJsonArray{1, 2, "x", 4});
    EXPECT_FALSE(p.GetDoubleList(QStringLiteral("Mixed"), out));
    EXPECT_EQ(out, (QList<double>{1, 2}));

    p.Settings.insert("Scalar", 5);
    // A value that is no array leaves the output alone, unlike the mixed array above, which had
    // already replaced it.
    out = {9};
    EXPECT_FALSE(p.GetDoubleList(QStringLiteral("Scalar"), out));
    EXPECT_EQ(out, (QList<double>{9}));
}

TEST(DeviceProfileSettings, ObjectsRoundTripAndRemoveSettingDropsKey)
{
    DeviceProfile p;
    QVariantMap map{{"a", 1.0}, {"b", "two"}};
    p.SetObject(QStringLiteral("Obj"), map);
    // The stale key must vanish, since GetObject replaces the map and does not merge into it.
    QVariantMap out{{"stale", 1}};
    EXPECT_TRUE(p.GetObject(QStringLiteral("Obj"), out));
    EXPECT_EQ(out, map);
    EXPECT_FALSE(p.GetObject(QStringLiteral("Missing"), out));
    p.RemoveSetting(QStringLiteral("Obj"));
    // Removing an absent key is allowed. The empty Settings below also show that neither this call
    // nor the failed GetObject created an entry.
    p.RemoveSetting(QStringLiteral("Missing"));
    EXPECT_TRUE(p.Settings.isEmpty());
}

// Saves a plain red image through an in-memory buffer and returns the bytes as base64 text, the
// form in which the DeviceIcon setting holds a picture.
QString PngBase64(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

TEST(DeviceProfileIcon, DecodesSmallPictureElseFallsBackToTypeLogo)
{
    const QImage logo = DeviceProfile::FromDescriptor(FindProtocolByName("GRBL")).GetIcon();
    // Without this stop, a null logo would equal a null icon and the fallback cases below would
    // pass for the wrong reason.
    ASSERT_FALSE(logo.isNull()) << "the GRBL logo is compiled in";

    struct Case
    {
        const char* what;
        QString icon;
        QSize expected;   // invalid: the type's logo
    };
    // A side of 1024 is taken and 1025 refused, so the limit itself still counts as allowed. The
    // other refusals cover each stage: text length, base64 decoding and picture decoding.
    const Case cases[] = {
        {"small picture", PngBase64(16, 12), QSize(16, 12)},
        {"limit size", PngBase64(1024, 1), QSize(1024, 1)},
        {"too wide", PngBase64(1025, 1), QSize()},
        {"not base64", QStringLiteral("%%%%not base64%%%%"), QSize()},
        {"not a picture", QString::fromLatin1(QByteArray("just text").toBase64()), QSize()},
        {"too long", QString(DeviceProfile::kMaxIconBase64Length + 4, QLatin1Char('A')), QSize()},
        {"empty", QString(), QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceProfile p;
        // The name alone is enough for the fallback, because GetIcon finds the type's logo through
        // it.
        p.Name = QStringLiteral("GRBL");
        p.SetString(QStringLiteral("DeviceIcon"), c.icon);
        const QImage icon = p.GetIcon();
        if (c.expected.isValid()) {
            EXPECT_EQ(icon.size(), c.expected);
        } else {
            EXPECT_EQ(icon, logo);
        }
    }
}

TEST(DeviceProfileIcon, HeaderClaimingHugePictureIsNotDecoded)
{
    DeviceProfile p;
    ASSERT_TRUE(p.ReadJson(LoadFixture(QStringLiteral("icon_huge_header.json"))));
    const QImage icon = p.GetIcon();
    EXPECT_LE(icon.width(), DeviceProfile::kMaxIconSide);
    // The limit above would also hold for an empty picture, whose width is 0; equal size with the
    // GRBL logo rules that out.
    EXPECT_EQ(icon.size(), DeviceProfile::FromDescriptor(FindProtocolByName("GRBL")).GetIcon().size());
}

TEST(DeviceProfileIcon, UnknownTypeWithoutIconGivesEmptyPicture)
{
    DeviceProfile p;
    // Type names are matched with their case, so the lower-case spelling finds no type and
    // therefore no logo to fall back to.
    p.Name = QStringLiteral("grbl");
    EXPECT_TRUE(p.GetIcon().isNull());
}

TEST(DeviceProfileScanOffset, InterpolatesAndExtrapolatesLinearly)
{
    DeviceProfile p;
    // Each entry holds speed, line shift and start adjust, in rising order of speed.
    p.ReverseIntervals = {{100, 0.2f, 0.0f}, {200, 0.4f, 1.0f}, {400, 0.6f, 3.0f}};
    EXPECT_EQ(p.GetScanOffset(150).LineShift, 0.0f) << "switched off";
    p.ReverseIntervalCompensation = true;

    // Oracle: the straight lines through neighbouring entries.
    struct Case
    {
        float speed, shift, adjust;
    };
    // For 500 the last two entries give a factor of (500 - 200) / 200 = 1.5, hence 0.4 + 1.5 x 0.2
    // = 0.7 and 1 + 1.5 x 2 = 4. For 50 the factor is -0.5, so the shift becomes 0.1, while the
    // plain line would put the adjust at -0.5 instead of the expected 0.
    const Case cases[] = {
        {150, 0.3f, 0.5f},   // between the first two
        {300, 0.5f, 2.0f},   // between the last two
        {200, 0.4f, 1.0f},   // on an entry
        {500, 0.7f, 4.0f},   // past the end: the last two extend
        {50, 0.1f, 0.0f},    // below the first: adjust is 0 there and stays 0
        {100, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        const ScanOffsetEntry e = p.GetScanOffset(c.speed);
        EXPECT_EQ(e.Speed, c.speed);
        EXPECT_NEAR(e.LineShift, c.shift, 1e-6) << c.speed;
        EXPECT_NEAR(e.StartAdjust, c.adjust, 1e-6) << c.speed;
    }

    // One entry defines no line, so its values hold unchanged even at a speed far from its own.
    p.ReverseIntervals = {{100, 0.2f, 0.7f}};
    EXPECT_EQ(p.GetScanOffset(900).LineShift, 0.2f);
    EXPECT_EQ(p.GetScanOffset(900).StartAdjust, 0.7f);
    p.ReverseIntervals = {{100, 0.2f, 0.7f}, {100, 0.5f, 0.9f}};
    EXPECT_TRUE(std::isfinite(p.GetScanOffset(150).LineShift)) << "equal speeds must not divide by zero";
}

TEST(DeviceGuid, OnlyTenAsciiLettersAndDigitsAreValid)
{
    struct Case
    {
        QString guid;
        bool valid;
    };
    // The path, the trailing blank and the umlaut cases are all ten characters long, so a length
    // check alone would let them through. The two UTF-8 bytes at the end decode to one letter,
    // which is a letter but not an ASCII one.
    const Case cases[] = {
        {QStringLiteral("Ab3dE5gH9k"), true}, {QStringLiteral("0123456789"), true},
        {QStringLiteral("Ab3dE5gH9"), false}, {QStringLiteral("Ab3dE5gH9kk"), false},
        {QStringLiteral("../../etc/"), false}, {QStringLiteral("Ab3dE5gH9 "), false},
        {QString::fromUtf8("Ab3dE5gH9\xc3\xa4"), false}, {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDeviceGuid(c.guid), c.valid) << c.guid;
}

TEST(DeviceGuid, NewIdentifiersAreValidAndDiffer)
{
    QSet<QString> seen;
    // Ten characters out of 62 allow about 8.4e17 identifiers, so a repeat within 200 points at
    // the generator and not at chance.
    for (int i = 0; i < 200; ++i) {
        const QString g = MakeDeviceGuid();
        EXPECT_TRUE(IsValidDeviceGuid(g)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200);
}

} // namespace
