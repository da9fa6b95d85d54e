#include "foundation/appstate.h"

#include "foundation/productinfo.h"

std::atomic<bool> AppState::DebugLogging{false};
std::atomic<bool> AppState::LiveEditActive{false};
std::FILE* AppState::DebugLogFile = nullptr;
std::mutex AppState::DebugLogLock;

std::atomic<bool> AppState::TimerRaised{false};
int AppState::TimerHoldCount = 0;
std::mutex AppState::TimerHoldLock;
std::atomic<AppState::TimerPeriodFunction> AppState::BeginPeriodFunction{nullptr};
std::atomic<AppState::TimerPeriodFunction> AppState::EndPeriodFunction{nullptr};

std::mutex AppState::SleepInhibitLock;
int AppState::SleepInhibitFd = -1;
unsigned AppState::SleepInhibitCookie = 0;

QString AppState::SettingsFolderCache;
quint16 AppState::CommandPort = 19840;
quint16 AppState::RuidaLocalUdpPort = 40200;
quint16 AppState::RuidaDeviceUdpPort = 50200;

int AppState::LiveShapeCount = 0;
std::atomic<quint64> AppState::ShapesMade{0};
int AppState::DerivedCutPathGroupCount = 0;

std::atomic<AppState*> AppState::current_{nullptr};

AppState::AppState()
    : ApplicationDisplayName(ProductInfo::DisplayName())
{
    // A test may make a record while another is in use; the newer one is
    // current until it goes, then the older one is again.
    previous_ = current_.exchange(this);
}

AppState::~AppState()
{
    // Tear down in dependency order before the record stops being current,
    // so destructors that look at AppState::Current() still find it.
    selection = nullptr;
    undoList.reset();
    document.reset();
    variableText.reset();
    fontRegistry.reset();
    deviceProfile = nullptr;
    preferences.reset();
    defaultImageSetting.reset();
    defaultVectorSetting.reset();
    imageLayers.clear();
    vectorLayers.clear();
    layerTable.reset();
    cutLibrary.reset();

    AppState* self = this;
    current_.compare_exchange_strong(self, previous_);
}

AppState* AppState::Current()
{
    return current_.load();
}
