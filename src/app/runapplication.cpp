#include "app/runapplication.h"
#include "app/afterfirstpaint.h"
#include "app/splashhold.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "app/kxapplication.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "devices/profilemanager.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/resourcebundles.h"
#include "foundation/startupconstants.h"
#include "foundation/widgets/lazyiconplugin.h"
#include "platform/composetable.h"
#include "platform/crashguard.h"
#include "platform/debuglog.h"
#include "platform/fileassociations.h"
#include "platform/folders.h"
#include "platform/instancelock.h"
#include "platform/timerresolution.h"
#include "services/profiles.h"
#include "services/projectlinks.h"
#include "services/startupoptions.h"
#include "services/supportdata.h"

// Outside any namespace, as the resource initialiser's name requires.
static bool InitAppResources()
{
    Q_INIT_RESOURCE(kx_app_icons);
    return true;
}

void RegisterAppResources()
{
    static const bool registered = InitAppResources();
    (void)registered;
    RegisterResourceBundles();
}

// A start-up step for the log, named after the function that reached it; the
// line is built only while the log is on.
#define KX_LOG_STEP(text)                                                                                    \
    do {                                                                                                   \
        if (AppState::DebugLogging)                                                                        \
            qDebug() << text;                                                                              \
    } while (false)

namespace {

// Start-up state of this process, read through IsFirstInstance. Written
// once by RunApplication before any other thread exists.
bool firstInstanceFlag = true;


QPixmap MakeSplashPicture()
{
    // The picture is drawn straight at the splash size: the same result as
    // drawing it at 1440 x 812 and scaling, in a fraction of the time.
    const QSize splashSize(820, 462);
    QFile file(QStringLiteral(":/res/graphics/KESTRELUX_Splash.png"));
    file.open(QIODevice::ReadOnly);
    // Told its format, the reader asks that one image plugin, not every one
    // Qt has (each loaded for the question).
    const QByteArray format = LazyIconPlugin::PictureFormat(file);
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(format.isEmpty());
    reader.setScaledSize(splashSize);
    QImage image = reader.read();
    KX_LOG_STEP("Splash created");
    if (image.isNull()) {
        image = QImage(splashSize, QImage::Format_RGB32);
        image.fill(QColor(38, 55, 74));
    }
    return QPixmap::fromImage(image);
}

} // namespace

bool IsFirstInstance() { return firstInstanceFlag; }

int RunApplication(int argc, char** argv, const StartupSeams& seams)
{
    // Every message goes through the log from here on.
    InstallMessageHandler();

    // The switches read before anything else.
    QStringList rawArgs;
    for (int i = 0; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    const StartupArguments args = StartupArguments::Parse(rawArgs);
    if (args.debugLog)
        EnableFileLogging(true);

    AppState state;
    {
        QString portError;
        AppState::CommandPort = CommandPortFromEnvironment(AppState::CommandPort, &portError);
        if (!portError.isEmpty())
            qWarning().noquote() << portError;
        portError.clear();
        RuidaUdpPortsFromEnvironment(AppState::RuidaLocalUdpPort, AppState::RuidaDeviceUdpPort, &portError);
        if (!portError.isEmpty())
            qWarning().noquote() << portError;
    }

    // The application object, its names and its pictures.
    QCoreApplication::setApplicationName(ProductInfo::Name());
    auto app = std::make_unique<KXApplication>(argc, argv);
    state.ApplicationDisplayName = ProductInfo::DisplayName();
    QGuiApplication::setApplicationDisplayName(state.ApplicationDisplayName);
    RegisterAppResources();

    // A running copy of this user may take the request.
    InstanceLock instanceLock;
    const bool reuse = StartupOptions::ReadReuseSingleInstance(GetSettingsFolder());
    const StartupDecision decision = DecideStartup(args, reuse, instanceLock);
    firstInstanceFlag = decision.firstInstance;
    if (decision.exitNow) {
        KX_LOG_STEP("2nd instance detected");
        app.reset();
        return decision.exitCode;
    }
    KX_LOG_STEP("No 2nd instance detected");

    // Mark that this copy runs. A second copy cannot take the marker
    // while the first holds it; it then runs without one.
    instanceLock.Acquire();
    KX_LOG_STEP("Mutex created");

    LoadTimerFunctions();
    KX_LOG_STEP("Timer functions linked");

    // The splash picture.
    const QPixmap splashPicture = MakeSplashPicture();
    KX_LOG_STEP("Splash shown");
    QCoreApplication::processEvents();
    KX_LOG_STEP("Events processed");

    // Profiles. The manager opened from the profile services is this one.
    SetProfileManagerRunner([](bool launchMode) {
        ProfileManager manager(nullptr, launchMode);
        manager.exec();
        return manager.Launched();
    });
    bool otherProfileLaunched = false;
    ProfileInfo profile;
    if (GetCurrentProfile(profile)) {
        QVariantMap config;
        QString error;
        if (!LoadProfileConfig(config, error)) {
            qDebug() << "Profile load error:";
            qDebug() << error;
        } else if (profile.isCore && config.value(StartupConstants::ShowAtStartKey()).toBool()) {
            otherProfileLaunched = RunProfileManager(true);
        }
    }

    TransferReleasePreferences();

    // From here a fatal signal leaves a report and a marker for the next start.
    {
        CrashGuard::Setup guard;
        guard.productName = ProductInfo::Name();
        guard.version = ProductInfo::Version();
        guard.reportFolder = CrashGuard::DefaultReportFolder();
        guard.markerFolder = GetSettingsFolder();
        QDir().mkpath(guard.markerFolder);
        QString problem;
        if (!CrashGuard::Install(guard, &problem))
            qWarning() << "Crash report:" << problem;
    }

    // Another profile took over: nothing of this copy is shown and its
    // window would only take the device and the port from the other one.
    if (otherProfileLaunched) {
        UnloadTimerFunctions();
        app.reset();
        return 0;
    }

    // The splash.
    QSplashScreen splash(splashPicture);
    QElapsedTimer splashClock;
    splashClock.start();
    splash.show();
    // The window is built next without an event loop: the splash must be on
    // the screen and painted before that.
    while (splashClock.elapsed() < 500 && splash.windowHandle() && !splash.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    splash.repaint();
    QCoreApplication::processEvents();

    // The main window.
    auto window = std::make_unique<MainWindow>(nullptr, &instanceLock);
    window->SetCommandLine(QCoreApplication::arguments());
    // Without a usable device the first show offers to set one up; checks of
    // the real program that are about something else switch that off.
    window->SetStartupDevicePrompt(qEnvironmentVariableIsEmpty("KX_NO_DEVICE_PROMPT"));
    // Checks of the real program point the update service at a server of
    // their own on the loopback address.
    if (const QString base = qEnvironmentVariable("KX_UPDATE_SERVICE"); !base.isEmpty())
        ProjectLinks::SetUpdateServiceBase(QUrl(base));
    KX_LOG_STEP("Main window created");

    // The splash stays up for its minimum time.
    HoldSplash(
        qint64(seams.splashMinimum.count()), [&splashClock] { return splashClock.elapsed(); },
        [] { QCoreApplication::processEvents(); }, [](qint64 ms) { QThread::msleep(ulong(ms)); });
    // The crash report holds the support data from the window's first
    // picture on, a crash while it is drawn included.
    window->SetSupportData(BuildSupportData(ProductInfo::Version(), state.preferences.get()));
    window->RefreshCrashSnapshot();
    window->show();
    KX_LOG_STEP("Main window shown");
    // The desktop entry and MIME package, and on a first start the two
    // processes that rebuild the desktop's caches, wait for the window's
    // first picture: starting a process copies this one's page tables, and
    // nothing of the window needs them.
    // The compose table, which the first key into a text box would have
    // read, is read once a text box has the focus and the loop is idle. The
    // pictures of the style's OK and Cancel icons, which every dialog's
    // buttons draw, are read now, once, rather than at a dialog's first
    // paint (which Trace Image's runs beside its trace).
    AfterFirstPaint::Run(window.get(), [] {
        RegisterFileAssociations();
        KX_LOG_STEP("File associations set");
        ComposeTable::ReadAtFirstTextFocus();
        for (const QStyle::StandardPixmap button : {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton})
            QApplication::style()->standardIcon(button).availableSizes();
        KX_LOG_STEP("Dialog button icons read");
    });

    splash.close();
    KX_LOG_STEP("splash shown");

    const int exitCode = QCoreApplication::exec();

    // Tear down in order.
    state.MainWidget = nullptr;
    instanceLock.Release();
    UnloadTimerFunctions();
    window.reset();
    app.reset();
    return exitCode;
}
