/*
 * Combines two cut libraries into a third one. Open must succeed first, because Merge works on the
 * pair it leaves and gives no result without it. Merge matches entries by link path, takes over
 * the unmatched ones, then settles the matched ones by the mode, with AddSuffixedCopy where both
 * are to stay. The item list holds plain pointers into the result library, so they last only as
 * long as it does.
 */
#include "libraries/cutlibrarymerger.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include <algorithm>

#include "document/cutsetting.h"
#include "libraries/cutlibrary.h"
#include "libraries/cutlibraryentry.h"

CutLibraryMerger::CutLibraryMerger() = default;
CutLibraryMerger::~CutLibraryMerger() = default;

void CutLibraryMerger::Clear()
{
    // The items point into m_Result, so they go before it.
    m_Items.clear();
    m_Result.reset();
    m_Own.reset();
    m_New.reset();
}

bool CutLibraryMerger::Open(const QString& ownPath, const QString& newPath, QString* failedPath, QString* error)
{
    Clear();
    auto read = [&](const QString& path, std::unique_ptr<CutLibrary>& into) {
        auto lib = std::make_unique<CutLibrary>();
        const bool loaded = !path.isEmpty() && lib->Load(path);
        // A library read only in part would merge as if it were whole and
        // lose its tail when the result is saved over it.
        if (!loaded || lib->IsPartial()) {
            if (failedPath)
                *failedPath = path;
            if (error) {
                *error = lib->LastError();
                if (error->isEmpty())
                    *error = QCoreApplication::translate("CutLibraryMerger", "the file could not be read");
            }
            return false;
        }
        into = std::move(lib);
        return true;
    };
    if (!read(ownPath, m_Own))
        return false;
    m_OwnPath = ownPath;
    if (!read(newPath, m_New)) {
        // Half a pair is of no use: without m_Own, Merge returns early and leaves no result.
        m_Own.reset();
        return false;
    }
    m_NewPath = newPath;
    return true;
}

void CutLibraryMerger::AddSuffixedCopy(const CutLibraryEntry& entry, const QString& suffix, quint8 flags,
                                       const QStringList& ownPaths, QStringList& used)
{
    CutLibraryEntry probe;
    probe.Material = entry.Material + suffix;
    probe.Thickness = entry.Thickness;
    probe.NoThickTitle = entry.NoThickTitle;
    probe.Description = entry.Description;
    auto taken = [&](const QString& path) {
        return std::binary_search(ownPaths.begin(), ownPaths.end(), path) || used.contains(path);
    };
    // Each lap lengthens the name, so a free path is reached: if Ply_New/3.0000/Cut is taken, the
    // copy becomes Ply_New_New/3.0000/Cut. ownPaths must be sorted for the binary search.
    while (taken(probe.GetLinkPath()))
        probe.Material += suffix;
    used << probe.GetLinkPath();
    CutLibraryEntry* copy = m_Result->AddEntry(probe.Material, entry.Thickness, entry.Description,
                                               entry.NoThickTitle, *entry.Setting, entry.Locked);
    m_Items.emplace_back(copy, flags);
}

void CutLibraryMerger::Merge(int mode)
{
    m_Items.clear();
    m_Result.reset();
    if (!m_Own || !m_New)
        return;
    m_Result = std::make_unique<CutLibrary>();
    QStringList own = m_Own->GetLinkPaths();
    QStringList incoming = m_New->GetLinkPaths();
    std::sort(own.begin(), own.end());
    std::sort(incoming.begin(), incoming.end());
    QStringList used;
    auto add = [&](const CutLibraryEntry* e, quint8 flags) {
        m_Items.emplace_back(m_Result->AddEntryFrom(*e), flags);
    };

    // The unmatched entries of both libraries go in first, so that used already holds their paths
    // when a suffixed copy looks for a free name.
    for (const QString& path : own) {
        if (!m_New->FindEntryByLinkPath(path)) {
            add(m_Own->FindEntryByLinkPath(path), FromMine);
            used << path;
        }
    }
    for (const QString& path : incoming) {
        if (!m_Own->FindEntryByLinkPath(path)) {
            add(m_New->FindEntryByLinkPath(path), FromNew);
            used << path;
        }
    }
    for (const QString& path : own) {
        const CutLibraryEntry* n = m_New->FindEntryByLinkPath(path);
        if (!n)
            continue;
        const CutLibraryEntry* o = m_Own->FindEntryByLinkPath(path);
        used << path;
        // Equal settings under the same path are no conflict: mine goes in once, whatever the
        // mode.
        if (o->Setting->GetChangedFields(*n->Setting).isEmpty()) {
            // A differing pair that is locked on both sides takes the new entry in every mode.
            add(o, FromMine);
        } else if (mode == KeepNew || (o->Locked && n->Locked)) {
            add(n, FromNew | ReplacedDifferent);
        } else if (mode == RenameNew) {
            add(o, FromMine);
            AddSuffixedCopy(*n, QStringLiteral("_New"), FromNew | SuffixedCopy, own, used);
        } else if (mode == KeepOriginal) {
            add(o, FromMine | ReplacedDifferent);
        } else {
            // RenameOriginal, and a mode value not tested above: the new entry gets the plain path
            // and mine the suffix.
            add(n, FromNew);
            AddSuffixedCopy(*o, QStringLiteral("_Orig"), FromMine | SuffixedCopy, own, used);
        }
    }
}
