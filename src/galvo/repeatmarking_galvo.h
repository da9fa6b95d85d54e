#pragma once

#include <QDialog>

#include <memory>

class DeviceProfile;
class Protocol;

namespace Ui {
class RepeatMarking_Galvo;
}

// Marks the current job several times in a row on a galvo machine, turning
// or moving an external axis between the runs. The window, its run settings
// and the hand-over of the protocol and the device are here; the run
// sequence, the axis moves and the set-up come with the galvo tools, and
// until then their controls are shown disabled. Closing changes nothing.
class RepeatMarking_Galvo : public QDialog
{
    Q_OBJECT

public:
    // The protocol and the device are the main window's; not owned.
    RepeatMarking_Galvo(QWidget* parent, Protocol* protocol, DeviceProfile* profile);
    ~RepeatMarking_Galvo() override;

    Protocol* GetProtocol() const { return protocol; }
    DeviceProfile* GetProfile() const { return profile; }
    Ui::RepeatMarking_Galvo* Form() const { return ui.get(); }

private:
    std::unique_ptr<Ui::RepeatMarking_Galvo> ui;
    Protocol* protocol;
    DeviceProfile* profile;
};
