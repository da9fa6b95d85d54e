/*
 * Feeds configuration files of two dialects, EZCad and SeaCad, through the galvo importer and
 * checks each stage. GalvoConfigFile turns the bytes into a map of values, looks up the correction
 * file, builds an HTML summary for the user and finally writes settings, width and height into a
 * NewDeviceInfo entry. The stages run in that order, because the summary and the settings depend
 * on the lookup. Applying a usable correction file leaves a copy in the real settings folder,
 * which the tests delete again. The laser tables and the pen library, which supplies default
 * timings to the same value map, are covered as well.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextCodec>

#include <clocale>
#include <string>
#include <sys/stat.h>

#include "devicecore/newdeviceinfo.h"
#include "galvo/correctionfile.h"
#include "galvo/galvoconfigfile.h"
#include "galvo/galvoconfigtext.h"
#include "galvo/lasersourcetables.h"
#include "galvo/penlibrary.h"
#include "galvotestsupport.h"
#include "platform/folders.h"

namespace {

// The folder macro is joined to the slash at compile time, so it has to expand to a plain string
// literal.
QString GcData(const char* name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/") + QLatin1String(name);
}

// A file that cannot be opened gives the same empty result as an empty one, so compare against
// content known to be there.
QByteArray GcReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so tests can name nested paths directly. Opening with
// WriteOnly empties a file that already exists.
bool GcWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A configuration read from bytes, with the correction file looked up.
struct GcImport
{
    // Runs the stages up to the summary, in the order the importer needs. The default path lies in
    // a folder that does not exist, so relative lookups find nothing. If reading fails, read stays
    // false and the summary stays empty.
    GcImport(GalvoConfigDialect dialect, const QByteArray& bytes, const QString& path = QStringLiteral("/nonexistent/x/cfg"))
        : config(dialect, path)
    {
        read = config.ReadBytes(bytes);
        if (read) {
            config.LocateCorrectionFile();
            summary = config.BuildSummary();
        }
    }
    // Repeated calls write into the same entry, so values set on it beforehand survive unless the
    // configuration replaces them. With a usable correction file the call also creates a copy on
    // disk, which the caller has to remove.
    QJsonObject Apply()
    {
        config.ApplyTo(entry);
        return entry.Settings;
    }
    GalvoConfigFile config;
    NewDeviceInfo entry;
    bool read = false;
    QString summary;
};

// Hidden and System are included so that leftovers with a dot name, pipes or dangling links show
// up in the listing too.
QStringList GcFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// ---- laser-source tables -------------------------------------------------

TEST(LaserSourceTables, NamesAndEZCadCodes)
{
    const auto supported = LaserSourceTables::SupportedFiberSources();
    QStringList names;
    for (const auto& s : supported)
        names << s.second;
    EXPECT_EQ(names, (QStringList{"RAYCUS", "JPT", "IPG_YLP", "IPG_YLPM"}));
    // Each pair is code and name; JPT, second in the list, has code 1. That is the program's own
    // code, which the EZCad map below reaches from 7.
    EXPECT_EQ(supported[1].first, 1);
    // EZCad numbers its sources differently from the program.
    EXPECT_EQ(LaserSourceTables::EZCadFiberSourceMap().value(7), 1);
    EXPECT_EQ(LaserSourceTables::FiberSourceNames().value(1), "JPT");
    EXPECT_EQ(LaserSourceTables::EZCadFiberSourceMap().value(0), 2);
    EXPECT_EQ(LaserSourceTables::FiberSourceNames().value(13), "Orion Laser");
    // Absence is asked with contains because value() answers 0 for a missing key, and 0 is itself
    // a code in use.
    EXPECT_FALSE(LaserSourceTables::EZCadFiberSourceMap().contains(14));
    EXPECT_FALSE(LaserSourceTables::EZCadLaserTypeMap().contains(5));
    EXPECT_EQ(LaserSourceTables::EZCadLaserTypeMap().value(4), 3);
    EXPECT_EQ(LaserSourceTables::LaserTypeNames().value(2), "UV/YAG");
    EXPECT_EQ(LaserSourceTables::FiberSourceNames().size(), 14);
}

// ---- file syntax ---------------------------------------------------------

TEST(GalvoConfigSyntax, LinesKeysAndNumbers)
{
    // A row passes only if the number values found match exactly in count and content, so a key
    // that slips in by mistake fails the row even when it is not listed under absent.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
        QMap<QString, float> numbers;  // every number value expected
        QStringList absent;
    };
    const QByteArray h = "[default]\n";
    // Two rows pass an explicit length because their bytes contain NULs, which would otherwise end
    // the text early. The UTF-16 one holds 14 characters, 10 for the header line and 4 for A=6
    // with its line end, so 28 bytes. Of the range rows, 1e999 is too large for a double and 1e39
    // too large for a float, whose limit is about 3.4e38.
    const Case cases[] = {
        {"leading blank hides the header", " [default]\nLEN_SCALEX=1\n", false, {}, {}},
        {"capitals hide the header", "[DEFAULT]\nLEN_SCALEX=1\n", false, {}, {}},
        {"comment behind the header", "[default] ; main\nLEN_SCALEX=2\n", true, {{"LEN_SCALEX", 2}}, {}},
        {"keys before the header are skipped", "LEN_SCALEY=5\n[default]\nLEN_SCALEX=2\n", true,
         {{"LEN_SCALEX", 2}}, {"LEN_SCALEY"}},
        {"later sections are read", h + "[pen]\nLEN_SCALEX=3\n[x]\nLEN_SCALEY=4\n", true,
         {{"LEN_SCALEX", 3}, {"LEN_SCALEY", 4}}, {}},
        {"last duplicate wins", h + "LEN_SCALEX=1\nLEN_SCALEX=7\n", true, {{"LEN_SCALEX", 7}}, {}},
        {"blank before = stays in the key", h + "MAXPWMFREQ =20000\n", true, {{"MAXPWMFREQ ", 20000}},
         {"MAXPWMFREQ"}},
        {"two = and none are ignored", h + "A=1=2\nB 3\nC=4\n", true, {{"C", 4}}, {"A", "B"}},
        {"empty value and words are dropped", h + "A=\nB=word\nC= 2.5e1 \n", true, {{"C", 25}}, {"A", "B"}},
        {"nan, inf and out of range are no numbers", h + "A=nan\nB=inf\nC=1e999\nD=1e39\nE=-0.5\n", true,
         {{"E", -0.5f}}, {"A", "B", "C", "D"}},
        {"comma is no decimal point", h + "A=0,5\nB=1.5\n", true, {{"B", 1.5f}}, {"A"}},
        {"CR LF line ends", "[default]\r\nA=1\r\nB=2\r\n", true, {{"A", 1}, {"B", 2}}, {}},
        {"CR-only line ends make one line", "[default]\rA=1\rB=2\r", true, {}, {"A", "B"}},
        {"truncated mid-line", h + "A=1\nB=2", true, {{"A", 1}, {"B", 2}}, {}},
        {"header only", h, true, {}, {}},
        {"empty file", QByteArray(), false, {}, {}},
        {"no header", "A=1\nB=2\n", false, {}, {}},
        {"NUL bytes", h + QByteArray("A=1\nB\0=2\nC=3\n", 14), true,
         {{"A", 1}, {QString::fromLatin1("B\0", 2), 2}, {"C", 3}}, {"B"}},
        {"long line", h + QByteArray(100000, 'x') + "\nA=1\n", true, {{"A", 1}}, {}},
        {"UTF-16 with byte-order mark", QByteArray("\xff\xfe", 2) +
                                            QByteArray(reinterpret_cast<const char*>(u"[default]\nA=6\n"), 28),
         true, {{"A", 6}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GalvoConfigFile config(GalvoConfigDialect::SeaCad, QStringLiteral("sample.cfg"));
        // Fatal, since the value checks below make no sense when the header was judged wrongly.
        ASSERT_EQ(config.ReadBytes(c.bytes), c.valid);
        if (!c.valid) {
            EXPECT_TRUE(config.ReadError().contains("sample.cfg"));
            continue;
        }
        // Text values are left out of the count, as the table lists numbers.
        int numbers = 0;
        for (auto it = config.values.cbegin(); it != config.values.cend(); ++it)
            numbers += it->isText ? 0 : 1;
        EXPECT_EQ(numbers, c.numbers.size());
        for (auto it = c.numbers.cbegin(); it != c.numbers.cend(); ++it) {
            ASSERT_TRUE(config.values.contains(it.key())) << it.key().toStdString();
            EXPECT_EQ(config.values[it.key()].number, it.value()) << it.key().toStdString();
        }
        for (const QString& key : c.absent)
            EXPECT_FALSE(config.values.contains(key)) << key.toStdString();
    }
}

TEST(GalvoConfigSyntax, OnlyCorFileKeepsText)
{
    GalvoConfigFile config(GalvoConfigDialect::EZCad, QStringLiteral("/nonexistent/a/b"));
    // The path must survive as written, with its blank and backslashes. The same kind of word
    // behind a number key is dropped altogether, not stored as text or 0.
    ASSERT_TRUE(config.ReadBytes("[LMC_CFG]\nCORFILE=C:\\a b\\x.cor\nMAXPWMFREQ=fast\n"));
    ASSERT_TRUE(config.values.contains("CORFILE"));
    EXPECT_TRUE(config.values["CORFILE"].isText);
    EXPECT_EQ(config.values["CORFILE"].text, "C:\\a b\\x.cor");
    EXPECT_FALSE(config.values.contains("MAXPWMFREQ"));
}

TEST(GalvoConfigSyntax, InvalidUtf8IsReadAsGb18030)
{
    QTextCodec* gb = QTextCodec::codecForName("GB18030");
    ASSERT_NE(gb, nullptr);
    const QString path = QStringLiteral("D:\\\u6fc0\u5149\\x.cor");  // "laser" in Chinese
    GalvoConfigFile config(GalvoConfigDialect::EZCad, QStringLiteral("/nonexistent/a/b"));
    // The first read has to fall back to GB18030 because these bytes are not valid UTF-8. The
    // second gives the same path as UTF-8 to the same object, and must not be taken for GB18030.
    ASSERT_TRUE(config.ReadBytes("[LMC_CFG]\nCORFILE=" + gb->fromUnicode(path) + "\n"));
    EXPECT_EQ(config.values["CORFILE"].text, path);
    ASSERT_TRUE(config.ReadBytes("[LMC_CFG]\nCORFILE=" + path.toUtf8() + "\n"));
    EXPECT_EQ(config.values["CORFILE"].text, path);
}

TEST(GalvoConfigSyntax, NumbersIgnoreTheDesktopLocale)
{
    // Copied into a string because the buffer behind the returned pointer may be overwritten by
    // the next setlocale call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Where this locale is not installed the call changes nothing, and the German QLocale set
    // below still exercises Qt's side of the conversion.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    GcImport sea(GalvoConfigDialect::SeaCad, "[default]\nLEN_SCALEX=98.5\nMAXPWMFREQ=0,5\nLEN_WORKSIZE=110.25\n");
    const QJsonObject settings = sea.Apply();
    const QString summary = sea.summary;
    // Both locales are put back before the first check, so a failure cannot leave German number
    // rules to the tests that follow.
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_FLOAT_EQ(float(settings["Galvo_1_Scale"].toDouble()), 0.985f);
    // With a German decimal comma 0,5 would have become a frequency; read independently of the
    // locale it is no number, and the setting is not written.
    EXPECT_FALSE(settings.contains("Laser_MaxFreq"));
    EXPECT_TRUE(summary.contains("0.985 %")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("110.25 mm")) << summary.toStdString();
}

TEST(GalvoConfigSyntax, FileReadsAreCapped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString big = dir.filePath("markcfg_big");
    // The header line adds 10 bytes to a filler that already has the full limit, so the file is 10
    // bytes too large.
    ASSERT_TRUE(GcWrite(big, "[LMC_CFG]\n" + QByteArray(GalvoConfigText::kMaxFileSize, '#')));
    GalvoConfigFile config(GalvoConfigDialect::EZCad, big);
    // A marker put in by hand: a refused read has to leave the values that were there before.
    config.values.insert("KEEP", GalvoConfigValue::Number(1));
    EXPECT_FALSE(config.Read());
    EXPECT_TRUE(config.ReadError().contains("markcfg_big")) << config.ReadError().toStdString();
    EXPECT_TRUE(config.ReadError().contains("1 MiB"));
    EXPECT_TRUE(config.values.contains("KEEP"));

    const QString fifo = dir.filePath("markcfg_fifo");
    // A plain open for reading would wait for a writer here, so the read has to refuse the pipe
    // without blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    GalvoConfigFile pipe(GalvoConfigDialect::EZCad, fifo);
    EXPECT_FALSE(pipe.Read());
    GalvoConfigFile missing(GalvoConfigDialect::EZCad, dir.filePath("none"));
    EXPECT_FALSE(missing.Read());
    EXPECT_TRUE(missing.ReadError().contains("none"));
}

// ---- conversion and row text ----------------------------------------------

TEST(GalvoConfigValues, ConvertAndFormat)
{
    // An empty row text means that the value is converted but gets no line in the summary.
    struct Case {
        GalvoConfigDialect dialect;
        const char* configKey;
        float value;
        QVariant converted;
        QString row;
    };
    const auto ez = GalvoConfigDialect::EZCad;
    const auto sea = GalvoConfigDialect::SeaCad;
    // Percent becomes a fraction (98.5 to 0.985) and MAXPWMFREQ is divided by 1000 (20000 to 20).
    // An invert flag turns into a sign: 1 gives -1 and 0 gives 1. Flip and low-valid flags are
    // negated, so 1 becomes false. The same LASERTYPE number means different things per dialect: 4
    // is SPI in EZCad but UV in SeaCad.
    const Case cases[] = {
        {sea, "LEN_SCALEX", 98.5f, QVariant(0.985f), "0.985"},
        {ez, "GALVOASPECT1", 100, QVariant(1.0f), "1"},
        {sea, "MAXPWMFREQ", 20000, QVariant(20.0f), "20"},
        {ez, "PWMTICKPERIOD", 5000, QVariant(5.0f), QString()},  // hidden without CO2
        {sea, "OPC_MoDelay", 0.5f, QVariant(500.0f), "500"},
        {sea, "LEN_XINVERT", 1, QVariant(-1.0f), "Yes"},
        {sea, "LEN_XINVERT", 0, QVariant(1.0f), "No"},
        {sea, "LEN_XYFLIP", 1, QVariant(false), "No"},
        {ez, "GALVOX", 0, QVariant(true), "Yes"},
        {sea, "MarkInPortLowValid", 1, QVariant(false), "Low"},
        {ez, "m_nDoorInportLowValid", 0, QVariant(true), "High"},
        {sea, "DOORINPORT", -1, QVariant(-1.0f), "None"},
        {ez, "STARTMARKPORT", 3, QVariant(3.0f), "3"},
        {ez, "REDLIGHTSPEED", 1234567, QVariant(1234567.0f), "1.23457e+06"},
        {ez, "m_nMarkFinishPulseTimeMs", 12.6f, QVariant(12.6f), "13"},
        {ez, "ENPWMOUT", 1, QVariant(1.0f), "Yes"},
        {ez, "ENABLECORFILE", 1, QVariant(1.0f), QString()},
        {ez, "m_nIPGSerialNo", 7, QVariant(1), "<span style='color:blue;'><b>JPT</b></span>"},
        {ez, "m_nIPGSerialNo", 14, QVariant(-1), "<span style='color:red;'>Invalid Laser Type</span>"},
        {ez, "LASERTYPE", 4, QVariant(3), "<span style='color:green;'><b>SPI</b></span>"},
        {ez, "LASERTYPE", 1, QVariant(2), "<span style='color:green;'><b>UV/YAG</b></span>"},
        {sea, "LASERTYPE", 4, QVariant(2), "<span style='color:green;'><b>UV</b></span>"},
        {sea, "LASERTYPE", 5, QVariant(3), "<span style='color:green;'><b>Fiber</b></span>"},
        {sea, "LASERTYPE", 17, QVariant(1), "<span style='color:green;'><b>Fiber</b></span>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.configKey) + " " + std::to_string(c.value));
        GalvoConfigFile config(c.dialect, QStringLiteral("/nonexistent/a/b"));
        const GalvoConfigKey key = config.keyMap.value(c.configKey);
        // An unknown name would come back from value() as an empty key, and the checks would then
        // run on the wrong conversion.
        ASSERT_FALSE(key.settingKey.isEmpty());
        const QVariant converted = config.ConvertValue(GalvoConfigValue::Number(c.value), key);
        // The type is compared separately because QVariant treats 1 and 1.0 as equal, while the
        // kind of value decides what ends up in the settings.
        EXPECT_EQ(converted.userType(), c.converted.userType());
        EXPECT_EQ(converted, c.converted);
        // Formatting uses a new object so that nothing the conversion may have noted, such as the
        // laser type, can change the row. With no laser type known, rows meant for CO2 stay
        // hidden.
        GalvoConfigFile fresh(c.dialect, QStringLiteral("/nonexistent/a/b"));
        EXPECT_EQ(fresh.FormatValue(GalvoConfigValue::Number(c.value), key), c.row);
    }
}

// ---- summary and apply -----------------------------------------------------

TEST(GalvoConfigImport, LaserTypesDecideRowsAndRefusal)
{
    struct Case {
        const char* name;
        GalvoConfigDialect dialect;
        QByteArray lines;
        QStringList shown;
        QStringList hidden;
        QString error;
        QJsonObject written;
    };
    const auto ez = GalvoConfigDialect::EZCad;
    const auto sea = GalvoConfigDialect::SeaCad;
    // These two lines are shown for CO2 and hidden for fiber, yet they are written to the settings
    // in both cases. The first row and the CO2 row of the table pin this down.
    const QByteArray pulse = "ENPWMTICK=1\nCO2FPKSTARTPOWER=5\n";
    // EZCad keeps laser and fiber source in two keys: 3 and 2 become Laser_Type 1 and
    // Laser_FiberType 0. An unknown source refuses the import for a fiber laser; with CO2 or SPI
    // it is written as -1 without complaint. SeaCad fills the fiber type from LASERTYPE as well,
    // so LASERTYPE=5 alone yields type 3 and fiber type 0.
    const Case cases[] = {
        {"EZCad fiber RAYCUS", ez, "LASERTYPE=3\nm_nIPGSerialNo=2\n" + pulse,
         {"<span style='color:blue;'><b>RAYCUS</b></span>", "<b>Fiber</b>"}, {"Enable Tickle", "FPK Start"}, {},
         {{"Laser_Type", 1}, {"Laser_FiberType", 0}, {"Laser_TickleEnable", true}, {"Laser_CO2FPKStart", 5}}},
        {"EZCad unsupported source", ez, "LASERTYPE=3\nm_nIPGSerialNo=3\n",
         {"<span style='color:red;'>QUANTEL_M20HF (Unsupported)</span>"}, {},
         "Laser type QUANTEL_M20HF is not currently supported.<br/>", {}},
        {"EZCad unknown source", ez, "LASERTYPE=3\nm_nIPGSerialNo=14\n", {"Invalid Laser Type"}, {},
         "No valid laser type found.<br/>", {}},
        {"EZCad unknown laser", ez, "LASERTYPE=5\n", {"Invalid Laser Type"}, {}, "No valid laser type found.<br/>",
         {}},
        {"EZCad CO2", ez, "LASERTYPE=0\nm_nIPGSerialNo=14\n" + pulse, {"<b>CO2</b>", "Enable Tickle", "FPK Start"},
         {"Fiber Source"}, {}, {{"Laser_Type", 0}, {"Laser_FiberType", -1}, {"Laser_TickleEnable", true},
                                {"Laser_CO2FPKStart", 5}}},
        {"EZCad UV", ez, "LASERTYPE=2\nm_nIPGSerialNo=2\n", {"<b>UV/YAG</b>"}, {"Fiber Source"}, {},
         {{"Laser_Type", 2}, {"Laser_FiberType", 0}}},
        {"EZCad SPI", ez, "LASERTYPE=4\nm_nIPGSerialNo=14\n", {"<span style='color:green;'><b>SPI</b></span>"},
         {"Fiber Source"}, {}, {{"Laser_Type", 3}, {"Laser_FiberType", -1}}},
        {"SeaCad CO2", sea, "LASERTYPE=0\nFIBERTYPE=2\nENPWMTICK=1\n", {"<b>CO2</b>", "Enable Tickle"}, {"MOPA"}, {},
         {{"Laser_Type", 0}, {"Laser_FiberType", 2}, {"Laser_TickleEnable", true}}},
        {"SeaCad UV", sea, "LASERTYPE=4\n", {"<b>UV</b>"}, {}, {}, {{"Laser_Type", 2}}},
        {"SeaCad MOPA", sea, "LASERTYPE=3\nFIBERTYPE=9\n", {"<b>Fiber</b>", "MOPA"}, {}, {},
         {{"Laser_Type", 1}, {"Laser_FiberType", 1}}},
        {"SeaCad fiber 5", sea, "LASERTYPE=5\n", {"<b>Fiber</b>"}, {"MOPA"}, {},
         {{"Laser_Type", 3}, {"Laser_FiberType", 0}}},
        {"SeaCad fiber 1", sea, "LASERTYPE=1\n", {"<b>Fiber</b>"}, {}, {},
         {{"Laser_Type", 1}, {"Laser_FiberType", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = c.dialect == ez ? "[LMC_CFG]\n" : "[default]\n";
        GcImport import(c.dialect, header + c.lines);
        ASSERT_TRUE(import.read);
        for (const QString& s : c.shown)
            EXPECT_TRUE(import.summary.contains(s)) << s.toStdString() << "\n" << import.summary.toStdString();
        for (const QString& s : c.hidden)
            EXPECT_FALSE(import.summary.contains(s)) << s.toStdString() << "\n" << import.summary.toStdString();
        EXPECT_EQ(import.config.errorText, c.error);
        // A refused configuration is not applied. For the others the whole object is compared, so
        // an extra setting fails as well as a missing one.
        if (c.error.isEmpty()) {
            EXPECT_EQ(import.Apply(), c.written);
        }
    }
}

TEST(GalvoConfigImport, SummaryOrderAndWarningsAboveErrors)
{
    // The keys stand in the file in an order far from the expected one, so the summary has to sort
    // its rows itself and cannot simply follow the file.
    GcImport sea(GalvoConfigDialect::SeaCad,
                 "[default]\nOPENDEPLAY_000=5\nOPC_SPISIMMERCUR=3\nMARKOUTPORT=2\nOPC_PWMTICKPULSEWIDTH=4\n"
                 "OPC_PWMTICKPERIOD=2000\nLASERTYPE=0\n");
    const QStringList order{"Laser Type", "Tickle Frequency", "Tickle Pulse", "Laser Busy Port",
                            "SPI Simmer Current", "Laser On Delay uS"};
    // A label that is not found has position -1, which is never greater than last, so a missing
    // row fails just like one out of order.
    int last = -1;
    for (const QString& label : order) {
        const int at = sea.summary.indexOf("<b>" + label + "</b>");
        EXPECT_GT(at, last) << label.toStdString();
        last = at;
    }
    EXPECT_TRUE(sea.summary.startsWith("<h4>EZCad Config Summary:</h4> Click Next if settings are correct.<br/>"
                                       "Otherwise import another config or cancel.<ul>"));
    EXPECT_TRUE(sea.summary.contains("<li><b>Tickle Pulse</b>: 4 us</li>\n"));
    EXPECT_TRUE(sea.summary.endsWith("</ul>\n"));

    // Both a refusal and a missing correction file: the warning comes first.
    GcImport ez(GalvoConfigDialect::EZCad, "[LMC_CFG]\nLASERTYPE=9\nENABLECORFILE=1\nCORFILE=<b>gone</b>.cor\n");
    const int warning = ez.summary.indexOf("Unable to locate specified COR file: &lt;b&gt;gone&lt;/b&gt;.cor<br/>");
    const int error = ez.summary.indexOf("No valid laser type found.<br/>");
    // Checked before the order, since a warning that is missing would have position -1 and pass as
    // coming first.
    ASSERT_GE(warning, 0) << ez.summary.toStdString();
    ASSERT_GE(error, 0);
    EXPECT_LT(warning, error);
    EXPECT_TRUE(ez.summary.startsWith("<p style='color:red; font-size:1.5em'><b>"));
    // The file name comes from the configuration and goes into HTML, so its angle brackets must
    // appear escaped both in the warning and in the row.
    EXPECT_FALSE(ez.summary.contains("<b>gone</b>"));
    EXPECT_TRUE(ez.summary.contains("<span style='color:red;'>Invalid COR file: &lt;b&gt;gone&lt;/b&gt;.cor</span>"));
}

TEST(GalvoConfigImport, HeaderOnlyGivesAnEmptySummaryAndSettings)
{
    GcImport ez(GalvoConfigDialect::EZCad, "[LMC_CFG]\n");
    EXPECT_TRUE(ez.summary.endsWith("<ul></ul>\n"));
    EXPECT_TRUE(ez.config.errorText.isEmpty());
    EXPECT_TRUE(ez.config.warningText.isEmpty());
    // No field size is given, so a width already in the entry has to stay at 50 and not fall to 0.
    ez.entry.Width = 50;
    EXPECT_TRUE(ez.Apply().isEmpty());
    EXPECT_EQ(ez.entry.Width, 50);
}

TEST(GalvoConfigImport, SeaCadSwappedAxesExchangeTheGalvoValues)
{
    // With the flip set, galvo 1 is no longer X, so X values go to galvo 2 and Y values to galvo
    // 1: LEN_SCALEX=98 becomes Galvo_2_Scale 0.98 and LEN_SCALEY=102 becomes Galvo_1_Scale 1.02.
    GcImport sea(GalvoConfigDialect::SeaCad,
                 "[default]\nLEN_XYFLIP=1\nLEN_SCALEX=98\nLEN_SCALEY=102\nLEN_XINVERT=1\nLEN_BUCKETX=1.5\n"
                 "LEN_PRRLX=0.5\nLEN_PRRLY=0.25\nLEN_TRAPEX=2\nLEN_TRAPEY=3\n");
    const QJsonObject s = sea.Apply();
    EXPECT_EQ(s["Galvo_1_is_X"], QJsonValue(false));
    EXPECT_FLOAT_EQ(float(s["Galvo_1_Scale"].toDouble()), 1.02f);
    EXPECT_FLOAT_EQ(float(s["Galvo_2_Scale"].toDouble()), 0.98f);
    // LEN_YINVERT and a Y bulge are not in the file, so galvo 1 gets no such settings. The swap
    // moves values and does not fill gaps with defaults.
    EXPECT_FALSE(s.contains("Galvo_1_Sign"));
    EXPECT_EQ(s["Galvo_2_Sign"].toDouble(), -1.0);
    EXPECT_FALSE(s.contains("Galvo_1_Bulge"));
    EXPECT_EQ(s["Galvo_2_Bulge"].toDouble(), 1.5);
    EXPECT_EQ(s["Galvo_1_Skew"].toDouble(), 0.25);
    EXPECT_EQ(s["Galvo_2_Trapezoid"].toDouble(), 2.0);
}

// The two samples against their expected summary and settings.
TEST(GalvoConfigImport, SamplesGiveTheExpectedSummaryAndSettings)
{
    struct Case {
        const char* config;
        GalvoConfigDialect dialect;
        const char* summary;
        const char* applied;
        float size;
    };
    // The EZCad sample takes its size from the lens file, 65536 / 595.78 = about 110.0003, while
    // the SeaCad one has a size of 150.
    const Case cases[] = {
        {"lmc_sample.cfg", GalvoConfigDialect::EZCad, "lmc_sample.summary.html", "lmc_sample.applied.json",
         float(65536.0 / 595.78)},
        {"sea_sample.cfg", GalvoConfigDialect::SeaCad, "sea_sample.summary.html", "sea_sample.applied.json", 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        GalvoConfigFile config(c.dialect, GcData(c.config));
        ASSERT_TRUE(config.Read());
        config.LocateCorrectionFile();
        const QString summary = config.BuildSummary();
        EXPECT_EQ(summary, QString::fromUtf8(GcReadAll(GcData(c.summary)))) << summary.toStdString();
        NewDeviceInfo entry;
        config.ApplyTo(entry);
        QJsonObject applied = entry.Settings;
        // The copy's path differs between runs, so take() removes it from the settings before they
        // are compared as a whole, and it is checked by folder, ending and content.
        if (c.dialect == GalvoConfigDialect::EZCad) {
            // The copy's name holds a random tag.
            const QString copy = applied.take("CorrectionFile").toString();
            EXPECT_TRUE(copy.startsWith(GetSettingsFolder() + "/")) << copy.toStdString();
            EXPECT_TRUE(copy.endsWith("_lens_sample.cor")) << copy.toStdString();
            EXPECT_EQ(GcReadAll(copy), GcReadAll(GcData("lens_sample.cor")));
            // The copy lands in the settings folder shared with other tests, so it is deleted as
            // soon as its content has been compared.
            EXPECT_TRUE(QFile::remove(copy));
        }
        EXPECT_EQ(applied, QJsonDocument::fromJson(GcReadAll(GcData(c.applied))).object())
            << QJsonDocument(applied).toJson().toStdString();
        EXPECT_FLOAT_EQ(entry.Width, c.size);
        EXPECT_FLOAT_EQ(entry.Height, c.size);
    }
}

// ---- correction file -------------------------------------------------------

TEST(GalvoConfigImport, CorrectionFileIsCheckedBeforeItIsCopied)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // A header without any entries is already usable here, so the lookup does not demand tables.
    const QByteArray good = CorFormat2(595.78, 0);
    ASSERT_TRUE(GcWrite(root + "/cfg/lens.cor", good));
    ASSERT_TRUE(GcWrite(root + "/cfg/sub/rel.cor", good));
    // The filler brings the total to exactly kMaxFileSize + 1, the smallest size that must be
    // refused.
    ASSERT_TRUE(GcWrite(root + "/cfg/big.cor", good + QByteArray(CorrectionFile::kMaxFileSize + 1 - good.size(), 0)));
    ASSERT_TRUE(GcWrite(root + "/cfg/notes.txt", "[LMC_CFG]\nnot a correction file\n"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0600), 0);
    // The link has a proper name but leads to a pipe. It has to count as not found, and checking
    // it must not block.
    ASSERT_TRUE(QFile::link(root + "/fifo", root + "/cfg/pipe.cor"));

    struct Case {
        const char* name;
        QString corFile;
        bool usable;
        bool corrupt;
    };
    // A file that cannot be found or is no regular file is reported as missing; one that is found
    // but too large or of the wrong kind as corrupt. For the Windows path the folders mean nothing
    // here, so lens.cor is found by its bare name beside the configuration.
    const Case cases[] = {
        {"absent", "C:\\EzCad\\missing.cor", false, false},
        {"Windows path, file beside", "C:\\EzCad2\\cor\\lens.cor", true, false},
        {"absolute path", root + "/cfg/lens.cor", true, false},
        {"relative to the configuration", "sub/rel.cor", true, false},
        {"one byte too large", "big.cor", false, true},
        {"not a correction file", "notes.txt", false, true},
        {"symlink to a FIFO", "pipe.cor", false, false},
    };
    const QString settings = GetSettingsFolder();
    // Taken before the first import, so files already in the folder do not disturb the comparison
    // at the end of each round.
    const QStringList before = GcFiles(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GcImport ez(GalvoConfigDialect::EZCad, "[LMC_CFG]\nLASERTYPE=0\nFIELDSIZE=70\nENABLECORFILE=1\nCORFILE=" +
                                                   c.corFile.toUtf8() + "\n",
                    root + "/cfg/markcfg7");
        EXPECT_TRUE(ez.config.corEnabled);
        EXPECT_EQ(ez.config.corUsable, c.usable);
        EXPECT_EQ(ez.config.corCorrupt, c.corrupt);
        // The path stays as the configuration spelled it, even when the file was found somewhere
        // else.
        EXPECT_EQ(ez.config.corSourcePath, c.corFile);
        const QJsonObject s = ez.Apply();
        if (c.usable) {
            EXPECT_EQ(GcReadAll(s["CorrectionFile"].toString()), good);
            EXPECT_TRUE(QFile::remove(s["CorrectionFile"].toString()));
            // The lens file's own field wins over the configuration's.
            EXPECT_FLOAT_EQ(ez.entry.Width, float(65536.0 / 595.78));
        } else {
            // Without a usable lens file the size falls back to FIELDSIZE, and no setting may
            // point to a copy that was not made.
            EXPECT_FALSE(s.contains("CorrectionFile"));
            EXPECT_EQ(ez.entry.Width, 70);
            EXPECT_TRUE(ez.summary.contains(c.corrupt ? "appears to be corrupt" : "Unable to locate"));
        }
        // Nothing but usable copies is left in the settings folder.
        EXPECT_EQ(GcFiles(settings), before);
    }

    // lens.cor does exist beside this configuration, so the switch alone is what keeps it out.
    GcImport disabled(GalvoConfigDialect::EZCad, "[LMC_CFG]\nENABLECORFILE=0\nCORFILE=lens.cor\n",
                      root + "/cfg/markcfg7");
    EXPECT_FALSE(disabled.config.corEnabled);
    EXPECT_FALSE(disabled.summary.contains("Correction File"));
    // SeaCad takes no correction file from these keys, even with the switch on and the file in
    // place.
    GcImport sea(GalvoConfigDialect::SeaCad, "[default]\nENABLECORFILE=1\nCORFILE=lens.cor\n", root + "/cfg/a.cfg");
    EXPECT_FALSE(sea.config.corEnabled);
    EXPECT_FALSE(sea.Apply().contains("CorrectionFile"));
}

// ---- pen library -----------------------------------------------------------

TEST(PenLibrary, PathWithAndWithoutParamFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary path may run through a symlink. Resolving it first keeps the string
    // comparisons below from failing over spelling.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(root + "/ezcad/plug"));
    // The library is looked for one level above the configuration's folder. The choice between
    // there and PARAM is made on construction, so this object is built before PARAM exists and the
    // next one after.
    GalvoConfigFile plain(GalvoConfigDialect::EZCad, root + "/ezcad/plug/markcfg7");
    EXPECT_EQ(plain.penLibraryPath, root + "/ezcad/MarkParam.lib");
    ASSERT_TRUE(QDir().mkpath(root + "/ezcad/PARAM"));
    GalvoConfigFile param(GalvoConfigDialect::EZCad, root + "/ezcad/plug/markcfg7");
    EXPECT_EQ(param.penLibraryPath, root + "/ezcad/PARAM/MarkParam.lib");
    GalvoConfigFile sea(GalvoConfigDialect::SeaCad, root + "/ezcad/plug/markcfg7");
    EXPECT_TRUE(sea.penLibraryPath.isEmpty());

    // The library is read with the configuration and its rows are shown.
    ASSERT_TRUE(GcWrite(root + "/ezcad/PARAM/MarkParam.lib", "[Default]\nSTARTTC=12.9\nJUMPSPEED=2500\n"));
    ASSERT_TRUE(GcWrite(root + "/ezcad/plug/markcfg7", "[LMC_CFG]\nLASERTYPE=0\n"));
    // The object was built before these files were written; just the path is fixed early, and the
    // contents are read now.
    ASSERT_TRUE(param.Read());
    // 12.9 is cut to 12, not rounded to 13.
    EXPECT_EQ(param.values["Default_LaserOn_TC"].number, 12);
    EXPECT_TRUE(param.BuildSummary().contains("<li><b>Jump Speed</b>: 2500 mm/sec</li>"));
    // Without a library the configuration is read all the same.
    ASSERT_TRUE(QFile::remove(root + "/ezcad/PARAM/MarkParam.lib"));
    GalvoConfigFile without(GalvoConfigDialect::EZCad, root + "/ezcad/plug/markcfg7");
    ASSERT_TRUE(without.Read());
    EXPECT_FALSE(without.values.contains("Default_JumpSpeed"));
}

TEST(PenLibrary, DefaultSectionVariants)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QMap<QString, float> expected;  // empty: nothing added
    };
    // What a single entry in the Default section brings along: values the section does not give,
    // or gives as text, are filled from here.
    const QMap<QString, float> defaults{{"Default_LaserOn_TC", 100},  {"Default_LaserOff_TC", 100},
                                        {"Default_End_TC", 100},      {"Default_Polygon_TC", 100},
                                        {"Default_JumpSpeed", 4000},  {"Default_MinJumpDelay", 100},
                                        {"Default_MaxJumpDelay", 200}, {"Default_MaxJumpDistance", 10}};
    // Copies the defaults and overwrites the named ones, so a row states just what differs.
    auto with = [&](std::initializer_list<std::pair<const char*, float>> changes) {
        QMap<QString, float> m = defaults;
        for (const auto& c : changes)
            m[c.first] = c.second;
        return m;
    };
    // An absent or empty Default section adds nothing, while one entry of any name brings in the
    // full set. A second section replaces the first as a whole: STARTTC=5 is lost and returns to
    // 100. Whole-number values lose their fraction toward zero, -3.7 giving -3, but the jump
    // distance keeps its 2.5.
    const Case cases[] = {
        {"fractions drop toward zero", "[Default]\nSTARTTC=12.9\nLASEROFFTC=-3.7\nm_dJumpLengthLimit=2.5\n",
         with({{"Default_LaserOn_TC", 12}, {"Default_LaserOff_TC", -3}, {"Default_MaxJumpDistance", 2.5f}})},
        {"missing JUMPSPEED", "[Default]\nENDTC=7\n", with({{"Default_End_TC", 7}})},
        {"blank before = hides the key", "[Default]\nSTARTTC = 5\nPOLYTC=9\n", with({{"Default_Polygon_TC", 9}})},
        {"text value gives the default", "[Default]\nSTARTTC=abc\nENDTC=nan\n", defaults},
        {"section names are exact", "[default]\nSTARTTC=5\n", {}},
        {"no sections", "STARTTC=5\n", {}},
        {"empty Default", "[Default]\n[Other]\nA=1\n", {}},
        {"later Default replaces the earlier", "[Default]\nSTARTTC=5\nENDTC=6\n[x]\nA=1\n[Default]\nENDTC=8\n",
         with({{"Default_End_TC", 8}})},
        {"empty later Default keeps the earlier", "[Default]\nSTARTTC=5\n[Default]\n",
         with({{"Default_LaserOn_TC", 5}})},
        {"32-bit range", "[Default]\nSTARTTC=1e12\nENDTC=-1e12\nJUMPSPEED=1e300\n",
         with({{"Default_LaserOn_TC", 2147483647.0f}, {"Default_End_TC", -2147483648.0f},
               {"Default_JumpSpeed", 3.4028235e38f}})},
        {"ignored lines", "[Default]\n\n; comment\nA=1=2\nSTARTTC=1\r\n", with({{"Default_LaserOn_TC", 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with no values, so everything in the map afterwards came from the pen library.
        GalvoConfigFile config(GalvoConfigDialect::EZCad, QStringLiteral("/nonexistent/a/b"));
        ImportPenDefaults(config, ReadPenLibraryBytes(c.bytes));
        QMap<QString, float> got;
        for (auto it = config.values.cbegin(); it != config.values.cend(); ++it)
            got.insert(it.key(), it->number);
        EXPECT_EQ(got, c.expected);
    }
    // Entries ahead of the first section header are not lost; they are collected under the name
    // untitled.
    const QJsonObject sections = ReadPenLibraryBytes("A=1\n[ pen 1 ]\nB=x\n");
    EXPECT_TRUE(sections.contains("untitled"));
    // Blanks inside the brackets belong to the name.
    EXPECT_EQ(sections[" pen 1 "].toObject()["B"], QJsonValue("x"));

    // Integers past 32 bits are held to the range when written.
    GcImport ez(GalvoConfigDialect::EZCad, "[LMC_CFG]\n");
    // Values are held as float, where 2147483647 rounds up to 2147483648, one more than an int can
    // hold. Limiting the value on import is therefore not enough, and it has to be limited again
    // when written.
    ImportPenDefaults(ez.config, ReadPenLibraryBytes("[Default]\nSTARTTC=1e12\n"));
    EXPECT_EQ(ez.Apply()["Default_LaserOn_TC"].toInt(), 2147483647);
}

TEST(PenLibrary, UnreadableLibraryLeavesTheOutputAlone)
{
    // Filled beforehand, because a failed read must leave the caller's object untouched and not
    // hand back an empty one.
    QJsonObject out{{"kept", 1}};
    EXPECT_FALSE(ReadPenLibrary(QStringLiteral("/nonexistent/MarkParam.lib"), out));
    EXPECT_EQ(out, (QJsonObject{{"kept", 1}}));
}

}  // namespace
