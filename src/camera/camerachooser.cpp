/*
 * Shows how high each camera model must be mounted to see a whole work area. The first show copies
 * the profile's size into the two spin boxes; their change slots call UpdateTable, which rebuilds
 * the table from kCchModels. Table rows and array entries share one order, which is how a
 * double-click finds its product page.
 */
#include "camera/camerachooser.h"

#include "devicecore/deviceprofile.h"
#include "platform/desktopservices.h"
#include "ui_camerachooser.h"

#include <QDebug>
#include <QHeaderView>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

// The camera models in display order. Their product pages are the
// project's own placeholder pages, kept here in one place.
const CameraChooser::Model kCchModels[CameraChooser::kModelCount] = {
    {"Model A", 1.3333334f, 1.04f, "https://kestrelux.example.org/cameras/model-a"},
    {"Model B", 1.3333334f, 1.42f, "https://kestrelux.example.org/cameras/model-b"},
    {"Model C", 1.3333334f, 1.52f, "https://kestrelux.example.org/cameras/model-c"},
    {"Model D", 1.3333334f, 1.8f, "https://kestrelux.example.org/cameras/model-d"},
    {"Model E", 1.3333334f, 2.4f, "https://kestrelux.example.org/cameras/model-e"},
    {"Model F", 1.3333334f, 0.825f, "https://kestrelux.example.org/cameras/model-f"},
    {"Model G", 1.7777778f, 1.5f, "https://kestrelux.example.org/cameras/model-g"},
    {"Model H", 1.7777778f, 2.4f, "https://kestrelux.example.org/cameras/model-h"},
    {"Model I", 1.3333334f, 1.2f, "https://kestrelux.example.org/cameras/model-i"},
    {"Model J", 1.3333334f, 2.1f, "https://kestrelux.example.org/cameras/model-j"},
};

} // namespace

const CameraChooser::Model& CameraChooser::ModelAt(int row)
{
    // A row outside the table gives the first model, so the reference is valid for any argument.
    return kCchModels[row < 0 || row >= kModelCount ? 0 : row];
}

CameraChooser::CameraChooser(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::CameraChooser>())
{
    ui->setupUi(this);
}

CameraChooser::~CameraChooser() = default;

void CameraChooser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shown)
        return;
    // The profile is read once, so sizes typed by the user survive closing and reopening the
    // dialog.
    shown = true;
    if (deviceProfile) {
        ui->sbWidth->setValue(int(deviceProfile->Width));
        ui->sbHeight->setValue(int(deviceProfile->Height));
    }
}

void CameraChooser::on_sbWidth_valueChanged(int) { UpdateTable(); }
void CameraChooser::on_sbHeight_valueChanged(int) { UpdateTable(); }

void CameraChooser::UpdateTable()
{
    const float w = float(ui->sbWidth->value());
    const float h = float(ui->sbHeight->value());
    const float aspect = w / h;
    ui->lblPageSize->setText(tr("(%1\" x %2\") - Aspect ratio: %3")
                                 .arg(double(w / 25.4f), 0, 'f', 1)
                                 .arg(double(h / 25.4f), 0, 'f', 1)
                                 .arg(double(aspect), 0, 'f', 3));
    QTreeWidget* table = ui->twTable;
    table->clear();
    for (const Model& model : kCchModels) {
        float seenW = 0;
        float seenH = 0;
        // The side that fills the picture first decides. A 600 x 300 area has aspect 2, wider than
        // Model A's 1.333, so the width rules: 600 x 450 mm seen, mounted at 600 / 1.04 = 577 mm.
        if (aspect > model.aspect) {
            seenW = w;
            seenH = w / model.aspect;
        } else {
            // Here the height rules. For 400 x 300 and Model G, the width seen is 1.778 * 300 =
            // 533 mm, and the mounting height is 533 / 1.5 = 356 mm.
            seenW = model.aspect * h;
            seenH = seenW / model.aspect;
        }
        const float mount = seenW / model.viewFactor;
        auto* item = new QTreeWidgetItem(table);
        item->setText(0, QString::fromLatin1(model.name));
        item->setText(1, QStringLiteral("%1").arg(double(model.aspect), 0, 'f', 3));
        item->setText(2, QStringLiteral("%1 mm x %2 mm").arg(double(seenW), 0, 'f', 0).arg(double(seenH), 0, 'f', 0));
        item->setText(3, QStringLiteral("%1 mm / %2\"").arg(double(mount), 0, 'f', 0).arg(double(mount / 25.4f), 0, 'f', 2));
    }
    for (int column = 0; column < 3; ++column) {
        table->resizeColumnToContents(column);
        table->setColumnWidth(column, table->columnWidth(column) + 15);
    }
}

void CameraChooser::on_twTable_itemDoubleClicked(QTreeWidgetItem* item, int)
{
    // The row number doubles as the index into kCchModels, so sorting the table or adding rows in
    // another order would open the wrong page. A null or nested item gives -1 and is ignored.
    const int row = item ? ui->twTable->indexOfTopLevelItem(item) : -1;
    if (row < 0 || row >= kModelCount)
        return;
    if (!OpenUrl(QUrl(QString::fromLatin1(kCchModels[row].page))))
        qWarning().noquote() << "Could not open the product page" << kCchModels[row].page;
}
