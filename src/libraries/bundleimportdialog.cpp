/*
 * Shows the entries of one bundle in a tree and imports the ticked ones. The constructor does all
 * the reading: the importer fills the model from the manifest, and only then are the choice boxes
 * and the vendor preview built from it. ImportBundle checks Loaded() before running the dialog, so
 * an unreadable bundle ends in a warning box, and the import button runs the import and closes the
 * dialog itself.
 */
#include "libraries/bundleimportdialog.h"
#include "ui_bundleimportdialog.h"

#include "foundation/widgets/messagebox.h"
#include "libraries/bundlechoicedelegate.h"
#include "libraries/vendorpanel.h"
#include "libraries/zipactionmodel.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>

BundleImportDialog::BundleImportDialog(const QString& path, QWidget* parent, const BundleImportHooks& hooks)
    : QDialog(parent), ui(std::make_unique<Ui::BundleImportDialog>())
{
    ui->setupUi(this);
    // The importer keeps using this model. As a child object it is deleted by the base class
    // destructor, after the m_Importer member is gone, so it outlives its user.
    m_Model = new ZipActionModel(this);
    m_Model->LoadIcons();
    m_Importer = std::make_unique<BundleImporter>(path, *m_Model);
    m_Importer->SetHooks(hooks);
    connect(m_Model, &ZipActionModel::rowChecked, this, [this](const QModelIndex& index, bool) {
        m_Model->PropagateLinkCheck(m_Model->LineOf(index), QStringLiteral("filename"), QStringLiteral("link-filename"));
    });
    ui->tvBundle->setModel(m_Model);
    const int widths[] = {300, 100, 40, 200};
    for (int i = 0; i < 4; ++i)
        ui->tvBundle->setColumnWidth(i, widths[i]);
    {
        // The block ends the progress dialog before the list is shown. Its parent is the outer
        // window because this dialog is not on screen yet.
        QProgressDialog progress(parentWidget());
        InitBundleProgressDialog(progress, tr("Opening Bundle"));
        m_Loaded = m_Importer->LoadManifest([&progress](int v) { progress.setValue(v); });
    }
    ui->tvBundle->expandAll();
    ShowChoices();
    ShowVendorInfo();
    connect(ui->pbSelectAll, &QPushButton::clicked, this, [this] { m_Importer->SelectAll(); });
    connect(ui->pbSelectNone, &QPushButton::clicked, this, [this] { m_Importer->SelectNone(); });
    ui->buttonBox->addButton(ui->pbImport, QDialogButtonBox::AcceptRole);
    // The box's accepted signal would close the dialog before the import
    // ran; the import closes it itself.
    disconnect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->pbImport, &QPushButton::clicked, this, [this] { ImportChecked(); });
}

// Defaulted here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
BundleImportDialog::~BundleImportDialog() = default;

void BundleImportDialog::ShowChoices()
{
    // A line that offers a choice (a device installed already: replace it or
    // add a copy) shows it as a combo box in its notes column, reached with
    // Tab from the list.
    ui->tvBundle->setItemDelegateForColumn(3, new BundleChoiceDelegate(ui->tvBundle));
    // Each box found becomes the start of the next link, so Tab goes from the list through the
    // boxes in line order.
    QWidget* previous = ui->tvBundle;
    m_Model->ForEachLineRecord([&](BundleLine& line) {
        if (ZipActionModel::ChoicesOf(line).isEmpty())
            return;
        const QModelIndex cell = m_Model->IndexOf(&line, 3);
        ui->tvBundle->openPersistentEditor(cell);
        if (QWidget* box = ui->tvBundle->indexWidget(cell)) {
            setTabOrder(previous, box);
            previous = box;
        }
    });
    ui->tvBundle->setFocus();
}

void BundleImportDialog::ShowVendorInfo()
{
    QJsonObject description;
    if (!m_Importer->ReadVendorInfo(description)) {
        ui->saVendorInfo->hide();
        return;
    }
    // The splitter takes over both widgets, then goes in at the top of the layout. Equal sizes act
    // as weights, giving each half the room.
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("vendorSplitter"));
    splitter->addWidget(ui->saVendorInfo);
    splitter->addWidget(ui->tvBundle);
    splitter->setSizes({100, 100});
    ui->verticalLayout->insertWidget(0, splitter);
    FillVendorPreview(ui->verticalLayout_2, description);
}

void BundleImportDialog::ImportChecked()
{
    QStringList failures;
    {
        // Scoped so that the progress dialog is gone before the warning box opens.
        QProgressDialog progress(parentWidget());
        InitBundleProgressDialog(progress, tr("Importing Bundle"));
        failures = m_Importer->ImportChecked([&progress](int v) { progress.setValue(v); });
    }
    if (!failures.isEmpty())
        MessageBoxWarning(tr("Bundle Import"),
                          tr("Some entries were not imported:\n%1").arg(failures.join(QLatin1Char('\n'))), false,
                          false, this);
    // Closes as accepted even when some entries failed, so ImportBundle returns true after a
    // partial import.
    accept();
}

bool ImportBundle(const QString& path, QWidget* parent, const BundleImportHooks& hooks, const QString& title)
{
    BundleImportDialog dialog(path, parent, hooks);
    if (!dialog.Loaded()) {
        // Nothing in it can be listed: say why instead of showing an empty list.
        MessageBoxWarning(title.isEmpty() ? BundleImportDialog::tr("Bundle Import") : title,
                          dialog.Importer().LoadError() + QLatin1Char('\n')
                              + BundleImportDialog::tr("Nothing was changed."),
                          false, false, parent);
        return false;
    }
    return dialog.exec() == QDialog::Accepted;
}
