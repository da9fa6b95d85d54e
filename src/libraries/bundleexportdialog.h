#pragma once

#include <QDialog>
#include <QImage>
#include <QJsonObject>

#include <memory>

namespace Ui {
class BundleDialog;
}
class BundleExporter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class ZipActionModel;

// Lets the user pick what goes into a bundle and writes it: plain (".kxzip",
// everything checked) or vendor (".kxvendor", devices and material libraries,
// none checked, with the vendor description shown and edited above the list).
class BundleExportDialog : public QDialog
{
    Q_OBJECT
public:
    BundleExportDialog(QWidget* parent, bool vendor);
    ~BundleExportDialog() override;

    void done(int result) override;

    void RebuildLines();
    QString AskTargetPath();
    // Writes the bundle; false after telling the user what failed.
    bool Export(const QString& path);

    void LoadVendorInfo();
    void ShowVendorPreview(const QJsonObject& description);
    void EditVendorInfo(const QJsonObject& description);
    void SaveVendorInfo();
    void ClearVendorPanes();
    void FitVendorPane();

    ZipActionModel* Model() const { return m_Model; }
    const QJsonObject& VendorDescription() const { return m_Description; }
    const QImage& BannerImage() const { return m_Banner; }
    const QImage& DeviceImage() const { return m_DeviceImage; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ChooseImage(bool banner);

    std::unique_ptr<Ui::BundleDialog> ui;
    bool m_Vendor;
    QJsonObject m_Description;
    QImage m_Banner;
    QImage m_DeviceImage;
    ZipActionModel* m_Model = nullptr;
    std::unique_ptr<BundleExporter> m_Exporter;
    // The editor's fields while the editor is shown.
    QLineEdit* m_Name = nullptr;
    QPlainTextEdit* m_About = nullptr;
    QLineEdit* m_Url = nullptr;
    QLineEdit* m_SupportUrl = nullptr;
    QLineEdit* m_Email = nullptr;
    QLabel* m_BannerLabel = nullptr;
    QLabel* m_DeviceLabel = nullptr;
};
