// The window's timers: the 250 ms status tick that polls the machine and
// drains the protocol messages, the 50 ms galvo input timer, and the
// auto-save tick; and the queue through which protocols report from any
// thread.
#include "app/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include "document/cutsetting.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "controller/protocol.h"
#include "gcode/protocol_gcode_thread.h"
#include "machine/consolewidget.h"
#include "machine/laserstatus.h"
#include "machine/movelaserwidget.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// A layer that would put something out: in use, set to output, not a tool.
bool AnyOutputLayer(bool image)
{
    for (const CutSetting* layer : GetCutSettingList(image))
        if (layer && layer->priority >= 0 && layer->doOutput && !layer->IsTool())
            return true;
    return false;
}

} // namespace

void MainWindow::OnProtocolMessage(const QString& text, int code)
{
    // Only the append happens on the reporting thread.
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    const QString trimmed = text.left(end);
    QMutexLocker lock(&messageMutex);
    messageQueue.append(qMakePair(trimmed, code));
}

void MainWindow::DrainMessageQueue()
{
    // One record per lock: a reporting thread never waits for more than one
    // list operation, and what arrives meanwhile is shown in this drain too.
    for (;;) {
        QPair<QString, int> message;
        {
            QMutexLocker lock(&messageMutex);
            if (messageQueue.isEmpty())
                break;
            message = messageQueue.takeFirst();
        }
        ShowProtocolMessage(message.first, message.second);
    }
}

void MainWindow::ShowProtocolMessage(const QString& text, int code)
{
    if (AppState::DebugLogging && code == -1)
        qDebug().noquote() << "Status text:" << text;
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol) {
        // The window's own reports while no machine is chosen.
        if (code == -1)
            messageLabel->setText(text);
        else
            consoleDock->AppendLine(text, code > 0);
        return;
    }
    if (!protocol->SupportsConsole()) {
        messageLabel->setText(text);
        return;
    }
    if (code > 0 && !protocol->HandleControllerError(text)) {
        consoleDock->show();
        consoleDock->raise();
    }
    if (code == -1)
        messageLabel->setText(text);
    consoleDock->AppendLine(text, code > 0);
    const Preferences* prefs = app->preferences.get();
    if (!prefs)
        return;
    if (prefs->ShowAlarm2Helper && text == QLatin1String("ALARM:2"))
        QTimer::singleShot(50, this, &MainWindow::ShowAlarm2Help);
    else if (prefs->ShowConnectionLostHelper && text == Protocol_GCode_Thread::ConnectionLostText())
        QTimer::singleShot(50, this, &MainWindow::ShowConnectionLostHelp);
}

void MainWindow::SetPauseButton(bool showsPause)
{
    ui->pbPause->setText(showsPause ? tr("Pause") : tr("Resume"));
    pauseShowsPause = showsPause;
}

void MainWindow::StartGalvoInputTimer()
{
    if (galvoTriggerTimerId == 0)
        galvoTriggerTimerId = startTimer(50);
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == statusTimerId) {
        StatusTick();
    } else if (galvoTriggerTimerId != 0 && id == galvoTriggerTimerId) {
        GalvoInputTick();
    } else if (autoSaveTimerId != 0 && id == autoSaveTimerId) {
        AutoSaveTick();
    } else {
        readCommandData();
        QMainWindow::timerEvent(event);
    }
}

void MainWindow::StatusTick()
{
    CheckToolModeTimeout();
    Protocol* protocol = AppState::Current()->protocol.get();
    LaserStatus* status = ui->lsLaserStatus;
    if (!protocol) {
        status->SetState(0);
        status->SetReason(QString());
        ShowJobButtonsRunning(false);
        // The command port is answered with no device as well.
        readCommandData();
        return;
    }
    const bool running = protocol->IsJobRunning();
    const bool connected = protocol->IsConnected();
    const float progress = protocol->GetJobProgress();
    const float elapsed = protocol->GetElapsedSeconds();
    const float remaining = protocol->GetRemainingSeconds();

    int state = 0;
    if (!connected) {
        if (!pauseShowsPause)
            SetPauseButton(true);
    } else {
        if (!running && !pauseShowsPause)
            SetPauseButton(true);
        const bool paused = protocol->IsPaused();
        // A pause the machine confirms late (or a pause of its own) is
        // shown once it is there: the button's next click then resumes.
        if (running && paused == pauseShowsPause)
            SetPauseButton(!paused);
        if (elapsed == -1.0f && protocol->IsGalvo() && !paused)
            state = running ? 3 : 1;
        else if (running && paused)
            state = 4;
        else
            state = running ? 2 : 1;
    }
    const bool changed = state != status->State();
    status->SetState(state);
    // A machine that cannot be used says why where the user looks for it.
    status->SetReason(connected ? QString() : protocol->GetRefusal());
    if (AppState::DebugLogging && changed)
        qDebug().noquote() << "Machine state:" << status->Text();
    ShowJobButtonsRunning(connected && running);

    if (protocol->SupportsRotarySetup() && !pendingControls.contains(ui->cbRotaryEnabled))
        ui->cbRotaryEnabled->setEnabled(connected || !protocol->RotaryNeedsConnection());

    if (running && progress >= 0 && protocol->SupportsLiveOverrides())
        moveDock->ShowOverridePage();
    else
        moveDock->ShowMovePage();

    status->SetProgress(qBound(0.0f, progress, 1.0f));
    status->SetJobTimes(elapsed, remaining);

    DrainMessageQueue();
    readCommandData();
}

void MainWindow::ShowJobButtonsRunning(bool running)
{
    if (running == jobButtonsShowRunning)
        return;
    jobButtonsShowRunning = running;
    UpdateJobButtons();
}

void MainWindow::GalvoInputTick()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app->protocol.get();
    if (!protocol)
        return;
    if (!externalInputsBlocked) {
        // Both are asked on every tick, so that neither input stays latched.
        const bool start = protocol->IsExternalStartTriggered();
        const bool frame = protocol->IsExternalFrameTriggered();
        if ((start || frame) && !QApplication::activeModalWidget()) {
            if (AppState::DebugLogging) {
                if (start)
                    qDebug() << "External start triggered (main)";
                if (frame)
                    qDebug() << "External frame triggered (main)";
            }
            QString hint;
            if (!ui->cbCutSelected->isChecked()) {
                if (!AnyOutputLayer(false) && !AnyOutputLayer(true))
                    hint = tr("Start Marking triggered, but no layers set to output.");
            } else if (selectionList.IsEmpty()) {
                hint = tr("Start Marking triggered, but nothing selected.");
            }
            if (!hint.isEmpty()) {
                SetHighlitMessage(hint, true);
                QTimer::singleShot(2000, this, &MainWindow::ClearHighlitMessage_Slot);
                return;
            }
            if (frame)
                on_pbFrame_clicked();
            else
                on_pbStart_clicked();
            return;
        }
    }
    if (protocol->IsPaused() && pauseShowsPause) {
        if (protocol->IsDoorOpen())
            messageLabel->setText(tr("Door opened - automatically paused."));
        SetPauseButton(false);
    }
}
