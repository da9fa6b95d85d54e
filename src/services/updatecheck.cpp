/*
 * Turns an update service reply into one outcome, and builds and checks the addresses used to
 * fetch it. DecideUpdate looks for a pointer link first, then parses the body as JSON and compares
 * version and date with the running build. It does no network work and does not check a pointer's
 * target; IsAllowedUpdatePointer is the separate test for that, to be made before following one.
 */
#include "services/updatecheck.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include "foundation/productinfo.h"
#include "services/projectlinks.h"

namespace {

QString TrUpdate(const char* text)
{
    return QCoreApplication::translate("CheckForUpdatesDialog", text);
}

}  // namespace

QUrl UpdateDataUrl(const QUrl& base, const QString& product, const QString& channel)
{
    QUrl url = base;
    QString path = base.path();
    // Trailing slashes go so that the join has exactly one: a base path "/a//" gives
    // "/a/<product>/cv_private/<channel>.json".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/%1/cv_private/%2.json").arg(product, channel));
    return url;
}

QUrl GetUpdateDataUrl()
{
    return UpdateDataUrl(ProjectLinks::UpdateServiceBase(), ProductInfo::Name(), GetReleaseChannelName());
}

bool IsAllowedUpdatePointer(const QUrl& url, const QUrl& base)
{
    return url.isValid() && url.scheme() == base.scheme() && url.host() == base.host() &&
           url.port(base.scheme() == QLatin1String("https") ? 443 : 80) ==
               base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
}

UpdateOutcome DecideUpdate(const QByteArray& body, const AppVersion& current, qint64 buildReleaseTime)
{
    UpdateOutcome out;
    // The match is exact, including upper case, and comes before parsing, since a pointer page is
    // not JSON.
    const QByteArray marker = "<A HREF=\"";
    const int at = body.indexOf(marker);
    if (at >= 0) {
        const int start = at + marker.size();
        const int end = body.indexOf('"', start + 1);
        if (end > start) {
            out.kind = UpdateOutcome::Pointer;
            out.url = QUrl(QString::fromUtf8(body.mid(start, end - start)));
            return out;
        }
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        out.kind = UpdateOutcome::ParseError;
        out.detail = error.errorString();
        return out;
    }
    // A top-level array or an absent platform entry yields an empty object here, which ends as
    // NoOutcome rather than an error.
    const QJsonObject entry = doc.object().value(QLatin1String(kUpdatePlatformKey)).toObject();
    const QJsonValue ver = entry.value(QLatin1String("ver"));
    const QJsonValue file = entry.value(QLatin1String("file"));
    if (!ver.isString() || !file.isString())
        return out;  // NoOutcome
    const QJsonValue dateValue = entry.value(QLatin1String("date"));
    // A missing or non-numeric date becomes 0, which is never later than the build, so an equal
    // version then counts as up to date.
    const double dateNumber = dateValue.isDouble() ? dateValue.toDouble() : 0.0;
    // The date is compared as an unsigned 32-bit count of seconds.
    const quint32 date = quint32(qint64(dateNumber));
    const AppVersion remote(ver.toString());
    // For equal versions the date decides: with a build time of 1000, a date of 1000 is up to date
    // and 1001 is a critical patch.
    if (current > remote || (current == remote && date <= quint32(buildReleaseTime))) {
        out.kind = UpdateOutcome::UpToDate;
        out.text = TrUpdate("Your version is up to date.") + QStringLiteral(" (%1)").arg(current.text);
    } else if (current < remote) {
        out.kind = UpdateOutcome::Newer;
        out.text = TrUpdate("A newer version (%1) is available - would you like to download it?").arg(ver.toString());
        out.url = QUrl(file.toString());
    } else {
        out.kind = UpdateOutcome::CriticalPatch;
        out.text = TrUpdate("A critical patch update for your version (%1) is available\nWould you like to download it?")
                       .arg(ver.toString());
        out.url = QUrl(file.toString());
    }
    return out;
}
