// Pause, resume and stop of the running job, and the help offers that
// follow two common controller reports.
#include "app/mainwindow.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "controller/protocol.h"
#include "platform/desktopservices.h"
#include "services/preferences.h"
#include "ui_mainwindow.h"

namespace {

// A click while the display is off is taken for an accident when the user
// asked for that.
bool IgnoredWhileMonitorOff(bool monitorOff, const char* what)
{
    const Preferences* prefs = AppState::Current()->preferences.get();
    if (!monitorOff || !prefs || !prefs->IgnoreStartIfMonitorOff)
        return false;
    if (AppState::DebugLogging)
        qDebug() << what << "ignored: the display is off";
    return true;
}

// The protocol a pause or stop goes to; null when there is none or it
// cannot send.
Protocol* SendingProtocol()
{
    Protocol* protocol = AppState::Current()->protocol.get();
    return protocol && protocol->CanSend() ? protocol : nullptr;
}

// Yes opens the page; Don't ask again switches the offer off.
void OfferHelpPage(const QString& title, const QString& text, const QString& page, bool Preferences::*ask)
{
    const int choice = MessageBoxCriticalChoice(title, text, MainWindow::tr("Yes"), MainWindow::tr("No"),
                                                MainWindow::tr("Don't ask again"), 0);
    Preferences* prefs = AppState::Current()->preferences.get();
    if (choice == 0) {
        const QString site = prefs ? prefs->DocumentationSite : QString();
        if (!OpenUrl(DocumentationPage(site, page)) && AppState::DebugLogging)
            qDebug() << "The browser could not be started for" << page;
    } else if (choice == 2 && prefs) {
        prefs->*ask = false;
    }
}

} // namespace

void MainWindow::on_pbPause_clicked()
{
    if (AppState::DebugLogging)
        qDebug() << "Pause clicked";
    if (IgnoredWhileMonitorOff(monitorAsleep, "Pause"))
        return;
    Protocol* protocol = SendingProtocol();
    if (!protocol) {
        // Nothing to ask: say so rather than let the click pass unnoticed.
        SetHighlitMessage(tr("The laser does not appear to be connected to your computer"), true);
        return;
    }
    // The request only asks the protocol's thread or the controller; the
    // button follows what the machine reports a moment later.
    const auto wait = [this] {
        if (pauseWait)
            pauseWait(100);
        else
            QThread::msleep(100);
    };
    if (!protocol->IsPaused()) {
        protocol->Pause();
        wait();
        if (protocol->IsPaused())
            SetPauseButton(false);
        return;
    }
    if (protocol->IsGalvo() && protocol->IsDoorOpen()) {
        MessageBoxCritical(tr("Cannot resume with door open"),
                           tr("Please close door / check the door switch and try again"));
        return;
    }
    messageLabel->clear();
    protocol->Resume();
    wait();
    if (!protocol->IsPaused())
        SetPauseButton(true);
}

void MainWindow::on_pbStop_clicked()
{
    if (AppState::DebugLogging)
        qDebug() << "Stop clicked";
    if (IgnoredWhileMonitorOff(monitorAsleep, "Stop"))
        return;
    Protocol* protocol = SendingProtocol();
    if (!protocol) {
        // Nothing to ask: say so rather than let the click pass unnoticed.
        SetHighlitMessage(tr("The laser does not appear to be connected to your computer"), true);
        return;
    }
    if (!pauseShowsPause)
        SetPauseButton(true);
    protocol->Stop();
}

void MainWindow::on_actionPause_Laser_triggered() { on_pbPause_clicked(); }

void MainWindow::on_actionStop_Laser_triggered() { on_pbStop_clicked(); }

void MainWindow::ShowAlarm2Help()
{
    if (GetCutOrigin() == 2)
        return;
    OfferHelpPage(tr("ALARM:2 - Common user error"),
                  tr("ALARM:2 is a GRBL error that means you have tried to send your laser\n"
                     "out of its usable work area, and the laser has prevented this.\n"
                     "You are currently not using 'Absolute Coords' as your 'Start From'\n"
                     "setting, which could be the cause. Would you like to see help for\n"
                     "this setting, to understand why?"),
                  QStringLiteral("CoordinatesOrigin.html"), &Preferences::ShowAlarm2Helper);
}

void MainWindow::ShowConnectionLostHelp()
{
    OfferHelpPage(tr("Connection Lost - Common hardware issue"),
                  tr("Connection lost means that your USB connection was dropped, either\n"
                     "by your controller, or your computer. This is relatively common and\n"
                     "there are a number of things that can cause it.  Would you like to\n"
                     "see help on troubleshooting this issue?"),
                  QStringLiteral("Troubleshooting/ConnectionTroubleshooting.html#losing-connection"),
                  &Preferences::ShowConnectionLostHelper);
}
