#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class NewDeviceInfo;

// The two configuration dialects a new galvo device can be imported from.
enum class GalvoConfigDialect {
    SeaCad,  // "[default]", for BSLFiber devices; the pen timings are in the file
    EZCad,   // "[LMC_CFG]", for JCZFiber devices; the pen timings are in "MarkParam.lib"
};

// How a converted value is stored in the device settings.
enum GalvoConfigValueType {
    GalvoConfigBool = 0,
    GalvoConfigFloat = 1,
    GalvoConfigInt = 2,
    GalvoConfigText = 3,
};

// One entry of a dialect's key map: which device setting a configuration key
// fills, and how its summary row reads.
struct GalvoConfigKey {
    QByteArray settingKey;  // Latin-1
    int kind = GalvoConfigFloat;
    QString unit;
    QString label;          // translated
};

// One value of a configuration: a number, or text (only "CORFILE" keeps text).
struct GalvoConfigValue {
    bool isText = false;
    float number = 0;
    QString text;

    static GalvoConfigValue Number(float v) { return {false, v, QString()}; }
    static GalvoConfigValue Text(const QString& t) { return {true, 0, t}; }
    // The text form: the text, or the number in C-locale notation.
    QString AsText() const;
};

// One attempt to import another marking program's configuration into the
// device the new-device wizard is building: read the file (and, for EZCad,
// its pen library), find and take over the lens-correction file it names,
// show a summary of what will be set, and write the converted values into
// the wizard's device entry. It lives for that one attempt.
class GalvoConfigFile
{
    Q_DECLARE_TR_FUNCTIONS(GalvoConfigFile)

public:
    GalvoConfigFile(GalvoConfigDialect dialect, const QString& path);

    // Reads the configuration into `values`; false (with ReadError) for a
    // file that cannot be read, is too large or has no section header, in
    // which case `values` keeps what it held.
    bool Read();
    // The same for bytes already in memory (the file's name is only used in
    // messages).
    bool ReadBytes(const QByteArray& bytes);
    // Why the last Read failed, naming the file.
    QString ReadError() const { return readError; }

    // Finds the lens-correction file the configuration names and copies it
    // into the settings folder when it is a usable correction file.
    void LocateCorrectionFile();

    // The summary page (HTML); fills errorText and warningText.
    QString BuildSummary();

    // Writes the values into the entry: its settings object and, with a field
    // size, its width and height.
    void ApplyTo(NewDeviceInfo& entry);

    // A value in this program's units: a bool, an int or a float, or text.
    QVariant ConvertValue(const GalvoConfigValue& value, const GalvoConfigKey& key);
    // The text of one summary row; empty gives no row.
    QString FormatValue(const GalvoConfigValue& value, const GalvoConfigKey& key);

    GalvoConfigDialect Dialect() const { return dialect; }
    // The message of a configuration this dialect cannot read.
    QString InvalidConfigText() const;

    // The summary's key order of each dialect.
    static const QStringList& SeaCadDisplayOrder();
    static const QStringList& EZCadDisplayOrder();

    bool markCO2 = false;
    bool markUV = false;
    bool markFiber = false;
    bool markMOPA = false;
    // Set for the EZCad SPI laser type, whose source is no fiber source of
    // the table: its fiber-source row is left out.
    bool markSPI = false;
    QString configPath;
    QString penLibraryPath;
    QString sectionHeader;
    QMap<QString, GalvoConfigValue> values;
    QMap<QString, GalvoConfigKey> keyMap;
    QString errorText;
    QString warningText;
    bool corEnabled = false;
    bool corCorrupt = false;
    bool corUsable = false;
    QString corFileName;
    QString corSourcePath;
    QString corCopyPath;
    // The field size the usable correction file was made for; <= 0 when it
    // names none.
    double corFieldSize = -1;

private:
    void LocateEZCadCorrectionFile();
    QString FormatLaserType(int type);
    QString FormatFiberType(int id);

    GalvoConfigDialect dialect;
    QString readError;
};
