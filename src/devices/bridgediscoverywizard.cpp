#include "devices/bridgediscoverywizard.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {
QWizardPage* TextPage(const QString& title, const QString& text, QLabel** label = nullptr)
{
    auto* page = new QWizardPage;
    page->setTitle(title);
    auto* body = new QLabel(text, page);
    body->setWordWrap(true);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(body);
    if (label)
        *label = body;
    return page;
}
} // namespace

BridgeDiscoveryWizard::BridgeDiscoveryWizard(QWidget* parent) : QWizard(parent)
{
    setObjectName(QStringLiteral("BridgeDiscoveryWizard"));
    setWindowTitle(tr("Kestrelux Bridge"));
    setPage(0, TextPage(tr("Find the Kestrelux Bridge"),
                        tr("Make sure the bridge is powered and connected to the same network as this computer.")));
    // The network search itself comes with the device discovery wizards.
    setPage(1, TextPage(tr("Searching"), tr("Searching the network is not available yet.")));
    setPage(2, TextPage(tr("Result"), QString(), &result_));
    SetFoundAddress(QString());
    SetRescanMode(false);
}

void BridgeDiscoveryWizard::SetRescanMode(bool rescan)
{
    rescan_ = rescan;
    setStartId(rescan ? 2 : 0);
}

void BridgeDiscoveryWizard::SetFoundAddress(const QString& address)
{
    address_ = address;
    result_->setText(address.isEmpty() ? tr("No bridge was found.") : tr("Bridge found at %1").arg(address));
}
