/*
 * Pins down how a cut layer's settings behave: defaults, change reporting, copying, cloning,
 * resets, tab previews, library links and automatic fill rotation. A setting holds a list of
 * sub-layers, one per pass, plus parameters of its own and a pointer to a layer entry that is
 * either private to it or shared. Many tests vary one member and compare the result with a fresh
 * setting, so the default values serve as the common baseline. The sub-layer field table drives
 * the checks that must cover each listed member. The fake library lets links be resolved against
 * settings that live on the test's stack.
 */
#include "document/cutlibrarylookup.h"
#include "document/cutsetting.h"

#include <QMap>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Changes the one member a table row describes, through the member pointer that fits its kind. The
// new value differs from the old for each kind handled here, so a comparison has something to
// find. Flipping a bool twice restores it, so callers flip a field once per sub-layer.
void Flip(const SubLayerField& f, SubLayer& s)
{
    switch (f.kind) {
    case SubLayerField::Int: s.*(f.intMember) += 1; break;
    case SubLayerField::Float: s.*(f.floatMember) += 1.0f; break;
    case SubLayerField::Bool: s.*(f.boolMember) = !(s.*(f.boolMember)); break;
    case SubLayerField::String: s.*(f.stringMember) += QStringLiteral("x"); break;
    }
}

CutSetting WithTypes(std::initializer_list<int> types)
{
    CutSetting s;
    // A new setting already holds one Line sub-layer; without the clear it would stand in front of
    // the requested ones.
    s.subLayers.clear();
    for (int t : types) {
        SubLayer sub;
        sub.type = t;
        s.subLayers.append(sub);
    }
    return s;
}

QVector<int> Types(const CutSetting& s)
{
    QVector<int> types;
    for (const SubLayer& sub : s.subLayers)
        types << sub.type;
    return types;
}

// A material library stand-in: link paths mapped to settings. The entry
// handles it gives out are opaque to the layer, as the real library's are.
class FakeLibrary : public CutLibraryLookup {
public:
    // The map borrows its settings: they must outlive the library and stay at the same address
    // while it is in use. Keys compare case-sensitively.
    QMap<QString, const CutSetting*> entries;
    const CutLibraryEntry* FindEntryByLinkPath(const QString& path) const override
    {
        auto it = entries.find(path);
        // The handle is simply the setting's address under another type. It is never dereferenced
        // as an entry, and GetEntrySetting casts it back to the type it came from.
        return it == entries.end() ? nullptr : reinterpret_cast<const CutLibraryEntry*>(it.value());
    }
    const CutSetting* GetEntrySetting(const CutLibraryEntry* entry) const override
    {
        return reinterpret_cast<const CutSetting*>(entry);
    }
};

} // namespace

TEST(CutSetting, NewSettingHasTheFixedDefaults)
{
    const CutSetting s;
    ASSERT_EQ(s.subLayers.size(), 1);
    // The sub-layer values come first, then those of the layer itself. Other tests rely on several
    // of them, such as speed 100 and tab size 0.5.
    const SubLayer& sub = s.GetSubLayer();
    EXPECT_EQ(sub.type, int(CutType::Line));
    EXPECT_EQ(sub.minPower, 20.0f);
    EXPECT_EQ(sub.maxPower, 20.0f);
    EXPECT_EQ(sub.speed, 100.0f);
    EXPECT_EQ(sub.numPasses, 1);
    EXPECT_EQ(sub.frequency, 20000);
    EXPECT_EQ(sub.JumpSpeed, 4000.5f);
    EXPECT_EQ(sub.leadStyle, 1);
    EXPECT_EQ(sub.scanOpt, 2);
    EXPECT_EQ(sub.overscanPercent, 2.5f);
    EXPECT_EQ(s.ditherMode, int(ImageMode::Stucki));
    EXPECT_EQ(s.dpi, 254.0f);
    EXPECT_EQ(s.cellsPerInch, 50.0f);
    EXPECT_EQ(s.halftoneAngle, 22.5f);
    EXPECT_EQ(s.priority, 0);
    EXPECT_EQ(s.globalRepeat, 1);
    EXPECT_TRUE(s.frame);
    EXPECT_TRUE(s.doOutput);
    EXPECT_FALSE(s.hide);
    EXPECT_EQ(s.tabCount, -1);
    EXPECT_EQ(s.tabSpacing, 50.0f);
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.useCount, 0);
    EXPECT_EQ(s.linkedEntry, nullptr);
    EXPECT_EQ(s.relatedSetting, nullptr);

    // Even a setting that was never attached to a layer has an entry, so callers can read the
    // index and colour without a null check.
    ASSERT_NE(s.GetLayerEntry(), nullptr);
    EXPECT_TRUE(s.GetLayerEntry()->isPrivate);
    EXPECT_EQ(s.GetLayerEntry()->index, 0);
    EXPECT_EQ(s.GetLayerEntry()->kind, 0);
    EXPECT_EQ(s.GetLayerEntry()->useCount, 0);
    EXPECT_EQ(s.GetTypeName(), "Cut");
    EXPECT_TRUE(s.HasLine());
    EXPECT_FALSE(s.HasAnyFill());
}

TEST(CutSetting, EveryFieldReportsItsChangedId)
{
    // Every sub-layer member, flipped in the first sub-layer. Members without
    // an id of their own surface as 46 at the layer level, whether the
    // sub-layer list put 46 first or not.
    for (int i = 0; i < SubLayer::FieldCount(); ++i) {
        const SubLayerField& f = SubLayer::Fields()[i];
        SCOPED_TRACE(f.key);
        CutSetting a;
        CutSetting b = a;
        Flip(f, b.GetSubLayer());
        QVector<int> expected;
        // A negative id marks a member whose change is not reported, so the expected list stays
        // empty.
        if (f.changedId >= 0)
            expected = {f.changedId};
        // The comparison must give the same answer from either side.
        EXPECT_EQ(a.GetChangedFields(b), expected);
        EXPECT_EQ(b.GetChangedFields(a), expected);
    }

    // Every member of the layer itself.
    struct Case {
        const char* field;
        std::function<void(CutSetting&)> change;
        QVector<int> ids;
    };
    // The tab layout members share id 48, which appears once even when two of them change. The
    // expected lists are ordered: 46 raised by a sub-layer goes ahead of layer ids such as 18,
    // whereas the name's id 1 precedes the speed's 8.
    const Case cases[] = {
        {"LinkPath", [](CutSetting& s) { s.LinkPath = "Wood/3.0000/Cut"; }, {54}},
        {"name", [](CutSetting& s) { s.name = "C07"; }, {1}},
        {"tabsEnabled", [](CutSetting& s) { s.tabsEnabled = true; }, {50}},
        {"manualTabs", [](CutSetting& s) { s.manualTabs = false; }, {47}},
        {"tabSize", [](CutSetting& s) { s.tabSize = 1; }, {48}},
        {"tabCount", [](CutSetting& s) { s.tabCount = 4; }, {48}},
        {"tabCountMax", [](CutSetting& s) { s.tabCountMax = 8; }, {48}},
        {"limitMaxTabs", [](CutSetting& s) { s.limitMaxTabs = true; }, {48}},
        {"tabSpacing", [](CutSetting& s) { s.tabSpacing = 20; }, {48}},
        {"skipInnerTabs", [](CutSetting& s) { s.skipInnerTabs = true; }, {48}},
        {"tabsUseSpacing", [](CutSetting& s) { s.tabsUseSpacing = false; }, {48}},
        {"tabCutPower", [](CutSetting& s) { s.tabCutPower = 5; }, {48}},
        {"two tab layout fields", [](CutSetting& s) { s.tabSize = 2; s.tabCount = 3; }, {48}},
        {"doOutput", [](CutSetting& s) { s.doOutput = false; }, {17}},
        {"frame", [](CutSetting& s) { s.frame = false; }, {16}},
        {"hide", [](CutSetting& s) { s.hide = true; }, {18}},
        {"globalRepeat", [](CutSetting& s) { s.globalRepeat = 3; }, {15}},
        {"negative", [](CutSetting& s) { s.negative = true; }, {37}},
        {"passThrough", [](CutSetting& s) { s.passThrough = true; }, {38}},
        {"ditherMode", [](CutSetting& s) { s.ditherMode = 0; }, {39}},
        {"dpi", [](CutSetting& s) { s.dpi = 300; }, {40}},
        {"usePen", [](CutSetting& s) { s.usePen = true; }, {51}},
        {"cleanupPass", [](CutSetting& s) { s.cleanupPass = true; }, {46}},
        {"linkDPItoInterval", [](CutSetting& s) { s.linkDPItoInterval = false; }, {46}},
        {"cellsPerInch", [](CutSetting& s) { s.cellsPerInch = 60; }, {46}},
        {"halftoneAngle", [](CutSetting& s) { s.halftoneAngle = 45; }, {46}},
        {"a second sub-layer", [](CutSetting& s) { s.subLayers.append(SubLayer()); }, {46, 55}},
        {"name and speed", [](CutSetting& s) { s.name = "x"; s.GetSubLayer().speed = 7; }, {1, 8}},
        {"hide and a galvo timing", [](CutSetting& s) { s.hide = true; s.GetSubLayer().End_TC = 1; }, {46, 18}},
        // Identity and working state are not settings an undo record restores.
        {"priority", [](CutSetting& s) { s.priority = 5; }, {}},
        {"useCount", [](CutSetting& s) { s.useCount = 5; }, {}},
        {"changed", [](CutSetting& s) { s.changed = false; }, {}},
        {"subLayerIndex", [](CutSetting& s) { s.subLayerIndex = 2; }, {}},
        {"previewTabs", [](CutSetting& s) { s.previewTabs.tabSize = 9; }, {}},
        {"previewTabsActive", [](CutSetting& s) { s.previewTabsActive = true; }, {}},
        {"plannerFlag", [](CutSetting& s) { s.plannerFlag = false; }, {}},
        {"relatedSetting", [](CutSetting& s) { s.relatedSetting = &s; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Both sides start from the defaults, so the lambda makes the only difference between
        // them. In the relatedSetting row the pointer refers to b itself, which lives until the
        // comparison is done.
        const CutSetting a;
        CutSetting b;
        c.change(b);
        EXPECT_EQ(b.GetChangedFields(a), c.ids);
    }
}

TEST(CutSetting, ChangedFieldsOfLaterSubLayersAndOfTheTabRequest)
{
    CutSetting a = WithTypes({CutType::Fill, CutType::Line});
    CutSetting b = a;
    b.subLayers[1].minPower = 35;
    EXPECT_EQ(a.GetChangedFields(b), QVector<int>({2}));
    b.subLayers[0].speed = 10;
    // Ids follow the order of the sub-layers, not the order of the edits: 8 from the first pass,
    // then 2 from the second.
    EXPECT_EQ(a.GetChangedFields(b), QVector<int>({8, 2}));
    b.subLayers[1].perfLen = 3;
    // perfLen has no id of its own, so the second pass now yields a list that starts with 46. That
    // list is dropped together with its 2, and 46 is put at the front of the layer's result,
    // leaving 46 and the first pass's 8.
    EXPECT_EQ(a.GetChangedFields(b), QVector<int>({46, 8})) << "a list led by 46 is dropped";

    CutSetting one;
    const QVector<int> ids = one.GetChangedFields(a);
    ASSERT_FALSE(ids.isEmpty());
    // With one sub-layer against two, only the leading 46 and the presence of 55 are fixed; the
    // rest of the list is left open.
    EXPECT_EQ(ids.first(), 46);
    EXPECT_TRUE(ids.contains(55));

    CutSetting clearing;
    clearing.clearTabsRequested = true;
    // Comparing the setting with itself rules out parameter differences, so 49 can come only from
    // the pending request.
    EXPECT_EQ(clearing.GetChangedFields(clearing), QVector<int>({49}));
    EXPECT_EQ(CutSetting().GetChangedFields(clearing), QVector<int>()) << "only this side's request counts";
}

TEST(CutSetting, SelfAssignmentKeepsPrivateEntry)
{
    CutSetting s = WithTypes({CutType::Fill, CutType::Line});
    // The raw pointer is kept to prove that the entry survives as the same object, not as an equal
    // replacement.
    LayerEntry* entry = s.GetLayerEntry();
    ASSERT_TRUE(entry->isPrivate);
    entry->index = 7;
    entry->color = QColor(200, 10, 10);
    entry->name = "Engrave";
    entry->useCount = 3;
    s.name = "C07";
    s.useCount = 3;

    CutSetting& alias = s;
    // Source and target are one object here. An assignment that released the private entry or
    // emptied the pass list before reading the source would lose both.
    s = alias;
    // This has to be an ASSERT: if the entry had been replaced, the reads through the old pointer
    // below would touch freed memory.
    ASSERT_EQ(s.GetLayerEntry(), entry);
    EXPECT_EQ(entry->index, 7);
    EXPECT_EQ(entry->color, QColor(200, 10, 10));
    EXPECT_EQ(entry->name, "Engrave");
    EXPECT_EQ(entry->useCount, 3);
    EXPECT_EQ(s.name, "C07");
    EXPECT_EQ(s.useCount, 3);
    EXPECT_EQ(Types(s), QVector<int>({CutType::Fill, CutType::Line}));

    // Copying the parameters from itself keeps every pass too.
    s.CopyFrom(s, -1);
    EXPECT_EQ(Types(s), QVector<int>({CutType::Fill, CutType::Line}));
    // Index 1 selects the second pass, so the list shrinks to it alone. The pass has to be read
    // before the list it sits in is overwritten.
    s.CopyFrom(s, 1);
    EXPECT_EQ(Types(s), QVector<int>({CutType::Line}));
    // Setting the entry it already holds must not free it first.
    s.SetLayerEntry(s.GetLayerEntry());
    EXPECT_EQ(s.GetLayerEntry(), entry);
}

TEST(CutSetting, CopiesDuplicatePrivateEntriesAndShareTableEntries)
{
    // This entry lives on the stack and belongs to no setting. It is declared before the settings
    // that point to it, so it is destroyed after them.
    LayerEntry shared;
    shared.index = 4;
    shared.kind = 1;
    shared.color = Qt::blue;

    auto original = std::make_unique<CutSetting>();
    original->GetLayerEntry()->index = 12;
    original->GetLayerEntry()->color = Qt::green;
    original->GetLayerEntry()->useCount = 5;
    original->name = "C12";
    original->priority = 3;
    original->useCount = 5;
    // These members are moved away from their defaults so that the checks on the copy can tell a
    // reset value from one that was carried over.
    original->changed = false;
    original->subLayerIndex = 2;
    original->clearTabsRequested = true;
    original->BeginTabPreview(true);

    CutSetting copy(*original);
    ASSERT_NE(copy.GetLayerEntry(), original->GetLayerEntry());
    EXPECT_TRUE(copy.GetLayerEntry()->isPrivate);
    EXPECT_EQ(copy.GetLayerEntry()->index, 12);
    EXPECT_EQ(copy.GetLayerEntry()->color, QColor(Qt::green));
    // The new entry takes over index and colour but starts with no uses, because nothing refers to
    // the copy's layer yet.
    EXPECT_EQ(copy.GetLayerEntry()->useCount, 0);
    EXPECT_EQ(copy.name, "C12");
    EXPECT_EQ(copy.priority, 3);
    EXPECT_EQ(copy.useCount, 0);
    // Working state starts afresh in a copy: it counts as changed, has no tab preview running and
    // carries no pending request to clear tabs. Name and priority do come along.
    EXPECT_TRUE(copy.changed);
    EXPECT_EQ(copy.subLayerIndex, 0);
    EXPECT_FALSE(copy.clearTabsRequested);
    EXPECT_FALSE(copy.previewTabsActive);
    EXPECT_FALSE(copy.previewTabs.tabsEnabled);

    CutSetting assigned;
    // A non-zero count on the target shows that assignment neither takes the source's 5 nor resets
    // to 0.
    assigned.useCount = 2;
    assigned = *original;
    EXPECT_NE(assigned.GetLayerEntry(), original->GetLayerEntry());
    EXPECT_EQ(assigned.GetLayerEntry()->index, 12);
    EXPECT_EQ(assigned.useCount, 2) << "assignment keeps the target's identity";

    // Destroying the source turns an entry pointer that was shared by mistake into a dangling one,
    // so the reads below prove that each copy owns its own.
    original.reset();
    EXPECT_EQ(copy.GetLayerEntry()->index, 12) << "the copy's entry outlives the original";
    EXPECT_EQ(assigned.GetLayerEntry()->color, QColor(Qt::green));

    CutSetting onTable;
    onTable.SetLayerEntry(&shared);
    EXPECT_EQ(onTable.GetLayerEntry(), &shared);
    CutSetting sharing(onTable);
    EXPECT_EQ(sharing.GetLayerEntry(), &shared);
    copy = onTable; // drops the private entry it held (the leak checker watches)
    EXPECT_EQ(copy.GetLayerEntry(), &shared);
    // The temporary clone lives until the end of the full expression, long enough to compare the
    // pointer.
    EXPECT_EQ(onTable.Clone(-1)->GetLayerEntry(), &shared);
}

TEST(CutSetting, CloneTakesOneSubLayerOrADefaultLine)
{
    struct Case {
        int n;
        QVector<int> types;
    };
    // -1 keeps all the passes, a valid index keeps that pass alone, and anything else, including
    // -2 and the first index past the end, gives one default Line pass.
    const Case cases[] = {
        {-1, {CutType::Fill, CutType::Line}},
        {0, {CutType::Fill}},
        {1, {CutType::Line}},
        {2, {CutType::Line}},
        {5, {CutType::Line}},
        {-2, {CutType::Line}},
    };
    CutSetting source = WithTypes({CutType::Fill, CutType::Line});
    source.subLayers[0].speed = 300;
    source.subLayers[1].speed = 20;
    source.subLayers[1].tabsEnabled = true;
    source.name = "C02";
    source.priority = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::unique_ptr<CutSetting> clone = source.Clone(c.n);
        EXPECT_EQ(Types(*clone), c.types);
        // The clone records the requested index as given, even when no such pass exists.
        EXPECT_EQ(clone->subLayerIndex, c.n);
        EXPECT_EQ(clone->name, "C02");
        EXPECT_EQ(clone->priority, 6);
        EXPECT_NE(clone->GetLayerEntry(), source.GetLayerEntry());
        // The clone's layer flag must agree with its own first pass. Only the source's second pass
        // has tabs, so the flag is set for index 1 and clear for -1 and 0.
        EXPECT_EQ(clone->tabsEnabled, clone->GetSubLayer().tabsEnabled);
    }
    EXPECT_EQ(source.Clone(1)->GetSpeed(), 20.0f);
    EXPECT_TRUE(source.Clone(1)->tabsEnabled);
    EXPECT_EQ(source.Clone(5)->GetSpeed(), 100.0f) << "out of range gives a default pass";
}

TEST(CutSetting, EditingTheFirstSubLayerTouchesOnlyThisSetting)
{
    CutSetting a = WithTypes({CutType::Fill, CutType::Line});
    CutSetting b(a);
    // GetSubLayer hands out a writable reference. The write has to stay in b even though b was
    // copied from a, so the copies may not share pass storage when one is edited.
    b.GetSubLayer().speed = 55;
    EXPECT_EQ(a.GetSpeed(), 100.0f);
    EXPECT_EQ(b.GetSpeed(), 55.0f);
    SubLayer copy = b.GetSubLayerCopy();
    copy.speed = 1;
    EXPECT_EQ(b.GetSpeed(), 55.0f);
}

TEST(CutSetting, QueriesLookAtTheRightSubLayers)
{
    struct Case {
        QVector<int> types;
        bool tool, image, anyFill, fill, offset, line;
    };
    // Tool and image depend on the first pass alone: Line followed by Image or Tool counts as
    // neither. The line query also finds a later pass, as Fill followed by Line shows. An image is
    // not a fill, and the unknown type 42 matches no query.
    const Case cases[] = {
        {{CutType::Line}, false, false, false, false, false, true},
        {{CutType::Fill, CutType::Line}, false, false, true, true, false, true},
        {{CutType::OffsetFill}, false, false, true, false, true, false},
        {{CutType::Image}, false, true, false, false, false, false},
        {{CutType::Line, CutType::Image}, false, false, false, false, false, true},
        {{CutType::Tool}, true, false, false, false, false, false},
        {{CutType::Line, CutType::Tool}, false, false, false, false, false, true},
        {{42}, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        CutSetting s;
        s.subLayers.clear();
        for (int t : c.types) {
            SubLayer sub;
            sub.type = t;
            s.subLayers.append(sub);
        }
        SCOPED_TRACE(c.types.first());
        // Calling through the base reference checks that the queries declared there see this
        // setting's passes.
        const CutBase& base = s;
        EXPECT_EQ(base.IsTool(), c.tool);
        EXPECT_EQ(base.IsImage(), c.image);
        EXPECT_EQ(base.HasAnyFill(), c.anyFill);
        EXPECT_EQ(base.HasFill(), c.fill);
        EXPECT_EQ(base.HasOffsetFill(), c.offset);
        EXPECT_EQ(base.HasLine(), c.line);
    }
}

TEST(CutSetting, ResetsLeaveIdentityAndTheUntouchedParameters)
{
    CutSetting s = WithTypes({CutType::Fill, CutType::Line});
    // With each listed member moved off its default in both passes, a reset leaves a visible trace
    // wherever it acts and wherever it doesn't.
    for (SubLayer& sub : s.subLayers)
        for (int i = 0; i < SubLayer::FieldCount(); ++i)
            Flip(SubLayer::Fields()[i], sub);
    s.globalRepeat = 4;
    s.tabSize = 3;
    s.tabsEnabled = true;
    s.previewTabs.tabCount = 9;
    s.dpi = 600;
    s.name = "C01";
    s.useCount = 2;

    // The first reset runs on a copy, so s keeps its flipped values for the full reset below.
    CutSetting extended(s);
    extended.ResetExtendedParameters();
    ASSERT_EQ(extended.subLayers.size(), 2);
    // Keys that the extended reset returns to default. A member missing from this set must keep
    // its flipped value, so a new sub-layer field that the reset covers has to be added here too.
    const QSet<QString> reset = {
        "frequency", "overrideFrequency", "QPulseWidth", "LaserOn_TC", "LaserOff_TC", "End_TC",
        "Polygon_TC", "JumpSpeed", "MinJumpDelay", "MaxJumpDelay", "JumpDistLimit", "wobbleEnable",
        "OverrideGalvoTimings", "useAltSource", "PPI", "enablePPI", "blowerSpeedOverride",
        "blowerSpeedPercent", "overcut", "rampLength", "leadIn", "leadOut", "leadLength",
        "leadAngle", "bidir", "crossHatch", "angle", "floodFill", "scanOpt", "kerf", "perforate",
        "forceConstantPower"};
    for (const SubLayer& sub : extended.subLayers) {
        for (int i = 0; i < SubLayer::FieldCount(); ++i) {
            const SubLayerField& f = SubLayer::Fields()[i];
            // The test works in both directions: a listed key may no longer differ from the
            // default, and any other key still must.
            EXPECT_EQ(f.Differs(sub, SubLayer()), !reset.contains(f.key)) << f.key;
        }
    }
    EXPECT_EQ(extended.globalRepeat, 1);
    EXPECT_EQ(extended.tabSize, 0.5f);
    EXPECT_FALSE(extended.tabsEnabled);
    EXPECT_EQ(extended.previewTabs.tabCount, -1);
    // Image parameters such as dpi are outside the extended reset.
    EXPECT_EQ(extended.dpi, 600.0f);

    s.priority = 4;
    s.LinkPath = "a/b/c";
    s.BeginTabPreview(false);
    s.ResetToDefaults();
    EXPECT_EQ(s.subLayers.size(), 1);
    // Comparing with a fresh setting covers the reported members in one go. Id 1 is the name; the
    // absence of 54 shows that the link path was cleared as well.
    EXPECT_EQ(s.GetChangedFields(CutSetting()), QVector<int>({1})) << "only the kept name differs";
    // Priority, preview state and use count never show up among the changed ids, so they need
    // checks of their own.
    EXPECT_EQ(s.priority, 0);
    EXPECT_FALSE(s.previewTabsActive);
    EXPECT_EQ(s.useCount, 2);
}

TEST(CutSetting, TabPreviewCopiesTheLayoutAndEndsWithDefaults)
{
    CutSetting s = WithTypes({CutType::Line, CutType::Line});
    s.tabSize = 2;
    s.tabCount = 6;
    s.manualTabs = false;
    s.changed = false;
    // The argument asks for tabs in the preview. With false and no tabs on the layer, the preview
    // takes the size, count and manual flag but shows no tabs.
    s.BeginTabPreview(false);
    EXPECT_TRUE(s.previewTabsActive);
    EXPECT_TRUE(s.changed);
    EXPECT_FALSE(s.previewTabs.tabsEnabled);
    EXPECT_EQ(s.previewTabs.tabSize, 2.0f);
    EXPECT_EQ(s.previewTabs.tabCount, 6);
    EXPECT_FALSE(s.previewTabs.manualTabs);
    // A second call while a preview is active takes effect without ending the first.
    s.BeginTabPreview(true);
    EXPECT_TRUE(s.previewTabs.tabsEnabled);
    s.EndTabPreview();
    EXPECT_FALSE(s.previewTabsActive);
    EXPECT_EQ(s.previewTabs.tabSize, 0.5f);
    EXPECT_TRUE(s.previewTabs.manualTabs);
    // Ending the preview resets only the preview's layout; the layer's own tab size stays at 2.
    EXPECT_EQ(s.tabSize, 2.0f);

    // Tabs on the second pass alone are enough for the layer to count as having tabs.
    s.subLayers[1].tabsEnabled = true;
    EXPECT_TRUE(s.HasTabs());
    EXPECT_TRUE(s.UpdateTabsEnabled());
    s.BeginTabPreview(false);
    // The argument is false again, but now the layer has tabs of its own, so the preview shows
    // them.
    EXPECT_TRUE(s.previewTabs.tabsEnabled);
    // Switching tabs off has to reach the passes too; otherwise the second pass would still make
    // HasTabs true.
    s.SetTabsEnabled(false);
    EXPECT_FALSE(s.HasTabs());
    EXPECT_FALSE(s.tabsEnabled);
}

TEST(CutSetting, LinkFollowsOnlyEntriesOfTheSameCutType)
{
    // Both entries are declared before the library, which stores only their addresses.
    const CutSetting lineEntry = WithTypes({CutType::Line});
    const CutSetting fillEntry = WithTypes({CutType::Fill, CutType::Line});
    FakeLibrary library;
    library.entries["Wood/3.0000/Cut"] = &lineEntry;
    library.entries["Wood/3.0000/Engrave"] = &fillEntry;

    CutSetting layer = WithTypes({CutType::Fill});
    layer.LinkPath = "Wood/3.0000/Cut";
    EXPECT_FALSE(layer.ResolveLink(&library));
    EXPECT_EQ(layer.linkedEntry, nullptr);
    // Without a usable link the layer stands in for itself, so callers always get a setting to
    // work with here.
    EXPECT_EQ(layer.GetLinkedSetting(&library), &layer);
    EXPECT_EQ(layer.LinkPath, "Wood/3.0000/Cut") << "a link of another type is ignored, not broken";

    layer.LinkPath = "Wood/3.0000/Engrave";
    // The entry has an extra Line pass that the layer lacks; a Fill layer still matches it.
    EXPECT_TRUE(layer.ResolveLink(&library));
    EXPECT_NE(layer.linkedEntry, nullptr);
    EXPECT_EQ(layer.GetLinkedSetting(&library), &fillEntry);

    // Only the case of one letter differs, and the lookup must not find the entry.
    layer.LinkPath = "Wood/3.0000/engrave";
    EXPECT_FALSE(layer.ResolveLink(&library));
    EXPECT_EQ(layer.linkedEntry, nullptr) << "a failed lookup forgets the previous entry";
    layer.LinkPath.clear();
    EXPECT_FALSE(layer.ResolveLink(&library));
    layer.LinkPath = "Wood/3.0000/Engrave";
    EXPECT_FALSE(layer.ResolveLink(nullptr)) << "no library loaded";
    // The path is valid at this point, so it is the null library alone that makes the layer fall
    // back to itself.
    EXPECT_EQ(layer.GetLinkedSetting(nullptr), &layer);
}

TEST(CutSetting, AutoRotateAdvancesOnlyCountingFills)
{
    CutSetting s = WithTypes({CutType::Fill, CutType::Fill, CutType::Line});
    for (SubLayer& sub : s.subLayers) {
        sub.autoRotate = true;
        sub.anglePerPass = 15;
        sub.numPasses = 2;
    }
    // The second fill is excluded by its own output switch, the third pass by being a Line, which
    // leaves one pass that may rotate.
    s.subLayers[1].suboutput = false;
    EXPECT_TRUE(s.HasAutoRotateFill());
    EXPECT_TRUE(s.AdvanceAutoRotate());
    EXPECT_TRUE(s.AdvanceAutoRotate());
    // Each advance adds the angle for all passes of the run: 2 passes * 15 degrees = 30, and two
    // advances make 60.
    EXPECT_EQ(s.subLayers[0].autoRotateOffset, 60.0f);
    EXPECT_EQ(s.subLayers[1].autoRotateOffset, 0.0f);
    EXPECT_EQ(s.subLayers[2].autoRotateOffset, 0.0f);

    // A layer that is not output has nothing to rotate, so the offset must stay at 60.
    s.doOutput = false;
    EXPECT_FALSE(s.HasAutoRotateFill());
    EXPECT_FALSE(s.AdvanceAutoRotate());
    EXPECT_EQ(s.subLayers[0].autoRotateOffset, 60.0f);

    s.doOutput = true;
    // With no angle per pass a rotation would change nothing, so the fill no longer counts even
    // with autoRotate set.
    s.subLayers[0].anglePerPass = 0;
    EXPECT_FALSE(s.HasAutoRotateFill());
}
