#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

// The rich text that shows a vendor description: one table of text rows and
// link rows, with a red placeholder for each empty value. Only http, https
// and mailto addresses become links; any other scheme is shown as text.
namespace VendorMarkup {

QString Placeholder(const QString& text);
QString TextRow(const QString& label, const QString& value, const QString& placeholder);
QString LinkRow(const QString& label, const QString& address, const QString& placeholder);
QString Wrap(const QString& rows);
// The whole table of a description ("vendor_name" ... "support_email").
QString DescriptionTable(const QJsonObject& description);
// The address a link row links to: "https://" put before an address
// without scheme. Invalid when the scheme is not http, https or mailto.
QUrl LinkTarget(const QString& address);

} // namespace VendorMarkup
