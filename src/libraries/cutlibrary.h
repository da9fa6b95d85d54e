#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <memory>

#include "document/cutlibrarylookup.h"
#include "libraries/cutlibraryentry.h"

class QIODevice;

// The material library: layer settings kept by material, thickness and
// description, stored as a ".ckx" XML file. Layers link to entries by their
// link path and look them up here each time they are used, so lookups go
// through ordered maps, never a scan.
class CutLibrary : public CutLibraryLookup
{
public:
    CutLibrary();
    CutLibrary(const CutLibrary& other);
    ~CutLibrary() override;
    // Entries are added afresh (new ids); then the modified flag, the path
    // and the display name are taken from `other`.
    CutLibrary& operator=(const CutLibrary& other);

    // Deletes every entry; path and display name stay.
    void Clear();

    // Adds an entry holding a copy of `source`'s parameters. Never null.
    CutLibraryEntry* AddEntry(const QString& material, float thickness, const QString& description,
                              const QString& noThickTitle, const CutSetting& source, bool locked);
    CutLibraryEntry* AddEntryFrom(const CutLibraryEntry& entry);
    // False for an unknown id or a locked entry.
    bool DeleteEntry(qint32 id);

    CutLibraryEntry* FindEntryById(qint32 id) const;
    // Exact, case-sensitive lookup (also what linked layers resolve against).
    CutLibraryEntry* FindEntryByLinkPath(const QString& path) const override;
    QStringList GetLinkPaths() const;
    // Re-enters every entry under its current link path, in ascending id, so
    // that of entries sharing a path the newest is found.
    void RebuildLinkMap();

    // Material reference counts, for callers renaming a material in place.
    void AddMaterialRef(const QString& name);
    void ReleaseMaterialRef(const QString& name);

    QString GetDisplayName() const { return m_DisplayName; }
    void SetDisplayName(const QString& name) { m_DisplayName = name; }
    QString GetFilePath() const { return m_FilePath; }
    // The file the library now belongs to (after a save under a new name).
    void SetFilePath(const QString& path) { m_FilePath = path; }
    bool IsModified() const { return m_Modified; }
    void SetModified(bool modified) { m_Modified = modified; }

    // The entries in ascending id.
    const std::map<qint32, std::unique_ptr<CutLibraryEntry>>& Entries() const { return m_Entries; }
    // Material names with their entry counts, in code-unit order.
    const QMap<QString, qint32>& MaterialCounts() const { return m_MaterialCounts; }

    // Adds the entries of the file to those present. False when the file
    // cannot be opened or is not a library.
    bool Load(const QString& path);
    // Reads library XML. False when the document's root is not a library.
    // Malformed XML after a valid root keeps what was read and returns true,
    // but marks the read partial (see IsPartial).
    bool ReadXml(QIODevice* device);
    // Reads the file at `path` only up to its root element: `name` becomes
    // the display name a full Load would give, and the result is false
    // exactly when Load would fail at the start (no file, not a library).
    // Used to list many library files without reading their entries.
    static bool ReadDisplayName(const QString& path, QString& name, QString* error = nullptr);
    bool WriteXml(QIODevice* device) const;

    // Writes the library to `path` through ".new" and ".old"; on failure the
    // file at `path` stays as it was and false is returned.
    bool SaveToFile(const QString& path);
    // Saves to the library's own path. Refused while a partial read has not
    // been accepted, so a truncated file is never written back over itself.
    bool Save();

    // A read stopped at malformed XML: what is in memory is not the whole
    // file. LastError() says where.
    bool IsPartial() const { return m_Partial; }
    // The user agreed to keep what could be read; saving is allowed again.
    void AcceptPartialRead() { m_Partial = false; }
    QString LastError() const { return m_LastError; }

    // Most entries one file may hold; a larger file is read up to here and
    // reported as partial.
    static constexpr int MaxEntries = 100000;

    const CutSetting* GetEntrySetting(const CutLibraryEntry* entry) const override;

private:
    void ReadMaterial(class QXmlStreamReader& xml, const QString& material);

    QString m_FilePath;
    QString m_DisplayName;
    bool m_Modified = false;
    qint32 m_NextId = 1;
    std::map<qint32, std::unique_ptr<CutLibraryEntry>> m_Entries;
    QMap<QString, qint32> m_MaterialCounts;
    QMap<QString, CutLibraryEntry*> m_LinkMap;  // not owning
    bool m_Partial = false;
    QString m_LastError;
};
