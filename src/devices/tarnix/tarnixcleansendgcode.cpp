#include "devices/tarnix/tarnixcleansendgcode.h"

#include <QWizard>

TarnixClean_SendGCode::TarnixClean_SendGCode(QWidget* parent) : QWizardPage(parent) {}

namespace {
// Down to Z -10, which then counts as Z 0; up to Z 60, which then counts
// as Z 50.
const char kCleanLower[] = "G0Z-10\nG28.3Z0\n";
const char kCleanRaise[] = "G0Z60\nG28.3Z50\n";
} // namespace

QByteArray TarnixClean_SendGCode::ForwardCommands(int step)
{
    switch (step) {
    case 0:
        return QByteArray("G0X250Y150\n") + kCleanLower;
    case 2:
        return kCleanRaise;
    case 9:
        return kCleanLower;
    case 11:
        return QByteArray(kCleanRaise) + "G0X0Y300\n";
    default:
        return QByteArray();
    }
}

QByteArray TarnixClean_SendGCode::BackwardCommands(int step)
{
    switch (step) {
    case 3:
        return kCleanLower;
    case 10:
        return kCleanRaise;
    default:
        return QByteArray();
    }
}

bool TarnixClean_SendGCode::validatePage()
{
    const QByteArray commands = ForwardCommands(step);
    if (commands.isEmpty())
        return true;
    if (link && link->Send(commands))
        return true;
    // The user must not go on (and pull the lens housing) with the unit
    // where it was.
    ShowTarnixRefusal(wizard() ? wizard()->windowTitle() : QString(), this);
    return false;
}

void TarnixClean_SendGCode::cleanupPage()
{
    QWizardPage::cleanupPage();
    if (backwardSent) {
        backwardSent = false;
        return;
    }
    const QByteArray commands = BackwardCommands(step);
    if (!commands.isEmpty() && link)
        link->Send(commands);
}
