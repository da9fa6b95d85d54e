// The window's device road: the start-up prompt on an empty device list,
// the device list dialog and the new-device wizard, up to the controller.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <deque>
#include <functional>

#include "app/runapplication.h"
#include "connections/serialtestsupport.h"
#include "devicecore/deviceguid.h"
#include "devicecore/deviceprofile.h"
#include "devices/devicesdialog.h"
#include "devices/initialdevicedialog.h"
#include "devices/newdevicewizard.h"
#include "foundation/appstate.h"
#include "platform/folders.h"
#include "services/helpdialog.h"
#include "services/preferences.h"
#include "support/grblpeer.h"
#include "ui_devicesdialog.h"
#include "ui_initialdevicedialog.h"
#include "ui_mainwindow.h"
#include "ui_newdevicewizard.h"
#include "support/testtime.h"

namespace {

// Answers the modal dialogs in turn as they open. Each step gets the
// active modal widget; a step that finds the wrong dialog fails the test
// and closes it, so that nothing waits for a user.
class ModalScript
{
public:
    using Step = std::function<void(QWidget* modal)>;

    // The dialogs block their caller in a nested event loop, so the script is driven by a timer
    // that keeps firing inside that loop. Start it before the call that opens the first dialog,
    // and keep it alive until the last one has closed.
    explicit ModalScript(std::deque<Step> steps) : steps(std::move(steps))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A new dialog may sit where the last one did: the mark tells.
            if (!modal || modal->property("kxAnswered").toBool())
                return;
            // Set before the step runs: a step may itself run an event loop, and the timer would
            // otherwise answer the same dialog a second time with the next step.
            modal->setProperty("kxAnswered", true);
            if (this->steps.empty()) {
                ADD_FAILURE() << "unexpected dialog " << modal->windowTitle().toStdString();
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
                return;
            }
            // The step is taken out of the queue before it runs, so a dialog opened from inside it
            // meets the following step and not this one again.
            Step step = std::move(this->steps.front());
            this->steps.pop_front();
            step(modal);
        });
        timer.start();
    }

    // Turns true when the last step has been taken, which is before that step has finished. Tests
    // that need the dialogs gone also check that no modal widget is active.
    bool Done() const { return steps.empty(); }

private:
    std::deque<Step> steps;
    QTimer timer;
};

// Casts the modal to the dialog type the step expects. On a mismatch it records a failure, rejects
// the dialog so that its caller can go on, and returns null, so a step must test the result before
// using it.
template <class T>
T* Expect(QWidget* modal)
{
    auto* dialog = qobject_cast<T*>(modal);
    if (!dialog) {
        ADD_FAILURE() << "expected another dialog than " << modal->windowTitle().toStdString();
        if (auto* d = qobject_cast<QDialog*>(modal))
            d->reject();
    }
    return dialog;
}

// Fills the wizard as a user adding a GRBL machine on a serial line does.
bool AddBench(NewDeviceWizard& w)
{
    Ui::NewDeviceWizard* f = w.Form();
    // Showing a QWizard enters its start page; next() below has no page to leave until then.
    w.show();
    // Rows are matched by the key in their user role, not by their label. Each row is set or
    // cleared, so a preselected row does not stay selected beside the wanted one.
    for (int i = 0; i < f->lwDevices->count(); ++i)
        f->lwDevices->item(i)->setSelected(f->lwDevices->item(i)->data(Qt::UserRole).toString() == "GRBL");
    w.next();
    for (int i = 0; i < f->lw_Comms->count(); ++i)
        f->lw_Comms->item(i)->setSelected(f->lw_Comms->item(i)->data(Qt::UserRole).toInt() == kConnSerial);
    w.next();
    f->leDevName->setText("Bench");
    f->sbSizeX->setValue(400);
    f->sbSizeY->setValue(300);
    w.next();
    w.next();
    // QWizard::next() stays where it is when a page refuses its input, so a refusal anywhere above
    // shows here as a page other than the summary, and the wizard counts as cancelled.
    if (w.currentId() != NewDeviceWizard::SummaryPage)
        return false;
    w.accept();
    return true;
}

// Leaves a settings folder holding nothing but a readable preferences file with no devices. The
// content is JSON in spite of the ini name. The file is closed when the helper returns, so call it
// before the window is made.
void WriteEmptyDeviceList()
{
    QDir(GetSettingsFolder()).removeRecursively();
    QDir().mkpath(GetSettingsFolder());
    QFile file(GetSettingsFolder() + "/prefs.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"DeviceList\": []}");
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return WaitUntil(done, timeoutMs);
}

} // namespace

// Follows one device all the way: the prompt opens the list dialog, its wizard adds a profile, the
// window makes that profile current, and the scripted controller at the far end of the
// pseudo-terminal receives the first query.
TEST(DeviceRoad, NewDeviceReachesController)
{
    RegisterAppResources();
    WriteEmptyDeviceList();
    GrblPeer peer;
    ASSERT_TRUE(peer.Open());
    // The pseudo-terminal is the one serial port listed.
    ScopedSerialPorts ports({ScopedSerialPorts::Port("ttyUSB7", peer.SlavePath())});
    // Declared before the window so that it is destroyed after it. The window is handed no
    // pointer, yet its effects are read from this object below.
    AppState state;
    MainWindow w;
    ASSERT_TRUE(state.preferences->DeviceList.empty());
    EXPECT_EQ(w.Form()->cbDeviceList->count(), 0);
    EXPECT_EQ(w.Form()->cbDeviceList->toolTip(), "No active devices - click the Devices button to configure");

    ModalScript script({[](QWidget* modal) {
        DevicesDialog* d = Expect<DevicesDialog>(modal);
        if (!d)
            return;
        // AddBench takes the place of the wizard's modal run and finishes inside the click, so one
        // script step covers both the list dialog and the wizard.
        d->SetWizardRunner(&AddBench);
        d->Form()->pbAddNew->click();
        d->accept();
    }});
    // A direct call by name: it returns after the dialog has closed, so the script can be checked
    // at once. A misspelt slot name would show only at run time, as a script that is not done.
    QMetaObject::invokeMethod(&w, "promptForDeviceCreate", Qt::DirectConnection);
    EXPECT_TRUE(script.Done());

    ASSERT_EQ(state.preferences->DeviceList.size(), 1u);
    const DeviceProfile& bench = *state.preferences->DeviceList[0];
    EXPECT_EQ(bench.DisplayName, "Bench");
    EXPECT_EQ(bench.Width, 400);
    EXPECT_TRUE(IsValidDeviceGuid(bench.GUID));
    // The current device is a plain pointer to a profile that the device list owns.
    EXPECT_EQ(state.deviceProfile, state.preferences->DeviceList[0].get());
    EXPECT_EQ(w.Form()->cbDeviceList->currentText(), "Bench");
    // The protocol starts from a timer a moment after its connection.
    ASSERT_TRUE(PumpUntil([&w] { return !w.ProtocolStartPending(); }, 10000));
    ASSERT_TRUE(peer.WaitForLine("$I", 30000)) << "the controller was not reached";
    // The condition is never met, so this simply lets 300 ms pass, in which a second connection
    // would send its own query and raise the count below to two.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(peer.ReceivedText().count("$I\n"), 1) << peer.ReceivedText().toStdString();
}

// Closing the list while it is empty leads to the question, and rejecting the question leads back
// to the list. Hence two list dialogs and two questions before the button for no device ends the
// round with a placeholder profile.
TEST(DeviceRoad, PromptOffersListAgainThenAddsPlaceholder)
{
    RegisterAppResources();
    WriteEmptyDeviceList();
    AppState state;
    MainWindow w;
    int lists = 0;
    const auto closeList = [&lists](QWidget* modal) {
        if (DevicesDialog* d = Expect<DevicesDialog>(modal)) {
            ++lists;
            d->reject();
        }
    };
    ModalScript script({closeList,
                        [](QWidget* modal) {
                            if (auto* q = Expect<InitialDeviceDialog>(modal)) {
                                EXPECT_EQ(q->size(), QSize(483, 205));
                                q->reject(); // Escape: back to the list
                            }
                        },
                        closeList,
                        [](QWidget* modal) {
                            if (auto* q = Expect<InitialDeviceDialog>(modal))
                                q->Form()->pbNoDevice->click();
                        }});
    QMetaObject::invokeMethod(&w, "promptForDeviceCreate", Qt::DirectConnection);
    // Both conditions are needed: the script is done as soon as its last step begins, while that
    // dialog is still open.
    ASSERT_TRUE(PumpUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(lists, 2);
    ASSERT_EQ(state.preferences->DeviceList.size(), 1u);
    const DeviceProfile& dummy = *state.preferences->DeviceList[0];
    EXPECT_EQ(dummy.Name, "No Machine");
    EXPECT_EQ(dummy.DisplayName, "No Machine");
    EXPECT_EQ(dummy.ConnectionType, int(kConnNone));
    EXPECT_EQ(dummy.Width, 300);
    EXPECT_TRUE(IsValidDeviceGuid(dummy.GUID));
    EXPECT_EQ(state.preferences->units, 1);
    EXPECT_EQ(state.deviceProfile, state.preferences->DeviceList[0].get());
    EXPECT_TRUE(w.windowTitle().contains("No Machine")) << w.windowTitle().toStdString();
}

TEST(DeviceRoad, FirstShowOffersDeviceSetupWhenSwitchedOn)
{
    RegisterAppResources();
    WriteEmptyDeviceList();
    AppState state;
    MainWindow w;
    w.SetStartupDevicePrompt(true);
    ModalScript script({[](QWidget* modal) {
                            if (DevicesDialog* d = Expect<DevicesDialog>(modal))
                                d->reject();
                        },
                        [](QWidget* modal) {
                            if (auto* q = Expect<InitialDeviceDialog>(modal))
                                q->Form()->pbQuit->click();
                        }});
    QMetaObject::invokeMethod(&w, "main_first_shown", Qt::DirectConnection);
    ASSERT_TRUE(PumpUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }, 20000));
    // Quitting leaves the list empty, unlike the button for no device, which adds a placeholder.
    EXPECT_TRUE(state.preferences->DeviceList.empty());
}

// A fresh home: no preferences at all. The device list comes first and
// alone, saying how to add a laser; the quick help only once the device
// question is settled; the canvas meanwhile shows a bed of a real size.
TEST(DeviceRoad, AFirstRunShowsOneDialogAtATimeTheDeviceListFirst)
{
    RegisterAppResources();
    // No preferences file is written back here, which is what makes loading fail and the window
    // treat this as a first run.
    QDir(GetSettingsFolder()).removeRecursively();
    QDir().mkpath(GetSettingsFolder());
    AppState state;
    MainWindow w;
    ASSERT_TRUE(w.PrefsLoadFailed());
    EXPECT_GT(state.workArea.width, 0.0f);
    EXPECT_GT(state.workArea.height, 0.0f);
    w.SetStartupDevicePrompt(true);
    // The help dialog is looked up by object name at each call, because it may not have been
    // created yet; a missing one counts as not shown.
    const auto helpShown = [&w] {
        const QDialog* help = w.findChild<QDialog*>("HelpDialog");
        return help && help->isVisible();
    };
    QStringList order;
    ModalScript script({[&](QWidget* modal) {
                            // The suffix is added when the help is already visible, so the single
                            // comparison of the list at the end checks the order of the dialogs
                            // and that the help did not overlap the first two.
                            order << modal->windowTitle() + (helpShown() ? " with help" : "");
                            if (DevicesDialog* d = Expect<DevicesDialog>(modal)) {
                                EXPECT_EQ(d->Form()->lblSummary->text(), DevicesDialog::EmptyListHint());
                                d->reject();
                            }
                        },
                        [&](QWidget* modal) {
                            order << modal->windowTitle() + (helpShown() ? " with help" : "");
                            if (auto* q = Expect<InitialDeviceDialog>(modal))
                                q->Form()->pbNoDevice->click();
                        },
                        [&](QWidget* modal) {
                            order << modal->windowTitle();
                            if (auto* help = Expect<HelpDialog>(modal)) {
                                EXPECT_EQ(help->CurrentPage(), int(HelpDialog::UsagePage));
                                help->reject();
                            }
                        }});
    QMetaObject::invokeMethod(&w, "main_first_shown", Qt::DirectConnection);
    EXPECT_FALSE(helpShown()) << "the help waits for the device list";
    ASSERT_TRUE(PumpUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }, 20000))
        << order.join(", ").toStdString();
    EXPECT_EQ(order, QStringList({"Devices", "Device Setup Required", "Help and Notes"}));
    ASSERT_EQ(state.preferences->DeviceList.size(), 1u);
}
