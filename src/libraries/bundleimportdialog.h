#pragma once

#include "libraries/bundleimporter.h"

#include <QDialog>

#include <memory>

namespace Ui {
class BundleImportDialog;
}
class ZipActionModel;

// Shows what a bundle holds and what importing each entry would do
// ("done", "merge", "clone", "error"), with the vendor's description above
// the list for a vendor bundle, and imports the checked entries.
class BundleImportDialog : public QDialog
{
    Q_OBJECT
public:
    BundleImportDialog(const QString& path, QWidget* parent, const BundleImportHooks& hooks = {});
    ~BundleImportDialog() override;

    ZipActionModel* Model() const { return m_Model; }
    BundleImporter& Importer() { return *m_Importer; }

    void ImportChecked();
    // Whether the manifest was read; see Importer().LoadError() otherwise.
    bool Loaded() const { return m_Loaded; }

private:
    void ShowChoices();
    void ShowVendorInfo();

    std::unique_ptr<Ui::BundleImportDialog> ui;
    ZipActionModel* m_Model = nullptr;
    std::unique_ptr<BundleImporter> m_Importer;
    bool m_Loaded = false;
};

// Runs the import dialog on a bundle file modally. A file that lists nothing
// (not a zip, no manifest, a refused version) is reported in a warning box
// titled `title` instead; false then, and when the dialog was cancelled.
bool ImportBundle(const QString& path, QWidget* parent, const BundleImportHooks& hooks = {},
                  const QString& title = QString());
