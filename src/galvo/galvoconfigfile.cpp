/*
 * Reads the "name=value" configuration of a marking program, in an EZCad or a SeaCad dialect, and
 * relates its names to this program's setting keys. The constructor picks the dialect's section
 * header and key table; Read loads the bytes and ReadBytes turns them into values, numbers
 * wherever the text parses as one. LocateCorrectionFile is a separate step that works on those
 * values, so it has to follow a successful read. It copies a usable lens-correction file into the
 * settings folder and reports the outcome through the cor... members, which a new read partly
 * resets.
 */
#include "galvo/galvoconfigfile.h"

#include "galvo/correctionfile.h"
#include "galvo/galvoconfigtext.h"
#include "galvo/penlibrary.h"
#include "platform/folders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// One line of a key table: the name in the configuration, the setting it feeds, the kind of value,
// its unit and its label. The label is stored untranslated; QT_TRANSLATE_NOOP only marks it for
// translation, and the constructor looks it up with tr(), so the context in the macro must stay
// the one tr() uses.
struct KeyRow {
    const char* configKey;
    const char* settingKey;
    int kind;
    const char* unit;
    const char* label;
};

// The kind only travels with the key into keyMap. ReadBytes does not consult it and tries every
// value as a float, whatever its row says.
constexpr int kB = GalvoConfigBool;
constexpr int kF = GalvoConfigFloat;
constexpr int kI = GalvoConfigInt;
constexpr int kT = GalvoConfigText;

// The unit "°" is written as UTF-8 and decoded as such.
constexpr KeyRow kSeaCadKeys[] = {
    {"LASERTYPE", "Laser_Type", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Type")},
    {"FIBERTYPE", "Laser_FiberType", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Fiber Source Type")},
    {"LEN_WORKSIZE", "UserDeviceDef.Size", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Field Size")},
    {"LEN_ROTATEANGLE", "FieldAngle", kF, "\xc2\xb0", QT_TRANSLATE_NOOP("GalvoConfigFile", "Field Angle")},
    {"LEN_XYFLIP", "Galvo_1_is_X", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 is X")},
    {"LEN_BUCKETX", "Galvo_1_Bulge", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Bulge")},
    {"LEN_BUCKETY", "Galvo_2_Bulge", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Bulge")},
    {"LEN_PRRLX", "Galvo_1_Skew", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Skew")},
    {"LEN_PRRLY", "Galvo_2_Skew", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Skew")},
    {"LEN_TRAPEX", "Galvo_1_Trapezoid", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Trapezoid")},
    {"LEN_TRAPEY", "Galvo_2_Trapezoid", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Trapezoid")},
    {"LEN_SCALEX", "Galvo_1_Scale", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Scale")},
    {"LEN_SCALEY", "Galvo_2_Scale", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Scale")},
    {"LEN_XINVERT", "Galvo_1_Sign", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Negate")},
    {"LEN_YINVERT", "Galvo_2_Sign", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Negate")},
    {"OPC_ENPWMOUT", "Laser_PWMEnabled", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable PWM")},
    {"MAXPWMFREQ", "Laser_MaxFreq", kF, "kHz", QT_TRANSLATE_NOOP("GalvoConfigFile", "Max Freq")},
    {"MINPWMFREQ", "Laser_MinFreq", kF, "kHz", QT_TRANSLATE_NOOP("GalvoConfigFile", "Min Freq")},
    {"ENPWMTICK", "Laser_TickleEnable", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable Tickle")},
    {"OPC_PWMTICKPERIOD", "Laser_TickleFreq", kF, "kHz", QT_TRANSLATE_NOOP("GalvoConfigFile", "Tickle Frequency")},
    {"OPC_PWMTICKPULSEWIDTH", "Laser_TicklePulse", kF, "us", QT_TRANSLATE_NOOP("GalvoConfigFile", "Tickle Pulse")},
    {"OPC_ENCO2FPK", "Laser_CO2FPKEnable", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable CO2 FPK")},
    {"OPC_CO2FPKSTARTPOWER", "Laser_CO2FPKStart", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "FPK Start Power")},
    {"OPC_CO2FPKINCPOWER", "Laser_CO2FPKIncrement", kF, "%",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "FPK Increment Power")},
    {"OPC_SPISIMMERCUR", "Laser_SPI_Simmer", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "SPI Simmer Current")},
    {"m_bEnableIPGSetPulseWidth", "Laser_QPulseWidthEnabled", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable Q-Pulse Width")},
    {"OPC_MoDelay", "Laser_OpenMODelay", kF, "ms",
     //: MO = Master Oscillator (noun), Delay is how long to wait for the MO to open.
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Open MO Delay")},
    {"STARTMARKPORT", "StartMarkPortBit", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Start Marking Port")},
    {"MarkInPortLowValid", "StartMarkBitHigh", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Start Mark High/Low")},
    {"m_nLaserReadyOutport", "ReadyPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Ready Light Port")},
    {"m_nLaserReadyOutportLowValid", "ReadyBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Ready Light High/Low")},
    {"DOORINPORT", "DoorProtectPortBit", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Door Protect Switch Input")},
    {"DoorInportLowValid", "DoorProtectBitHigh", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Door Protect High/Low")},
    {"MKENDOUTPORT", "DoneMarkPortBit", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Done Mark Port")},
    {"m_nMarkFinishOutportLowValid", "DoneMarkBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Done Mark Input High/Low")},
    {"MARKOUTPORT", "BusyPortBit", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Busy Port")},
    {"MKENDOUTPORTLOWVAL", "BusyBitHigh", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Busy Light High/Low")},
    {"REDLIGHTOUTPORT", "RedLightPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Light Port")},
    {"nRedLightOutportLowValid", "RedLightBitHigh", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot High/Low")},
    {"REDALWAYSSHOW", "RedLightAlways", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Always On")},
    {"REDLIGHTSPEED", "FrameSpeed", kF, "mm/s", QT_TRANSLATE_NOOP("GalvoConfigFile", "Frame Speed")},
    {"REDLIGHTOFFSETX", "RedDotOffsetX", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Offset X")},
    {"REDLIGHTOFFSETY", "RedDotOffsetY", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Offset Y")},
    {"REDLIGHTSCALEX", "RedDotScaleX", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Scale X")},
    {"REDLIGHTSCALEY", "RedDotScaleY", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Scale Y")},
    {"AFTERPOSX", "RedDotRestX", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Rest Pos X")},
    {"AFTERPOSY", "RedDotRestY", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Rest Pos Y")},
    {"ENABLECORFILE", "EnableCorFile", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Use COR File")},
    {"CORFILE", "CorrectionFile", kT, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Correction File")},
    {"OPENDEPLAY_000", "Default_LaserOn_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser On Delay uS")},
    {"SHUTDEPLAY_000", "Default_LaserOff_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Off Delay uS")},
    {"ENDDEPLAY_000", "Default_End_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "End Delay uS")},
    {"CORNERDEPLAY_000", "Default_Polygon_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Polygon Delay uS")},
    {"ADV_JUMPSPEED_000", "Default_JumpSpeed", kF, "mm/sec", QT_TRANSLATE_NOOP("GalvoConfigFile", "Jump Speed")},
    {"ADV_JUMPMINDELAY_000", "Default_MinJumpDelay", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Min Jump Delay uS")},
    {"ADV_JUMPMAXDELAY_000", "Default_MaxJumpDelay", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Max Jump Delay uS")},
    {"ADV_JUMPMAXDISTANCE_000", "Default_MaxJumpDistance", kI, "mm",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Max Jump Distance")},
};

// Feeds the same settings as the SeaCad table under mostly different names, for example FIELDSIZE
// instead of LEN_WORKSIZE for "UserDeviceDef.Size", plus two settings of its own,
// "StartFramePortBit" and "DoneMarkDuration". The kind may differ between the tables as well:
// "StartMarkPortBit" is a float there and an integer here. A configuration name may appear only
// once per table, because a second row would replace the first in keyMap.
constexpr KeyRow kEZCadKeys[] = {
    {"LASERTYPE", "Laser_Type", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Type")},
    {"m_nIPGSerialNo", "Laser_FiberType", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Fiber Source Type")},
    {"FIELDSIZE", "UserDeviceDef.Size", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Field Size")},
    {"FIELDANGLE", "FieldAngle", kF, "\xc2\xb0", QT_TRANSLATE_NOOP("GalvoConfigFile", "Field Angle")},
    {"GALVOX", "Galvo_1_is_X", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 is X")},
    {"GALVODISTOR0", "Galvo_1_Bulge", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Bulge")},
    {"GALVODISTOR1", "Galvo_2_Bulge", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Bulge")},
    {"GALVOHORVER0", "Galvo_1_Skew", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Skew")},
    {"GALVOHORVER1", "Galvo_2_Skew", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Skew")},
    {"GALVOTRAPEDISTOR0", "Galvo_1_Trapezoid", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Trapezoid")},
    {"GALVOTRAPEDISTOR1", "Galvo_2_Trapezoid", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Trapezoid")},
    {"GALVOASPECT0", "Galvo_1_Scale", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Scale")},
    {"GALVOASPECT1", "Galvo_2_Scale", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Scale")},
    {"GALVONEGATE0", "Galvo_1_Sign", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 1 Negate")},
    {"GALVONEGATE1", "Galvo_2_Sign", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Galvo 2 Negate")},
    {"ENPWMOUT", "Laser_PWMEnabled", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable PWM")},
    {"MAXPWMFREQ", "Laser_MaxFreq", kF, "kHz", QT_TRANSLATE_NOOP("GalvoConfigFile", "Max Freq")},
    {"MINPWMFREQ", "Laser_MinFreq", kF, "kHz", QT_TRANSLATE_NOOP("GalvoConfigFile", "Min Freq")},
    {"ENPWMTICK", "Laser_TickleEnable", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable Tickle")},
    {"PWMTICKPERIOD", "Laser_TickleFreq", kF, "kHz", QT_TRANSLATE_NOOP("GalvoConfigFile", "Tickle Frequency")},
    {"PWMTICKPULSEWIDTH", "Laser_TicklePulse", kF, "us", QT_TRANSLATE_NOOP("GalvoConfigFile", "Tickle Pulse")},
    {"ENCO2FPK", "Laser_CO2FPKEnable", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable CO2 FPK")},
    {"CO2FPKSTARTPOWER", "Laser_CO2FPKStart", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "FPK Start Power")},
    {"CO2FPKINCPOWER", "Laser_CO2FPKIncrement", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "FPK Increment Power")},
    {"SPISIMMERCUR", "Laser_SPI_Simmer", kF, "%", QT_TRANSLATE_NOOP("GalvoConfigFile", "SPI Simmer Current")},
    {"m_bEnableIPGSetPulseWidth", "Laser_QPulseWidthEnabled", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Enable Q-Pulse Width")},
    {"m_nIPGOpenMoDelayTimeMs", "Laser_OpenMODelay", kF, "ms",
     //: MO = Master Oscillator (noun), Delay is how long to wait for the MO to open.
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Open MO Delay")},
    {"STARTMARKPORT", "StartMarkPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Start Marking Port")},
    {"REDLIGHTINPORT", "StartFramePortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Start Framing Port")},
    {"m_nMarkStartPortLowValid", "StartMarkBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Start Mark High/Low")},
    {"m_nLaserReadyOutport", "ReadyPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Ready Light Port")},
    {"m_nLaserReadyOutportLowValid", "ReadyBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Ready Light High/Low")},
    {"DOORINPORT", "DoorProtectPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Door Protect Switch Input")},
    {"m_nDoorInportLowValid", "DoorProtectBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Door Protect High/Low")},
    {"MARKFINISHOUTPORT", "DoneMarkPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Done Mark Port")},
    {"m_nMarkFinishOutportLowValid", "DoneMarkBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Done Mark Input High/Low")},
    {"m_nMarkFinishPulseTimeMs", "DoneMarkDuration", kI, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Done Mark Pulse Duration (ms)")},
    {"MARKOUTPORT", "BusyPortBit", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Busy Port")},
    {"m_nMarkOutportLowValid", "BusyBitHigh", kB, "",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Busy Light High/Low")},
    {"REDLIGHTOUTPORT", "RedLightPortBit", kI, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Light Port")},
    {"m_nRedLightOutportLowValid", "RedLightBitHigh", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot High/Low")},
    {"REDALWAYSSHOW", "RedLightAlways", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Always On")},
    {"REDLIGHTSPEED", "FrameSpeed", kF, "mm/s", QT_TRANSLATE_NOOP("GalvoConfigFile", "Frame Speed")},
    {"REDLIGHTOFFSETX", "RedDotOffsetX", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Offset X")},
    {"REDLIGHTOFFSETY", "RedDotOffsetY", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Offset Y")},
    {"REDLIGHTSCALE", "RedDotScaleX", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Scale X")},
    {"REDLIGHTSCALEY", "RedDotScaleY", kF, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Scale Y")},
    {"AFTERPOSX", "RedDotRestX", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Rest Pos X")},
    {"AFTERPOSY", "RedDotRestY", kF, "mm", QT_TRANSLATE_NOOP("GalvoConfigFile", "Red Dot Rest Pos Y")},
    {"ENABLECORFILE", "EnableCorFile", kB, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Use COR File")},
    {"CORFILE", "CorrectionFile", kT, "", QT_TRANSLATE_NOOP("GalvoConfigFile", "Correction File")},
    {"Default_LaserOn_TC", "Default_LaserOn_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser On Delay uS")},
    {"Default_LaserOff_TC", "Default_LaserOff_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Laser Off Delay uS")},
    {"Default_End_TC", "Default_End_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "End Delay uS")},
    {"Default_Polygon_TC", "Default_Polygon_TC", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Polygon Delay uS")},
    {"Default_JumpSpeed", "Default_JumpSpeed", kF, "mm/sec", QT_TRANSLATE_NOOP("GalvoConfigFile", "Jump Speed")},
    {"Default_MinJumpDelay", "Default_MinJumpDelay", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Min Jump Delay uS")},
    {"Default_MaxJumpDelay", "Default_MaxJumpDelay", kI, "uS", QT_TRANSLATE_NOOP("GalvoConfigFile", "Max Jump Delay uS")},
    {"Default_MaxJumpDistance", "Default_MaxJumpDistance", kI, "mm",
     QT_TRANSLATE_NOOP("GalvoConfigFile", "Max Jump Distance")},
};

// A row added or lost by accident stops the build here; a deliberate change has to adjust the
// count too.
static_assert(sizeof(kSeaCadKeys) / sizeof(kSeaCadKeys[0]) == 57, "the SeaCad key map has 57 entries");
static_assert(sizeof(kEZCadKeys) / sizeof(kEZCadKeys[0]) == 59, "the EZCad key map has 59 entries");

// The copy's name starts with a short random tag, so that the correction
// files of several imports never overwrite each other.
QString RandomTag()
{
    // The braced UUID text has 38 characters, which Base64 turns into 52, ending in "=". The loop
    // keeps only ASCII letters and digits, since the Base64 alphabet also has "/", which would
    // split the file name.
    QString text = QString::fromLatin1(QUuid::createUuid().toString().toUtf8().toBase64());
    QString tag;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            tag.append(c);
    }
    // The test keeps the bound above zero and the slice inside the text: with 51 characters left,
    // start runs from 0 to 44 and six characters always follow.
    if (tag.size() > 6) {
        const int start = int(QRandomGenerator::global()->bounded(quint32(tag.size() - 6)));
        tag = tag.mid(start, 6);
    }
    return tag;
}

// A usable correction file: a regular file of at most the reader's size
// that the reader takes as valid. `corrupt` tells a file that is there but
// unusable from one that is missing.
bool CheckCorrectionFile(const QString& path, bool& corrupt, double& fieldSize)
{
    corrupt = false;
    const QFileInfo info(path);
    // A missing path, a folder or a pipe ends here with corrupt still false, so the caller sees it
    // as not there.
    if (!info.isFile())
        return false;
    // Set ahead of the checks so that each failing return below reports an unusable file; only
    // full success clears it again.
    corrupt = true;
    // The size is tested before the reader gets the path. A file of exactly 131072 bytes still
    // passes.
    if (info.size() > CorrectionFile::kMaxFileSize)
        return false;
    CorrectionFile cor;
    cor.SetPath(path);
    if (!cor.IsValid())
        return false;
    corrupt = false;
    // FieldSize() only returns a stored member, so it has to come after IsValid(), which makes the
    // reader load the header. On failure the caller's fieldSize is left as it was.
    fieldSize = cor.FieldSize();
    return true;
}

}  // namespace

QString GalvoConfigValue::AsText() const
{
    // Nine significant digits are enough to tell any two floats apart. This also serves a CORFILE
    // value that looks like a number: "120" is stored as a number and comes back as "120".
    return isText ? text : QString::number(double(number), 'g', 9);
}

GalvoConfigFile::GalvoConfigFile(GalvoConfigDialect d, const QString& path) : configPath(path), dialect(d)
{
    if (dialect == GalvoConfigDialect::EZCad) {
        // Two levels up from the file: its folder, then that folder's parent,
        // where the marking program keeps "PARAM". A step to a folder that
        // does not exist is not taken.
        QDir folder(QFileInfo(path).absoluteFilePath());
        // The QDir starts on the file's own path, so the first step only drops the file name. For
        // "/ez/PLUG/my.cfg" the two steps lead to "/ez/PLUG" and then "/ez".
        folder.cdUp();
        folder.cdUp();
        // Without a PARAM folder, or with a plain file of that name, the search stays in the
        // parent: "/ez/PARAM/MarkParam.lib" in the first case, "/ez/MarkParam.lib" otherwise.
        if (folder.exists(QStringLiteral("PARAM")) && QFileInfo(folder.filePath(QStringLiteral("PARAM"))).isDir())
            folder.cd(QStringLiteral("PARAM"));
        // Only the path is put together here; whether the library exists is not tested. For SeaCad
        // it is not set at all.
        penLibraryPath = folder.absolutePath() + QStringLiteral("/MarkParam.lib");
    }
    sectionHeader = dialect == GalvoConfigDialect::EZCad ? QStringLiteral("[LMC_CFG]") : QStringLiteral("[default]");
    const bool ez = dialect == GalvoConfigDialect::EZCad;
    // The two tables are arrays of different length and so of different types; a pair of pointers
    // lets one loop walk either.
    const KeyRow* begin = ez ? std::begin(kEZCadKeys) : std::begin(kSeaCadKeys);
    const KeyRow* end = ez ? std::end(kEZCadKeys) : std::end(kSeaCadKeys);
    for (const KeyRow* row = begin; row != end; ++row) {
        GalvoConfigKey key;
        key.settingKey = QByteArray(row->settingKey);
        key.kind = row->kind;
        key.unit = QString::fromUtf8(row->unit);
        // Translated once, at construction, so a later change of language does not reach the
        // labels of an existing object.
        key.label = tr(row->label);
        keyMap.insert(QString::fromLatin1(row->configKey), key);
    }
}

QString GalvoConfigFile::InvalidConfigText() const
{
    return dialect == GalvoConfigDialect::EZCad ? tr("Invalid EZCad Config!") : tr("Invalid SeaCad Config!");
}

const QStringList& GalvoConfigFile::SeaCadDisplayOrder()
{
    // Configuration names, not setting keys, in their order of display. Each piece but the last
    // must end in exactly one space: without it two names would run together, and a double space
    // would give an empty name, because split keeps empty parts.
    static const QStringList list = QStringLiteral(
        "LASERTYPE LEN_WORKSIZE LEN_ROTATEANGLE OPC_ENPWMOUT MINPWMFREQ MAXPWMFREQ m_bEnableIPGSetPulseWidth "
        "OPC_MoDelay COR_FILENAME LEN_XYFLIP LEN_XINVERT LEN_SCALEX LEN_BUCKETX LEN_PRRLX LEN_TRAPEX LEN_YINVERT "
        "LEN_SCALEY LEN_BUCKETY LEN_PRRLY LEN_TRAPEY REDLIGHTSPEED REDALWAYSSHOW REDLIGHTOFFSETX REDLIGHTOFFSETY "
        "REDLIGHTSCALEX REDLIGHTSCALEY AFTERPOSX AFTERPOSY ENPWMTICK OPC_PWMTICKPERIOD OPC_PWMTICKPULSEWIDTH "
        "OPC_ENCO2FPK OPC_CO2FPKSTARTPOWER OPC_CO2FPKINCPOWER STARTMARKPORT MarkInPortLowValid m_nLaserReadyOutport "
        "m_nLaserReadyOutportLowValid DOORINPORT DoorInportLowValid MKENDOUTPORT MKENDOUTPORTLOWVAL REDLIGHTOUTPORT "
        "nRedLightOutportLowValid").split(QLatin1Char(' '));
    return list;
}

const QStringList& GalvoConfigFile::EZCadDisplayOrder()
{
    // Not every row of the key table is listed: ENABLECORFILE, REDLIGHTINPORT and the Default_
    // rows are among those left out. A new row in the table therefore does not show up here by
    // itself.
    static const QStringList list = QStringLiteral(
        "LASERTYPE m_nIPGSerialNo FIELDSIZE FIELDANGLE ENPWMOUT MINPWMFREQ MAXPWMFREQ m_bEnableIPGSetPulseWidth "
        "m_nIPGOpenMoDelayTimeMs CORFILE GALVOX GALVONEGATE0 GALVOASPECT0 GALVODISTOR0 GALVOHORVER0 "
        "GALVOTRAPEDISTOR0 GALVONEGATE1 GALVOASPECT1 GALVODISTOR1 GALVOHORVER1 GALVOTRAPEDISTOR1 REDLIGHTSPEED "
        "REDALWAYSSHOW REDLIGHTOFFSETX REDLIGHTOFFSETY REDLIGHTSCALE REDLIGHTSCALEY AFTERPOSX AFTERPOSY ENPWMTICK "
        "PWMTICKPERIOD PWMTICKPULSEWIDTH ENCO2FPK CO2FPKSTARTPOWER CO2FPKINCPOWER STARTMARKPORT "
        "m_nMarkStartPortLowValid m_nLaserReadyOutport m_nLaserReadyOutportLowValid DOORINPORT "
        "m_nDoorInportLowValid MARKFINISHOUTPORT m_nMarkFinishOutportLowValid REDLIGHTOUTPORT "
        "m_nRedLightOutportLowValid").split(QLatin1Char(' '));
    return list;
}

bool GalvoConfigFile::Read()
{
    // Reset before the file is opened, so that a failed read cannot leave an earlier correction
    // file marked as usable. The values of an earlier read do survive such a failure.
    corEnabled = false;
    corUsable = false;
    corCopyPath.clear();
    QByteArray bytes;
    if (!GalvoConfigText::ReadFile(configPath, bytes, readError)) {
        qDebug() << InvalidConfigText() << readError;
        return false;
    }
    return ReadBytes(bytes);
}

bool GalvoConfigFile::ReadBytes(const QByteArray& bytes)
{
    // Repeated from Read so that parsing does not depend on having been entered through it.
    corEnabled = false;
    corUsable = false;
    corCopyPath.clear();
    readError.clear();
    const QStringList lines = GalvoConfigText::Lines(bytes);
    bool headerFound = false;
    // Collected by name first, so a name that occurs twice ends up with its last value.
    QMap<QString, QString> texts;
    for (const QString& line : lines) {
        if (!headerFound) {
            // Tested on the line as read: a blank before the header hides it.
            headerFound = line.startsWith(sectionHeader);
            // Everything up to and including the header line is skipped. No later section header
            // ends the scan, so entries of following sections are taken as well.
            continue;
        }
        // Only lines with exactly one "=" count: "A=5" is kept and "A=" gives an empty text, while
        // "A=B=C" makes three parts and is dropped. Blanks are trimmed at the ends of the line but
        // not around the "=", so "A = 5" is stored under "A " with the blank.
        const QStringList parts = line.trimmed().split(QLatin1Char('='));
        if (parts.size() == 2)
            texts.insert(parts[0], parts[1]);
    }
    if (!headerFound) {
        readError = tr("%1 has no line starting with %2.")
                        .arg(QDir::toNativeSeparators(configPath), sectionHeader);
        qDebug() << InvalidConfigText() << readError;
        return false;
    }
    // Cleared only once the header has been found, so a file of the wrong kind leaves the earlier
    // values in place.
    values.clear();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        float number = 0;
        // The number test comes first, even for CORFILE. Any other entry that is not a number is
        // dropped without a message, and looking it up later finds nothing.
        if (GalvoConfigText::ParseFloat(it.value(), number))
            values.insert(it.key(), GalvoConfigValue::Number(number));
        else if (it.key() == QLatin1String("CORFILE"))
            values.insert(it.key(), GalvoConfigValue::Text(it.value()));
    }
    // Gets the whole object, so it has to wait until values holds this file's entries. Its outcome
    // does not affect the result of the read.
    if (dialect == GalvoConfigDialect::EZCad)
        ImportPenDefaults(*this);
    return true;
}

// Sets the outcome that callers tell apart by three flags. With corEnabled false no correction
// file is taken over; with it true, corUsable means a checked copy is at corCopyPath, corCorrupt
// means a file was there but unusable, and neither means it was not found or could not be copied.
// corFieldSize stays -1 unless there is a usable copy.
void GalvoConfigFile::LocateCorrectionFile()
{
    corEnabled = false;
    corCorrupt = false;
    corUsable = false;
    corFieldSize = -1;
    // A SeaCad configuration's correction file is not taken over: the user
    // loads it in the device settings.
    if (dialect == GalvoConfigDialect::EZCad)
        LocateEZCadCorrectionFile();
}

void GalvoConfigFile::LocateEZCadCorrectionFile()
{
    const auto corFile = values.constFind(QStringLiteral("CORFILE"));
    const auto enable = values.constFind(QStringLiteral("ENABLECORFILE"));
    // Both entries are needed, and a zero switch means the file is named but not in use. ReadBytes
    // keeps text only for CORFILE, so a switch written as a word is already missing here.
    if (corFile == values.cend() || enable == values.cend() || enable->isText || enable->number == 0.0f)
        return;
    corEnabled = true;
    corSourcePath = corFile->AsText();
    // Both separators are searched by hand, because outside Windows Qt takes a backslash as part
    // of the name. "C:\ez\f160.cor" gives "f160.cor"; with no separator cut is -1 and the whole
    // text is the name.
    const int cut = qMax(corSourcePath.lastIndexOf(QLatin1Char('/')), corSourcePath.lastIndexOf(QLatin1Char('\\')));
    corFileName = corSourcePath.mid(cut + 1);
    // The target is set before a source is known to exist, for example "Ab3xYz_f160.cor" in the
    // settings folder, so a filled corCopyPath alone does not mean there is a file; corUsable
    // tells that.
    corCopyPath = QFileInfo(GetSettingsFolder() + QLatin1Char('/') + RandomTag() + QLatin1Char('_') + corFileName)
                      .absoluteFilePath();

    // The path as written, a relative one taken from the configuration's own
    // folder; the marking programs write Windows paths, which never exist
    // here, so the file of that name beside the configuration is tried next.
    const QDir configFolder = QFileInfo(configPath).absoluteDir();
    // absoluteFilePath returns an absolute path unchanged, so one call covers both ways of writing
    // it.
    QStringList candidates{configFolder.absoluteFilePath(corSourcePath)};
    if (!corFileName.isEmpty())
        candidates.append(configFolder.absoluteFilePath(corFileName));
    QString source;
    for (const QString& candidate : candidates) {
        // The first regular file wins. If it then proves unusable, the second candidate is not
        // tried and the result is corrupt.
        if (QFileInfo(candidate).isFile()) {
            source = candidate;
            break;
        }
    }
    // An empty name comes from an empty path or one ending in a separator. Both cases leave
    // corCorrupt false, which reads as missing.
    if (source.isEmpty() || corFileName.isEmpty())
        return;
    // Only a file that is a correction file is copied: a configuration may
    // name any file, and the settings folder goes into support data.
    double fieldSize = -1;
    if (!CheckCorrectionFile(source, corCorrupt, fieldSize))
        return;
    // QFile::copy does not create folders, so the settings folder has to exist first.
    QDir().mkpath(QFileInfo(corCopyPath).absolutePath());
    // QFile::copy also refuses to replace an existing file. After a failure corCorrupt is still
    // false from the check of the source, because the file itself was fine.
    if (!QFile::copy(source, corCopyPath)) {
        qDebug() << "Cannot copy the correction file" << source << "to" << corCopyPath;
        return;
    }
    // The copy is checked again: the source may have changed meanwhile.
    if (!CheckCorrectionFile(corCopyPath, corCorrupt, fieldSize)) {
        // Set by hand because the check reports a copy that has vanished as merely missing. The
        // copy is removed so that no unusable file stays in the settings folder.
        corCorrupt = true;
        QFile::remove(corCopyPath);
        return;
    }
    // The only place that reports success, reached after both checks and the copy. The field size
    // is the one the second check read from the copy, so it matches the file that will be used.
    corUsable = true;
    corFieldSize = fieldSize;
}
