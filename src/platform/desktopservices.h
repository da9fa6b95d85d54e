#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Adds an opened file to the desktop's recent documents. The Linux desktops
// keep their own lists of what they opened; nothing is added here.
void AddToRecentDocuments(const QString& path);

// Makes the toolkit re-read the installed fonts after a font change, by
// adding and removing the compiled-in font. False when that font could not
// be added (nothing was refreshed).
bool RefreshFontDatabase();

// Opens an address in the desktop's web browser; false when no browser
// took it. A test or scripted run installs an opener in place of the
// desktop's and gets back the one installed before (empty: the desktop).
using UrlOpener = std::function<bool(const QUrl& url)>;
UrlOpener SetUrlOpener(UrlOpener opener);
bool OpenUrl(const QUrl& url);
