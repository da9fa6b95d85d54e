#include "services/helpdialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/productinfo.h"

HelpDialog::HelpDialog(const QList<QPair<QString, QString>>& hotkeys, const QString& displayName,
                       QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpDialog"));
    setWindowTitle(tr("Help and Notes"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(545, 674);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);

    auto* keys = new QTreeWidget(tabs_);
    keys->setRootIsDecorated(false);
    keys->setHeaderLabels({tr("Command"), tr("Shortcut")});
    for (const auto& entry : hotkeys)
        new QTreeWidgetItem(keys, {entry.first, entry.second});
    keys->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    keys->header()->setStretchLastSection(false);
    keys->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tabs_->addTab(keys, tr("Hotkeys"));

    auto* usage = new QLabel(
        tr("<p><b>How to use %1</b></p>"
           "<p>Draw shapes with the tools on the left or import a design with File &gt; Import.</p>"
           "<p>Every shape belongs to a layer; the Cuts / Layers panel sets how each layer is burned.</p>"
           "<p>Choose your device in the Laser panel, then Frame to check the position and Start to run the "
           "job.</p>"
           "<p>Press F1 at any time to open this window again.</p>")
            .arg(displayName.toHtmlEscaped()),
        tabs_);
    usage->setWordWrap(true);
    usage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    usage->setMargin(12);
    tabs_->addTab(usage, tr("Usage"));

    auto* about = new QLabel(tr("<p><b>%1</b></p><p>Version %2</p>")
                                 .arg(displayName.toHtmlEscaped(), ProductInfo::Version().toHtmlEscaped()),
                             tabs_);
    about->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    about->setMargin(12);
    tabs_->addTab(about, tr("About"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void HelpDialog::ShowPage(Page page) { tabs_->setCurrentIndex(int(page)); }

int HelpDialog::CurrentPage() const { return tabs_->currentIndex(); }
