#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

class CutLibrary;
class CutLibraryEntry;

// Merges another library file into the user's own: reads both files and
// builds a result library whose entries remember where they came from.
class CutLibraryMerger
{
public:
    // Origin flags of a result entry.
    enum Origin : quint8 {
        FromMine = 1,
        FromNew = 2,
        ReplacedDifferent = 4, // the path was in both with other settings; this one took the place
        SuffixedCopy = 8,      // material name extended to keep both
    };
    // What happens to a path in both libraries with different settings.
    enum Mode { KeepNew = 0, RenameNew = 1, KeepOriginal = 2, RenameOriginal = 3 };

    CutLibraryMerger();
    ~CutLibraryMerger();
    CutLibraryMerger(const CutLibraryMerger&) = delete;
    CutLibraryMerger& operator=(const CutLibraryMerger&) = delete;

    // Reads both files. False as soon as one cannot be read whole (missing,
    // not a library, or read only in part): `failedPath` names it and
    // `error` says why.
    bool Open(const QString& ownPath, const QString& newPath, QString* failedPath = nullptr,
              QString* error = nullptr);
    // Builds the result library for `mode`; needs a successful Open.
    void Merge(int mode);
    void Clear();

    // The result, null before Merge; its entries with their origin flags in
    // the order they were added (ascending id).
    CutLibrary* Result() const { return m_Result.get(); }
    const std::vector<std::pair<CutLibraryEntry*, quint8>>& ResultItems() const { return m_Items; }
    QString OwnPath() const { return m_OwnPath; }
    QString NewPath() const { return m_NewPath; }

private:
    void AddSuffixedCopy(const CutLibraryEntry& entry, const QString& suffix, quint8 flags,
                         const QStringList& ownPaths, QStringList& used);

    std::vector<std::pair<CutLibraryEntry*, quint8>> m_Items; // entries owned by m_Result
    QString m_OwnPath;
    QString m_NewPath;
    std::unique_ptr<CutLibrary> m_Own;
    std::unique_ptr<CutLibrary> m_New;
    std::unique_ptr<CutLibrary> m_Result;
};
