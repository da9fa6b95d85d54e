#pragma once

#include <QEvent>

class QObject;

// Numbered notifications to the main window. The id is the Qt event type.
namespace LaserEventId {
enum : unsigned {
    Redraw = QEvent::User + 1,          // repaint the design canvas
    WorkAreaView = QEvent::User + 2,    // centre the view on the work area
    DeviceChanged = QEvent::User + 3,
    StartupOptionsChanged = QEvent::User + 4,  // store the options start-up reads
    ToolDragUpdate = QEvent::User + 5,  // modifier keys changed during a drag
    ToolRefresh = QEvent::User + 6,
    UndoTextChanged = QEvent::User + 7,
    ToolFinishAndUndoText = QEvent::User + 8,
    DocumentReplaced = QEvent::User + 9,
    DocumentModified = QEvent::User + 10,
    MaterialHeightChanged = QEvent::User + 11,
    ShapesModified = QEvent::User + 12,
    SelectionChanged = QEvent::User + 13,
    SelectionModified = QEvent::User + 14,
    LayerListChanged = QEvent::User + 15,
    CurrentLayerChanged = QEvent::User + 16,
    CutSettingChanged = QEvent::User + 17,  // arg: the CutSetting that changed
    CutLibraryChanged = QEvent::User + 18,
    DeviceListChanged = QEvent::User + 19,
    FeederChanged = QEvent::User + 20,
    FocusCanvas = QEvent::User + 21,
    LaserPositionChanged = QEvent::User + 22,
    CameraFrame = QEvent::User + 23,        // arg: frame data; to the camera capture object
    DocumentTouched = QEvent::User + 24,
    ModelessToolClosed = QEvent::User + 25,
    JobCompleted = QEvent::User + 26,
    StoreSettings = QEvent::User + 27,
    RestartModelessTimer = QEvent::User + 28,
    WorkAreaSizeStored = QEvent::User + 30,
    WorkAreaSizeApplied = QEvent::User + 31,
    PreferencesReloaded = QEvent::User + 32,
    CameraChanged = QEvent::User + 33,
    SelectLayerVectors = QEvent::User + 34,
};
} // namespace LaserEventId

class LaserEvent : public QEvent
{
public:
    explicit LaserEvent(unsigned id) : QEvent(QEvent::Type(id)) {}
    ~LaserEvent() override;
};

// Carries one pointer; the event never owns what it points to.
class LaserEvent_Arg : public LaserEvent
{
public:
    LaserEvent_Arg(unsigned id, void* a) : LaserEvent(id), arg(a) {}
    ~LaserEvent_Arg() override;

    void* arg;
};

// Delivers synchronously to the main window (GUI thread only) and returns its
// result. Without a main window nothing is delivered and the result is false.
bool SendLaserEvent(unsigned id);
bool SendLaserEventArg(unsigned id, void* arg);

// Queues the notification for the main window; callable from any thread.
// Dropped when there is no main window.
void PostLaserEvent(unsigned id);

// Queues the notification for another receiver (the camera capture object
// takes its frames this way from the driver's thread).
void PostLaserEvent(QObject* receiver, unsigned id, void* arg = nullptr);

// Sends to the main window; with file logging on, writes how long the main
// window took as "EV: <id> took <microseconds> uS".
bool DispatchLaserEvent(QEvent* event);
