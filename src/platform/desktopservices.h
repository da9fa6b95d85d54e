#pragma once

#include <QString>

// Adds an opened file to the desktop's recent documents. The Linux desktops
// keep their own lists of what they opened; nothing is added here.
void AddToRecentDocuments(const QString& path);

// Makes the toolkit re-read the installed fonts after a font change, by
// adding and removing the compiled-in font. False when that font could not
// be added (nothing was refreshed).
bool RefreshFontDatabase();
