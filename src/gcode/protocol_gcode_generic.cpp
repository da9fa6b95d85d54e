/*
 * Drives a device whose G-code dialect comes from its profile. The flavour picks the settings and
 * the stream thread, while commands such as home, pause or tool on are named text blocks that the
 * template engine expands. SetDeviceProfile selects the flavour before it loads the profile,
 * because jogging defaults and comment handling depend on it. Start reads the settings again and
 * then creates the thread that fits the flavour. Single commands share commandValues, which is
 * cleared before each expansion.
 */
#include "gcode/protocol_gcode_generic.h"

#include "connections/connection.h"
#include "connections/connection_serial.h"
#include "devicecore/deviceprofile.h"
#include "gcode/gcodeprofiles.h"
#include "gcode/gcodetemplateengine.h"
#include "gcode/protocol_gcode_thread_grbl.h"
#include "gcode/protocol_gcode_thread_marlin.h"
#include "gcode/protocol_gcode_thread_smoothie.h"

#include <QDebug>
#include <QThread>

namespace {

// The flavours whose controllers act on real-time bytes inside any line.
bool GrblFamily(int flavor) { return flavor >= 1 && flavor <= 3; }

} // namespace

Protocol_GCode_Generic::Protocol_GCode_Generic()
{
    S_Scale = 1000.0f;
    baudRate = 115200;
    enableDTR = false;
    TargetBufferSize = 128;
    rotaryOn = false;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    circumference = 100.0f;
    ToolStateIsAutomatic = 1;
    motionState = 0;
    jobValues = std::make_unique<GCodeTemplateValues>();
    commandValues = std::make_unique<GCodeTemplateValues>();
    engine = std::make_unique<GCodeTemplateEngine>();
    // The profiles work with a raw pointer to the engine, so the engine has to be created first.
    profiles = std::make_unique<GCodeProfiles>(engine.get());
    // Flavour 1 is in force until a profile is set, so the object has a usable dialect from the
    // start.
    profiles->flavor = 1;
    flavorConfig = profiles->GetFlavorSettings(1);
}

Protocol_GCode_Generic::~Protocol_GCode_Generic()
{
    // The stream thread was given a pointer to this object, so it has to stop before the members
    // go. The profiles are then released before the engine they point to.
    StopStreamThread();
    jobValues.reset();
    commandValues.reset();
    profiles.reset();
    engine.reset();
}

void Protocol_GCode_Generic::SelectFlavor(DeviceProfile* profile)
{
    QString key = QStringLiteral("grbl");
    if (profile)
        profile->GetString(QStringLiteral("GCodeFlavor"), key);
    // A key that is not in the table gives flavour 0, for which Start refuses to create a thread.
    const int id = profiles->flavorIds.value(key, 0);
    profiles->flavor = id;
    // A flavour without settings gets a default entry, so later lookups in the table find one.
    if (!profiles->flavorSettings.contains(id))
        profiles->flavorSettings.insert(id, FlavorSettings());
    flavorConfig = profiles->flavorSettings.value(id);
}

void Protocol_GCode_Generic::LoadProfileSettings()
{
    const bool grbl = profiles->flavor == 1;
    // Only flavour 1 jogs continuously by default; the profile entries read below can change each
    // axis group.
    continuousJogXY = continuousJogZ = continuousJogA = grbl;
    QChar open = QLatin1Char(';');
    // A null character means that comments have no closing sign and run to the end of the line, as
    // with ';'.
    QChar close;
    DeviceProfile* profile = deviceProfile;
    if (profile) {
        profile->GetBool(QStringLiteral("SupportsContinuousJogXY"), continuousJogXY);
        profile->GetBool(QStringLiteral("SupportsContinuousJogZ"), continuousJogZ);
        profile->GetBool(QStringLiteral("SupportsContinuousJogA"), continuousJogA);
        profile->GetBool(QStringLiteral("DwellIsMilliseconds"), dwellIsMilliseconds);
        profile->GetBool(QStringLiteral("ToolStateIsAutomatic"), autoToolState);
        QString chars;
        if (profile->GetString(QStringLiteral("CommentChars"), chars) && !chars.isEmpty()) {
            // The first character opens a comment and the second, if there is one, closes it: "()"
            // gives '(' and ')', while ";" leaves the closing sign null.
            open = chars.at(0);
            if (chars.size() > 1)
                close = chars.at(1);
        }
        profile->GetBool(QStringLiteral("SuppressComments"), suppressComments);
    }
    // GRBL pauses the machine at a '!' wherever it stands; as the opening
    // comment character it would stop every job at its first comment.
    if (open == QLatin1Char('!')) {
        qWarning("Custom GCode: '!' cannot open a comment (the controller takes it as feed hold); ';' is used");
        open = QLatin1Char(';');
        // Cleared together with the opening sign, so a pair of "!!" ends as ';' alone and does not
        // cause the second warning.
        if (close == QLatin1Char('!'))
            close = QChar();
    }
    if (close == QLatin1Char('!')) {
        qWarning("Custom GCode: '!' cannot close a comment (the controller takes it as feed hold); it is dropped");
        close = QChar();
    }
    commentOpen = open;
    commentClose = close;
    engine->realtimeSafeComments = GrblFamily(profiles->flavor);
    engine->Configure(commentOpen, commentClose, suppressComments);

    bool variablePower = false;
    if (profile)
        profile->GetBool(QStringLiteral("VariableLaserPower"), variablePower);
    // With variable power the tool is switched on once per job and S sets the power. Without it,
    // the base class writes tool_on and tool_off as cuts and travel moves alternate.
    ToolStateIsAutomatic = variablePower ? 1 : 0;

    // Emptied first so that blocks of the previous device do not survive when the new profile has
    // none. The user's texts are in place before the default blocks are loaded, the order
    // StoreBlocks keeps as well.
    profiles->userBlocks.clear();
    QVariantMap blocks;
    if (profile && profile->GetObject(QStringLiteral("GCodeBlocks"), blocks))
        profiles->userBlocks = blocks;
    profiles->ReadDefaultsJson();
    profiles->LoadDefaultBlocks(false);
}

void Protocol_GCode_Generic::SetDeviceProfile(DeviceProfile* profile)
{
    SelectFlavor(profile);
    // SelectFlavor gets the profile as an argument, but LoadProfileSettings reads this member, so
    // it has to be set in between.
    deviceProfile = profile;
    LoadProfileSettings();
}

void Protocol_GCode_Generic::LoadSettings()
{
    LoadProfileSettings();
    // The custom device always keeps its own power scale.
    if (deviceProfile)
        ReadJobProfileSettings(*deviceProfile, true);
    SelectFlavor(deviceProfile);
    if (profiles->flavor == 4) {
        // Smoothieware commonly takes S as a fraction of 1, where a single decimal would leave
        // steps of 10 percent: 0.255 would become 0.3.
        engine->powerDecimals = 3;
    } else {
        engine->distanceDecimals = 3;
        engine->powerDecimals = 1;
    }
}

bool Protocol_GCode_Generic::AllowComms()
{
    bool allowed = true;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("AllowComms"), allowed);
    // Both sides have to agree: a profile can forbid communication, but cannot enable it for a
    // flavour that has none.
    return flavorConfig.AllowComms && allowed;
}

void Protocol_GCode_Generic::ConfigureConnection(Connection* newConnection)
{
    // The pointer is kept even if communication is not allowed; the connection is then neither set
    // up nor opened here.
    connection = newConnection;
    if (!connection || !AllowComms())
        return;
    bool textMode = false;
    bool hardwareFlow = false;
    QString targetPort;
    if (DeviceProfile* profile = deviceProfile) {
        profile->GetInt(QStringLiteral("BaudRate"), baudRate);
        profile->GetBool(QStringLiteral("EnableDTR"), enableDTR);
        profile->GetBool(QStringLiteral("IsTextBased"), textMode);
        profile->GetString(QStringLiteral("TargetPort"), targetPort);
        profile->GetBool(QStringLiteral("UseHardwareFlow"), hardwareFlow);
        profile->GetInt(QStringLiteral("TargetBufferSize"), TargetBufferSize);
    }
    // Baud rate, DTR and flow control exist for serial ports only, and they are set before Open so
    // that the port starts with them. Other connection types go straight to Open.
    if (connection->GetTypeKey() == 0) {
        if (auto* serial = qobject_cast<Connection_Serial*>(connection)) {
            serial->SetBaudRate(baudRate);
            serial->SetDTREnabled(enableDTR);
            serial->SetTextMode(textMode);
            if (!targetPort.isEmpty())
                serial->SetDeviceFilter(targetPort);
            serial->SetHardwareFlow(hardwareFlow);
        }
    }
    connection->Open();
}

bool Protocol_GCode_Generic::Start()
{
    // Read again at each start, so a flavour changed in the profile since the last run decides
    // which thread is created.
    LoadSettings();
    if (!connection)
        return false;
    std::unique_ptr<Protocol_GCode_Thread> thread;
    switch (profiles->flavor) {
    case 1:
    // Flavours 1 to 3 share one thread class, and so do 5 and 6.
    case 2:
    case 3:
        thread = std::make_unique<Protocol_GCode_Thread_Grbl>(this);
        break;
    case 4:
        thread = std::make_unique<Protocol_GCode_Thread_Smoothie>(this);
        break;
    case 5:
    case 6:
        thread = std::make_unique<Protocol_GCode_Thread_Marlin>(this);
        break;
    default:
        qWarning("Custom GCode: the flavour \"base\" names no controller to talk to; choose a flavour in the "
                 "device settings");
        return false;
    }
    // Taken before the move, because the unique_ptr is empty once SetStreamThread has the thread.
    // The thread is handed over before it starts to run.
    Protocol_GCode_Thread* started = thread.get();
    started->setObjectName(QStringLiteral("gcode stream"));
    SetStreamThread(std::move(thread));
    started->start(QThread::HighPriority);
    return true;
}

QString Protocol_GCode_Generic::GetName() { return QStringLiteral("Custom GCode"); }
QString Protocol_GCode_Generic::GetFileTypeName() { return QStringLiteral("GCode"); }

QStringList Protocol_GCode_Generic::GetFileExtension()
{
    return {QStringLiteral("gc"), QStringLiteral("g"), QStringLiteral("gcode"),
            QStringLiteral("txt"), QStringLiteral("nc"), QStringLiteral("ngc")};
}

bool Protocol_GCode_Generic::SupportsConsole() { return AllowComms(); }

bool Protocol_GCode_Generic::SendRawCommand(const QByteArray& command, bool wait)
{
    QByteArray text = command;
    // Flavour 4 gets the line end added here; for the other flavours the command goes on as the
    // caller wrote it.
    if (profiles->flavor == 4)
        text += '\n';
    // A raw command must not slip in between the lines of a running job. The caller gets false,
    // and nothing is queued for later.
    if (IsJobRunning() || !IsConnected())
        return false;
    return SendCommand(text, wait);
}

int Protocol_GCode_Generic::GetBaudRate() { return ProfileBaudRate(); }
void Protocol_GCode_Generic::SetBaudRate(int baud) { StoreBaudRate(baud); }
float Protocol_GCode_Generic::GetPowerScale() { return ProfilePowerScale(); }
void Protocol_GCode_Generic::SetPowerScale(float scale) { StorePowerScale(scale); }

// Flavour 3 uses the GRBL thread too, but does not count as GRBL here.
bool Protocol_GCode_Generic::IsGrbl() { return profiles->flavor == 1 || profiles->flavor == 2; }
bool Protocol_GCode_Generic::IsCustomGCode() { return true; }
bool Protocol_GCode_Generic::SupportsBaudRate() { return true; }
bool Protocol_GCode_Generic::SupportsFocusZ() { return true; }
bool Protocol_GCode_Generic::UsesPowerScale() { return true; }
bool Protocol_GCode_Generic::SupportsContinuousFrame() { return false; }
bool Protocol_GCode_Generic::SupportsContinuousJogXY() { return continuousJogXY; }
bool Protocol_GCode_Generic::SupportsContinuousJogZ() { return continuousJogZ; }
bool Protocol_GCode_Generic::SupportsContinuousJogA() { return continuousJogA; }
bool Protocol_GCode_Generic::SupportsCutThrough() { return profiles->flavor == 1; }
bool Protocol_GCode_Generic::SupportsJogCommand() { return profiles->flavor == 1; }
bool Protocol_GCode_Generic::SupportsConstantPowerOption() { return profiles->flavor == 1; }

bool Protocol_GCode_Generic::SupportsTestFire()
{
    CompiledBlock on;
    CompiledBlock off;
    // Both blocks have to exist and contain something: a beam that could be switched on but not
    // off must not be offered.
    return engine->GetBlock(QStringLiteral("fire_on"), on) && engine->GetBlock(QStringLiteral("fire_off"), off)
           && !on.elements.isEmpty() && !off.elements.isEmpty();
}

bool Protocol_GCode_Generic::HandleControllerError(const QString& reply)
{
    // Compares the beginning only, so text after the code does not matter.
    return reply.startsWith(QLatin1String("error:15"));
}

QByteArray Protocol_GCode_Generic::RenderBlock(const QString& name)
{
    // Clears what an earlier command left, such as the power set by TestFireOn, so that it cannot
    // show up in this block.
    commandValues->Clear();
    QByteArray out;
    engine->ExpandBlock(name, out, *commandValues, false);
    return out;
}

QByteArray Protocol_GCode_Generic::RealtimeBlock(const QString& name)
{
    QByteArray bytes = RenderBlock(name);
    // A single real-time character is sent without its line end: "!\n" becomes "!". Longer blocks
    // are ordinary lines and keep theirs.
    if (bytes.size() == 2 && bytes.at(1) == '\n')
        bytes.chop(1);
    return bytes;
}

QByteArray Protocol_GCode_Generic::TestFireOn(float power)
{
    commandValues->Clear();
    // The percentage becomes an S value before it is handed to the template: 5 with an S_Scale of
    // 1000 gives 50.
    commandValues->SetPower(power / 100.0f * S_Scale);
    QByteArray out;
    engine->ExpandBlock(QStringLiteral("fire_on"), out, *commandValues, false);
    return out;
}

QByteArray Protocol_GCode_Generic::TestFireOff() { return RenderBlock(QStringLiteral("fire_off")); }
QByteArray Protocol_GCode_Generic::GetHomeCommand() { return RenderBlock(QStringLiteral("home")); }
QByteArray Protocol_GCode_Generic::GetAbortCommand() { return RealtimeBlock(QStringLiteral("abort")); }
QByteArray Protocol_GCode_Generic::GetPauseCommand() { return RealtimeBlock(QStringLiteral("pause")); }
QByteArray Protocol_GCode_Generic::GetResumeCommand() { return RealtimeBlock(QStringLiteral("resume")); }

QByteArray Protocol_GCode_Generic::GetLaserCommand(bool on, bool)
{
    // The second argument has no effect here; the text depends on the on and off blocks alone.
    return RenderBlock(on ? QStringLiteral("tool_on") : QStringLiteral("tool_off"));
}

QByteArray Protocol_GCode_Generic::GetLaserModeWord() { return RenderBlock(QString()); }

QByteArray Protocol_GCode_Generic::GetAirAssistCommand(bool on, const CutSetting*)
{
    return RenderBlock(on ? QStringLiteral("air_on") : QStringLiteral("air_off"));
}

void Protocol_GCode_Generic::OnConnected()
{
    commandValues->Clear();
    QByteArray out;
    engine->ExpandBlock(QStringLiteral("on_connect"), out, *commandValues, false);
    // An empty block sends nothing. Otherwise the limits of SendRawCommand apply, and its result
    // is not looked at.
    if (!out.isEmpty())
        SendRawCommand(out, false);
}

// Keeps only real changes: a known block whose text is empty or equal to its default is dropped,
// so the device goes on using the default. Blocks the engine does not know stay, even with an
// empty text. The map is taken by value, so erasing leaves the caller's copy as it was.
void Protocol_GCode_Generic::StoreBlocks(QMap<QString, QVariant> texts)
{
    for (auto it = texts.begin(); it != texts.end();) {
        CompiledBlock block;
        const QString text = it.value().toString();
        if (engine->GetBlock(it.key(), block) && (text.isEmpty() || text == block.defaultText))
            it = texts.erase(it);
        else
            ++it;
    }
    profiles->userBlocks = texts;
    if (deviceProfile)
        deviceProfile->SetObject(QStringLiteral("GCodeBlocks"), texts);
    profiles->LoadDefaultBlocks(false);
}

// The id is converted to unsigned, so a negative one turns into a very large number instead of
// staying below zero.
QString Protocol_GCode_Generic::GetFlavorKey(int id) const { return profiles->GetFlavorName(uint32_t(id)); }
QString Protocol_GCode_Generic::GetFlavorDisplayName(int id) const
{
    return profiles->GetFlavorDisplayName(uint32_t(id));
}
int Protocol_GCode_Generic::GetFlavor() const { return profiles->flavor; }
// Returns a reference to the live map: it changes with StoreBlocks or a new profile and is valid
// only as long as this object. Copy it before editing. GetBlockErrors below returns a copy.
const QMap<QString, QVariant>& Protocol_GCode_Generic::GetUserBlocks() const { return profiles->userBlocks; }
QMap<QString, QString> Protocol_GCode_Generic::GetBlockErrors() const { return engine->blockErrors; }
