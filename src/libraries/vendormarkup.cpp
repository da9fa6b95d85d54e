/*
 * Builds the HTML for a vendor description out of a JSON object. DescriptionTable reads the
 * fields, TextRow and LinkRow turn each into a table row through MarkupCells, and Wrap puts the
 * finished rows into a page. A missing or non-string field reads as an empty string and so ends up
 * as a placeholder. Nothing is kept between calls.
 */
#include "libraries/vendormarkup.h"

#include <QCoreApplication>

namespace VendorMarkup {

namespace {
QString MarkupTr(const char* text)
{
    return QCoreApplication::translate("BundleExportDialog", text);
}

// Both arguments go in as markup, so a caller has to escape plain text first.
QString MarkupCells(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><td class=\"label\" align=\"right\" style=\"padding-right:8px;\"><b>") + label
           + QStringLiteral(":</b></td><td class=\"value\">") + value + QStringLiteral("</td></tr>");
}
}

QString Placeholder(const QString& text)
{
    return QStringLiteral("<span style=\"color:red;\">&lt;") + text.toHtmlEscaped() + QStringLiteral("&gt;</span>");
}

QString TextRow(const QString& label, const QString& value, const QString& placeholder)
{
    QString body;
    // Escaping comes before the break tags are joined in; the other way round they would show up
    // as text.
    if (value.isEmpty())
        body = Placeholder(placeholder);
    else
        body = value.toHtmlEscaped().split(QLatin1Char('\n')).join(QStringLiteral("<br/>"));
    return MarkupCells(label, QStringLiteral("<p>") + body + QStringLiteral("</p>"));
}

QUrl LinkTarget(const QString& address)
{
    QUrl url(address, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("https://") + address, QUrl::TolerantMode);
    // A refused scheme gives an empty QUrl, which callers detect with isValid().
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return QUrl();
    return url;
}

QString LinkRow(const QString& label, const QString& address, const QString& placeholder)
{
    if (address.isEmpty())
        return MarkupCells(label, Placeholder(placeholder));
    const QUrl target = LinkTarget(address);
    QString shown = address;
    const QUrl typed(address, QUrl::TolerantMode);
    // An https address loses "https:" here and its two slashes below; a mailto address loses only
    // the prefix.
    if (!typed.scheme().isEmpty() && shown.startsWith(typed.scheme() + QLatin1Char(':')))
        shown = shown.mid(typed.scheme().size() + 1);
    if (shown.startsWith(QLatin1String("//")))
        shown = shown.mid(2);
    if (!target.isValid())
        return MarkupCells(label, shown.toHtmlEscaped());
    const QString href = QString::fromLatin1(target.toEncoded(QUrl::FullyEncoded)).toHtmlEscaped();
    // The two-argument arg() fills both places in one pass, so percent codes in the encoded href
    // are not taken for place markers.
    return MarkupCells(label, QStringLiteral("<a href=\"%1\">%2</a>").arg(href, shown.toHtmlEscaped()));
}

QString Wrap(const QString& rows)
{
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">"
                          "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">"
                          ".label { vertical-align: top; } .value { vertical-align: top; }"
                          "</style></head><body><table>")
           + rows + QStringLiteral("</table></body></html>");
}

QString DescriptionTable(const QJsonObject& d)
{
    // An empty address stays empty below, because a bare "mailto:" would count as a value and
    // suppress the placeholder.
    const QString email = d.value(QStringLiteral("support_email")).toString();
    QString rows;
    rows += TextRow(MarkupTr("Vendor"), d.value(QStringLiteral("vendor_name")).toString(), MarkupTr("no vendor name"));
    rows += TextRow(MarkupTr("About"), d.value(QStringLiteral("vendor_about")).toString(), MarkupTr("no vendor about"));
    rows += LinkRow(MarkupTr("WebSite"), d.value(QStringLiteral("vendor_url")).toString(), MarkupTr("no website url"));
    rows += LinkRow(MarkupTr("Resources"), d.value(QStringLiteral("support_url")).toString(), MarkupTr("no resources url"));
    rows += LinkRow(MarkupTr("EMail"), email.isEmpty() ? QString() : QStringLiteral("mailto:") + email,
                    MarkupTr("no email address"));
    return Wrap(rows);
}

} // namespace VendorMarkup
