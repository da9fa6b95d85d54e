#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

struct zip;

// Reads members of a bundle archive. Member names are matched without
// regard to letter case. Every size the archive states is the writer's
// claim: reads and extractions count the bytes they get and stop at the
// limit whatever the header says.
// State: 0 not open (or failed to open), 1 open, 2 failed to close.
class ZipReader : public QObject
{
public:
    static constexpr qint64 kMemberLimit = 1048576;          // manifest, settings, presets, devices
    static constexpr qint64 kExtractLimit = 104857600;       // hotkeys, presets, material libraries
    static constexpr qint64 kArtLibraryLimit = 4294967296LL; // art libraries

    explicit ZipReader(const QString& path);
    ~ZipReader() override;

    int State() const { return m_State; }
    QString Path() const { return m_Path; }
    qint64 MemberCount() const { return m_Count; }
    // Why the archive could not be opened; empty when it was.
    QString OpenError() const { return m_OpenError; }

    // The member's bytes; empty when it is missing, larger than the limit
    // (as stated or as inflated) or cannot be inflated. `error` gets why.
    QByteArray ReadFile(const QString& name, qint64 limit, QString* error = nullptr);
    // Writes the member to `target` (replacing it only once the whole member
    // was written). False, with nothing left at `target` from this call, when
    // the member is missing, larger than the limit, fails to inflate, the
    // disk lacks room or the file cannot be written.
    bool ExtractFile(const QString& name, const QString& target, qint64 limit, QString* error = nullptr);
    // True when `path` is a file with the member's size and bytes. A member
    // of size 0 never counts as the same.
    bool SameAsFile(const QString& name, const QString& path);
    // The member's stated uncompressed size; -1 when missing.
    qint64 MemberSize(const QString& name);

private:
    qint64 Locate(const QString& name);
    bool Stat(qint64 index, qint64& size);

    QString m_Path;
    QString m_OpenError;
    int m_State = 0;
    qint64 m_Count = 0;
    zip* m_Archive = nullptr;
    // The statistics of the member asked for last.
    qint64 m_StatIndex = -1;
    bool m_StatOk = false;
    qint64 m_StatSize = 0;
};
