/*
 * Collects one record for each *.shx file that opens; the trial open shows only that the file can
 * be read, and the name comes from the path. Calls add up until Clear, so loading a folder twice
 * lists its fonts twice.
 */
#include "text/shxfontcollection.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

void SHXFontCollection::Clear()
{
    fonts.clear();
}

int SHXFontCollection::LoadFolders(const QStringList& folders, QStringList* problems)
{
    int added = 0;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QStringList paths;
        QDirIterator it(folder, {QStringLiteral("*.shx")}, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        // QDirIterator promises no order. The sort is per folder, so the caller's folder order
        // still comes first.
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                if (problems)
                    *problems << QStringLiteral("%1: %2").arg(path, file.errorString());
                continue;
            }
            SHXFont font;
            font.filePath = path;
            font.name = QFileInfo(path).completeBaseName();
            fonts.append(font);
            ++added;
        }
    }
    return added;
}
