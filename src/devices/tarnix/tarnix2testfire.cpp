/*
 * Turns the toggle and the power box into "fire" commands on the protocol and tells the user when
 * the beam may have stayed on. The toggle starts and stops, the power box changes the power while
 * firing, and connectionWatch runs CheckConnection() in between. They share beamMayBeOn, which
 * follows the accepted commands, so the warning that the laser may still be firing needs an
 * accepted power other than 0. Protocol and profile are plain pointers that the dialog does not
 * delete. Macros take a separate path, from the profile through RunMacro() to a job.
 */
#include "devices/tarnix/tarnix2testfire.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "controller/protocol.h"
#include "devicecore/deviceprofile.h"
#include "foundation/widgets/messagebox.h"
#include "ui_tarnix2testfire.h"

namespace {

// One letter per macro button; the loops stop at the terminating zero. The form needs the buttons
// pbMacroA to pbMacroG to match.
const char kTestFireLetters[] = "ABCDEFG";

// How often the dialog looks at the connection while the beam is on.
constexpr int kTestFireWatchMs = 250;

QString TestFireKey(QChar letter, const char* part)
{
    return QStringLiteral("Macro") + letter + QLatin1String(part);
}

QString TestFireText(const char* text) { return QCoreApplication::translate("Tarnix2TestFire", text); }

} // namespace

Tarnix2TestFire::Tarnix2TestFire(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Tarnix2TestFire>())
{
    ui->setupUi(this);
    for (const char* l = kTestFireLetters; *l; ++l) {
        const QChar letter = QLatin1Char(*l);
        QPushButton* button = MacroButton(letter);
        connect(button, &QPushButton::clicked, this, [this, letter] { RunMacro(letter); });
        connect(button, &QWidget::customContextMenuRequested, this, [this, letter] { EditMacro(letter); });
        // Nothing to edit with until an editor is handed in.
        button->setContextMenuPolicy(Qt::NoContextMenu);
    }
    connectionWatch = new QTimer(this);
    connectionWatch->setInterval(kTestFireWatchMs);
    connect(connectionWatch, &QTimer::timeout, this, &Tarnix2TestFire::CheckConnection);
}

Tarnix2TestFire::~Tarnix2TestFire()
{
    // Whatever way the dialog went, the laser is not left on by it.
    if (!closedOff && protocol)
        protocol->SendRawCommand(FireCommand(0), false);
}

void Tarnix2TestFire::SetMacroEditor(MacroEditor editor)
{
    macroEditor = std::move(editor);
    for (const char* l = kTestFireLetters; *l; ++l)
        MacroButton(QLatin1Char(*l))->setContextMenuPolicy(macroEditor ? Qt::CustomContextMenu : Qt::NoContextMenu);
}

// QString::number() ignores the user's locale, so the decimal sign is a point everywhere. Six
// digits also hide the rounding of the float: 0.1f is about 0.1000000015 as a double and still
// gives "fire 0.1".
QByteArray Tarnix2TestFire::FireCommand(float power)
{
    QByteArray text("fire ");
    text += power == 0.0f ? QByteArray("off") : QString::number(double(power), 'g', 6).toLatin1();
    text += '\n';
    return text;
}

// Null for a letter without a button in the form. The callers here use the result directly, so
// keep kTestFireLetters and the form in step.
QPushButton* Tarnix2TestFire::MacroButton(QChar letter) const
{
    return findChild<QPushButton*>(QStringLiteral("pbMacro") + letter);
}

bool Tarnix2TestFire::Firing() const { return ui->pbFireLaser->isChecked(); }

void Tarnix2TestFire::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LoadCaptions();
}

QString Tarnix2TestFire::Caption(QChar letter) const
{
    QString caption = QStringLiteral("Macro") + letter;
    if (device)
        device->GetString(TestFireKey(letter, "_Label"), caption);
    return caption;
}

QString Tarnix2TestFire::Content(QChar letter) const
{
    QString content;
    if (device)
        device->GetString(TestFireKey(letter, "_Content"), content);
    return content;
}

void Tarnix2TestFire::LoadCaptions()
{
    for (const char* l = kTestFireLetters; *l; ++l)
        MacroButton(QLatin1Char(*l))->setText(Caption(QLatin1Char(*l)));
}

bool Tarnix2TestFire::Send(float power)
{
    return protocol && protocol->SendRawCommand(FireCommand(power), false);
}

bool Tarnix2TestFire::SendOff()
{
    // The second attempt runs only when the first was refused. Without a protocol both fail and
    // beamMayBeOn stays as it was.
    if (Send(0) || Send(0)) {
        beamMayBeOn = false;
        return true;
    }
    return false;
}

// setChecked() does not emit clicked(), so this does not run on_pbFireLaser_clicked() again. It
// sends nothing either: a caller that has to end the beam calls SendOff() as well.
void Tarnix2TestFire::PutToggleUp()
{
    connectionWatch->stop();
    ui->pbFireLaser->setChecked(false);
    ui->pbFireLaser->setText(QStringLiteral("Laser off"));
}

void Tarnix2TestFire::on_pbFireLaser_clicked(bool down)
{
    if (!down) {
        PutToggleUp();
        if (!SendOff() && beamMayBeOn)
            MessageBoxWarning(TestFireText("Test Fire"),
                              TestFireText("The laser may still be firing. Switch the machine off."), false, false,
                              this);
        return;
    }
    ui->pbFireLaser->setText(QStringLiteral("Laser FIRING"));
    const float power = float(ui->sbLaserValue->value());
    if (!Send(power)) {
        PutToggleUp();
        MessageBoxWarning(TestFireText("Test Fire"),
                          TestFireText("The machine did not take the fire command: it is not connected, or a "
                                       "job is running. The laser is off."),
                          false, false, this);
        return;
    }
    // A power of 0 went out as "fire off": the toggle stays down, but there is no beam to warn
    // about.
    beamMayBeOn = power != 0.0f;
    connectionWatch->start();
}

// While the toggle is up the value just stays in the box and is read at the next press. While
// firing, each change is sent at once.
void Tarnix2TestFire::on_sbLaserValue_valueChanged(double value)
{
    if (!Firing())
        return;
    const float power = float(value);
    if (Send(power)) {
        beamMayBeOn = power != 0.0f;
        return;
    }
    // The beam may still burn at the power before: switch it off.
    PutToggleUp();
    if (!SendOff() && beamMayBeOn) {
        MessageBoxWarning(TestFireText("Test Fire"),
                          TestFireText("The laser may still be firing. Switch the machine off."), false, false, this);
        return;
    }
    MessageBoxWarning(TestFireText("Test Fire"),
                      TestFireText("The machine did not take the new power, so the laser was switched off."),
                      false, false, this);
}

void Tarnix2TestFire::CheckConnection()
{
    if (!Firing() || (protocol && protocol->IsConnected()))
        return;
    // Comes first because it also stops the watch, so that no second tick can arrive while the
    // warning is open.
    PutToggleUp();
    const bool wasOn = beamMayBeOn;
    if (SendOff() || !wasOn)
        return;
    MessageBoxWarning(TestFireText("Test Fire"),
                      TestFireText("The connection to the machine was lost while firing. The laser may still be "
                                   "firing. Switch the machine off."),
                      false, false, this);
}

// Accepting, rejecting and closing the window all end here. closedOff is set before anything is
// sent, so that neither a second call nor the destructor repeats the command or the warning.
void Tarnix2TestFire::done(int result)
{
    if (!closedOff) {
        closedOff = true;
        connectionWatch->stop();
        const bool wasOn = beamMayBeOn;
        if (protocol && !SendOff() && wasOn)
            MessageBoxWarning(TestFireText("Test Fire"),
                              TestFireText("The laser may still be firing. Switch the machine off."), false, false,
                              this);
    }
    QDialog::done(result);
}

void Tarnix2TestFire::RunMacro(QChar letter)
{
    const QString content = Content(letter);
    // A macro is dropped without a message when it is empty, no machine is connected or a job is
    // running. The pointer is tested before the calls through it.
    if (content.isEmpty() || !protocol || protocol->IsJobRunning() || !protocol->IsConnected())
        return;
    protocol->StartJob(content.toLatin1(), false, true);
}

void Tarnix2TestFire::EditMacro(QChar letter)
{
    if (!macroEditor)
        return;
    // The editor works on copies, so a cancelled edit leaves the profile alone.
    QString name = Caption(letter);
    QString text = Content(letter);
    if (macroEditor(this, name, text))
        StoreMacro(letter, name, text);
}

void Tarnix2TestFire::StoreMacro(QChar letter, const QString& name, const QString& text)
{
    if (!device)
        return;
    // With an empty name the present caption is written back, which may be the default such as
    // "MacroA".
    const QString caption = name.isEmpty() ? Caption(letter) : name;
    QString content = text;
    if (!content.endsWith(QLatin1Char('\n')))
        content += QLatin1Char('\n');
    device->SetString(TestFireKey(letter, "_Label"), caption);
    device->SetString(TestFireKey(letter, "_Content"), content);
    LoadCaptions();
}
