/*
 * Lets the user tick the items to put in a bundle and writes the chosen ones to a file, in a plain
 * and a vendor form. The constructor joins a line model to the tree view and to an exporter that
 * works on the same model; each showing rebuilds the lines. Accepting runs through done, which
 * checks the vendor fields, asks for a path and exports, and closes the dialog only if all of that
 * succeeded.
 */
#include "libraries/bundleexportdialog.h"
#include "ui_bundledialog.h"

#include "foundation/filedialog.h"
#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/bundleexporter.h"
#include "libraries/vendorpanel.h"
#include "libraries/zipactionmodel.h"
#include "platform/folders.h"
#include "services/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>

BundleExportDialog::BundleExportDialog(QWidget* parent, bool vendor)
    : QDialog(parent), ui(std::make_unique<Ui::BundleDialog>()), m_Vendor(vendor)
{
    ui->setupUi(this);
    if (m_Vendor) {
        auto* splitter = new QSplitter(Qt::Vertical, this);
        splitter->setObjectName(QStringLiteral("vendorSplitter"));
        splitter->addWidget(ui->saVendorInfo);
        splitter->addWidget(ui->fVendorTools);
        splitter->addWidget(ui->tvBundle);
        // Pane 1, the tools, cannot be dragged shut; the other two can.
        splitter->setCollapsible(1, false);
        splitter->setSizes({260, 30, 300});
        ui->verticalLayout->insertWidget(0, splitter);
        LoadVendorInfo();
    } else {
        ui->saVendorInfo->hide();
        ui->fVendorTools->hide();
    }
    m_Model = new ZipActionModel(this);
    m_Model->LoadIcons();
    m_Model->SetLinkKeys(QStringLiteral("path"), QStringLiteral("link-path"));
    ui->tvBundle->setModel(m_Model);
    const int widths[] = {300, 100, 40, 200};
    for (int i = 0; i < 4; ++i)
        ui->tvBundle->setColumnWidth(i, widths[i]);
    // The exporter works on the model, so the model is created first. As a member it is also
    // destroyed before the model, which is a child of the dialog.
    m_Exporter = std::make_unique<BundleExporter>(*m_Model, m_Vendor);
    // Ticking a row passes the state on to lines linked with it through the same two keys given to
    // SetLinkKeys.
    connect(m_Model, &ZipActionModel::rowChecked, this, [this](const QModelIndex& index, bool) {
        m_Model->PropagateLinkCheck(m_Model->LineOf(index), QStringLiteral("path"), QStringLiteral("link-path"));
    });
    // Lines without the checkable flag are left alone. The lambda is copied into both connections,
    // as the local one ends with the constructor.
    auto setAll = [this](bool state) {
        m_Model->ForEachLineRecord([&](BundleLine& line) {
            if (line.Flag(QStringLiteral("checkable")))
                m_Model->SetChecked(&line, state);
        });
    };
    connect(ui->pbSelectAll, &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(ui->pbSelectNone, &QPushButton::clicked, this, [setAll] { setAll(false); });
}

// Defined here, where the types behind the owning pointers are complete.
BundleExportDialog::~BundleExportDialog() = default;

void BundleExportDialog::showEvent(QShowEvent* event)
{
    if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setText(tr("Export"));
    setWindowTitle(m_Vendor ? tr("Export Vendor Bundle") : tr("Export Bundle"));
    RebuildLines();
    QDialog::showEvent(event);
}

void BundleExportDialog::RebuildLines()
{
    m_Exporter->SetVendorDeviceImage(m_DeviceImage);
    m_Exporter->RebuildLines();
    // Rebuilt lines would otherwise start out collapsed.
    if (m_Model->rowCount() > 0)
        ui->tvBundle->expandAll();
}

void BundleExportDialog::done(int result)
{
    // Cancelling closes at once. Any other early return below skips QDialog::done, which keeps the
    // dialog open so that the user can correct something or try again.
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    if (m_Vendor) {
        static const char* required[] = {"vendor_name", "vendor_about", "vendor_url",
                                         "support_url", "support_email", "banner_png"};
        for (const char* key : required) {
            // A key that was not filled in at all gives an empty string too, so it counts as
            // missing. The first gap ends the check with one general message.
            if (m_Description.value(QString::fromLatin1(key)).toString().isEmpty()) {
                MessageBoxWarning(tr("Vendor Info"), tr("Some vendor information fields are still empty"), false,
                                  false, this);
                return;
            }
        }
    }
    const QString path = AskTargetPath();
    if (path.isEmpty())
        return;
    if (!Export(path))
        return;
    QDialog::done(result);
}

QString BundleExportDialog::AskTargetPath()
{
    QString start;
    if (Preferences* prefs = CurrentPreferences())
        start = prefs->LastExportPath;
    if (start.isEmpty())
        start = GetDocumentsFolder();
    const QString name = ProductInfo::Name();
    const QString suffix = m_Vendor ? QStringLiteral("kxvendor") : QStringLiteral("kxzip");
    const QString caption = m_Vendor ? tr("Export %1 Vendor Bundle").arg(name) : tr("Export %1 Bundle").arg(name);
    // Both values go in with one call, so a percent sign in the product name is not taken for a
    // placeholder. The suffix appears as *.kxvendor or *.kxzip.
    const QString filter = m_Vendor ? tr("%1 Vendor Bundle (*.%2)").arg(name, suffix)
                                    : tr("%1 Bundle (*.%2)").arg(name, suffix);
    int selected = 0;
    const QStringList paths = ShowFileDialogWithFilterIndex(this, caption, {filter}, selected, start,
                                                            FileDialogSave, QString(), suffix);
    // An empty path tells done that no file was chosen.
    return paths.isEmpty() ? QString() : paths.first();
}

bool BundleExportDialog::Export(const QString& path)
{
    QProgressDialog progress(parentWidget());
    InitBundleProgressDialog(progress, tr("Exporting Bundle"));
    QString error;
    // The callback refers to the local progress dialog and must not be kept beyond this call.
    const bool ok = m_Exporter->Export(path, error, [&progress](int value) { progress.setValue(value); });
    // Closed before the warning, so that the two do not stand on screen together.
    progress.close();
    if (!ok)
        MessageBoxWarning(tr("Export Bundle"), tr("The bundle was not written.\n%1").arg(error), false, false, this);
    return ok;
}
