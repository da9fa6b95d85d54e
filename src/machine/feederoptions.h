#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FeederOptions;
}
class DeviceProfile;
class Protocol;

// "Auto-feed settings": the feed table of controllers with a feed axis. The
// values are the current device's "Feeder_" settings; OK writes them there
// and into the document's auto-feed record, which every job reads.
class FeederOptions : public QDialog
{
    Q_OBJECT

public:
    explicit FeederOptions(QWidget* parent = nullptr);
    ~FeederOptions() override;

    Protocol* protocol = nullptr;     // not owned; may be null
    DeviceProfile* device = nullptr;  // not owned; may be null

    // Fills the form from the device (defaults without one) and hides what
    // the protocol cannot do. Run by the first show.
    void LoadValues();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_cbEnableFeeding_stateChanged(int state);
    void on_cbDistanceType_currentIndexChanged(int index);
    void on_FeederOptions_accepted();

private:
    void UpdateEnabled();

    std::unique_ptr<Ui::FeederOptions> ui;
    bool firstShow = true;
};
