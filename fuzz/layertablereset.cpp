/*
 * Keeps a copy of the freshly built layer table and of both setting lists, and writes it back into
 * the same live objects between inputs. Beside the copies it holds the addresses of those objects:
 * a restore first compares them, and rebuilds and records again when one was replaced. Copies and
 * addresses are matched to the live lists by index, so they must stay in step. The comparison with
 * a fresh build swaps the live state out of AppState for a while, builds a second one there and
 * reports the first field that differs.
 */
#include "layertablereset.h"

#include <QColor>
#include <cstring>

#include "document/cutsetting.h"
#include "document/cuttabblock.h"
#include "document/layerentry.h"
#include "document/layertable.h"
#include "document/sublayer.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"

namespace {

// The copy and the comparison below name every field of these two records
// (their sizes on x86-64). A field added to either changes its size: add it
// to both, then the size here.
static_assert(sizeof(CutSetting) == 208, "CutSetting changed: copy and compare the new field below");
static_assert(sizeof(LayerEntry) == 48, "LayerEntry changed: compare the new field below");

// Every field but the layer entry, which the caller puts back.
void CopyFields(CutSetting& to, const CutSetting& from)
{
    to.LinkPath = from.LinkPath;
    to.linkedEntry = from.linkedEntry;
    to.name = from.name;
    to.subLayerIndex = from.subLayerIndex;
    to.needsNesting = from.needsNesting;
    to.relatedSetting = from.relatedSetting;
    to.priority = from.priority;
    to.globalRepeat = from.globalRepeat;
    to.frame = from.frame;
    to.doOutput = from.doOutput;
    to.hide = from.hide;
    to.useCount = from.useCount;
    to.tabsEnabled = from.tabsEnabled;
    // The tab fields that CompareSettings() names from manualTabs to tabCutPower have no line
    // here; they depend on this call.
    CopyTabLayout(to, from);
    // Copied whole, while CompareSettings() names its members one by one, so a member added to it
    // needs a line there too.
    to.previewTabs = from.previewTabs;
    to.previewTabsActive = from.previewTabsActive;
    to.clearTabsRequested = from.clearTabsRequested;
    to.changed = from.changed;
    to.subLayers = from.subLayers;
    to.negative = from.negative;
    to.passThrough = from.passThrough;
    to.ditherMode = from.ditherMode;
    to.cleanupPass = from.cleanupPass;
    to.dpi = from.dpi;
    to.linkDPItoInterval = from.linkDPItoInterval;
    to.cellsPerInch = from.cellsPerInch;
    to.halftoneAngle = from.halftoneAngle;
    to.usePen = from.usePen;
    to.plannerFlag = from.plannerFlag;
    to.sourceSetting = from.sourceSetting;
}

// Floats are put back bit for bit, so they are compared so (a NaN included).
bool Same(float a, float b)
{
    // By their bits 0.0f and -0.0f differ although == calls them equal, and a NaN equals a NaN of
    // the same bits.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Serves the other types. For two floats the plain overload above wins over this template, so they
// don't reach the == below.
template <class T>
bool Same(const T& a, const T& b)
{
    return a == b;
}

QString Differs(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(" differs");
}

// Walks the field table of SubLayer, where each row says through its kind which member pointer to
// use. The sizes are compared first because b is indexed with a's positions.
QString CompareSubLayers(const QVector<SubLayer>& a, const QVector<SubLayer>& b)
{
    if (a.size() != b.size())
        return Differs("the number of sub-layers");
    const SubLayerField* fields = SubLayer::Fields();
    for (int i = 0; i < a.size(); ++i) {
        for (int f = 0; f < SubLayer::FieldCount(); ++f) {
            const SubLayerField& field = fields[f];
            // Starts as true, so a new kind of field needs its own case below to be compared at
            // all.
            bool same = true;
            switch (field.kind) {
            case SubLayerField::Int: same = a[i].*field.intMember == b[i].*field.intMember; break;
            case SubLayerField::Float: same = Same(a[i].*field.floatMember, b[i].*field.floatMember); break;
            case SubLayerField::Bool: same = a[i].*field.boolMember == b[i].*field.boolMember; break;
            case SubLayerField::String: same = a[i].*field.stringMember == b[i].*field.stringMember; break;
            }
            if (!same)
                return QStringLiteral("sub-layer %1's %2 differs").arg(i).arg(QLatin1String(field.key));
        }
    }
    return {};
}

QString CompareEntries(const LayerEntry* a, const LayerEntry* b)
{
    // Two missing entries agree and one missing entry is a difference; past this line both
    // pointers can be followed.
    if (!a || !b)
        return a == b ? QString() : Differs("whether there is a layer entry");
// Returns from the enclosing function at the first difference, with the field's name made into
// text: for color the result is "the entry's color differs".
#define KX_COMPARE(field) \
    if (!Same(a->field, b->field)) \
        return Differs("the entry's " #field);
    KX_COMPARE(index) KX_COMPARE(color) KX_COMPARE(kind) KX_COMPARE(isPrivate) KX_COMPARE(name)
    KX_COMPARE(useCount)
#undef KX_COMPARE
    return {};
}

// The slot of the entry in its table, or -1 for an entry of the setting's own.
int TableSlot(const LayerTable* table, const LayerEntry* entry)
{
    // Without a table the loop does not run, and the result is -1, as for an entry the table does
    // not hold.
    for (int i = 0; table && i < table->Size(); ++i) {
        if (table->At(i) == entry)
            return i;
    }
    return -1;
}

QString CompareSettings(const CutSetting& a, const LayerTable* aTable, const CutSetting& b,
                        const LayerTable* bTable)
{
#define KX_COMPARE(field) \
    if (!Same(a.field, b.field)) \
        return Differs(#field);
    KX_COMPARE(LinkPath) KX_COMPARE(linkedEntry) KX_COMPARE(name) KX_COMPARE(subLayerIndex)
    KX_COMPARE(needsNesting) KX_COMPARE(relatedSetting) KX_COMPARE(priority) KX_COMPARE(globalRepeat)
    KX_COMPARE(frame) KX_COMPARE(doOutput) KX_COMPARE(hide) KX_COMPARE(useCount) KX_COMPARE(tabsEnabled)
    KX_COMPARE(manualTabs) KX_COMPARE(tabSize) KX_COMPARE(tabsUseSpacing) KX_COMPARE(tabCount)
    KX_COMPARE(tabCountMax) KX_COMPARE(limitMaxTabs) KX_COMPARE(tabSpacing) KX_COMPARE(skipInnerTabs)
    KX_COMPARE(tabCutPower) KX_COMPARE(previewTabs.tabsEnabled) KX_COMPARE(previewTabs.manualTabs)
    KX_COMPARE(previewTabs.tabSize) KX_COMPARE(previewTabs.tabsUseSpacing) KX_COMPARE(previewTabs.tabCount)
    KX_COMPARE(previewTabs.tabCountMax) KX_COMPARE(previewTabs.limitMaxTabs)
    KX_COMPARE(previewTabs.tabSpacing) KX_COMPARE(previewTabs.skipInnerTabs)
    KX_COMPARE(previewTabs.tabCutPower) KX_COMPARE(previewTabsActive) KX_COMPARE(clearTabsRequested)
    KX_COMPARE(changed) KX_COMPARE(negative) KX_COMPARE(passThrough) KX_COMPARE(ditherMode)
    KX_COMPARE(cleanupPass) KX_COMPARE(dpi) KX_COMPARE(linkDPItoInterval) KX_COMPARE(cellsPerInch)
    KX_COMPARE(halftoneAngle) KX_COMPARE(usePen) KX_COMPARE(plannerFlag) KX_COMPARE(sourceSetting)
#undef KX_COMPARE
    if (const QString sub = CompareSubLayers(a.subLayers, b.subLayers); !sub.isEmpty())
        return sub;
    // The two settings come from separate builds, so their entries are different objects and their
    // addresses say nothing. The slots are compared instead: slot 3 in one table matches slot 3 in
    // the other, and -1 matches -1 when neither entry is in its table. The contents follow.
    const int aSlot = TableSlot(aTable, a.GetLayerEntry());
    if (aSlot != TableSlot(bTable, b.GetLayerEntry()))
        return Differs("the table slot of the layer entry");
    return CompareEntries(a.GetLayerEntry(), b.GetLayerEntry());
}

QString CompareLists(const char* which, const std::vector<Owned<CutSetting>>& a, const LayerTable* aTable,
                     const std::vector<Owned<CutSetting>>& b, const LayerTable* bTable)
{
    if (a.size() != b.size())
        return QStringLiteral("the %1 list's length differs").arg(QLatin1String(which));
    for (size_t i = 0; i < a.size(); ++i) {
        // Null pointers are sorted out before the settings are followed: two nulls agree and go on
        // to the next index, one null is reported as missing.
        if (!a[i] || !b[i]) {
            if (a[i] != b[i])
                return QStringLiteral("%1 setting %2 is missing").arg(QLatin1String(which)).arg(i);
            continue;
        }
        if (const QString d = CompareSettings(*a[i], aTable, *b[i], bTable); !d.isEmpty())
            return QStringLiteral("%1 setting %2: %3").arg(QLatin1String(which)).arg(i).arg(d);
    }
    return {};
}

// Fills both vectors with one element for each list position, so that copies[i] and live[i] belong
// to list[i]. The addresses in live serve for comparison and are not followed.
void Record(const std::vector<Owned<CutSetting>>& list, std::vector<std::unique_ptr<CutSetting>>& copies,
            std::vector<const void*>& live)
{
    copies.clear();
    live.clear();
    for (const Owned<CutSetting>& s : list) {
        live.push_back(s.get());
        // A null setting still gets a default copy to keep the indexes in step; PutBack() skips
        // that position.
        auto copy = std::make_unique<CutSetting>();
        if (s) {
            CopyFields(*copy, *s);
            // CopyFields() leaves the layer entry out, so it is set separately.
            copy->SetLayerEntry(s->GetLayerEntry());
        }
        copies.push_back(std::move(copy));
    }
}

// Relies on SameObjects() having passed: copies is indexed with the list's positions without a
// size test of its own.
void PutBack(const std::vector<Owned<CutSetting>>& list, const std::vector<std::unique_ptr<CutSetting>>& copies)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (!list[i])
            continue;
        CutSetting& s = *list[i];
        const CutSetting& copy = *copies[i];
        CopyFields(s, copy);
        // A shared entry is the table's own object (put back with the table);
        // a private one is duplicated, whatever the setting holds now.
        s.SetLayerEntry(copy.GetLayerEntry());
    }
}

// Compares which objects are in the list, not what they hold: a setting edited in place still
// counts as the same, which is the case PutBack() can mend.
bool SameList(const std::vector<Owned<CutSetting>>& list, const std::vector<const void*>& live)
{
    if (list.size() != live.size())
        return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() != live[i])
            return false;
    }
    return true;
}

} // namespace

// Both are defined here because the header merely declares CutSetting and LayerEntry, and
// destroying the unique_ptr members needs the complete types.
LayerTableReset::LayerTableReset() = default;
LayerTableReset::~LayerTableReset() = default;

void LayerTableReset::Take()
{
    // The build comes before any copying, so the record describes the fresh state and not what an
    // input left behind.
    BuildLayerTable();
    AppState* state = AppState::Current();
    entries.clear();
    liveEntries.clear();
    table = state ? state->layerTable.get() : nullptr;
    if (!state)
        return;
    for (int i = 0; state->layerTable && i < state->layerTable->Size(); ++i) {
        const LayerEntry* entry = state->layerTable->At(i);
        // A null entry is recorded as null in both vectors, so index i remains slot i of the
        // table.
        liveEntries.push_back(entry);
        entries.push_back(entry ? std::make_unique<LayerEntry>(*entry) : nullptr);
    }
    Record(state->vectorLayers, vectorSettings, liveVector);
    Record(state->imageLayers, imageSettings, liveImage);
}

bool LayerTableReset::SameObjects() const
{
    const AppState* state = AppState::Current();
    if (!state || state->layerTable.get() != table)
        return false;
    // The addresses are equal at this point, so a recorded table that is not null means the live
    // one can be followed too.
    if (table) {
        if (state->layerTable->Size() != int(liveEntries.size()))
            return false;
        for (int i = 0; i < state->layerTable->Size(); ++i) {
            if (state->layerTable->At(i) != liveEntries[size_t(i)])
                return false;
        }
    }
    return SameList(state->vectorLayers, liveVector) && SameList(state->imageLayers, liveImage);
}

void LayerTableReset::Restore()
{
    // The record fits just the objects it was taken from. After a replacement or a change of
    // length its indexes and entry pointers would no longer match, so a new build replaces it.
    if (!SameObjects()) {
        Take();
        return;
    }
    AppState* state = AppState::Current();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Assigns into the existing object rather than replacing it, so settings that point at
        // this entry stay valid.
        if (entries[i])
            *state->layerTable->At(int(i)) = *entries[i];
    }
    PutBack(state->vectorLayers, vectorSettings);
    PutBack(state->imageLayers, imageSettings);
}

QString LayerTableReset::DifferenceFromFreshBuild() const
{
    AppState* state = AppState::Current();
    if (!state)
        return {};
    // Although the method is const, it changes the application's state until the end. Moving the
    // lists hands over their pointers, so the settings keep the addresses that SameObjects()
    // compares.
    Owned<LayerTable> liveTable = std::move(state->layerTable);
    std::vector<Owned<CutSetting>> liveVectorList = std::move(state->vectorLayers);
    std::vector<Owned<CutSetting>> liveImageList = std::move(state->imageLayers);
    state->layerTable = NoOwned<LayerTable>();
    // A moved-from vector is valid but its contents are unspecified; clearing makes sure the build
    // starts from empty lists.
    state->vectorLayers.clear();
    state->imageLayers.clear();

    BuildLayerTable();
    QString difference;
    const LayerTable* fresh = state->layerTable.get();
    // A missing table counts as -1, which keeps it apart from an empty one of size 0 and lets the
    // loop below run zero times.
    const int liveSize = liveTable ? liveTable->Size() : -1;
    if (liveSize != (fresh ? fresh->Size() : -1))
        difference = QStringLiteral("the table's size differs");
    // The test of difference also protects the access to fresh: after a size mismatch it may be
    // null or shorter than the live table.
    for (int i = 0; difference.isEmpty() && i < liveSize; ++i) {
        const QString d = CompareEntries(liveTable->At(i), fresh->At(i));
        if (!d.isEmpty())
            difference = QStringLiteral("table entry %1: %2").arg(i).arg(d);
    }
    // The lists are compared only when the table agrees, and the image list only when the vector
    // list does too, so the text names the first difference.
    if (difference.isEmpty())
        difference = CompareLists("vector", liveVectorList, liveTable.get(), state->vectorLayers, fresh);
    if (difference.isEmpty())
        difference = CompareLists("image", liveImageList, liveTable.get(), state->imageLayers, fresh);

    // The settings refer to the table's entries: let them go first.
    state->vectorLayers = std::move(liveVectorList);
    state->imageLayers = std::move(liveImageList);
    state->layerTable = std::move(liveTable);
    return difference;
}
