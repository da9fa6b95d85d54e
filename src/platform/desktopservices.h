#pragma once

#include <QString>

// Adds an opened file to the desktop's recent documents. The Linux desktops
// keep their own lists of what they opened; nothing is added here.
void AddToRecentDocuments(const QString& path);

// Makes the toolkit re-read the installed fonts after a font change, by
// adding and removing the compiled-in font. False when that font could not
// be added (nothing was refreshed).
bool RefreshFontDatabase();

#include <QUrl>

#include <functional>

// Opens an address in the desktop's web browser ("xdg-open" with the address
// as its one argument). False when the opener could not be started. Every
// page the program shows in a browser goes through here.
bool OpenUrl(const QUrl& url);

// Answers OpenUrl in place of the desktop (tests); an empty one restores the
// desktop. Returns the opener that was installed before.
using UrlOpener = std::function<bool(const QUrl& url)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// A page of the documentation site: the site's address with the page path
// appended (one slash between them).
QUrl DocumentationPage(const QString& site, const QString& page);
