/*
 * Edits the program-wide variable text settings from a dock panel. Control changes are written
 * straight to the settings and announced as a document modification; the buttons change the
 * settings first and then refresh the controls. The updating flag separates the two directions:
 * while it is set, the number and checkbox slots ignore the signals caused by the panel's own
 * setValue calls. Test and Bake work on the document's shapes instead.
 */
#include "editing/variabletextwidget.h"

#include <QFileInfo>

#include "document/barcodeshape.h"
#include "document/document.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "text/variabletextsettings.h"
#include "ui_variabletextwidget.h"
#include "undo/undobakevariabletext.h"
#include "undo/undolist.h"

namespace {

// Can be null, so callers check the result before using it.
VariableTextSettings* Settings() { return VariableTextSettings::Program(); }

void Modified() { SendLaserEvent(LaserEventId::DocumentModified); }

} // namespace

VariableTextWidget::VariableTextWidget(QWidget* parent)
    : QDockWidget(tr("Variable Text"), parent), ui(std::make_unique<Ui::VariableTextWidget>())
{
    setObjectName(QStringLiteral("VariableTextWidget"));
    updating = true;
    auto* contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("variableTextContents"));
    ui->setupUi(contents);
    setWidget(contents);
    // The form's slots belong to the panel, not to its contents widget.
    QMetaObject::connectSlotsByName(this);
    updating = false;
    UpdateFromSettings();
}

VariableTextWidget::~VariableTextWidget() = default;

// The file label is filled at run time rather than by the form, so it is set again after the
// form's texts.
void VariableTextWidget::Retranslate()
{
    ui->retranslateUi(widget());
    setWindowTitle(tr("Variable Text"));
    ShowFile();
}

void VariableTextWidget::UpdateFromSettings()
{
    const VariableTextSettings* s = Settings();
    if (!s)
        return;
    // Without the flag each setValue would come back through its slot, mark the document modified
    // and, for a number outside the box's range, overwrite the setting with the clamped one.
    updating = true;
    ui->sbCurrent->setValue(s->Current);
    ui->sbStart->setValue(s->Start);
    ui->sbEnd->setValue(s->End);
    ui->sbIncrement->setValue(s->Increment);
    ui->cbAutoAdvance->setChecked(s->AutoAdvance);
    updating = false;
    ShowFile();
}

void VariableTextWidget::ShowFile()
{
    const VariableTextSettings* s = Settings();
    const QString path = s ? s->Filename : QString();
    // The label has the bare file name, the tooltip the full path.
    ui->lblFilename->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
    ui->lblFilename->setToolTip(path);
}

// Shared ending of Prev, Next and Reset, which have already moved the settings. The flag silences
// the box's own slot, so the modification is announced here.
void VariableTextWidget::ShowCurrent()
{
    const VariableTextSettings* s = Settings();
    if (!s)
        return;
    updating = true;
    ui->sbCurrent->setValue(s->Current);
    updating = false;
    Modified();
}

// Slots are bound by name, so each name given here must match a spin box in the form and a
// declaration in the header.
#define KX_VARIABLE_TEXT_NUMBER(slot, field) \
    void VariableTextWidget::slot(int value) \
    { \
        if (updating || !Settings()) \
            return; \
        Settings()->field = value; \
        Modified(); \
    }
KX_VARIABLE_TEXT_NUMBER(on_sbCurrent_valueChanged, Current)
KX_VARIABLE_TEXT_NUMBER(on_sbStart_valueChanged, Start)
KX_VARIABLE_TEXT_NUMBER(on_sbEnd_valueChanged, End)
KX_VARIABLE_TEXT_NUMBER(on_sbIncrement_valueChanged, Increment)
#undef KX_VARIABLE_TEXT_NUMBER

void VariableTextWidget::on_cbAutoAdvance_stateChanged(int state)
{
    if (updating || !Settings())
        return;
    // A partially checked state counts as on.
    Settings()->AutoAdvance = state != Qt::Unchecked;
    Modified();
}

void VariableTextWidget::on_pbPrev_clicked()
{
    if (VariableTextSettings* s = Settings())
        s->StepBack();
    ShowCurrent();
}

void VariableTextWidget::on_pbNext_clicked()
{
    if (VariableTextSettings* s = Settings())
        s->Advance();
    ShowCurrent();
}

void VariableTextWidget::on_pbReset_clicked()
{
    if (VariableTextSettings* s = Settings())
        s->GoToStart();
    ShowCurrent();
}

void VariableTextWidget::on_pbClear_clicked()
{
    if (VariableTextSettings* s = Settings())
        s->ClearCSV();
    // Emptied directly, which also removes a "Last file read" tooltip left by a refused file.
    ui->lblFilename->clear();
    ui->lblFilename->setToolTip(QString());
    Modified();
}

void VariableTextWidget::on_pbBrowse_clicked()
{
    VariableTextSettings* s = Settings();
    Preferences* prefs = CurrentPreferences();
    if (!s)
        return;
    int filter = 0;
    const QStringList chosen = ShowFileDialogWithFilterIndex(this, tr("Open CSV file"), {tr("CSV files (*.csv *.txt)")},
                                                             filter, prefs ? prefs->LastCSVPath : QString(),
                                                             FileDialogOpenOne);
    // A cancelled dialog ends here, before the settings or the remembered folder change.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QString path = chosen.first();
    // The previous table and range stay when the file cannot be used.
    VariableTextSettings trial = *s;
    // Loads into the copy; the live settings are replaced only on success. The copy also supplies
    // the line number for the error message.
    const int result = trial.OpenCSV(path, true);
    // Remembered for a refused file too, so the next dialog opens in the same folder.
    if (prefs)
        prefs->LastCSVPath = QFileInfo(path).absolutePath();
    switch (result) {
    case VariableTextSettings::Loaded:
        *s = trial;
        // Refreshes all the controls, since the whole settings object was replaced.
        UpdateFromSettings();
        break;
    case VariableTextSettings::RaggedLines:
        MessageBoxCritical(tr("Bad CSV formatting"), tr("The CSV file had an error on line %1").arg(trial.LinesRead));
        break;
    case VariableTextSettings::TooLarge:
        MessageBoxCritical(tr("CSV file too large"),
                           tr("The CSV file %1 is larger than %2 MiB and was not read")
                               .arg(path)
                               .arg(VariableTextSettings::MaxCsvBytes / (1024 * 1024)));
        break;
    // Takes every result not named above, not just a missing file.
    default:
        MessageBoxCritical(tr("CSV file not found"), tr("The CSV file was not found, or could not be opened"));
        break;
    }
    // The panel names the file that was read, even when it was refused.
    if (result != VariableTextSettings::Loaded)
        ui->lblFilename->setToolTip(tr("Last file read: %1").arg(path));
    Modified();
}

// Variable text is switched on only while the button is held; on_pbTest_released switches it off
// again.
void VariableTextWidget::on_pbTest_pressed()
{
    AppState* app = AppState::Current();
    // The table is loaded before the shapes refresh, so that they are refreshed against its
    // present content.
    if (VariableTextSettings* s = Settings())
        s->LoadCSV(false);
    if (app) {
        app->VariableTextEnabled = true;
        if (app->document)
            app->document->RefreshVariableText();
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void VariableTextWidget::on_pbTest_released()
{
    AppState* app = AppState::Current();
    if (app) {
        // The flag changes before the refresh, as in the pressed slot, so the shapes are refreshed
        // under the new state.
        app->VariableTextEnabled = false;
        if (app->document)
            app->document->RefreshVariableText();
    }
    SendLaserEvent(LaserEventId::Redraw);
}

void VariableTextWidget::on_pbBake_clicked()
{
    AppState* app = AppState::Current();
    if (!app || !app->document || !app->undoList)
        return;
    QVector<Shape*> found;
    for (Shape* s : app->document->CollectShapes(false)) {
        // The type test must precede the cast, which checks nothing itself. Shapes whose
        // variableMode is 0 are left alone.
        if (s->GetType() == ShapeType::Text && static_cast<TextShape*>(s)->variableMode != 0)
            found.append(s);
        else if (s->GetType() == ShapeType::BarCode && static_cast<BarCodeShape*>(s)->variableMode != 0)
            found.append(s);
    }
    // Nothing to bake means no undo step; otherwise all the shapes found share one.
    if (found.isEmpty())
        return;
    app->undoList->Push(std::make_unique<UndoBakeVariableText>(found));
}
