#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class Tarnix2TestFire;
}
class DeviceProfile;
class Protocol;
class QPushButton;
class QTimer;

// Fires the laser of a Tarnix 2 or Pro continuously at a chosen power while
// the toggle is down, and runs seven macros kept in the device profile
// ("MacroA_Label" / "MacroA_Content" ... "MacroG_…"). The opener hands in the
// current protocol and profile before exec().
//
// A fire command the machine refuses puts the toggle up and says so; when
// the beam may be on and "fire off" is refused twice, or the connection is
// lost while firing, the user is told to switch the machine off. Closing
// the dialog in any way sends "fire off".
class Tarnix2TestFire : public QDialog
{
    Q_OBJECT

public:
    // Edits one macro: the caption and content go in; true when accepted,
    // with both as the user left them.
    using MacroEditor = std::function<bool(QWidget* parent, QString& name, QString& text)>;

    explicit Tarnix2TestFire(QWidget* parent = nullptr);
    ~Tarnix2TestFire() override;

    void SetProtocol(Protocol* p) { protocol = p; }
    void SetDeviceProfile(DeviceProfile* d) { device = d; }
    // The macro buttons' context menus edit their macro through this; until
    // one is set they offer nothing.
    void SetMacroEditor(MacroEditor editor);

    // "fire off\n" for 0, else "fire <power>\n" in the general format with
    // six significant digits ("fire 12.5\n", "fire 0.01\n").
    static QByteArray FireCommand(float power);

    // The seven letters' captions from the profile.
    void LoadCaptions();
    // Sends the letter's macro when it has one and the machine takes it.
    void RunMacro(QChar letter);
    // Opens the macro editor for the letter and keeps what it accepts.
    void EditMacro(QChar letter);
    // Keeps an edited macro: an empty name keeps the caption, the content
    // always ends in a line feed.
    void StoreMacro(QChar letter, const QString& name, const QString& text);

    QPushButton* MacroButton(QChar letter) const;
    bool Firing() const;

    void done(int result) override;

public slots:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pbFireLaser_clicked(bool down);
    void on_sbLaserValue_valueChanged(double value);

private:
    bool Send(float power);
    // "fire off", once more when refused; false when both were refused.
    bool SendOff();
    void PutToggleUp();
    void CheckConnection();
    QString Caption(QChar letter) const;
    QString Content(QChar letter) const;

    std::unique_ptr<Ui::Tarnix2TestFire> ui;
    Protocol* protocol = nullptr;
    DeviceProfile* device = nullptr;
    MacroEditor macroEditor;
    QTimer* connectionWatch = nullptr;
    // A power above 0 was accepted and no "fire off" since.
    bool beamMayBeOn = false;
    bool closedOff = false;
};
