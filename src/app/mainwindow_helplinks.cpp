// The Help menu's web links, vendor contacts and the update check.
#include "app/mainwindow.h"

#include <QCoreApplication>
#include <QUrl>

#include "foundation/productinfo.h"
#include "foundation/widgets/messagebox.h"
#include "platform/desktopservices.h"
#include "services/checkforupdatesdialog.h"
#include "services/internetprobe.h"
#include "services/projectlinks.h"

namespace {

// The two strings are joined as they stand, so a path has to bring its own leading slash.
void OpenPage(const QString& site, const QString& path = QString())
{
    OpenUrl(QUrl(site + path));
}

// The vendor's page when the internet answers, else its phone and e-mail.
bool OpenVendorPage(const ProjectLinks::VendorContact& vendor)
{
    // The link is tried only after the probe succeeds. A browser that fails to open also gives
    // false, so the caller shows the contact lines in both cases.
    return IsInternetReachable() && OpenUrl(QUrl(QString::fromLatin1(vendor.page)));
}

QString ContactLines(const ProjectLinks::VendorContact& vendor)
{
    return QStringLiteral("Phone: %1\nEMail: %2").arg(QLatin1String(vendor.phone), QLatin1String(vendor.email));
}

}  // namespace

void MainWindow::on_actionCheck_for_Updates_triggered()
{
    OpenUpdateCheckDialog(false);
}

// Same dialog as the menu action; only the automatic flag differs, and it is set before Begin.
void MainWindow::start_auto_update_check()
{
    OpenUpdateCheckDialog(true);
}

void MainWindow::OpenUpdateCheckDialog(bool automatic)
{
    // The dialog is on the heap because it outlives this call; update_dialog_closed disposes of
    // it. The window is its parent, so one still open goes with the window.
    updateDialog = new CheckForUpdatesDialog(this);
    updateDialog->SetAutomatic(automatic);
    // Connected before Begin, so a check that finishes inside Begin is still cleaned up.
    connect(updateDialog, &QDialog::finished, this, &MainWindow::update_dialog_closed);
    updateDialog->Begin();
}

void MainWindow::update_dialog_closed(int)
{
    // The dialog is still inside its own finished signal here, so deletion waits for the event
    // loop; deleting it directly would destroy the sender under its own call. With no such sender,
    // only the pointer is cleared.
    if (auto* dialog = qobject_cast<CheckForUpdatesDialog*>(sender()))
        dialog->deleteLater();
    updateDialog = nullptr;
}

void MainWindow::on_actionOnline_Documentation_triggered()
{
    OpenPage(ProjectLinks::DocumentationSite());
}

void MainWindow::on_actionPDF_Documentation_Link_triggered()
{
    OpenPage(ProjectLinks::ShortLinkSite(), QStringLiteral("/offlinedocs"));
}

void MainWindow::on_actionOnline_Video_Tutorials_triggered()
{
    OpenPage(ProjectLinks::MakerSite(), QStringLiteral("/pages/tutorials"));
}

void MainWindow::on_actionVisit_the_Quorren_Labs_Community_triggered()
{
    OpenPage(ProjectLinks::TarnixMakerSite(), QStringLiteral("/community"));
}

void MainWindow::on_actionQuorrenCommunity_triggered()
{
    // Forwards to the other action's slot, so both menu entries keep opening the same page.
    on_actionVisit_the_Quorren_Labs_Community_triggered();
}

void MainWindow::on_actionVisit_the_Quorren_Labs_Help_Center_triggered()
{
    OpenPage(ProjectLinks::TarnixMakerSite(), QStringLiteral("/help"));
}

void MainWindow::on_actionQuorren_Labs_Help_Center_triggered()
{
    on_actionVisit_the_Quorren_Labs_Help_Center_triggered();
}

void MainWindow::on_actionILaser_Help_Center_triggered()
{
    OpenPage(ProjectLinks::ILaserSite());
}

void MainWindow::on_actionSupport_Forum_triggered()
{
    OpenPage(ProjectLinks::SupportForum());
}

void MainWindow::on_actionCorelDraw_macro_setup_help_triggered()
{
    // A local file beside the executable, so it needs no internet. The arg call applies to the
    // file name alone; a percent sign in the program's folder is left as it is.
    OpenUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                QStringLiteral("/Installing the %1 macro for CorelDraw.pdf").arg(ProductInfo::Name())));
}

void MainWindow::on_actionContact_GrendaleLaser_Support_triggered()
{
    const ProjectLinks::VendorContact& vendor = ProjectLinks::Grendale();
    if (!OpenVendorPage(vendor))
        MessageBoxInformation(tr("Contact GrendaleLaser Support"), ContactLines(vendor), false, false, this);
}

void MainWindow::on_actionContact_MirabethLaser_Support_triggered()
{
    const ProjectLinks::VendorContact& vendor = ProjectLinks::Mirabeth();
    // The logo box is only the fallback; when the vendor's page opens, nothing else is shown.
    if (!OpenVendorPage(vendor))
        MessageBoxWithIcon(tr("MirabethLaser Support - Mirabeth Laser Company"), ContactLines(vendor),
                           QPixmap(QStringLiteral(":/res/icons/MirabethLaser-Logo.png")), false, false, this);
}
