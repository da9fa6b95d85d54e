// The vendor description above the export list: preview, editor and save.
#include "libraries/bundleexportdialog.h"
#include "ui_bundledialog.h"

#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/bundleformat.h"
#include "libraries/vendorpanel.h"
#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpacerItem>

namespace {
// Carries the vendor description between a JSON file in the settings folder, m_Description and the
// widgets above the export list. LoadVendorInfo fills the object and both pictures and shows the
// preview, whose button opens the editor; SaveVendorInfo reads the editor back, writes the file
// and returns to the preview. Preview and editor share the same two layouts, so each starts by
// emptying them through ClearVendorPanes and ends with FitVendorPane. While the editor is open,
// the pictures live in m_Banner and m_DeviceImage and become text again only on save.
QString VendorFilePath()
{
    return GetSettingsFolder() + QLatin1Char('/') + Bundle::kVendorName;
}

// Empties a layout to any depth. takeAt() hands the item to the caller, so the item has to be
// deleted here, and deleting a layout does not delete the widgets it arranges, which is why nested
// layouts are emptied first.
void ClearVendorLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            ClearVendorLayout(inner);
        // Null for spacers and nested layouts, where the delete does nothing. The widget has to be
        // fetched before its item goes.
        delete item->widget();
        delete item;
    }
}
}

// A file that is absent, too large or not valid JSON leaves m_Description as it was; valid JSON
// that is not an object makes it empty. The pictures are then decoded from whatever description
// results.
void BundleExportDialog::LoadVendorInfo()
{
    QFile file(VendorFilePath());
    // The size is tested before readAll(), so at most 64 MiB (67108864 bytes) is loaded; a file of
    // exactly that size is still read.
    if (QFileInfo(file.fileName()).isFile() && file.size() <= 64 * 1048576 && file.open(QIODevice::ReadOnly)) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &pe);
        if (pe.error == QJsonParseError::NoError)
            m_Description = doc.isObject() ? doc.object() : QJsonObject();
    }
    // A key that is not there yields an empty text and that yields a null image, so a description
    // without pictures needs no case of its own.
    m_Banner = Bundle::ImageFromBase64Png(m_Description.value(QStringLiteral("banner_png")).toString());
    m_DeviceImage = Bundle::ImageFromBase64Png(m_Description.value(QStringLiteral("device_png")).toString());
    ShowVendorPreview(m_Description);
}

// Clearing the layouts deletes the editor's fields along with their frame. The pointers must
// become null in the same step, because ChooseImage and SaveVendorInfo test them before use.
void BundleExportDialog::ClearVendorPanes()
{
    ClearVendorLayout(ui->verticalLayout_2);
    ClearVendorLayout(ui->horizontalLayout_2);
    m_Name = nullptr;
    m_About = nullptr;
    m_Url = nullptr;
    m_SupportUrl = nullptr;
    m_Email = nullptr;
    m_BannerLabel = nullptr;
    m_DeviceLabel = nullptr;
}

// Has to run after the new content is in place, since the size hint follows it. The minimum height
// never drops below 240: a hint of 180 gives 240, a hint of 400 stays 400.
void BundleExportDialog::FitVendorPane()
{
    const QSize hint = ui->saVendorInfo->sizeHint();
    ui->saVendorInfo->resize(ui->saVendorInfo->width(), hint.height());
    ui->saVendorInfo->setMinimumSize(hint.width(), qMax(hint.height(), 240));
}

void BundleExportDialog::ShowVendorPreview(const QJsonObject& description)
{
    ClearVendorPanes();
    FillVendorPreview(ui->verticalLayout_2, description);
    // resize() cannot go below the minimum size, so the minimum left by a taller pane must be
    // dropped before FitVendorPane can shrink it.
    ui->saVendorInfo->setMinimumSize(0, 0);
    ui->horizontalLayout_2->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* edit = new QPushButton(tr("Edit Vendor Info"), ui->fVendorTools);
    edit->setObjectName(QStringLiteral("pbEditVendorInfo"));
    ui->horizontalLayout_2->addWidget(edit);
    // The lambda reads m_Description when clicked, not the description passed in here.
    connect(edit, &QPushButton::clicked, this, [this] { EditVendorInfo(m_Description); });
    FitVendorPane();
}

// The fields are filled from `description`, but the pictures from m_Banner and m_DeviceImage,
// which must therefore already match it. OK is disabled until SaveVendorInfo enables it again,
// because the exporter packs the vendor file from disk and would not see text that is only in the
// fields.
void BundleExportDialog::EditVendorInfo(const QJsonObject& description)
{
    if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(false);
    ClearVendorPanes();
    // Parent of every field, label and picture button of the form, so deleting this one widget
    // removes them all.
    auto* frame = new QFrame(ui->wVendorContents);
    auto* form = new QFormLayout(frame);
    form->setLabelAlignment(Qt::AlignRight);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The text sits inside bold markup, so it is escaped to keep a "<" or "&" in a translation
    // from being read as HTML.
    auto label = [frame](const QString& text) {
        auto* l = new QLabel(QStringLiteral("<b>%1:</b>").arg(text.toHtmlEscaped()), frame);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto line = [frame, &description](const char* key, const char* name) {
        auto* e = new QLineEdit(description.value(QString::fromLatin1(key)).toString(), frame);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_Name = line("vendor_name", "leVendorName");
    m_About = new QPlainTextEdit(description.value(QStringLiteral("vendor_about")).toString(), frame);
    m_About->setObjectName(QStringLiteral("teVendorAbout"));
    m_Url = line("vendor_url", "leVendorUrl");
    m_SupportUrl = line("support_url", "leSupportUrl");
    m_Email = line("support_email", "leSupportEmail");
    form->addRow(label(tr("Vendor Name")), m_Name);
    form->addRow(label(tr("About Text")), m_About);
    form->addRow(label(tr("WebSite URL")), m_Url);
    form->addRow(label(tr("Resources URL")), m_SupportUrl);
    form->addRow(label(tr("Support Email")), m_Email);
    auto picture = [frame](const QImage& image) {
        auto* l = new QLabel(frame);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setMinimumWidth(100);
        if (!image.isNull())
            l->setPixmap(QPixmap::fromImage(image));
        return l;
    };
    auto* chooseBanner = new QPushButton(tr("Choose 256x256 to 1024x512 PNG File") + QStringLiteral("..."), frame);
    chooseBanner->setObjectName(QStringLiteral("pbChooseBanner"));
    m_BannerLabel = picture(m_Banner);
    m_BannerLabel->setObjectName(QStringLiteral("lBannerImage"));
    form->addRow(label(tr("Banner Image PNG")), chooseBanner);
    form->addRow(new QLabel(frame), m_BannerLabel);
    auto* chooseDevice = new QPushButton(tr("Choose 128x128 to 512x512 Square PNG File") + QStringLiteral("..."), frame);
    chooseDevice->setObjectName(QStringLiteral("pbChooseDevice"));
    m_DeviceLabel = picture(m_DeviceImage);
    m_DeviceLabel->setObjectName(QStringLiteral("lDeviceImage"));
    form->addRow(label(tr("Device Icon PNG")), chooseDevice);
    form->addRow(new QLabel(frame), m_DeviceLabel);
    connect(chooseBanner, &QPushButton::clicked, this, [this] { ChooseImage(true); });
    connect(chooseDevice, &QPushButton::clicked, this, [this] { ChooseImage(false); });
    ui->verticalLayout_2->addWidget(frame);

    ui->horizontalLayout_2->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* save = new QPushButton(tr("Save Vendor Info"), ui->fVendorTools);
    save->setObjectName(QStringLiteral("pbSaveVendorInfo"));
    ui->horizontalLayout_2->addWidget(save);
    connect(save, &QPushButton::clicked, this, [this] { SaveVendorInfo(); });
    FitVendorPane();
}

// Changes only the picture in memory; the vendor file follows when SaveVendorInfo runs. Cancelling
// the file dialog changes nothing.
void BundleExportDialog::ChooseImage(bool banner)
{
    int selected = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(this, tr("Import Image File"), {tr("PNG File (*.png)")},
                                                            selected, GetDocumentsFolder(), FileDialogOpenOne);
    if (paths.isEmpty())
        return;
    QLabel* label = banner ? m_BannerLabel : m_DeviceLabel;
    QString why;
    const QImage image = Bundle::LoadBoundedImage(paths.first(), &why);
    QImage fitted;
    // A picture that failed to load is null, and both fit functions refuse a null image, so this
    // one test covers unreadable and too small files alike.
    const bool ok = banner ? Bundle::FitBannerImage(image, fitted) : Bundle::FitDeviceImage(image, fitted);
    if (!ok) {
        if (label) {
            label->setPixmap(QPixmap());
            // The loader's reason is shown only when nothing was loaded. A readable banner of
            // 200x300 gets the size message, as 200 is below 256. The stored picture keeps its
            // earlier value on this path.
            label->setText(image.isNull() && !why.isEmpty() ? why : QCoreApplication::translate("Preferences", "Image Too Small"));
        }
        return;
    }
    (banner ? m_Banner : m_DeviceImage) = fitted;
    if (label)
        label->setPixmap(QPixmap::fromImage(fitted));
}

// Builds a new object from the five fields and two pictures. A field that does not exist is saved
// as empty text.
void BundleExportDialog::SaveVendorInfo()
{
    QJsonObject d;
    d.insert(QStringLiteral("vendor_name"), m_Name ? m_Name->text() : QString());
    d.insert(QStringLiteral("vendor_about"), m_About ? m_About->toPlainText() : QString());
    d.insert(QStringLiteral("vendor_url"), m_Url ? m_Url->text() : QString());
    d.insert(QStringLiteral("support_url"), m_SupportUrl ? m_SupportUrl->text() : QString());
    d.insert(QStringLiteral("support_email"), m_Email ? m_Email->text() : QString());
    d.insert(QStringLiteral("banner_png"), Bundle::ImageToBase64Png(m_Banner));
    d.insert(QStringLiteral("device_png"), Bundle::ImageToBase64Png(m_DeviceImage));
    QSaveFile out(VendorFilePath());
    const QByteArray text = QJsonDocument(d).toJson(QJsonDocument::Indented);
    // The tests run in order, so commit() is reached only after the whole text was written. Until
    // then QSaveFile leaves the previous file in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        MessageBoxWarning(tr("Vendor Info"), tr("%1 could not be written: %2").arg(VendorFilePath(), out.errorString()),
                          false, false, this);
    if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(true);
    // The preview deletes the editor's fields, so they must have been read into the object before
    // this point.
    m_Description = d;
    ShowVendorPreview(m_Description);
    RebuildLines();
}
