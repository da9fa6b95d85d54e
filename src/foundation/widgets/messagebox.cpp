/*
 * Builds modal boxes on the stack, runs them and turns the pressed button into a bool or an index.
 * The functions named after a picture fetch it from a shared set loaded on first use and pass it
 * to one of three builders: OK or Yes/No, OK plus a custom button, or three custom buttons. A
 * builder sets texts, default button and escape button, then calls Run, which executes the box or
 * asks the installed responder. The escape button must be set before Run, which falls back on it
 * when no button was chosen.
 */
#include "foundation/widgets/messagebox.h"

#include "foundation/resourcebundles.h"

#include "foundation/appstate.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QImage>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>

#include <utility>

namespace {

// Indexes both Pictures::images and the paths in LoadMessageBoxIcons, so a new kind needs its path
// at the same position. PictureCount stays last: with Information at 0 and Tick at 4 it is 5, the
// array size.
enum PictureKind { Information, Question, Warning, Critical, Tick, PictureCount };

// Kept as images rather than pixmaps: these live until the process ends,
// after the application object that pixmaps need is gone.
struct Pictures
{
    bool loaded = false;
    QImage images[PictureCount];
};

Pictures& SharedPictures()
{
    static Pictures pictures;
    return pictures;
}

// Returned by reference so that SetMessageBoxResponder can replace it in place. An empty function
// tests false, which is how Run knows to show the box.
MessageBoxResponder& MessageResponder()
{
    static MessageBoxResponder responder;
    return responder;
}

QPixmap Picture(PictureKind kind)
{
    // The first box that needs a picture loads the whole set. A picture that could not be read
    // becomes a null pixmap here, and the box then appears without one.
    if (!SharedPictures().loaded)
        LoadMessageBoxIcons();
    return QPixmap::fromImage(SharedPictures().images[kind]);
}

// Free functions have no tr() of their own, so the translation context is named here. Translations
// must be filed under "MessageBox", otherwise the source text is shown.
QString Tr(const char* text)
{
    return QCoreApplication::translate("MessageBox", text);
}

QWidget* DefaultParent(QWidget* parent)
{
    if (parent)
        return parent;
    // Without an application state or a main widget the result is null, and the box becomes a
    // top-level window of its own.
    const AppState* state = AppState::Current();
    return state ? state->MainWidget.load() : nullptr;
}

// The box's layout decides its own size, so a minimum width is held by an
// empty item spanning the whole grid.
void SetBoxMinimumWidth(QMessageBox& box, int width)
{
    box.setMinimumWidth(width);
    // rowCount() is one past the last row, so the spacer gets a new row: in a grid of 3 rows and 2
    // columns it lands in row 3 and spans 2 columns. The layout takes ownership of the item.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
}

// Runs the box (or hands it to the responder) and returns the button pressed;
// the escape button when the box was dismissed.
QAbstractButton* Run(QMessageBox& box, const QList<QAbstractButton*>& order)
{
    box.setWindowModality(Qt::ApplicationModal);
    // With a responder the box is fully built but not shown, so the call describes the same texts
    // and buttons a user would see. The button returned belongs to the box and is valid only while
    // the box lives.
    if (MessageResponder()) {
        MessageBoxCall call;
        call.title = box.windowTitle();
        call.text = box.text();
        // Texts are passed with their underline marker, so a responder sees "&Yes" or its
        // translation rather than "Yes".
        for (QAbstractButton* b : order)
            call.buttons << b->text();
        // indexOf gives -1 for a null button, which is the call's value for no default.
        call.defaultButton = order.indexOf(box.defaultButton());
        call.escapeButton = order.indexOf(box.escapeButton());
        int index = MessageResponder()(call);
        // With two buttons, 0 and 1 pick a button, while -1 or 2 falls through to the escape
        // button.
        if (index >= 0 && index < order.size())
            return order[index];
        return box.escapeButton();
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? clicked : box.escapeButton();
}

} // namespace

void LoadMessageBoxIcons()
{
    static const char* const paths[PictureCount] = {
        ":/res/icons/icoAlertInformation64.png", ":/res/icons/icoAlertQuestion64.png",
        ":/res/icons/icoAlertWarning64.png", ":/res/icons/icoAlertCritical64.png",
        ":/res/icons/icoAlertTick64.png"};
    // Must come before the images are read, because a ":/" path resolves only among resources
    // already registered.
    RegisterResourceBundles();
    Pictures& p = SharedPictures();
    for (int i = 0; i < PictureCount; ++i)
        p.images[i] = QImage(QString::fromLatin1(paths[i])); // missing: an empty picture
    // Set even if a file was missing, so that later boxes do not try to read the pictures again.
    p.loaded = true;
}

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder)
{
    return std::exchange(MessageResponder(), std::move(responder));
}

// The underlined letter of a button answers with and without Alt: the
// button takes the plain key, a shortcut of the box the Alt one (a button has
// room for one key only, and the plain key would otherwise replace the one
// its underlined letter promises).
static void SetAnswerKey(QMessageBox& box, QPushButton* button, Qt::Key key)
{
    // Call this after setText: setting a text resets the button's shortcut to the one of its
    // underlined letter, which would undo the plain key.
    button->setShortcut(QKeySequence(key));
    // The box owns the shortcut, so it goes away with the box. Its click() ends the box just as a
    // mouse click on the button does.
    auto* withAlt = new QShortcut(QKeySequence(int(Qt::ALT) | int(key)), &box);
    QObject::connect(withAlt, &QShortcut::activated, button, &QAbstractButton::click);
}

bool MessageBoxWithIcon(const QString& title, const QString& text, const QPixmap& picture,
                        bool yesNo, bool defaultYes, QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton,
                    DefaultParent(parent));
    box.setIconPixmap(picture);
    // The single button is both default and escape, so every way out means OK. Run's result is not
    // needed and defaultYes has no effect.
    if (!yesNo) {
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        Run(box, {ok});
        return true;
    }
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    yes->setText(Tr("&Yes"));
    SetAnswerKey(box, yes, Qt::Key_Y);
    no->setText(Tr("&No"));
    SetAnswerKey(box, no, Qt::Key_N);
    box.setDefaultButton(defaultYes ? yes : no);
    // Dismissing the box never counts as consent: even with defaultYes, where Enter answers Yes,
    // Escape answers No.
    box.setEscapeButton(no);
    return Run(box, {yes, no}) == yes;
}

bool MessageBoxInformation(const QString& title, const QString& text, bool yesNo, bool defaultYes,
                           QWidget* parent)
{
    return MessageBoxWithIcon(title, text, Picture(Information), yesNo, defaultYes, parent);
}

bool MessageBoxQuestion(const QString& title, const QString& text, bool yesNo, bool defaultYes,
                        QWidget* parent)
{
    return MessageBoxWithIcon(title, text, Picture(Question), yesNo, defaultYes, parent);
}

bool MessageBoxWarning(const QString& title, const QString& text, bool yesNo, bool defaultYes,
                       QWidget* parent)
{
    return MessageBoxWithIcon(title, text, Picture(Warning), yesNo, defaultYes, parent);
}

bool MessageBoxCritical(const QString& title, const QString& text, bool yesNo, bool defaultYes,
                        QWidget* parent)
{
    return MessageBoxWithIcon(title, text, Picture(Critical), yesNo, defaultYes, parent);
}

bool MessageBoxTick(const QString& title, const QString& text, bool yesNo, bool defaultYes,
                    QWidget* parent)
{
    return MessageBoxWithIcon(title, text, Picture(Tick), yesNo, defaultYes, parent);
}

bool MessageBoxPlain(const QString& title, const QString& text, bool yesNo, bool defaultYes,
                     QWidget* parent)
{
    return MessageBoxWithIcon(title, text, QPixmap(), yesNo, defaultYes, parent);
}

// The custom button takes Qt's Cancel slot and has its text replaced. It gets no answer key here,
// as its wording is up to the caller.
bool MessageBoxOkOrCustom(const QString& title, const QString& text, const QString& secondLabel,
                          const QPixmap& picture, bool defaultOk, QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton,
                    DefaultParent(parent));
    box.setIconPixmap(picture);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* second = box.addButton(QMessageBox::Cancel);
    second->setText(secondLabel);
    // Measured after the label is set, so the margin is added to the caller's text: a hint of 90
    // pixels gives a minimum of 110.
    second->setMinimumWidth(second->sizeHint().width() + 20);
    ok->setText(Tr("&Ok"));
    SetAnswerKey(box, ok, Qt::Key_O);
    box.setDefaultButton(defaultOk ? ok : second);
    // Set explicitly because Qt would otherwise let Escape press the Cancel button, which here
    // stands for the caller's own action.
    box.setEscapeButton(ok);
    SetBoxMinimumWidth(box, 400);
    return Run(box, {ok, second}) == ok;
}

bool MessageBoxWarningOkOrCustom(const QString& title, const QString& text,
                                 const QString& secondLabel, bool defaultOk, QWidget* parent)
{
    return MessageBoxOkOrCustom(title, text, secondLabel, Picture(Warning), defaultOk, parent);
}

bool MessageBoxCriticalOkOrCustom(const QString& title, const QString& text,
                                  const QString& secondLabel, bool defaultOk, QWidget* parent)
{
    return MessageBoxOkOrCustom(title, text, secondLabel, Picture(Critical), defaultOk, parent);
}

int MessageBoxChoice(const QString& title, const QString& text, const QString& first,
                     const QString& second, const QString& third, const QPixmap& picture,
                     int defaultChoice, QWidget* parent, int escapeChoice)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton,
                    DefaultParent(parent));
    box.setIconPixmap(picture);
    // The roles let the platform arrange the buttons in its own order. The result does not depend
    // on that, since it is looked up in the list below, which follows the arguments.
    QPushButton* b0 = box.addButton(first, QMessageBox::AcceptRole);
    QPushButton* b1 = box.addButton(second, QMessageBox::RejectRole);
    QPushButton* b2 = box.addButton(third, QMessageBox::ActionRole);
    // This numbering differs from the one of the result and of escapeChoice: a defaultChoice of 1
    // preselects the third button, whereas a result or escapeChoice of 1 means the second. Keep
    // them apart when passing one on as the other.
    switch (defaultChoice) {
    case 0: box.setDefaultButton(b0); break;
    case 1: box.setDefaultButton(b2); break;
    case 2: box.setDefaultButton(b1); break;
    default: break;
    }
    const QList<QAbstractButton*> order{b0, b1, b2};
    // A value other than 0 or 1 selects the third button, so an escape button is always set and
    // the lookup below cannot give -1.
    box.setEscapeButton(escapeChoice == 0 ? b0 : escapeChoice == 1 ? b1 : b2);
    SetBoxMinimumWidth(box, 500);
    return order.indexOf(Run(box, order));
}

int MessageBoxQuestionChoice(const QString& title, const QString& text, const QString& first,
                             const QString& second, const QString& third, int defaultChoice,
                             QWidget* parent)
{
    return MessageBoxChoice(title, text, first, second, third, Picture(Question), defaultChoice,
                            parent);
}

int MessageBoxWarningChoice(const QString& title, const QString& text, const QString& first,
                            const QString& second, const QString& third, int defaultChoice,
                            QWidget* parent, int escapeChoice)
{
    return MessageBoxChoice(title, text, first, second, third, Picture(Warning), defaultChoice,
                            parent, escapeChoice);
}

int MessageBoxCriticalChoice(const QString& title, const QString& text, const QString& first,
                             const QString& second, const QString& third, int defaultChoice,
                             QWidget* parent)
{
    return MessageBoxChoice(title, text, first, second, third, Picture(Critical), defaultChoice,
                            parent);
}

void MessageBoxFormatted(const char* title, const char* format, const void* arg)
{
    // Without an argument the format is taken literally, so a percent sign in it is shown as it
    // stands and no missing argument is read.
    const QString text = arg ? QString::asprintf(format, arg) : QString::fromLocal8Bit(format);
    QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(title), text, QMessageBox::NoButton,
                    nullptr);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    Run(box, {ok});
}
