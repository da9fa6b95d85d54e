// The material test's form: the first showing, the parameter choice, the
// value slots and the run controls.
#include "galvo/materialtest_galvo.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

#include <cmath>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "foundation/preferencevalues.h"
#include "galvo/materialtestgalvo.h"
#include "galvo/protocol_galvo.h"
#include "layers/layertablebuilder.h"
#include "ui_materialtest_galvo.h"
#include "undo/undoeditmaterialheight.h"
#include "undo/undolist.h"

namespace {

// Sets the dialog up at its first showing and afterwards turns changes in its boxes into grid
// builds, jobs and stored heights. FirstShow fits the boxes to the connected protocol, and
// ParamChosen gives an axis its range and keeps the two axes on different parameters. The flags
// loading and firstShow hold back the rebuilds that value changes set off, so a batch of changes
// ends in one build. The text and border materials are shared process-wide and hold the output
// state that the two enable boxes mirror.
PreferenceValues* MtFormPrefs()
{
    AppState* app = AppState::Current();
    return app ? app->preferences.Values() : nullptr;
}

QIcon MtFormLayerIcon(int slot)
{
    // A rectangle outline drawn with drawRect covers one pixel more than its width and height, so
    // 23 reaches the last row and column of the 24 pixel icon.
    QPixmap pixmap(24, 24);
    pixmap.fill(DefaultLayerColor(slot));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, 23, 23);
    return QIcon(pixmap);
}

// The border is always traced as a line, whatever its editor allowed.
void MtFormBorderToLine()
{
    if (CutSetting* border = MaterialTestGalvo::Copies().fill)
        border->GetSubLayer().type = CutType::Line;
}

} // namespace

void MaterialTest_Galvo::SetUpEditIcons()
{
    ui->pbEditMat->setIcon(MtFormLayerIcon(0));
    ui->pbEditTextMat->setIcon(MtFormLayerIcon(1));
    ui->pbEditBorderMat->setIcon(MtFormLayerIcon(2));
    for (QPushButton* b : {ui->pbEditMat, ui->pbEditTextMat, ui->pbEditBorderMat})
        b->setIconSize(QSize(24, 24));
}

// Show events come again each time the dialog is reopened, so the setup runs at the first one
// alone. It waits until then because SetProtocol and SetCutOrigin are called on the finished
// object, after the constructor.
void MaterialTest_Galvo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (firstShow)
        FirstShow();
}

void MaterialTest_Galvo::FirstShow()
{
    // Each entry carries its parameter id as data before any entry is removed. When Power (1)
    // goes, Interval moves up to position 1 but still answers 2, so ranges and lookups keep
    // working by id.
    for (QComboBox* box : {ui->cbXParam, ui->cbYParam})
        for (int i = 0; i < box->count() && i < ParamCount; ++i)
            box->setItemData(i, i);
    const DisplayUnits& units = CurrentDisplayUnits();
    if (protocol) {
        galvo = protocol->IsGalvo();
        // Raised before the boxes are filled. Without it, showing a height that the box has
        // rounded would run the height slots and write the preference or push an undo step that
        // nobody asked for.
        loading = true;
        if (DeviceProfile* device = protocol->GetDeviceProfile()) {
            ui->sbXCenter->setValue(double(device->Width) / 2);
            // A galvo field takes its width for both axes. Width 300 and height 200 give the
            // centre 150, 150 on a galvo and 150, 100 on a gantry.
            ui->sbYCenter->setValue(double(galvo ? device->Width : device->Height) / 2);
        }
        if (!galvo && cutOrigin != 2) {
            for (QWidget* w : {static_cast<QWidget*>(ui->lblXCenter), static_cast<QWidget*>(ui->lblYCenter),
                               static_cast<QWidget*>(ui->sbXCenter), static_cast<QWidget*>(ui->sbYCenter)})
                w->setEnabled(false);
            const QString tip = tr("Origin mode must be 'Absolute Coords' to enable this setting.");
            ui->sbXCenter->setToolTip(tip);
            ui->sbYCenter->setToolTip(tip);
        }
        if (protocol->SupportsJobFile()) {
            ui->pbSave->setText(
                tr("Save %1", "Save <laser file format name>").arg(protocol->GetFileTypeName()));
        } else {
            ui->pbSave->setEnabled(false);
            ui->pbSave->hide();
        }
        // The ranges come before the values, since a spin box clamps and rounds what it is given
        // to the limits in force at that moment.
        SetupDistanceSpinBox(ui->sbSupportHeight, 0, 50, 0.1f, 1);
        SetupDistanceSpinBox(ui->sbMaterialHeight, 0, 300, 0.1f, 1);
        for (QDoubleSpinBox* box : {ui->sbSupportHeight, ui->sbMaterialHeight})
            box->setSuffix(QLatin1Char(' ') + units.distanceLabel);
        if (PreferenceValues* prefs = MtFormPrefs())
            ui->sbSupportHeight->setValue(double(prefs->SupportHeight * units.distanceFactor));
        AppState* app = AppState::Current();
        if (app && app->document)
            ui->sbMaterialHeight->setValue(double(app->document->materialHeight * units.distanceFactor));
        const QString name = protocol->GetName();
        // The names are compared as exact text. The height boxes of other controllers are filled
        // like these and then hidden.
        if (name != QLatin1String("Tarnix 2 / Core") && name != QLatin1String("Tarnix Pro")) {
            for (QWidget* w : {static_cast<QWidget*>(ui->lblSupportHeight), static_cast<QWidget*>(ui->sbSupportHeight),
                               static_cast<QWidget*>(ui->lblMaterialHeight),
                               static_cast<QWidget*>(ui->sbMaterialHeight)})
                w->hide();
        }
    } else {
        // Without a machine nothing can be framed, run or saved; the grid
        // can still be looked at.
        ui->pbSave->setEnabled(false);
        ui->pbSave->hide();
        const QString tip = tr("No device is connected.");
        for (QPushButton* b : {ui->pbFrame, ui->pbStart, ui->pbPause, ui->pbStop}) {
            b->setEnabled(false);
            b->setToolTip(tip);
        }
        for (QWidget* w : {static_cast<QWidget*>(ui->lblSupportHeight), static_cast<QWidget*>(ui->sbSupportHeight),
                           static_cast<QWidget*>(ui->lblMaterialHeight), static_cast<QWidget*>(ui->sbMaterialHeight)})
            w->hide();
    }

    // Covers the path without a protocol, which has not raised the flag yet.
    loading = true;
    // Called by hand because galvo may just have changed and the range tables depend on it, while
    // the chosen entries stay the same and so send no signal. Y goes first: if both lists start on
    // the same entry, X is the one that moves.
    on_cbYParam_currentIndexChanged(ui->cbYParam->currentIndex());
    on_cbXParam_currentIndexChanged(ui->cbXParam->currentIndex());

    if (protocol) {
        // Looks the entry up by id, not by position, since an earlier removal may have shifted the
        // list. An id that is already gone is ignored.
        const auto drop = [this](int id) {
            for (QComboBox* box : {ui->cbXParam, ui->cbYParam}) {
                const int at = box->findData(id);
                if (at >= 0)
                    box->removeItem(at);
            }
        };
        if (galvo) {
            if (!protocol->SupportsQPulseWidth())
                drop(QPulse);
            const auto* galvoProtocol = dynamic_cast<const Protocol_Galvo*>(protocol);
            if (galvoProtocol && galvoProtocol->GetLaserType() == Protocol_Galvo::kLaserUV)
                drop(Power);
        } else {
            drop(QPulse);
            if (!protocol->SupportsFrequency())
                drop(Frequency);
            if (!protocol->SupportsConsole()) {
                // Lowering the maximum also pulls down a larger value, so a count of 20 becomes
                // 11. The count slot fires then, but loading keeps it from building.
                ui->sbXCount->setMaximum(11);
                ui->sbYCount->setMaximum(11);
            }
        }
    }
    MtFormBorderToLine();
    SyncEnableBoxes();
    firstShow = false;
    loading = false;
    // This one build stands in for all those held back during the setup.
    BuildTestGrid();
}

// The materials decide and the boxes follow. Setting a box runs its slot, which writes the same
// state back to the material, so this settles at once. A missing material leaves its box as it is.
void MaterialTest_Galvo::SyncEnableBoxes()
{
    const MaterialTestGalvo::WorkingCopies& copies = MaterialTestGalvo::Copies();
    if (copies.image && ui->cbEnableText->isChecked() != copies.image->doOutput)
        ui->cbEnableText->setChecked(copies.image->doOutput);
    if (copies.fill && ui->cbEnableBorder->isChecked() != copies.fill->doOutput)
        ui->cbEnableBorder->setChecked(copies.fill->doOutput);
}

// Moving the other list fires its own slot, which runs this method again with the roles swapped
// and sets the other axis's range. That nested call finds the positions different and stops there.
void MaterialTest_Galvo::ParamChosen(QComboBox* self, QComboBox* other, QDoubleSpinBox* min, QDoubleSpinBox* max)
{
    const int index = self->currentIndex();
    if (index < 0)
        return;
    // Before FirstShow has stored the ids, the position serves as the id.
    const int id = self->currentData().isValid() ? self->currentData().toInt() : index;
    const MaterialTestParamTable table = Descriptors(galvo);
    // The table has no Q-Pulse entry on a gantry, yet the list still offers it until FirstShow
    // removes it. Id 5 then leaves the range boxes alone.
    if (id >= 0 && id < (galvo ? 6 : 5))
        SetupParamRange(table[size_t(id)], min, max);
    if (other->currentIndex() == index) {
        // The neighbour below is taken, or the one above at the end of the list: with five
        // entries, a clash at 1 moves the other list to 2 and a clash at 4 moves it to 3.
        const int last = self->count() - 1;
        other->setCurrentIndex(index == last ? index - 1 : index + 1);
    }
    RebuildUnlessLoading();
}

void MaterialTest_Galvo::on_cbYParam_currentIndexChanged(int)
{
    ParamChosen(ui->cbYParam, ui->cbXParam, ui->sbYMin, ui->sbYMax);
}

void MaterialTest_Galvo::on_cbXParam_currentIndexChanged(int)
{
    ParamChosen(ui->cbXParam, ui->cbYParam, ui->sbXMin, ui->sbXMax);
}

// Setting a range from code can change the box values and so end up here too, not only typing by
// the user.
void MaterialTest_Galvo::RebuildUnlessLoading()
{
    if (!loading && !firstShow)
        BuildTestGrid();
}

void MaterialTest_Galvo::on_sbYSize_valueChanged(double) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbXSize_valueChanged(double) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbYCount_valueChanged(int) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbXCount_valueChanged(int) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbYMin_valueChanged(double) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbYMax_valueChanged(double) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbXMin_valueChanged(double) { RebuildUnlessLoading(); }
void MaterialTest_Galvo::on_sbXMax_valueChanged(double) { RebuildUnlessLoading(); }

void MaterialTest_Galvo::on_sbSupportHeight_valueChanged(double value)
{
    if (loading)
        return;
    PreferenceValues* prefs = MtFormPrefs();
    // The box shows display units while the preference keeps the unconverted value. With a factor
    // of 0.5, a shown 10 is stored as 20, the reverse of the multiplication in FirstShow.
    const float h = float(value / double(CurrentDisplayUnits().distanceFactor));
    if (prefs && prefs->SupportHeight != h)
        prefs->SupportHeight = h;
}

void MaterialTest_Galvo::on_sbMaterialHeight_valueChanged(double value)
{
    if (loading)
        return;
    AppState* app = AppState::Current();
    if (!app || !app->document)
        return;
    const float h = float(value / double(CurrentDisplayUnits().distanceFactor));
    const float old = app->document->materialHeight;
    if (h == old)
        return;
    // The slot does not assign the document's height itself; the record takes the new and the old
    // value to the undo list.
    auto record = std::make_unique<UndoEditMaterialHeight>(h, old);
    if (app->undoList)
        app->undoList->Push(std::move(record));
}

void MaterialTest_Galvo::on_pbPreview_clicked() { BuildAndRunTestJob(4); }
void MaterialTest_Galvo::on_pbStart_clicked() { BuildAndRunTestJob(1); }
void MaterialTest_Galvo::on_pbSave_clicked() { BuildAndRunTestJob(3); }

void MaterialTest_Galvo::on_pbFrame_clicked()
{
    if (!protocol)
        return;
    // Framing uses the grid's shapes or bounds, so the grid has to match the boxes first.
    BuildTestGrid();
    if (protocol->IsGalvo()) {
        QList<Shape*> shapes{grid.get()};
        float dx = 0, dy = 0;
        bool start = false;
        // The first hook is preferred because it can report how far the user moved the frame. With
        // the second, dx and dy stay zero and the centre is kept.
        if (hooks.frameShapesMoved)
            start = hooks.frameShapesMoved(this, shapes, dx, dy);
        else if (hooks.frameShapes)
            start = hooks.frameShapes(this, shapes);
        // The shift goes into the centre boxes before a start is acted on, so the job is built at
        // the place that was framed. A centre of 50 with dx 5 becomes 55.
        if (dx != 0 || dy != 0) {
            ui->sbXCenter->setValue(ui->sbXCenter->value() + double(dx));
            ui->sbYCenter->setValue(ui->sbYCenter->value() + double(dy));
        }
        if (start)
            BuildAndRunTestJob(1);
    } else if (hooks.frameBounds) {
        hooks.frameBounds(grid->GetBounds());
    }
}

void MaterialTest_Galvo::on_pbPause_clicked()
{
    if (!protocol)
        return;
    // The label follows the machine's state, not the request.
    if (!protocol->IsPaused()) {
        protocol->Pause();
        if (protocol->IsPaused())
            ui->pbPause->setText(tr("Resume"));
    } else {
        protocol->Resume();
        if (!protocol->IsPaused())
            ui->pbPause->setText(tr("Pause"));
    }
}

void MaterialTest_Galvo::on_pbStop_clicked()
{
    if (protocol)
        protocol->Stop();
}

void MaterialTest_Galvo::on_pbEditMat_clicked() { EditCutSetting(MaterialTestGalvo::Copies().vector, true); }

void MaterialTest_Galvo::on_pbEditTextMat_clicked()
{
    EditCutSetting(MaterialTestGalvo::Copies().image, false);
    SyncEnableBoxes();
}

void MaterialTest_Galvo::on_pbEditBorderMat_clicked()
{
    // Forced to a line before the editor opens, so that it shows the type in use, and again
    // afterwards, because the editor may have changed it. The editor also offers the Output switch
    // here, hence the sync that follows.
    MtFormBorderToLine();
    EditCutSetting(MaterialTestGalvo::Copies().fill, false);
    MtFormBorderToLine();
    SyncEnableBoxes();
}

void MaterialTest_Galvo::on_cbEnableText_stateChanged(int state)
{
    // Zero is the unchecked state; the other states count as on. The grid is not rebuilt here.
    if (CutSetting* text = MaterialTestGalvo::Copies().image)
        text->doOutput = state != 0;
}

void MaterialTest_Galvo::on_cbEnableBorder_stateChanged(int state)
{
    if (CutSetting* border = MaterialTestGalvo::Copies().fill)
        border->doOutput = state != 0;
}
