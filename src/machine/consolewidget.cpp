/*
 * Shows the exchange with the machine, sends typed lines and runs or edits a set of macro buttons.
 * A typed line goes from SendEnteredLine to the protocol as a raw command, while RunMacro sends
 * stored content either as a job or line by line. Both put their messages through Report, which
 * hands them to a callback or, without one, to AddMessage. Macro labels and contents live in the
 * current device profile under keys built by ConsoleMacroKey, and AppState is asked for device and
 * protocol anew in each call that needs them.
 */
#include "machine/consolewidget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "controller/protocol.h"
#include "controller/protocolmsgcallback.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "gcode/protocol_gcode_base.h"
#include "machine/consolelineedit.h"
#include "machine/consolemacro.h"
#include "ui_consolewidget.h"

namespace {

// Stem of the profile keys: 2 gives "Macro2", stored as "Macro2_Label" and "Macro2_Content".
QString ConsoleMacroKey(int n) { return QStringLiteral("Macro%1").arg(n); }

// Control characters would be drawn as nothing or break the line; the user
// sees that something was there.
QString ConsolePrintable(const QString& text)
{
    // Cutting comes first, so the scan is bounded however long the reply. A text 5 characters over
    // the limit ends in a note of 5 more characters.
    QString out = text.left(ConsoleWidget::kMaxLineLength);
    for (QChar& c : out) {
        const ushort u = c.unicode();
        // Tab stays. Line breaks are replaced as well, which keeps a message holding them in one
        // text block, and LineIsError counts blocks. Format characters could reorder or hide the
        // text around them.
        if ((u < 0x20 && u != '\t') || u == 0x7f || c.category() == QChar::Other_Format ||
            u == 0x2028 || u == 0x2029)
            c = QChar(QChar::ReplacementCharacter);
    }
    if (text.size() > ConsoleWidget::kMaxLineLength)
        out += ConsoleWidget::tr(" … (%1 more characters)").arg(text.size() - ConsoleWidget::kMaxLineLength);
    return out;
}

} // namespace

ConsoleWidget::ConsoleWidget(QWidget* parent) : QDockWidget(parent), ui(std::make_unique<Ui::ConsoleWidget>())
{
    ui->setupUi(this);
    connect(ui->leConsoleEntry, &QLineEdit::returnPressed, this, &ConsoleWidget::SendEnteredLine);
    RefreshMacroButtons();
}

ConsoleWidget::~ConsoleWidget() = default;

ConsoleLineEdit* ConsoleWidget::Entry() const { return ui->leConsoleEntry; }
QPlainTextEdit* ConsoleWidget::View() const { return ui->teConsole; }

QPushButton* ConsoleWidget::MacroButton(int n) const
{
    // The list must match kMacroCount: a larger count would leave null entries that the loops here
    // dereference.
    QPushButton* const buttons[kMacroCount] = {ui->pbMacro_0, ui->pbMacro_1, ui->pbMacro_2,
                                               ui->pbMacro_3, ui->pbMacro_4, ui->pbMacro_5};
    return n >= 0 && n < kMacroCount ? buttons[n] : nullptr;
}

QString ConsoleWidget::NotSentText() { return tr("Not sent: the machine is busy or not connected"); }

void ConsoleWidget::RetranslateUi()
{
    // The macro buttons keep the labels they show.
    QStringList labels;
    for (int n = 0; n < kMacroCount; ++n)
        labels << MacroButton(n)->text();
    ui->retranslateUi(this);
    for (int n = 0; n < kMacroCount; ++n)
        MacroButton(n)->setText(labels.at(n));
}

void ConsoleWidget::AddMessage(const QString& text, bool isError)
{
    // The text goes in as plain characters with a colour, never as markup:
    // a reply holding "<b>" shows "<b>".
    QPlainTextEdit* view = ui->teConsole;
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block, so the first message uses it. The default formats
    // stop the colour of an error line from carrying over.
    if (!view->document()->isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    QTextCharFormat format;
    // Only errors get a foreground, because LineIsError takes the mere presence of that property
    // as the mark.
    if (isError)
        format.setForeground(QColor(Qt::darkRed));
    cursor.insertText(ConsolePrintable(text), format);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

bool ConsoleWidget::LineIsError(int index) const
{
    const QTextBlock block = ui->teConsole->document()->findBlockByNumber(index);
    if (!block.isValid())
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush))
            return true;
    return false;
}

QString ConsoleWidget::Text() const { return ui->teConsole->toPlainText(); }

void ConsoleWidget::SetConsoleEnabled(bool enabled) { ui->container->setEnabled(enabled); }

void ConsoleWidget::RefreshMacroButtons()
{
    AppState* app = AppState::Current();
    if (!app || !app->deviceProfile || !app->protocol)
        return;
    DeviceProfile* device = app->deviceProfile;
    for (int n = 0; n < kMacroCount; ++n) {
        QString label = tr("Macro%0").replace(QLatin1String("%0"), QString::number(n));
        device->GetString(ConsoleMacroKey(n) + QStringLiteral("_Label"), label);
        MacroButton(n)->setText(label);
    }
    // Brings the protocol now in use in line with the checkbox.
    ApplyVerbose();
}

// Tries the protocol's callback, then the main window if it implements the interface, and writes
// to this console only when neither is there. A code above 0 then marks an error.
void ConsoleWidget::Report(const QString& text, int code)
{
    AppState* app = AppState::Current();
    ProtocolMsgCallback* callback = app && app->protocol ? app->protocol->GetMsgCallback() : nullptr;
    if (!callback && app)
        callback = dynamic_cast<ProtocolMsgCallback*>(app->MainWidget.load());
    if (callback)
        callback->OnProtocolMessage(text, code);
    else
        AddMessage(text, code > 0);
}

void ConsoleWidget::SendEnteredLine()
{
    const QString text = ui->leConsoleEntry->text();
    Report(text, 0);
    QByteArray bytes = text.toLatin1();
    bytes += '\n';
    AppState* app = AppState::Current();
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    // Leaves the text in the entry. After a refusal it is cleared, but ConsoleLineEdit has the
    // line in its history, so Up brings it back.
    if (!protocol)
        return;
    // A refused command would otherwise vanish without a trace.
    if (!protocol->SendRawCommand(bytes, false))
        Report(NotSentText(), 1);
    ui->leConsoleEntry->clear();
}

// True once the content was handed over. The whole content takes one route: "G0 X10" goes to
// StartJob, while a single "$" anywhere sends all of it through StreamSynchronously. An empty
// macro returns false without a message.
bool ConsoleWidget::RunMacro(int n)
{
    AppState* app = AppState::Current();
    if (!app || !app->deviceProfile || !app->protocol || n < 0 || n >= kMacroCount)
        return false;
    Protocol* protocol = app->protocol.get();
    QString content;
    app->deviceProfile->GetString(ConsoleMacroKey(n) + QStringLiteral("_Content"), content);
    if (content.isEmpty())
        return false;
    if (protocol->IsJobRunning() || !protocol->IsConnected()) {
        Report(NotSentText(), 1);
        return false;
    }
    const QByteArray bytes = content.toLatin1();
    if (!bytes.contains('$')) {
        if (protocol->StartJob(bytes, false, true) == Protocol::TransferFailed) {
            Report(NotSentText(), 1);
            return false;
        }
        return true;
    }
    // "$" lines change or list the controller's settings: one at a time,
    // each after the controller answered the previous one.
    auto* text = protocol->IsTextProtocol() ? dynamic_cast<Protocol_GCode_Base*>(protocol) : nullptr;
    if (!text) {
        Report(tr("Not sent: this machine does not take \"$\" commands"), 1);
        return false;
    }
    if (!text->StreamSynchronously(bytes)) {
        Report(NotSentText(), 1);
        return false;
    }
    return true;
}

// Returns false and stores nothing on Cancel or when the app or device was replaced during the
// dialog; the app is compared first, so a stale pointer is not followed.
bool ConsoleWidget::EditMacro(int n)
{
    AppState* app = AppState::Current();
    if (!app || !app->deviceProfile || !app->protocol || n < 0 || n >= kMacroCount)
        return false;
    DeviceProfile* device = app->deviceProfile;
    const QString labelKey = ConsoleMacroKey(n) + QStringLiteral("_Label");
    const QString contentKey = ConsoleMacroKey(n) + QStringLiteral("_Content");
    QString label = ConsoleMacroKey(n);
    QString content;
    device->GetString(labelKey, label);
    device->GetString(contentKey, content);

    // A copy, so that clearing the label in the dialog keeps the earlier one in `label`.
    QString editedLabel = label;
    if (!ConsoleMacro::Edit(this, editedLabel, content))
        return false;
    // The device may have changed while the dialog was open.
    if (AppState::Current() != app || app->deviceProfile != device)
        return false;
    if (!editedLabel.isEmpty())
        label = editedLabel;
    // Ends the last command too: a content of "G28" is stored with a newline after it.
    if (!content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    device->SetString(labelKey, label);
    device->SetString(contentKey, content);
    RefreshMacroButtons();
    return true;
}

void ConsoleWidget::on_pbMacro_0_clicked() { RunMacro(0); }
void ConsoleWidget::on_pbMacro_1_clicked() { RunMacro(1); }
void ConsoleWidget::on_pbMacro_2_clicked() { RunMacro(2); }
void ConsoleWidget::on_pbMacro_3_clicked() { RunMacro(3); }
void ConsoleWidget::on_pbMacro_4_clicked() { RunMacro(4); }
void ConsoleWidget::on_pbMacro_5_clicked() { RunMacro(5); }

// Does nothing for protocols that are not text-based. Runs on each change of the checkbox and from
// RefreshMacroButtons.
void ConsoleWidget::ApplyVerbose()
{
    AppState* app = AppState::Current();
    Protocol* protocol = app ? app->protocol.get() : nullptr;
    if (!protocol || !protocol->IsTextProtocol())
        return;
    if (auto* text = dynamic_cast<Protocol_GCode_Base*>(protocol))
        text->consoleEcho.store(ui->cbVerbose->isChecked());
}

void ConsoleWidget::on_cbVerbose_stateChanged(int) { ApplyVerbose(); }

QMenu* ConsoleWidget::BuildViewMenu()
{
    auto* menu = new QMenu(this);
    QAction* copy = menu->addAction(tr("Copy"));
    copy->setEnabled(ui->teConsole->textCursor().hasSelection());
    connect(copy, &QAction::triggered, this, [this] {
        // selectedText separates blocks with U+2029, where other programs expect a newline.
        QApplication::clipboard()->setText(ui->teConsole->textCursor().selectedText().replace(
            QChar::ParagraphSeparator, QLatin1Char('\n')));
    });
    connect(menu->addAction(tr("Select All")), &QAction::triggered, ui->teConsole, &QPlainTextEdit::selectAll);
    connect(menu->addAction(tr("Clear Console")), &QAction::triggered, ui->teConsole, &QPlainTextEdit::clear);
    return menu;
}

void ConsoleWidget::on_teConsole_customContextMenuRequested(const QPoint&)
{
    QMenu* menu = BuildViewMenu();
    // popup returns at once, so the menu must outlive this call; deleteLater waits for the event
    // loop, which lets the chosen action still fire.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(QCursor::pos());
}

void ConsoleWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted wherever the click fell, so the event does not travel on to the parent window.
    event->accept();
    QWidget* child = childAt(event->pos());
    // childAt gives the innermost widget, which may be the button or something inside it.
    for (int n = 0; n < kMacroCount; ++n)
        if (child && (child == MacroButton(n) || MacroButton(n)->isAncestorOf(child))) {
            EditMacro(n);
            return;
        }
}
