/*
 * Parses SHX files into entries and indexes them by base name. ScanFolders gathers the paths and
 * passes them to LoadFile, which registers an entry only after all its checks have passed. The
 * vector owns the entries and the map holds plain pointers to them, so a pointer from Find
 * outlives further loading but not Clear.
 */
#include "text/shxfontregistry.h"

#include <QDebug>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

bool SHXFontRegistry::LoadFile(const QString& path)
{
    auto entry = std::make_unique<SHXFontEntry>();
    entry->path = path;
    entry->baseName = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("SHX font %1 not read: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray contents = file.readAll();
    if (!entry->font.Parse(contents)) {
        qWarning().noquote() << QStringLiteral("SHX font %1 not read: not a readable SHX font").arg(path);
        return false;
    }
    // Refused glyphs do not reject the font; they are only logged, so code 65 is listed as 0x0041.
    QStringList refused;
    for (const SHXGlyph& glyph : entry->font.glyphs) {
        if (glyph.refused)
            refused << QStringLiteral("0x%1").arg(glyph.code, 4, 16, QLatin1Char('0'));
    }
    if (!refused.isEmpty()) {
        const int listed = 8;
        qWarning().noquote() << QStringLiteral("SHX font %1: %2 glyph(s) draw nothing, each would make more than %3 "
                                               "strokes through nested subshapes: %4%5")
                                    .arg(path)
                                    .arg(refused.size())
                                    .arg(entry->font.maxGlyphStrokes)
                                    .arg(QStringList(refused.mid(0, listed)).join(QStringLiteral(", ")),
                                         refused.size() > listed ? QStringLiteral(" ...") : QString());
    }
    entry->name = entry->font.name;
    entry->lineHeight = (entry->font.descent + entry->font.ascent) * entry->font.scale;
    // Written as a negation so that a NaN height is refused as well.
    if (!(entry->lineHeight > 0.0f)) {
        qWarning().noquote() << QStringLiteral("SHX font %1 not read: its \"X\" draws nothing").arg(path);
        return false;
    }
    // An equal base name replaces the older pointer, while the older entry stays in the vector.
    // This must come before the move below, which empties `entry`.
    byName.insert(entry->baseName, entry.get());
    entries.push_back(std::move(entry));
    return true;
}

void SHXFontRegistry::ScanFolders(const QStringList& folders)
{
    QStringList paths;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        // Name filters of QDir ignore letter case unless told otherwise.
        QDirIterator it(folder, {QStringLiteral("*.shx")}, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileInfo().isSymLink())
                paths << path;
        }
    }
    // Sorted across all folders together: with /a/txt.shx and /b/txt.shx, Find gives the one in /b
    // whatever the folder order.
    std::sort(paths.begin(), paths.end());
    for (const QString& path : paths)
        LoadFile(path);
}

void SHXFontRegistry::Clear()
{
    // The pointers go before the entries they point to.
    byName.clear();
    entries.clear();
}

const SHXFontEntry* SHXFontRegistry::Find(const QString& baseName) const
{
    return byName.value(baseName, nullptr);
}
