// The grid array window on an existing virtual array: the counts that fill
// a total length, the array's values in the form and in the display units,
// the live preview, the spacing modes, and what Cancel and the 1 x 1
// question leave behind.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

#include "document/arrayshape.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "editing/gridarraydialog.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "ui_gridarraydialog.h"
#include "undo/undoeditarray.h"
#include "undo/undolist.h"

namespace {

class GridArrayDialogTest : public ::testing::Test
{
protected:
    GridArrayDialogTest()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title;
            return answer;
        });
        // A 10 x 20 mm source in a 3 x 2 array, 5 mm between the edges.
        auto rect = std::make_unique<RectShape>(5.0f, 10.0f);
        rect->Translate(Point2(5.0f, 10.0f));
        source = rect.get();
        state.document->AddShape(std::move(rect), false);
        auto made = std::make_unique<ArrayShape>();
        made->AddSources({source});
        made->grid.numCols = 3;
        made->grid.numRows = 2;
        made->grid.colSpace = 5.0f;
        made->grid.rowSpace = 4.0f;
        made->grid.colShift = 2.0f;
        made->grid.rowReverseDir = true;
        array = made.get();
        state.undoList->Push(std::make_unique<UndoEditArray>(std::move(made)));
        state.undoList->Clear();
        state.document->modified = false;
    }
    ~GridArrayDialogTest() override { SetMessageBoxResponder(previousBox); }

    AppState state;
    RectShape* source = nullptr;
    ArrayShape* array = nullptr;
    MessageBoxResponder previousBox;
    QStringList boxes;
    int answer = 0;
};

TEST_F(GridArrayDialogTest, CountsFillTheTotalLength)
{
    struct Case {
        double total, space, size;
        bool fromCenter;
        int count;
    };
    const Case cases[] = {
        {100, 5, 10, false, 7},    // floor(105 / 15)
        {100, 5, 0, false, 1},     // nothing to repeat
        {100, 5, 120, false, 1},   // wider than the total
        {100, 25, 10, true, 4},    // floor((25 + 100 - 10) / 25)
        {100, 0, 10, true, 1},     // no step from centre to centre
        {100, 95, 10, true, 1},    // one step does not fit
        {100, -5, 10, false, 19},  // overlapping: ceil(95 / 5)
        {100, -15, 10, false, 19}, // more overlap than the size: ceil(85 / -5) - 2
        {100, -30, 10, false, 2},  // |floor(110 / -90)|
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridArrayDialog::CountForTotal(c.total, c.space, c.size, c.fromCenter), c.count)
            << c.total << " " << c.space << " " << c.size << " " << c.fromCenter;
    // A spacing that cancels the size leaves no step to count by: one cell.
    EXPECT_EQ(GridArrayDialog::CountForTotal(100, -10, 10, false), 1);
}

TEST_F(GridArrayDialogTest, ShowsTheArraysValuesInTheDisplayUnits)
{
    for (int mode : {0, 2}) {
        SetDisplayUnits(mode);
        const double f = CurrentDisplayUnits().distanceFactor;
        GridArrayDialog dialog(nullptr, true, array);
        dialog.show();
        Ui::GridArrayDialog* ui = dialog.Form();
        EXPECT_TRUE(dialog.IsEditing());
        EXPECT_EQ(ui->sbCols->value(), 3);
        EXPECT_EQ(ui->sbRows->value(), 2);
        EXPECT_NEAR(ui->sbColSpacing->value(), 5.0 * f, 1e-5);
        EXPECT_NEAR(ui->sbRowSpacing->value(), 4.0 * f, 1e-5);
        EXPECT_NEAR(ui->sbColShift->value(), 2.0 * f, 1e-5);
        EXPECT_TRUE(ui->rbColSpaceEdges->isChecked());
        EXPECT_TRUE(ui->cbRowReverse->isChecked());
        EXPECT_FALSE(ui->cbColReverse->isChecked());
        EXPECT_TRUE(ui->sbColSpacing->suffix().endsWith(CurrentDisplayUnits().distanceLabel));
        // The size line names the unit and counts the cells.
        EXPECT_TRUE(ui->lblTotalSize->text().contains(" " + CurrentDisplayUnits().distanceLabel + " x "))
            << ui->lblTotalSize->text().toStdString();
        EXPECT_TRUE(ui->lblTotalSize->text().endsWith("(Count: 6)")) << ui->lblTotalSize->text().toStdString();
        // Showing the values changed nothing.
        EXPECT_EQ(array->grid.numCols, 3);
        EXPECT_EQ(array->grid.colSpace, 5.0f);
        EXPECT_EQ(array->grid.colShift, 2.0f);
        // An edited array's results are the array: no group, no selection.
        EXPECT_FALSE(ui->cbGroupResults->isVisible());
        EXPECT_TRUE(ui->cbVirtualArray->isEnabled());
        EXPECT_TRUE(ui->cbVirtualArray->isChecked());
        dialog.reject();
        dialog.RestoreSavedSettings();
    }
    SetDisplayUnits(0);
}

TEST_F(GridArrayDialogTest, ChangesShowLiveAndRestoringBringsBackTheFormerValues)
{
    GridArrayDialog dialog(nullptr, true, array);
    dialog.show();
    Ui::GridArrayDialog* ui = dialog.Form();
    const Rect2 before = array->GetBounds();
    ui->sbCols->setValue(5);
    ui->sbRowSpacing->setValue(8.0);
    EXPECT_EQ(array->grid.numCols, 5);
    EXPECT_FLOAT_EQ(array->grid.rowSpace, 8.0f);
    EXPECT_GT(array->GetBounds().w, before.w);
    EXPECT_NEAR(ui->sbTotalWidth->value(), array->GetBounds().w, 0.05);

    dialog.reject();
    dialog.RestoreSavedSettings();
    EXPECT_EQ(array->grid.numCols, 3);
    EXPECT_FLOAT_EQ(array->grid.rowSpace, 4.0f);
    EXPECT_FLOAT_EQ(array->GetBounds().w, before.w);
    EXPECT_EQ(state.undoList->GetUndoCount(), 0);
    EXPECT_FALSE(state.document->modified);
}

TEST_F(GridArrayDialogTest, SpacingModesKeepTheGapAndTotalsSetTheCounts)
{
    GridArrayDialog dialog(nullptr, true, array);
    dialog.show();
    Ui::GridArrayDialog* ui = dialog.Form();
    // Centre to centre adds the 10 mm width of the source; back takes it off.
    ui->rbColSpaceCenters->click();
    EXPECT_NEAR(ui->sbColSpacing->value(), 15.0, 1e-6);
    EXPECT_TRUE(array->grid.colSpaceFromCenter);
    ui->rbColSpaceEdges->click();
    EXPECT_NEAR(ui->sbColSpacing->value(), 5.0, 1e-6);
    EXPECT_FALSE(array->grid.colSpaceFromCenter);

    // 100 mm at 5 mm between 10 mm wide shapes: 7 columns; the typed total
    // stays while the preview follows.
    ui->sbTotalWidth->setValue(100.0);
    EXPECT_EQ(ui->sbCols->value(), 7);
    EXPECT_EQ(array->grid.numCols, 7);
    EXPECT_NEAR(ui->sbTotalWidth->value(), 100.0, 1e-6);
    dialog.reject();
    dialog.RestoreSavedSettings();
}

TEST_F(GridArrayDialogTest, OneByOneAsksBeforeItIsAccepted)
{
    GridArrayDialog dialog(nullptr, true, array);
    dialog.show();
    Ui::GridArrayDialog* ui = dialog.Form();
    ui->sbCols->setValue(1);
    ui->sbRows->setValue(1);
    answer = 1; // No: back to the window
    ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(boxes, QStringList{"Invalid virtual array size"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    answer = 0; // Yes
    ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    dialog.RestoreSavedSettings();
}

TEST_F(GridArrayDialogTest, WithNothingToRepeatNothingIsMadeAndNothingStays)
{
    auto count = [this] {
        int shapes = 0;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            ++shapes;
        return shapes;
    };
    {
        // No selection to repeat: the size line keeps its first text.
        GridArrayDialog dialog(nullptr, true, nullptr);
        dialog.show();
        Ui::GridArrayDialog* ui = dialog.Form();
        ui->sbCols->setValue(4);
        EXPECT_EQ(ui->lblTotalSize->text(), "Total Size:");
        EXPECT_TRUE(ui->buttonBox->button(QDialogButtonBox::Cancel)->isEnabled());
        dialog.reject();
    }
    EXPECT_EQ(count(), 2); // the source and the array: the temporary one left
}

} // namespace
