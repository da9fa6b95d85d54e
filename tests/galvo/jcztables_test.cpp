/*
 * Checks what the protocol derives from the device settings when it loads them: the two correction
 * tables and the transform from the design field to board units. Each case puts its values in a
 * device profile, loads it without any board connection and reads the results back. The tables are
 * compared with hand-worked entries and with the output of a separate Python script. Correction
 * files are written to a temporary folder, and reloading one protocol object shows which tables
 * survive a change of file.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

#include "galvo/protocol_jczfiber.h"
#include "galvotestsupport.h"

namespace {

// Entries along one side of a table: -32 to 32 with the centre, so a table has 65 * 65 = 4225
// words.
constexpr int kSide = 65;

// The outer index moves in strides of 65, so At(-32, -32) is entry 0 and At(0, 32) is 32 * 65 + 64
// = 2144.
int At(int i, int j) // outer index i, inner index j, both -32..32
{
    return (i + 32) * kSide + (j + 32);
}

// The profile is declared before the protocol, so it is built first and destroyed last, and the
// pointer handed over stays valid. A test may change the profile's settings and call LoadSettings
// again to see the effect.
struct LoadedProtocol
{
    DeviceProfile profile;
    Protocol_JCZFiber protocol;

    explicit LoadedProtocol(const QJsonObject& settings, float width = 100, float height = 100)
        : profile(GalvoDevice(settings, width, height))
    {
        protocol.SetDeviceProfile(&profile);
        protocol.LoadSettings();
    }
};

TEST(JczTablesTest, DistortionValuesGiveTheWorkedTables)
{
    {
        // Neutral values give empty tables, not tables of zeros, and the first load still reports
        // a change.
        LoadedProtocol neutral(QJsonObject{});
        EXPECT_TRUE(neutral.protocol.XTable().empty());
        EXPECT_TRUE(neutral.protocol.YTable().empty());
        EXPECT_FALSE(neutral.protocol.CorrectionFileInUse());
        EXPECT_TRUE(neutral.protocol.TableChanged());
    }
    {
        LoadedProtocol bulge(QJsonObject{{"Galvo_1_Bulge", 1.01}});
        const std::vector<uint16_t>& x = bulge.protocol.XTable();
        const std::vector<uint16_t>& y = bulge.protocol.YTable();
        ASSERT_EQ(x.size(), 4225u);
        ASSERT_EQ(y.size(), 4225u);
        // One percent of 32768 is 327.68, rounded to 328. Entries are sign and magnitude, so the
        // opposite edge has the same 328 with the top bit set, not a two's complement value.
        EXPECT_EQ(x[At(0, 32)], 328);
        EXPECT_EQ(x[At(0, -32)], 0x8000 + 328);
        EXPECT_EQ(x[At(0, 0)], 0);
        for (int j = -32; j <= 32; ++j) {
            EXPECT_EQ(x[At(32, j)], 0);
            EXPECT_EQ(x[At(-32, j)], 0);
        }
        for (uint16_t entry : y)
            EXPECT_EQ(entry, 0);
    }
    {
        LoadedProtocol skew(QJsonObject{{"Galvo_1_Skew", 1.1}});
        const std::vector<uint16_t>& x = skew.protocol.XTable();
        // The shift follows the outer index and is the same along the inner one: 1638 at the edge
        // and half of it, 819, at index 16.
        for (int j = -32; j <= 32; ++j) {
            EXPECT_EQ(x[At(32, j)], 1638);
            EXPECT_EQ(x[At(-32, j)], 0x8000 + 1638);
            EXPECT_EQ(x[At(16, j)], 819);
        }
    }
    {
        // Galvo 2's table runs along its own axis: the outer index is the
        // column.
        LoadedProtocol skew(QJsonObject{{"Galvo_2_Skew", 1.1}});
        const std::vector<uint16_t>& y = skew.protocol.YTable();
        // Here the loop variable is the outer index and the sign changes with the inner one, the
        // reverse of galvo 1. The X table must exist but hold zeros, since one galvo's distortion
        // must not leak into the other's table.
        for (int j = -32; j <= 32; ++j) {
            EXPECT_EQ(y[At(j, 32)], 1638);
            EXPECT_EQ(y[At(j, -32)], 0x8000 + 1638);
        }
        for (uint16_t entry : skew.protocol.XTable())
            EXPECT_EQ(entry, 0);
    }
}

// The program's tables against an independent computation with numpy, for
// three sets of distortion values, every one of the 8450 words.
TEST(JczTablesTest, TablesAgreeWithAnIndependentComputation)
{
    const QString script = QStringLiteral(KX_TEST_DATA_DIR "/jcztables.py");
    // The Debian interpreter, which has numpy from scripts/setup.
    const QString python =
        QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    // The columns follow the order of the keys below, and the script gets them as arguments in
    // that same order. Reordering one list alone would compare different distortions.
    const double sets[][6] = {
        {1.01, 1.0, 1.0, 0.98, 1.02, 1.005},
        {1.2, 0.9, 1.1, 1.0, 1.0, 1.0},
        {0.95, 1.05, 0.97, 1.03, 0.99, 1.01},
    };
    const char* keys[6] = {"Galvo_1_Bulge", "Galvo_1_Skew", "Galvo_1_Trapezoid",
                           "Galvo_2_Bulge", "Galvo_2_Skew", "Galvo_2_Trapezoid"};
    for (const auto& set : sets) {
        QJsonObject settings;
        QStringList arguments{script};
        for (int k = 0; k < 6; ++k) {
            settings.insert(QLatin1String(keys[k]), set[k]);
            // The device keeps 32-bit floats: the script gets the same value.
            arguments << QString::number(double(float(set[k])), 'g', 17);
        }
        SCOPED_TRACE(arguments.join(' ').toStdString());
        LoadedProtocol loaded(settings);

        QProcess process;
        process.start(python, arguments);
        // The wait also returns false when the interpreter cannot be started, so a missing python3
        // ends the test here.
        ASSERT_TRUE(process.waitForFinished(60000)) << "python3 did not finish";
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        // One output line for each table, X first, with the words separated by spaces.
        ASSERT_EQ(lines.size(), 2);
        const std::vector<uint16_t>* tables[2] = {&loaded.protocol.XTable(), &loaded.protocol.YTable()};
        for (int t = 0; t < 2; ++t) {
            const QList<QByteArray> words = lines[t].trimmed().split(' ');
            ASSERT_EQ(words.size(), 4225);
            ASSERT_EQ(tables[t]->size(), 4225u);
            int differences = 0;
            for (int n = 0; n < 4225; ++n) {
                // The comparison is on the raw word, sign bit included. The count goes up at each
                // mismatch, but just the first five are printed, so a wholly wrong table does not
                // flood the output.
                if (words[n].toInt() != (*tables[t])[size_t(n)] && ++differences <= 5)
                    ADD_FAILURE() << "table " << t << " entry " << n << ": " << (*tables[t])[size_t(n)]
                                  << " against " << words[n].toStdString();
            }
            EXPECT_EQ(differences, 0);
        }
    }
}

TEST(JczTablesTest, TheFieldTransformPlacesAxesSignsScalesAndOffsets)
{
    struct Case
    {
        const char* name;
        QJsonObject settings;
        float m11, m12, m21, m22, dx, dy; // in units of g = 65535 / 100
    };
    // In the signs case m11 is -1 * 2 = -2, while dx is 3 * 2 = 6: the offset is scaled but not
    // negated. With galvo 1 on Y the scales move to the off-diagonal terms, and dx becomes -4 *
    // 0.5 = -2.
    const Case cases[] = {
        {"neutral", {}, 1, 0, 0, 1, 0, 0},
        {"signs and scales",
         {{"Galvo_1_Sign", -1}, {"Galvo_1_Scale", 2}, {"Galvo_2_Scale", 0.5}, {"FieldOffsetX", 3}, {"FieldOffsetY", -4}},
         -2, 0, 0, 0.5, 6, -2},
        // Galvo 1 (board X) follows the design's Y; the offsets swap too and
        // take no sign.
        {"galvo 1 on Y",
         {{"Galvo_1_is_X", false}, {"Galvo_1_Sign", -1}, {"Galvo_1_Scale", 2}, {"Galvo_2_Scale", 0.5},
          {"FieldOffsetX", 3}, {"FieldOffsetY", -4}},
         0, 0.5, -2, 0, -2, 6},
        {"quarter turn", {{"FieldAngle", 90}}, 0, -1, 1, 0, 0, 0},
    };
    // Board units per field unit: the 65535 steps span the default field of 100.
    const double g = 65535.0 / 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedProtocol loaded(c.settings);
        const Matrix2x3& m = loaded.protocol.FieldTransform();
        EXPECT_NEAR(m.m11, c.m11 * g, 1e-2);
        EXPECT_NEAR(m.m12, c.m12 * g, 1e-2);
        EXPECT_NEAR(m.m21, c.m21 * g, 1e-2);
        EXPECT_NEAR(m.m22, c.m22 * g, 1e-2);
        EXPECT_NEAR(m.dx, c.dx * g, 1e-2);
        EXPECT_NEAR(m.dy, c.dy * g, 1e-2);
    }
}

TEST(JczTablesTest, ACorrectionFileGivesItsTablesAndItsScale)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray withTables = CorFormat2(595.78);
    // The first X entry is read from byte 36 and the first Y entry from byte 40. The -5 must come
    // back as 0x8005, because the file's signed integers are turned into sign and magnitude words.
    PutInt32(&withTables, 36, -5);
    PutInt32(&withTables, 40, 7);
    const QString tablesPath = dir.filePath(QStringLiteral("tables.cor"));
    ASSERT_TRUE(WriteFile(tablesPath, withTables));
    const QString oldPath = dir.filePath(QStringLiteral("old.cor"));
    ASSERT_TRUE(WriteFile(oldPath, CorFormat1(0, 0)));
    const QString shortPath = dir.filePath(QStringLiteral("short.cor"));
    ASSERT_TRUE(WriteFile(shortPath, CorFormat1(1, 1).left(40000)));

    const double g = 65535.0 / 100.0;
    QJsonObject settings{{"CorrectionFile", tablesPath}, {"Galvo_1_Scale", 2}, {"Galvo_2_Scale", 3}};
    {
        LoadedProtocol loaded(settings);
        EXPECT_TRUE(loaded.protocol.CorrectionFileInUse());
        EXPECT_TRUE(loaded.protocol.CorrectionFileHasTables());
        ASSERT_EQ(loaded.protocol.XTable().size(), 4225u);
        EXPECT_EQ(loaded.protocol.XTable()[0], 0x8005);
        EXPECT_EQ(loaded.protocol.YTable()[0], 7);
        // The file's tables hold the scale: both galvo scales become 1.
        EXPECT_NEAR(loaded.protocol.FieldTransform().m11, g, 1e-2);
        EXPECT_NEAR(loaded.protocol.FieldTransform().m22, g, 1e-2);
        EXPECT_FLOAT_EQ(loaded.protocol.Settings().galvo1Scale, 1.0f);
    }
    // With the override set, the device's own scales of 2 and 3 apply again although the file has
    // tables.
    settings.insert(QStringLiteral("CorScaleOverride"), true);
    {
        LoadedProtocol loaded(settings);
        EXPECT_NEAR(loaded.protocol.FieldTransform().m11, 2 * g, 1e-2);
        EXPECT_NEAR(loaded.protocol.FieldTransform().m22, 3 * g, 1e-2);
    }

    // A valid file without readable tables does not keep the tables of the
    // file before: they come from the device's distortion values.
    LoadedProtocol loaded(settings);
    // Starting from filled tables matters: the empty tables expected below then prove that the old
    // ones were dropped.
    ASSERT_FALSE(loaded.protocol.XTable().empty());
    for (const QString& path : {oldPath, shortPath}) {
        SCOPED_TRACE(path.toStdString());
        // The capture is made before the reload and anew in each round, so the count of one covers
        // this load alone.
        GalvoLogCapture log;
        loaded.profile.Settings.insert(QStringLiteral("CorrectionFile"), path);
        // Bulge goes back to neutral here because the round before leaves it at 1.01, which would
        // fill the X table and hide whether the old file's tables were cleared.
        loaded.profile.Settings.insert(QStringLiteral("Galvo_1_Bulge"), 1.0);
        loaded.protocol.LoadSettings();
        EXPECT_TRUE(loaded.protocol.CorrectionFileInUse());
        EXPECT_TRUE(loaded.protocol.XTable().empty());
        EXPECT_TRUE(loaded.protocol.YTable().empty());
        EXPECT_EQ(log.Count(QStringLiteral("gives no tables")), 1);

        loaded.profile.Settings.insert(QStringLiteral("Galvo_1_Bulge"), 1.01);
        loaded.protocol.LoadSettings();
        ASSERT_EQ(loaded.protocol.XTable().size(), 4225u);
        EXPECT_EQ(loaded.protocol.XTable()[At(0, 32)], 328);

        // Back to a file with tables for the next round.
        loaded.profile.Settings.insert(QStringLiteral("CorrectionFile"), tablesPath);
        loaded.protocol.LoadSettings();
        EXPECT_EQ(loaded.protocol.XTable()[0], 0x8005);
    }
}

} // namespace
