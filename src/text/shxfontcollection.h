#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "text/shxfont.h"

// The single-line fonts found in the SHX folders: one record per "*.shx"
// file, named after the file. Their glyph tables are read when a text is
// laid out with them.
class SHXFontCollection
{
public:
    void Clear();
    // Searches each folder and its subfolders for "*.shx" files (letter
    // case ignored) and adds one font per readable file, in path order.
    // Files that cannot be opened are skipped and named in `problems`.
    // Returns the number of fonts added.
    int LoadFolders(const QStringList& folders, QStringList* problems = nullptr);

    const QVector<SHXFont>& Fonts() const { return fonts; }

private:
    QVector<SHXFont> fonts;
};
