/*
 * Keeps the entries of a material library in memory together with two indexes that must agree with
 * them: a map from link path to entry and a count of entries per material. AddEntry is the one way
 * in, also for copies, and updates all three. The link map holds plain pointers into the entries,
 * so whatever removes entries must also clear or rebuild it. Where entries share a link path, the
 * one added last is found.
 */
#include "libraries/cutlibrary.h"

#include "document/cutsetting.h"

CutLibrary::CutLibrary() = default;

CutLibrary::CutLibrary(const CutLibrary& other)
    : CutLibraryLookup()
{
    *this = other;
}

CutLibrary::~CutLibrary()
{
    Clear();
}

// The self-check matters because Clear() would delete the very entries to be copied. Ids are
// handed out again from 1, so entries 3 and 7 become 1 and 2.
CutLibrary& CutLibrary::operator=(const CutLibrary& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (const auto& [id, entry] : other.m_Entries)
        AddEntryFrom(*entry);
    // Copied after the loop, since each AddEntry sets the modified flag.
    m_Modified = other.m_Modified;
    m_FilePath = other.m_FilePath;
    m_DisplayName = other.m_DisplayName;
    m_Partial = other.m_Partial;
    m_LastError = other.m_LastError;
    return *this;
}

void CutLibrary::Clear()
{
    m_LinkMap.clear();
    m_Entries.clear();
    m_MaterialCounts.clear();
    m_NextId = 1;
    m_Modified = false;
    m_Partial = false;
    m_LastError.clear();
}

CutLibraryEntry* CutLibrary::AddEntry(const QString& material, float thickness, const QString& description,
                                      const QString& noThickTitle, const CutSetting& source, bool locked)
{
    AddMaterialRef(material);

    auto entry = std::make_unique<CutLibraryEntry>();
    entry->Material = material;
    entry->Thickness = thickness;
    entry->Description = description;
    entry->NoThickTitle = noThickTitle;
    entry->Setting->CopyFrom(source, -1);
    entry->Setting->doOutput = true;
    // A private layer of its own, never one of the document's layers.
    LayerEntry fresh;
    fresh.isPrivate = true;
    entry->Setting->SetLayerEntry(&fresh);
    entry->Id = m_NextId++;
    entry->Locked = locked;
    // Taken once the fields above are set, as the entry derives the path itself.
    entry->Setting->LinkPath = entry->GetLinkPath();

    CutLibraryEntry* raw = entry.get();
    m_Entries[raw->Id] = std::move(entry);
    m_LinkMap.insert(raw->GetLinkPath(), raw);
    m_Modified = true;
    return raw;
}

CutLibraryEntry* CutLibrary::AddEntryFrom(const CutLibraryEntry& entry)
{
    return AddEntry(entry.Material, entry.Thickness, entry.Description, entry.NoThickTitle, *entry.Setting,
                    entry.Locked);
}

bool CutLibrary::DeleteEntry(qint32 id)
{
    auto it = m_Entries.find(id);
    if (it == m_Entries.end() || it->second->Locked)
        return false;
    // The count is released first, while the entry that holds the name still exists.
    ReleaseMaterialRef(it->second->Material);
    m_Entries.erase(it);
    // Rebuilt rather than just dropping the path: another entry may share it
    // and must stay reachable.
    RebuildLinkMap();
    m_Modified = true;
    return true;
}

CutLibraryEntry* CutLibrary::FindEntryById(qint32 id) const
{
    auto it = m_Entries.find(id);
    return it == m_Entries.end() ? nullptr : it->second.get();
}

CutLibraryEntry* CutLibrary::FindEntryByLinkPath(const QString& path) const
{
    return m_LinkMap.value(path, nullptr);
}

const CutSetting* CutLibrary::GetEntrySetting(const CutLibraryEntry* entry) const
{
    return entry ? entry->Setting.get() : nullptr;
}

QStringList CutLibrary::GetLinkPaths() const
{
    return m_LinkMap.keys();
}

void CutLibrary::RebuildLinkMap()
{
    m_LinkMap.clear();
    for (const auto& [id, entry] : m_Entries)
        m_LinkMap.insert(entry->GetLinkPath(), entry.get());
}

void CutLibrary::AddMaterialRef(const QString& name)
{
    // A name not yet present starts at 0 and becomes 1.
    ++m_MaterialCounts[name];
}

void CutLibrary::ReleaseMaterialRef(const QString& name)
{
    auto it = m_MaterialCounts.find(name);
    if (it == m_MaterialCounts.end())
        return;
    // A material without entries is dropped, so WriteXml writes no empty element for it.
    if (--it.value() < 1)
        m_MaterialCounts.erase(it);
}
