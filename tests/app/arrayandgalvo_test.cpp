// Editing a virtual array from the window through the grid array window,
// and the galvo tools the window starts: who may use them, what they are
// handed, and that closing them changes nothing.
#include "app/mainwindow.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "app/runapplication.h"
#include "canvas/editwindow.h"
#include "devicecore/deviceprofile.h"
#include "document/arrayshape.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "editing/gridarraydialog.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "galvo/galvocorrectionwizard.h"
#include "galvo/repeatmarking_galvo.h"
#include "controller/protocol.h"
#include "platform/folders.h"
#include "support/standinprotocol.h"
#include "ui_gridarraydialog.h"
#include "ui_mainwindow.h"
#include "ui_repeatmarking_galvo.h"
#include "undo/undoeditarray.h"
#include "undo/undolist.h"

namespace {

// Drives a real MainWindow through its actions and slots and checks what the array and galvo
// commands leave in the document, the undo list and the window. The fixture's AppState is the
// common ground: tests put shapes, a protocol or a profile there and read the results back from
// it. Message boxes are answered by a responder installed in SetUp, and modal dialogs go to a
// runner that a test installs itself, so neither waits for a user. Array tests need MakeArray
// before OpenEditArray; galvo tests call UseProtocol and then invoke the window's slot by name.
class GalvoStandIn : public StandInProtocol
{
public:
    GalvoStandIn() : StandInProtocol(QStringLiteral("galvo stand-in")) {}
    bool IsGalvo() override { return galvo; }
    bool IsRotaryEnabled(bool& on) override
    {
        on = rotary;
        return true;
    }
    // The defaults describe the one combination in which Repeat Marking opens; a test flips these
    // fields through the pointer from UseProtocol between calls.
    bool galvo = true;
    bool rotary = false;
};

class ArrayAndGalvoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            // The block ends the QFile's life, which flushes and closes the file before the window
            // is constructed below.
            QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // With an interval of 0 the auto-save timer would never start, and the check that it
            // is stopped while the array dialog is open would prove nothing.
            prefs.write("{\"AutoSaveSeconds\": 120}");
        }
        // The lambda reads `answer` when a box is raised, so a test can set it at any time before
        // that. It captures the fixture, which is why TearDown has to put the previous responder
        // back.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            return answer;
        });
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        // Cleared after the window exists, so undo counts in the tests start from 0.
        state.undoList->Clear();
    }
    void TearDown() override
    {
        // The window goes first, while the fixture's responder can still answer a box raised
        // during its destruction.
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    // A 10 x 20 mm rectangle repeated in a 3 x 2 virtual array.
    void MakeArray()
    {
        auto rect = std::make_unique<RectShape>(5.0f, 10.0f, 0.0f);
        rect->Translate(Point2(5.0f, 10.0f));
        // Taken before the move. Ownership passes to the document, but the shape keeps its
        // address, so the raw pointer stays usable for as long as the shape lives.
        member = rect.get();
        state.document->AddShape(std::move(rect), true);
        auto made = std::make_unique<ArrayShape>();
        made->AddSources({member});
        made->grid.numCols = 3;
        made->grid.numRows = 2;
        array = made.get();
        // The array gets into the document through this undo step, not through AddShape. Clearing
        // the list afterwards keeps the array and leaves a count of 0, so a later count of 1 is
        // the edit alone.
        state.undoList->Push(std::make_unique<UndoEditArray>(std::move(made)));
        state.undoList->Clear();
    }

    GalvoStandIn* UseProtocol()
    {
        auto* protocol = new GalvoStandIn;
        state.protocol = Owned<Protocol>(protocol, [](Protocol* p) { delete p; });
        return protocol;
    }

    // Selects the member rather than the array itself, so the window has to find the array from
    // it. The result is null when no dialog opened or it is of another type, hence the ASSERT_TRUE
    // in the callers.
    GridArrayDialog* OpenEditArray()
    {
        w->SetSelection({member});
        ui->actionEdit_Array->trigger();
        return qobject_cast<GridArrayDialog*>(w->ModelessDialog());
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    RectShape* member = nullptr;
    ArrayShape* array = nullptr;
    QStringList boxes;
    // Index of the button that the responder presses in the next box.
    int answer = 0;
    MessageBoxResponder previousBox;
};

TEST_F(ArrayAndGalvoTest, EditArrayIsOfferedOnlyForTheShapesOfOneArray)
{
    MakeArray();
    auto loose = std::make_unique<RectShape>(5.0f, 5.0f, 0.0f);
    RectShape* other = loose.get();
    state.document->AddShape(std::move(loose), true);
    struct Case {
        QVector<Shape*> selection;
        bool offered;
    };
    // The last case pairs a member with a loose shape and still expects the offer: the loose shape
    // does not veto it.
    for (const Case& c : {Case{{}, false}, Case{{other}, false}, Case{{member}, true}, Case{{array}, true},
                          Case{{member, other}, true}}) {
        w->SetSelection(c.selection);
        EXPECT_EQ(ui->actionEdit_Array->isEnabled(), c.offered) << c.selection.size();
    }
    // Without an array the command opens nothing.
    w->SetSelection({other});
    // Triggering a disabled QAction does nothing, so the slot is called by name to reach the
    // handler's own check.
    QMetaObject::invokeMethod(w.get(), "on_actionEdit_Array_triggered");
    EXPECT_EQ(w->ModelessDialog(), nullptr);
}

TEST_F(ArrayAndGalvoTest, EditArrayOkIsOneUndoStepAndRestoresTheWindow)
{
    MakeArray();
    w->show();
    // Mode 1 is the state that both OK and Cancel have to return to.
    ASSERT_EQ(w->ToolMode(), 1);
    GridArrayDialog* dialog = OpenEditArray();
    ASSERT_TRUE(dialog);
    // The view drag holds the canvas; only the canvas stays usable.
    EXPECT_EQ(w->ToolMode(), 10);
    EXPECT_TRUE(ui->ewEdit->ToolDialogActive());
    EXPECT_FALSE(w->AutoSaveTimerRunning());
    EXPECT_TRUE(w->centralWidget()->isEnabled());
    EXPECT_FALSE(ui->dwLaser->isEnabled());
    EXPECT_EQ(dialog->GetArrayShape(), array);
    EXPECT_EQ(dialog->Form()->sbCols->value(), 3);

    dialog->Form()->sbCols->setValue(4);
    dialog->Form()->sbRows->setValue(5);
    EXPECT_EQ(array->grid.numCols, 4); // shown live
    dialog->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(w->ModelessDialog(), nullptr);
    EXPECT_EQ(w->ToolMode(), 1);
    EXPECT_FALSE(ui->ewEdit->ToolDialogActive());
    EXPECT_TRUE(ui->dwLaser->isEnabled());
    EXPECT_EQ(array->grid.numCols, 4);
    EXPECT_EQ(array->grid.numRows, 5);
    // Two spin box changes, 3 to 4 columns and 2 to 5 rows, count as one step. As the array
    // already changed while the dialog was open, the step must hold the values from before it
    // opened: undo gives 3 x 2, not 4 x 2.
    EXPECT_EQ(state.undoList->GetUndoCount(), 1);

    ui->actionUndo->trigger();
    EXPECT_EQ(array->grid.numCols, 3);
    EXPECT_EQ(array->grid.numRows, 2);
    ui->actionRedo->trigger();
    EXPECT_EQ(array->grid.numCols, 4);
}

TEST_F(ArrayAndGalvoTest, EditArrayCancelChangesNothing)
{
    MakeArray();
    w->show();
    // Flag and title are reset before the dialog opens, so a set flag or a star afterwards can
    // only come from the dialog.
    state.document->modified = false;
    w->UpdateWindowTitle(true);
    GridArrayDialog* dialog = OpenEditArray();
    ASSERT_TRUE(dialog);
    dialog->Form()->sbCols->setValue(7);
    // Shows that there is a live change for Cancel to take back.
    EXPECT_EQ(array->grid.numCols, 7);
    dialog->Form()->buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(w->ModelessDialog(), nullptr);
    EXPECT_EQ(array->grid.numCols, 3);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FALSE(state.document->modified);
    EXPECT_FALSE(w->windowTitle().contains('*'));
    EXPECT_EQ(w->ToolMode(), 1);
}

TEST_F(ArrayAndGalvoTest, EditArrayToOneByOneDissolvesTheArrayAsOneStep)
{
    MakeArray();
    w->show();
    GridArrayDialog* dialog = OpenEditArray();
    ASSERT_TRUE(dialog);
    dialog->Form()->sbCols->setValue(1);
    dialog->Form()->sbRows->setValue(1);
    // Set before the click, because the box is raised and answered inside click().
    answer = 0; // Yes
    dialog->Form()->buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Invalid virtual array size: "));
    EXPECT_EQ(member->arrayOwner, nullptr);
    EXPECT_FALSE(state.document->ContainsShape(array));
    EXPECT_TRUE(state.document->ContainsShape(member));
    ui->actionUndo->trigger();
    // The same array object has to come back, since its address is compared, and with the 3
    // columns it had before the dialog rather than the 1 that was entered.
    EXPECT_EQ(member->arrayOwner, array);
    EXPECT_TRUE(state.document->ContainsShape(array));
    EXPECT_EQ(array->grid.numCols, 3);
}

TEST_F(ArrayAndGalvoTest, RepeatMarkingIsForGalvoMachinesWithoutRotary)
{
    QList<QDialog*> opened;
    w->SetModalDialogRunner([&](QDialog* dialog) {
        opened << dialog;
        dialog->show();
        dialog->reject();
        return int(QDialog::Rejected);
    });
    // No machine, or not a galvo one: nothing opens.
    QMetaObject::invokeMethod(w.get(), "on_actionRepeat_Marking_triggered");
    GalvoStandIn* protocol = UseProtocol();
    protocol->galvo = false;
    QMetaObject::invokeMethod(w.get(), "on_actionRepeat_Marking_triggered");
    // These two refusals are silent, while the rotary one below explains itself in a box.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    protocol->galvo = true;
    protocol->rotary = true;
    QMetaObject::invokeMethod(w.get(), "on_actionRepeat_Marking_triggered");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(boxes, QStringList{"Rotary mode enabled: You currently have rotary mode enabled.\nPlease disable "
                                 "rotary mode to use Repeat Marking."});

    protocol->rotary = false;
    DeviceProfile profile;
    state.deviceProfile = &profile;
    const int steps = state.undoList->GetUndoCount();
    w->SetModalDialogRunner([&](QDialog* dialog) {
        auto* repeat = qobject_cast<RepeatMarking_Galvo*>(dialog);
        EXPECT_TRUE(repeat);
        // ASSERT_TRUE returns without a value and cannot be used in a lambda returning int, so a
        // failed cast is guarded by hand.
        if (repeat) {
            EXPECT_EQ(repeat->GetProtocol(), protocol);
            EXPECT_EQ(repeat->GetProfile(), &profile);
            EXPECT_EQ(repeat->windowTitle(), "Repeat Marking");
            // The run, axis and set-up controls work. Close works.
            for (QWidget* c : {static_cast<QWidget*>(repeat->Form()->pbStart),
                               static_cast<QWidget*>(repeat->Form()->sbRepCount),
                               static_cast<QWidget*>(repeat->Form()->pbJogPos),
                               static_cast<QWidget*>(repeat->Form()->pbSetup)})
                EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
            QPushButton* close = repeat->Form()->buttonBox->button(QDialogButtonBox::Close);
            EXPECT_TRUE(close && close->isEnabled());
            if (close)
                close->click();
            EXPECT_EQ(repeat->result(), int(QDialog::Rejected));
        }
        opened << dialog;
        return dialog->result();
    });
    QMetaObject::invokeMethod(w.get(), "on_actionRepeat_Marking_triggered");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(state.undoList->GetUndoCount(), steps);
    // The profile is a local of this test, and the state must not keep its address beyond it.
    state.deviceProfile = nullptr;
    w->SetModalDialogRunner({});
}

TEST_F(ArrayAndGalvoTest, LensCalibrationStartsFromTheDevicesField)
{
    GalvoStandIn* protocol = UseProtocol();
    DeviceProfile profile;
    profile.Width = 200;
    struct Case {
        DeviceProfile* profile;
        int field, box;
        QString percent;
    };
    // The percentage is box over field: 260 / 300 gives 86.7 and 180 / 200 gives 90.0. Without a
    // profile the wizard starts from a field of 300.
    for (const Case& c : {Case{nullptr, 300, 260, "86.7% of field.  (About 85% to 90% is ideal)"},
                          Case{&profile, 200, 180, "90.0% of field.  (About 85% to 90% is ideal)"}}) {
        // The profile is set on the protocol here, whereas the Repeat Marking test sets it in the
        // state.
        protocol->SetDeviceProfile(c.profile);
        int runs = 0;
        w->SetModalDialogRunner([&](QDialog* dialog) {
            // Counted because the expectations in this lambda would pass unnoticed if the slot
            // opened no dialog.
            ++runs;
            auto* wizard = qobject_cast<GalvoCorrectionWizard*>(dialog);
            EXPECT_TRUE(wizard);
            if (!wizard)
                return int(QDialog::Rejected);
            // QWizard enters its start page when it is first shown; next() below needs that
            // current page.
            wizard->show();
            EXPECT_EQ(wizard->windowTitle(), "Galvo Lens Calibration");
            EXPECT_EQ(wizard->FieldSize(), c.field);
            EXPECT_EQ(wizard->BoxSize(), c.box);
            EXPECT_EQ(wizard->findChild<QLabel*>("lblBoxPercent")->text(), c.percent);
            // Next goes on to the output settings.
            EXPECT_TRUE(wizard->button(QWizard::NextButton)->isEnabled());
            // Another field proposes its box.
            wizard->findChild<QSpinBox*>("sbFieldSize")->setValue(110);
            // The box follows the new field and does not keep the 260 or 180 it started with.
            EXPECT_EQ(wizard->BoxSize(), 100);
            wizard->next();
            EXPECT_EQ(wizard->currentId(), 1);
            wizard->reject();
            return wizard->result();
        });
        QMetaObject::invokeMethod(w.get(), "on_action9_Point_Correction_triggered");
        EXPECT_EQ(runs, 1);
    }
    protocol->SetDeviceProfile(nullptr);
    // The runner refers to locals of the loop that are already gone, and the window lives on until
    // TearDown, so it is removed here.
    w->SetModalDialogRunner({});
}

} // namespace
