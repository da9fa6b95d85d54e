/*
 * Serves a table of addresses in two parts: two URLs that can be replaced at run time, and fixed
 * sites, vendor contacts and a credit line. Each replaceable URL sits in a function-local static,
 * which its getter and setter both reach through one accessor. The getters return copies, so a URL
 * taken before a setter call keeps its old value.
 */
#include "services/projectlinks.h"

namespace {

// Returned by reference so that the setter can assign through it; the object is built on first
// use.
QUrl& UpdateBase()
{
    static QUrl base(QStringLiteral("https://updates.kestrelux.example"));
    return base;
}

QUrl& Probe()
{
    static QUrl url(QStringLiteral("http://www.kestrelux.example/"));
    return url;
}

const ProjectLinks::VendorContact kGrendale{"https://www.grendale-laser.example/contact-us", "+1 555 0100",
                                            "support@grendale-laser.example"};
const ProjectLinks::VendorContact kMirabeth{"https://www.mirabeth-laser.example/technical-support",
                                            "+1 555 0101", "support@mirabeth-laser.example"};

}  // namespace

namespace ProjectLinks {

QUrl UpdateServiceBase() { return UpdateBase(); }
void SetUpdateServiceBase(const QUrl& base) { UpdateBase() = base; }
QUrl ProbeUrl() { return Probe(); }
void SetProbeUrl(const QUrl& url) { Probe() = url; }

QString DocumentationSite() { return QStringLiteral("https://docs.kestrelux.example"); }
QString MakerSite() { return QStringLiteral("https://www.kestrelux.example"); }
QString ShortLinkSite() { return QStringLiteral("https://go.kestrelux.example"); }
QString SupportForum() { return QStringLiteral("https://forum.kestrelux.example"); }
QString TarnixMakerSite() { return QStringLiteral("https://www.tarnix.example"); }
QString ILaserSite() { return QStringLiteral("https://www.ilaser.example"); }

// The reference is to a constant with static storage, so it may be kept for the whole run.
const VendorContact& Grendale() { return kGrendale; }
const VendorContact& Mirabeth() { return kMirabeth; }

QString MakerName() { return QStringLiteral("The Kestrelux project"); }

}  // namespace ProjectLinks
