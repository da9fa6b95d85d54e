#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <memory>

namespace Ui {
class CameraChooser;
}
class DeviceProfile;
class QShowEvent;
class QTreeWidgetItem;

// "Camera Selection Help": for a machine's work-area size it lists, for each
// camera model, the area the camera sees when its picture covers the whole
// work area and the least height above the work area that needs.
// Double-clicking a model opens its product page in the browser.
class CameraChooser : public QDialog
{
    Q_OBJECT

public:
    struct Model
    {
        const char* name;
        float aspect;      // picture width / height
        float viewFactor;  // width seen per unit of mounting height
        const char* page;  // product page
    };
    static constexpr int kModelCount = 10;
    static const Model& ModelAt(int row);

    explicit CameraChooser(QWidget* parent = nullptr);
    ~CameraChooser() override;

    // Not owned; read at the first show.
    void SetDeviceProfile(DeviceProfile* profile) { deviceProfile = profile; }
    void UpdateTable();
    Ui::CameraChooser* Form() const { return ui.get(); }

public slots:
    void showEvent(QShowEvent* event) override;
    void on_twTable_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_sbWidth_valueChanged(int value);
    void on_sbHeight_valueChanged(int value);

private:
    std::unique_ptr<Ui::CameraChooser> ui;
    DeviceProfile* deviceProfile = nullptr;
    bool shown = false;
};
