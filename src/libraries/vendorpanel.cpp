/*
 * Builds the widgets that show a vendor description and drives the progress dialogs of bundle
 * work. The preview takes its banner from the description's base64 PNG and its text from
 * VendorMarkup, and each clicked link comes back through VendorMarkup before it is opened. A
 * progress dialog is set up once and then fed with done and total amounts.
 */
#include "libraries/vendorpanel.h"

#include "libraries/bundleformat.h"
#include "libraries/vendormarkup.h"
#include "platform/desktopservices.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressDialog>
#include <QSpacerItem>
#include <QVBoxLayout>

void FillVendorPreview(QVBoxLayout* layout, const QJsonObject& description)
{
    QWidget* parent = layout->parentWidget();
    auto* banner = new QLabel(parent);
    banner->setObjectName(QStringLiteral("lVendorBanner"));
    banner->setAlignment(Qt::AlignCenter);
    const QImage image = Bundle::ImageFromBase64Png(description.value(QStringLiteral("banner_png")).toString());
    if (!image.isNull()) {
        // The tighter side decides the scale: a 1024 x 512 image becomes 256 x 128.
        const QPixmap pixmap = QPixmap::fromImage(image.scaled(512, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        banner->setPixmap(pixmap);
        banner->setMinimumSize(pixmap.size());
    } else {
        banner->setTextFormat(Qt::RichText);
        banner->setText(VendorMarkup::Placeholder(QCoreApplication::translate("BundleExportDialog", "no banner image")));
    }
    layout->addWidget(banner, 0, Qt::AlignHCenter);

    auto* table = new QLabel(parent);
    table->setObjectName(QStringLiteral("lVendorInfo"));
    table->setTextFormat(Qt::RichText);
    // Links go through the desktop seam, never straight to the toolkit.
    table->setOpenExternalLinks(false);
    table->setWordWrap(true);
    table->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                   | Qt::LinksAccessibleByKeyboard);
    table->setMinimumWidth(100);
    table->setMaximumWidth(800);
    table->setText(VendorMarkup::DescriptionTable(description));
    // The label is also the context object, so the connection ends with it. The link is checked
    // again here, and one that LinkTarget refuses does nothing.
    QObject::connect(table, &QLabel::linkActivated, table, [](const QString& link) {
        const QUrl url = VendorMarkup::LinkTarget(link);
        if (url.isValid())
            OpenUrl(url);
    });
    auto* row = new QHBoxLayout();
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(table);
    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void InitBundleProgressDialog(QProgressDialog& dialog, const QString& label)
{
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setRange(0, 1000);
    dialog.setMinimumWidth(300);
    dialog.setMinimumDuration(300);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setValue(0);
    dialog.setLabelText(label);
    dialog.setCancelButton(nullptr);
}

void SetBundleProgressFraction(QProgressDialog& dialog, qint64 done, qint64 total)
{
    // An unknown total leaves the bar where it is and avoids a division by zero.
    if (total <= 0)
        return;
    // Multiplying first keeps the fraction in integer arithmetic: 3 of 8 gives 375. Reaching 1000
    // makes the dialog reset and hide itself, unless auto-reset was turned off.
    dialog.setValue(static_cast<int>(qBound<qint64>(0, 1000 * done / total, 1000)));
}
