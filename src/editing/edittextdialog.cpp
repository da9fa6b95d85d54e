#include "editing/edittextdialog.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QLayout>
#include <QTimer>

#include "document/textshape.h"
#include "editing/qtextoptions.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "foundation/widgets/messagebox.h"
#include "ui_edittextdialog.h"

EditTextDialog::EditTextDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EditTextDialog>())
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    liveEditingBefore = AppState::LiveEditActive.load();
    // Variable text is set up on the canvas, not while typing the template.
    for (const char* name : {"sbVariableOffset", "lblVariableOffset", "cbEvalType"})
        if (QWidget* w = ui->txtOptions->findChild<QWidget*>(QLatin1String(name)))
            w->hide();
    // In the dialog the bar has the room its controls need (a toolbar may
    // give it less).
    ui->txtOptions->setMinimumWidth(ui->txtOptions->layout()->minimumSize().width());
    renderTimer = new QTimer(this);
    renderTimer->setSingleShot(true);
    connect(renderTimer, &QTimer::timeout, this, &EditTextDialog::onRenderTimer);
    ui->textEdit->installEventFilter(this);
}

EditTextDialog::~EditTextDialog() { AppState::LiveEditActive.store(liveEditingBefore); }

QTextOptions* EditTextDialog::Options() const { return ui->txtOptions; }

bool EditTextDialog::RenderPending() const { return renderTimer->isActive(); }

void EditTextDialog::SetShape(TextShape* text)
{
    shape = text;
    clone.reset();
    if (!shape)
        return;
    clone = std::make_unique<TextShape>();
    clone->CopyFrom(*shape);
    startText = shape->text;
    {
        const QSignalBlocker block(ui->textEdit);
        ui->textEdit->setPlainText(startText);
    }
    ui->txtOptions->UpdateUnits();
    ui->txtOptions->setEnabled(true);
    ui->txtOptions->SetShape(shape, false);
    ui->txtOptions->UpdateUI();
}

bool EditTextDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->textEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab)
        return true;
    return QDialog::eventFilter(watched, event);
}

void EditTextDialog::SetShapeText(const QString& text)
{
    if (!shape || shape->SetText(text))
        return;
    // The box shows what the text holds, and the user learns where it ends.
    {
        const QSignalBlocker block(ui->textEdit);
        ui->textEdit->setPlainText(TextShape::Limited(text));
        ui->textEdit->moveCursor(QTextCursor::End);
    }
    MessageBoxWarning(tr("Edit Text"),
                      tr("A text holds at most %1 characters; the rest was cut.").arg(TextShape::MaxLength), false,
                      false, this);
}

void EditTextDialog::on_textEdit_textChanged()
{
    // The outline follows each key without its weld; the weld waits for a
    // pause, so a long paste costs one weld.
    AppState::LiveEditActive.store(true);
    SetShapeText(ui->textEdit->toPlainText());
    SendLaserEvent(LaserEventId::SelectionChanged);
    SendLaserEvent(LaserEventId::Redraw);
    renderTimer->start(RenderDelayMs);
}

void EditTextDialog::onRenderTimer()
{
    AppState::LiveEditActive.store(false);
    SetShapeText(ui->textEdit->toPlainText());
    SendLaserEvent(LaserEventId::SelectionChanged);
    SendLaserEvent(LaserEventId::Redraw);
    renderTimer->stop();
}

void EditTextDialog::done(int result)
{
    renderTimer->stop();
    AppState::LiveEditActive.store(liveEditingBefore);
    if (result == QDialog::Accepted) {
        const QString typed = ui->textEdit->toPlainText();
        // A text cannot be emptied here.
        SetShapeText(typed.isEmpty() ? startText : typed);
        SendLaserEvent(LaserEventId::DocumentModified);
    }
    SendLaserEvent(LaserEventId::SelectionChanged);
    SendLaserEvent(LaserEventId::Redraw);
    QDialog::done(result);
}
