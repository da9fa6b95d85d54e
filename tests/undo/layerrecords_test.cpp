/*
 * Checks the undo records that edit cut layers, the assignment of shapes to layers, tabs and the
 * material height. Many tests build a record directly on the stack: its constructor already makes
 * the change, Undo() takes it back and Redo() repeats it. Others push the record on the undo list,
 * and their expected event strings then end in 1001,1007, which directly built records do not
 * show. A table with one row per field id drives the largest test, which tries every id with every
 * kind of value and reads the result back through a helper that does not depend on the record.
 */
#include <gtest/gtest.h>

#include <QtGlobal>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layertable.h"
#include "document/sublayer.h"
#include "shaperecordfixture.h"
#include "undo/undochangecutindex.h"
#include "undo/undochangecutpriority.h"
#include "undo/undochangecutpriority_bulk.h"
#include "undo/undochangecutsetting.h"
#include "undo/undochangetabs.h"
#include "undo/undochangetabtype.h"
#include "undo/undoeditmaterialheight.h"
#include "undo/undoreplacecutsetting.h"

namespace {

// Debug lines written while it lives.
class LogCapture
{
public:
    // The handler is installed before current is set, which is why Handle tests the pointer.
    // Captured messages are not passed on to the previous handler. Captures must not be nested:
    // destroying the inner one clears current, and the outer one would collect nothing more.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::Handle); current = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList lines;

private:
    // Static because Qt takes a plain function pointer as its handler, so the object is reached
    // through current.
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (current)
            current->lines.append(text);
    }
    static inline LogCapture* current = nullptr;
    QtMessageHandler previous = nullptr;
};

// Gives the tests vector layers V0 to V5, whose priority equals their index, and image layers with
// priorities from 10 upwards. Expected values rely on these numbers, for instance a priority that
// returns to i after undo.
class UndoLayerRecordTest : public ShapeRecordFixture
{
protected:
    UndoLayerRecordTest()
    {
        // Layers of its own, from index 0, in place of the fixture's one.
        state.vectorLayers.clear();
        for (int i = 0; i < 6; ++i) {
            state.vectorLayers.push_back(MakeOwned<CutSetting>());
            state.vectorLayers.back()->priority = i;
            state.vectorLayers.back()->name = QString("V%1").arg(i);
        }
        for (int i = 0; i < 2; ++i) {
            state.imageLayers.push_back(MakeOwned<CutSetting>());
            state.imageLayers.back()->priority = 10 + i;
            state.imageLayers.back()->subLayers[0].type = CutType::Image;
        }
    }
    // The state owns the layer; the pointer is borrowed and lasts as long as the entry in the
    // vector.
    CutSetting* V(int i) { return state.vectorLayers[size_t(i)].get(); }
    // Shared layer entries 0-5 for the vector layers.
    void MakeLayerTable()
    {
        // Called by the two tests that change the cut index. An entry must be in the table before
        // At(i) can hand it to the layer, hence the push first and the link after it.
        state.layerTable = MakeOwned<LayerTable>();
        for (int i = 0; i < 6; ++i) {
            auto entry = std::make_unique<LayerEntry>();
            entry->index = i;
            entry->kind = 1;
            state.layerTable->entries.push_back(std::move(entry));
            V(i)->SetLayerEntry(state.layerTable->At(i));
        }
    }
    CutSetting* I(int i) { return state.imageLayers[size_t(i)].get(); }
};

// The kind of value a field accepts. None marks ids that accept nothing. The same type also
// selects the constructor under test, so a row's kind can be compared directly with the kind
// given.
enum Kind { None, Int, Real, Flag, Text };
struct FieldRow
{
    int id;
    Kind kind;
    const char* key;  // a sub-layer key, or a layer member named here
    // True when the value belongs to one sub-layer and is read through the sub-layer table; false
    // when it belongs to the layer as a whole and Read() has to know its key.
    bool subLayer;
    // The exact name the record reports, whichever constructor is used, except for id 54 without a
    // text.
    const char* name;
};

// The layer fields by id, as the layer editor numbers them.
const FieldRow Fields[] = {
    {-1, None, "", false, "Set cut ???"},
    {0, Int, "type", true, "Set cut type"},
    {1, Text, "name", false, "Set cut name"},
    {2, Real, "minPower", true, "Set cut min power"},
    {3, Real, "maxPower", true, "Set cut max power"},
    {4, Flag, "defaultPower1", true, "Set cut default power"},
    {5, Real, "minPower2", true, "Set cut min power 2"},
    {6, Real, "maxPower2", true, "Set cut max power 2"},
    {7, Flag, "defaultPower2", true, "Set cut default power 2"},
    {8, Real, "speed", true, "Set cut speed"},
    {9, Flag, "defaultSpeed", true, "Set cut default speed"},
    {10, Real, "kerf", true, "Set cut kerf offset"},
    {11, Real, "zOffset", true, "Set cut Z Offset"},
    {12, Real, "uOffset", true, "Set cut U Offset"},
    {13, Real, "overcut", true, "Set over-cut distance"},
    {14, Int, "scanOpt", true, "Set scan optimization"},
    {15, Int, "globalRepeat", false, "Set cut repeat count"},
    {16, Flag, "frame", false, "Set cut frame flag"},
    {17, Flag, "doOutput", false, "Set cut output flag"},
    {18, Flag, "hide", false, "Set cut hide flag"},
    {19, Flag, "runBlower", true, "Set cut run blower flag"},
    {20, Flag, "autoBlower", true, "Set cut automatic blower flag"},
    {21, Flag, "bidir", true, "Set cut bidirectional flag"},
    {22, Flag, "crossHatch", true, "Set cut cross-hatch flag"},
    {23, Flag, "overscan", true, "Set cut ???"},
    {24, Real, "overscanPercent", true, "Set cut overscan percentage"},
    {25, Real, "dotWidth", true, "Set cut dot width"},
    {26, Flag, "useDotCorrection", true, "Set cut dot correction"},
    {27, None, "", false, "Set cut ???"},
    {28, Flag, "floodFill", true, "Set cut flood-fill flag"},
    {29, Flag, "enableLaser1", true, "Set enable laser 1 flag"},
    {30, Flag, "enableLaser2", true, "Set enable laser 2 flag"},
    {31, Int, "numPasses", true, "Set cut passes"},
    {32, Real, "zPerPass", true, "Set cut z-move per pass"},
    {33, Real, "anglePerPass", true, "Set cut angle per pass"},
    {34, Flag, "autoRotate", true, "Set auto-rotate flag"},
    {35, Real, "interval", true, "Set scan interval"},
    {36, Real, "angle", true, "Set scan angle"},
    {37, Flag, "negative", false, "Set scan negative flag"},
    {38, Flag, "passThrough", false, "Set scan pass-through flag"},
    {39, Int, "ditherMode", false, "Set scan mode"},
    {40, Real, "dpi", false, "Set scan DPI"},
    {41, Flag, "leadIn", true, "Set Lead-In"},
    {42, Flag, "leadOut", true, "Set Lead-Out"},
    {43, Real, "leadAngle", true, "Set Lead Angle"},
    {44, Real, "leadLength", true, "Set Lead Length"},
    {45, Int, "leadStyle", true, "Set Lead Style"},
    {46, None, "", false, "Set cut ???"},
    {47, None, "", false, "Set cut ???"},
    {48, None, "", false, "Set cut ???"},
    {49, None, "", false, "Set cut ???"},
    {50, None, "", false, "Set cut ???"},
    {51, Flag, "usePen", false, "Set cut ???"},
    {52, Real, "frequency", true, "Set Frequency"},
    {53, Real, "QPulseWidth", true, "Set Q-Pulse Width"},
    {54, Text, "LinkPath", false, "Link with cut library"},
    {55, None, "", false, "Set cut ???"},
};

// The value of a field as text, read by key: sub-layer members through the
// sub-layer table, the layer's own members by name.
QString Read(const CutSetting& s, const FieldRow& row, int n)
{
    if (row.subLayer) {
        // The result is used unchecked, so a key in the table that the sub-layer does not know
        // would crash here instead of failing a check.
        const SubLayerField* f = SubLayer::FindField(row.key);
        const SubLayer& sub = s.subLayers.at(n);
        switch (f->kind) {
        case SubLayerField::Int: return QString::number(sub.*(f->intMember));
        case SubLayerField::Float: return QString::number(double(sub.*(f->floatMember)));
        case SubLayerField::Bool: return QString::number(int(sub.*(f->boolMember)));
        case SubLayerField::String: return sub.*(f->stringMember);
        }
    }
    const QString key = row.key;
    if (key == "name") return s.name;
    if (key == "LinkPath") return s.LinkPath;
    if (key == "globalRepeat") return QString::number(s.globalRepeat);
    if (key == "frame") return QString::number(int(s.frame));
    if (key == "doOutput") return QString::number(int(s.doOutput));
    if (key == "hide") return QString::number(int(s.hide));
    if (key == "negative") return QString::number(int(s.negative));
    if (key == "passThrough") return QString::number(int(s.passThrough));
    if (key == "ditherMode") return QString::number(s.ditherMode);
    if (key == "dpi") return QString::number(double(s.dpi));
    if (key == "usePen") return QString::number(int(s.usePen));
    return QString();
}

// Every id from -1 to 55 through each of the four constructors: the name, the
// one field written (on sub-layer 1 of two), the value after undo, and which
// records change nothing.
TEST_F(UndoLayerRecordTest, FieldNames)
{
    for (const FieldRow& row : Fields) {
        for (Kind given : {Int, Real, Flag, Text}) {
            SCOPED_TRACE(QString("id %1, constructor %2").arg(row.id).arg(int(given)).toStdString());
            CutSetting setting;
            // With two sub-layers, the record edits number 1 and number 0 serves as the control.
            // The later check compares number 0 with the old value of number 1, so it depends on
            // both starting out alike.
            setting.subLayers.append(SubLayer());
            // A full copy to compare against. GetChangedFields() then shows not only that the
            // wanted field changed but that no other did.
            const CutSetting before(setting);
            const QString oldValue = row.kind == None ? QString() : Read(setting, row, 1);
            TakeEvents();
            std::unique_ptr<UndoChangeCutSetting> record;
            QString expected;
            {
                // The capture ends with this block, so it holds only what the constructor logs.
                LogCapture log;
                switch (given) {
                case Int:
                    // The type of the third argument selects the constructor, so qint32, float,
                    // bool and QString must be kept distinct in these four branches.
                    record = std::make_unique<UndoChangeCutSetting>(&setting, row.id, qint32(7), 1);
                    expected = "7";
                    break;
                case Real:
                    // 12.5 is exact in a float and reads back as "12.5". Id 52 keeps whole numbers
                    // only, so it gets a value with a fraction: 25000.7 must come back as "25000".
                    record = std::make_unique<UndoChangeCutSetting>(&setting, row.id, row.id == 52 ? 25000.7f : 12.5f, 1);
                    expected = row.id == 52 ? "25000" : "12.5";
                    break;
                case Flag:
                    // Writes the opposite of the current flag, because writing the same value
                    // would leave nothing to detect. For a row of another kind the value does not
                    // matter, as the record must refuse it.
                    record = std::make_unique<UndoChangeCutSetting>(&setting, row.id, oldValue != "1", 1);
                    expected = oldValue == "1" ? "0" : "1";
                    break;
                default:
                    // The explicit QString matters: a bare literal would convert to bool more
                    // readily and reach the flag constructor.
                    record = std::make_unique<UndoChangeCutSetting>(&setting, row.id, QString("lib/Plywood"), 1);
                    expected = "lib/Plywood";
                    break;
                }
                const bool active = row.kind == given;
                // Works both ways: a matching kind must log nothing, and a mismatch must log
                // something. For rows of kind None this means a log line from all four
                // constructors.
                EXPECT_EQ(log.lines.isEmpty(), active) << log.lines.join('|').toStdString();
            }
            // The library link is named by its new path, empty unless given.
            EXPECT_EQ(record->GetName(),
                      row.id == 54 && given != Text ? "Unlink from cut library" : row.name);
            const bool active = row.kind == given;
            EXPECT_EQ(record->IsActive(), active);
            if (active) {
                EXPECT_EQ(Read(setting, row, 1), expected);
                EXPECT_EQ(setting.GetChangedFields(before), QVector<int>{row.id});
                if (row.subLayer) {
                    EXPECT_EQ(Read(setting, row, 0), oldValue);
                }
                // The two text fields, ids 1 and 54, send one event more than the others.
                EXPECT_EQ(TakeEvents(), row.kind == Text ? "1010,1017,1015" : "1010,1017");
            } else {
                EXPECT_TRUE(setting.GetChangedFields(before).isEmpty());
                EXPECT_EQ(TakeEvents(), "");
            }
            // Undo and Redo are called on inactive records as well, and Undo must leave the
            // setting as it was.
            record->Undo();
            EXPECT_TRUE(setting.GetChangedFields(before).isEmpty());
            if (row.kind != None) {
                EXPECT_EQ(Read(setting, row, 1), oldValue);
            }
            record->Redo();
            if (active) {
                EXPECT_EQ(Read(setting, row, 1), expected);
            }
        }
    }
}

TEST_F(UndoLayerRecordTest, UnlinkingIsNamedByTheEmptyPath)
{
    CutSetting setting;
    setting.LinkPath = "lib/Old";
    // A null QString counts as an empty path, so the record takes the unlink name even though the
    // text constructor, the right one for this id, is used.
    UndoChangeCutSetting unlink(&setting, 54, QString(), 0);
    EXPECT_EQ(unlink.GetName(), "Unlink from cut library");
    EXPECT_EQ(setting.LinkPath, "");
    unlink.Undo();
    EXPECT_EQ(setting.LinkPath, "lib/Old");
}

TEST_F(UndoLayerRecordTest, TheFrequencyIsStoredWhole)
{
    CutSetting setting;
    setting.subLayers[0].frequency = 100;
    // The fraction is cut off, not rounded: 20000.7 gives 20000, where rounding would give 20001.
    UndoChangeCutSetting record(&setting, 52, 20000.7f, 0);
    EXPECT_EQ(setting.subLayers[0].frequency, 20000);
    record.Undo();
    EXPECT_EQ(setting.subLayers[0].frequency, 100);
    // A value beyond the integer range is held at its upper limit, 2147483647, where a plain cast
    // from float would be undefined behaviour.
    UndoChangeCutSetting huge(&setting, 52, 1.0e12f, 0);
    EXPECT_EQ(setting.subLayers[0].frequency, 2147483647);
}

TEST_F(UndoLayerRecordTest, ASubLayerOutOfRangeIsLoggedAndTheFirstIsEdited)
{
    CutSetting setting;
    LogCapture log;
    // The setting has one sub-layer, so the highest index is 0, the "max" in the message. The
    // record falls back to that index, reports it from GetSubLayer() and still makes the edit.
    UndoChangeCutSetting record(&setting, 8, 55.0f, 3);
    EXPECT_EQ(log.lines, QStringList{"Sub layer 3 specified, but max is 0"});
    EXPECT_EQ(setting.subLayers[0].speed, 55.0f);
    EXPECT_EQ(record.GetSubLayer(), 0);
}

TEST_F(UndoLayerRecordTest, AValueOfTheWrongKindIsLoggedAndChangesNothing)
{
    CutSetting setting;
    const float speed = setting.subLayers[0].speed;
    LogCapture log;
    // Id 8 takes a real number. The integer must be neither converted nor written, and undo and
    // redo must leave the speed alone too.
    UndoChangeCutSetting record(&setting, 8, qint32(1120403456), 0);
    EXPECT_EQ(log.lines, QStringList{"UndoCutSetting constructor invalid int of type 8"});
    EXPECT_EQ(setting.subLayers[0].speed, speed);
    record.Undo();
    record.Redo();
    EXPECT_EQ(setting.subLayers[0].speed, speed);
}

// Image and vector layers share one order. Moving V5 from 5 to 2 raises the priorities 2 to 4 by
// one: V2 to 3, V3 and I0 to 4, V4 to 5. V1, at 1, lies outside that range and stays.
TEST_F(UndoLayerRecordTest, RaisingALayerShiftsTheLayersBetween)
{
    V(5)->priority = 5;
    // Gives the image layer the same priority as V3, so the shift is also tested on a tie; the two
    // must move together.
    I(0)->priority = 3;
    list().Push(std::make_unique<UndoChangeCutPriority>(V(5), 2));
    EXPECT_EQ(list().GetUndoName(), "Change cut priority");
    EXPECT_EQ(TakeEvents(), "1010,1015,1001,1007");
    EXPECT_EQ(V(5)->priority, 2);
    EXPECT_EQ(V(2)->priority, 3);
    EXPECT_EQ(V(3)->priority, 4);
    EXPECT_EQ(V(4)->priority, 5);
    EXPECT_EQ(I(0)->priority, 4);
    EXPECT_EQ(V(1)->priority, 1);
    list().Undo();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(V(i)->priority, i);
    EXPECT_EQ(I(0)->priority, 3);
    list().Redo();
    // The other direction, starting from the state after redo: V1 goes from 1 to 4, and the layers
    // at 2 to 4 drop by one. V5 goes from 2 to 1 and V2 from 3 to 2.
    list().Push(std::make_unique<UndoChangeCutPriority>(V(1), 4));
    EXPECT_EQ(V(1)->priority, 4);
    EXPECT_EQ(V(2)->priority, 2);
    EXPECT_EQ(V(5)->priority, 1);
}

TEST_F(UndoLayerRecordTest, BulkPrioritiesAndMaterialHeight)
{
    // Two layers are given three priorities. The spare 9 has no layer to go to and is ignored.
    list().Push(std::make_unique<UndoChangeCutPriority_Bulk>(QVector<CutSetting*>{V(0), V(1)}, QVector<int>{7, 8, 9}));
    EXPECT_EQ(list().GetUndoName(), "Sort Layer Order");
    EXPECT_EQ(V(0)->priority, 7);
    EXPECT_EQ(V(1)->priority, 8);
    list().Undo();
    EXPECT_EQ(V(1)->priority, 1);

    doc().materialHeight = 3.0f;
    // Clears the events of the steps above, or they would appear in front of the ones expected
    // from the next push.
    TakeEvents();
    list().Push(std::make_unique<UndoEditMaterialHeight>(5.5f, 3.0f));
    EXPECT_EQ(TakeEvents(), "1011,1001,1007");
    EXPECT_EQ(list().GetUndoName(), "Set Material Height");
    EXPECT_EQ(doc().materialHeight, 5.5f);
    list().Undo();
    EXPECT_EQ(doc().materialHeight, 3.0f);
}

// A group stands for the leaves inside it: A and B both go to V4, and undo must remember a layer
// for each of them, V1 and V2. The locked shape is in the list but stays on V1. The current layer
// index moves from 0 to 4 and back with the record.
TEST_F(UndoLayerRecordTest, MovingAGroupMovesEveryLeafAndUndoGivesEachItsOwnLayer)
{
    MakeLayerTable();
    GroupShape* group = Add<GroupShape>("G");
    RectShape* a = AddChild(group, "A", 1.0f, 1.0f);
    RectShape* b = AddChild(group, "B", 1.0f, 1.0f);
    RectShape* locked = Add("L", 1.0f, 1.0f);
    locked->locked = 1;
    a->layer = V(1);
    b->layer = V(2);
    locked->layer = V(1);
    list().Push(std::make_unique<UndoChangeCutIndex>(0, 4, QVector<Shape*>{group, locked}, false));
    EXPECT_EQ(list().GetUndoName(), "Select new cut index");
    EXPECT_EQ(TakeEvents(), "1016,1010,1015,1001,1007");
    EXPECT_EQ(state.currentLayer, 4);
    EXPECT_EQ(a->layer, V(4));
    EXPECT_EQ(b->layer, V(4));
    EXPECT_EQ(locked->layer, V(1));
    list().Undo();
    EXPECT_EQ(state.currentLayer, 0);
    EXPECT_EQ(a->layer, V(1));
    EXPECT_EQ(b->layer, V(2));
}

// With the last argument true, the bitmap stays on its image layer while the rectangle moves to
// V3. As V3 is a tool layer, the events also contain 1013, which the move to an ordinary layer in
// the test above does not send.
TEST_F(UndoLayerRecordTest, BitmapsKeepTheirLayerWhenAskedAndAToolLayerChangesTheSelection)
{
    MakeLayerTable();
    V(3)->subLayers[0].type = CutType::Tool;
    BitmapShape* bitmap = Add<BitmapShape>("Bmp", 1.0f, 1.0f);
    bitmap->layer = I(1);
    RectShape* rect = Add("R", 1.0f, 1.0f);
    rect->layer = V(0);
    list().Push(std::make_unique<UndoChangeCutIndex>(0, 3, QVector<Shape*>{bitmap, rect}, true));
    EXPECT_EQ(TakeEvents(), "1016,1013,1010,1015,1001,1007");
    EXPECT_EQ(bitmap->layer, I(1));
    EXPECT_EQ(rect->layer, V(3));
    list().Undo();
    EXPECT_EQ(bitmap->layer, I(1));
    EXPECT_EQ(rect->layer, V(0));
}

// The shape's tabs and the layer's tab settings change as one step. After the removal the layer
// reports no tabs and its manual flag is set; undo must bring back both layer values along with
// the two tabs. The layer's name must not be touched on the way.
TEST_F(UndoLayerRecordTest, RemovingAllTabsTurnsTheLayerTabsOffAndUndoTurnsThemOn)
{
    RectShape* r = Add("R", 5.0f, 5.0f);
    r->layer = V(0);
    V(0)->SetTabsEnabled(true);
    V(0)->manualTabs = false;
    r->SetTabs({Point2(5, 0), Point2(-5, 0)}, true);
    list().Push(std::make_unique<UndoChangeTabs>(r, UndoChangeTabs::RemoveAllTabs, Point2(), true));
    EXPECT_EQ(list().GetUndoName(), "Remove all tabs");
    EXPECT_TRUE(r->tabs.isEmpty());
    EXPECT_FALSE(V(0)->HasTabs());
    EXPECT_TRUE(V(0)->manualTabs);
    EXPECT_EQ(V(0)->name, "V0");
    list().Undo();
    EXPECT_TRUE(V(0)->HasTabs());
    EXPECT_FALSE(V(0)->manualTabs);
    EXPECT_EQ(r->tabs.size(), 2);
    list().Redo();
    EXPECT_FALSE(V(0)->HasTabs());
}

// Each row starts from one manual tab at (5, 0), which the Undo() at the end of the loop restores.
// Kind 0 adds a tab at the very point where one already exists and still ends with 2, so equal
// points are not merged. Kinds 3 to 5 keep the tab itself. Kind 9 is unknown: it has no name and
// changes nothing, yet it still sends the event.
TEST_F(UndoLayerRecordTest, TabEditsByKind)
{
    RectShape* r = Add("R", 5.0f, 5.0f);
    r->SetTabs({Point2(5, 0)}, true);
    struct Case
    {
        int kind;
        const char* name;
        int tabsAfter;
        bool manualAfter;
    };
    const Case cases[] = {
        {0, "Add tab", 2, true},
        {1, "Remove tab", 0, true},
        {2, "Remove all tabs", 0, true},
        {3, "Set tabs to automatic", 1, false},
        {4, "Set tabs to manual", 1, true},
        {5, "Backup tab state", 1, true},
        {9, "", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TakeEvents();
        UndoChangeTabs record(r, c.kind, Point2(5, 0), false);
        EXPECT_EQ(record.GetName(), c.name);
        EXPECT_EQ(r->tabs.size(), c.tabsAfter);
        EXPECT_EQ(bool(r->manualTabs), c.manualAfter);
        EXPECT_EQ(TakeEvents(), "1024");
        record.Undo();
        EXPECT_EQ(r->tabs, QVector<Point2>{Point2(5, 0)});
        EXPECT_TRUE(r->manualTabs);
    }
    // The wizard's list replaces the tabs instead of adding to them: one old and two new tabs give
    // 2, not 3.
    UndoChangeTabs wizard(r, QVector<Point2>{Point2(1, 5), Point2(-1, 5)}, false);
    EXPECT_EQ(wizard.GetName(), "Tab Wizard generated tabs");
    EXPECT_EQ(r->tabs.size(), 2);
    wizard.Undo();
    EXPECT_EQ(r->tabs.size(), 1);
}

// The first shape decides for the whole list. It is manual already, so asking for type 0 does
// nothing, and b stays automatic although it differs.
TEST_F(UndoLayerRecordTest, TabTypeFollowsTheFirstShape)
{
    RectShape* a = Add("A", 5.0f, 5.0f);
    RectShape* b = Add("B", 5.0f, 5.0f);
    a->SetTabs({Point2(5, 0)}, true);
    b->SetTabs({Point2(0, 5)}, false);
    TakeEvents();
    UndoChangeTabType same(QVector<Shape*>{a, b}, 0);
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_FALSE(b->manualTabs);
    // An empty list has no first shape to look at; the record must cope with that and send
    // nothing.
    UndoChangeTabType none(QVector<Shape*>{}, 1);
    EXPECT_EQ(TakeEvents(), "");

    UndoChangeTabType toAuto(QVector<Shape*>{a, b}, 1);
    EXPECT_EQ(toAuto.GetName(), "Change tab type");
    EXPECT_EQ(TakeEvents(), "1024");
    EXPECT_FALSE(a->manualTabs);
    // Clearing the tabs behind the record's back shows that undo restores the tab positions from
    // its own copy and not just the flag.
    a->tabs.clear();
    toAuto.Undo();
    EXPECT_TRUE(a->manualTabs);
    // Undo gives both shapes the type the first one had, so b ends up manual although it started
    // as automatic.
    EXPECT_TRUE(b->manualTabs);
    EXPECT_EQ(a->tabs, QVector<Point2>{Point2(5, 0)});
}

TEST_F(UndoLayerRecordTest, ReplacingASettingSwapsItWithOrWithoutItsName)
{
    // A copy of V1 that differs in name and speed, so that each of the two can be followed
    // separately: the speed goes from 100 to 3 in both rounds, while the name changes only when
    // parametersOnly is false.
    CutSetting replacement(*V(1));
    replacement.name = "Other";
    replacement.subLayers[0].speed = 3.0f;
    for (bool parametersOnly : {true, false}) {
        SCOPED_TRACE(parametersOnly);
        TakeEvents();
        UndoReplaceCutSetting record(V(0), replacement, parametersOnly);
        EXPECT_EQ(record.GetName(), "Change cut settings");
        EXPECT_EQ(TakeEvents(), "1010,1017");
        EXPECT_EQ(V(0)->subLayers[0].speed, 3.0f);
        EXPECT_EQ(V(0)->name, parametersOnly ? "V0" : "Other");
        record.Undo();
        EXPECT_EQ(V(0)->subLayers[0].speed, 100.0f);
        EXPECT_EQ(V(0)->name, "V0");
        record.Redo();
        EXPECT_EQ(V(0)->subLayers[0].speed, 3.0f);
        // Leaves V0 as it was, since the next round expects the old name and speed after its own
        // undo.
        record.Undo();
    }
}

} // namespace
