#pragma once

#include <QString>
#include <QUrl>

// Where the program's web links, vendor contacts and update service point.
// The hosts, phone numbers and addresses are placeholders of this project
// (the reserved ".example" names) kept in this one table, so that a build
// for a real service changes them here and nowhere else.
namespace ProjectLinks {

struct VendorContact {
    const char* page;   // the vendor's contact page
    const char* phone;  // shown when the page cannot be reached
    const char* email;
};

// The update service; tests point it at a loopback server.
QUrl UpdateServiceBase();
void SetUpdateServiceBase(const QUrl& base);

// The host whose root the reachability probe asks; tests point it at a
// loopback server.
QUrl ProbeUrl();
void SetProbeUrl(const QUrl& url);

QString DocumentationSite();
QString MakerSite();          // "/pages/tutorials"
QString ShortLinkSite();      // "/offlinedocs"
QString SupportForum();
QString TarnixMakerSite();    // "/community", "/help"
QString ILaserSite();

const VendorContact& Grendale();   // "/contact-us"
const VendorContact& Mirabeth();   // "/technical-support"

// Credit line of the About page.
QString MakerName();

}  // namespace ProjectLinks
