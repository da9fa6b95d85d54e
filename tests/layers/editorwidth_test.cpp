// The layer settings editors keep to the narrow column beside the canvas:
// whatever the machine, cut type, tab, unit mode and Beginner Mode, each opens
// at most 500 pixels wide with every text readable: no widget is narrower or
// lower than it needs to show its text, and no two widgets of one container
// overlap. It takes the height of the page it shows, never more than the
// screen, with OK on the screen. With KX_FORM_SHOTS naming a folder, each checked view is saved
// there as a picture for a person to look at.
#include "editortestsupport.h"

#include "document/cuttypes.h"
#include "layers/layereditorsize.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QDir>
#include <QRegularExpression>

#include <functional>
#include <ostream>
#include <vector>

namespace {

// The font an X desktop without a theme gives Qt programs; the offscreen
// test platform would otherwise lay the forms out in its larger default.
class DesktopFont
{
public:
    DesktopFont() : saved(QApplication::font()) { QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9)); }
    ~DesktopFont() { QApplication::setFont(saved); }

private:
    QFont saved;
};

bool IsFormWidget(const QWidget* w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))
           && !w->isWindow();
}

// What a person would see wrong in the editor as shown: a text cut off, a
// squeezed control, two controls on top of each other, or a dialog wider than
// the column it is meant for.
QStringList LayoutFaults(QDialog& editor)
{
    QStringList faults;
    // A page that scrolls on a screen lower than it may add its scroll bar
    // to the width.
    auto* scroll = editor.findChild<QScrollArea*>();
    const int bar = scroll && scroll->verticalScrollBar()->isVisible() ? scroll->verticalScrollBar()->width() : 0;
    if (editor.width() > kLayerEditorMaxWidth + bar)
        faults << QStringLiteral("dialog %1 wide").arg(editor.width());
    // The test screen is lower than the tallest pages: they scroll, and OK
    // stays where the user can press it.
    if (QScreen* screen = editor.screen()) {
        const QRect available = screen->availableGeometry();
        if (editor.frameGeometry().height() > available.height())
            faults << QStringLiteral("dialog %1 high on a screen of %2").arg(editor.frameGeometry().height())
                          .arg(available.height());
        auto* box = editor.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
        if (!ok || !available.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())))
            faults << QStringLiteral("OK is not on the screen");
    }
    const QList<QWidget*> all = editor.findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!IsFormWidget(w) || !w->isVisibleTo(&editor))
            continue;
        const auto* label = qobject_cast<QLabel*>(w);
        const bool textual = (label && !label->wordWrap() && !label->text().isEmpty())
                             || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
                             || qobject_cast<QAbstractSpinBox*>(w);
        // A minimum the form sets stands for the size hint, as in the layout.
        const QSize hint = w->minimumSizeHint();
        const QSize need(w->minimumWidth() > 0 ? w->minimumWidth() : hint.width(),
                         w->minimumHeight() > 0 ? w->minimumHeight() : hint.height());
        if (textual && (w->width() < need.width() || w->height() < need.height()))
            faults << QStringLiteral("%1 is %2x%3, needs %4x%5")
                          .arg(w->objectName())
                          .arg(w->width())
                          .arg(w->height())
                          .arg(need.width())
                          .arg(need.height());
        if (auto* bar = qobject_cast<QTabBar*>(w); bar && bar->count() > 0 && bar->height() < bar->sizeHint().height())
            faults << QStringLiteral("%1 is %2 high, its tabs need %3")
                          .arg(w->objectName())
                          .arg(bar->height())
                          .arg(bar->sizeHint().height());
        // Siblings later in the list are compared from the earlier one.
        const QObjectList& siblings = w->parentWidget()->children();
        for (int i = int(siblings.indexOf(w)) + 1; i < siblings.size(); ++i) {
            auto* other = qobject_cast<QWidget*>(siblings.at(i));
            if (!other || !IsFormWidget(other) || !other->isVisibleTo(&editor))
                continue;
            if (w->geometry().intersects(other->geometry()))
                faults << QStringLiteral("%1 overlaps %2").arg(w->objectName(), other->objectName());
        }
    }
    return faults;
}

// Shows every page the editor can show for the current layer (both tabs of
// a tabbed page, the galvo timing page) and collects the faults of each.
void CheckEveryTab(QDialog& editor, const QString& where, QStringList& faults)
{
    std::vector<QTabWidget*> tabbed;
    for (const char* name : {"twLine", "twFill"})
        if (auto* tabs = editor.findChild<QTabWidget*>(QString::fromLatin1(name)); tabs && tabs->isVisibleTo(&editor))
            tabbed.push_back(tabs);
    auto check = [&](const QString& page) {
        // Each show sizes the dialog again, as the user opening it sees it.
        editor.hide();
        editor.show();
        QApplication::processEvents();
        if (const QString folder = qEnvironmentVariable("KX_FORM_SHOTS"); !folder.isEmpty()) {
            QString file = where + page;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
            EXPECT_TRUE(editor.grab().save(QDir(folder).filePath(file + QStringLiteral(".png")))) << file.toStdString();
        }
        for (const QString& f : LayoutFaults(editor))
            faults << where + page + QStringLiteral(": ") + f;
    };
    check(QString());
    for (QTabWidget* tabs : tabbed)
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            check(QStringLiteral(", tab ") + tabs->tabText(i));
        }
    if (auto* timing = editor.findChild<QPushButton*>(QStringLiteral("pbEditTiming"));
        timing && timing->isVisibleTo(&editor) && timing->isEnabled()) {
        timing->click();
        check(QStringLiteral(", timing page"));
        timing->click();
    }
}

// One layer of each kind a sub-layer can be, with what makes the most
// widgets show: two passes (the sub-layer tab bar), tabs on a line, a
// halftone or 3D-sliced image.
QVector<CutSetting> LayersOfEveryKind(bool galvo)
{
    QVector<CutSetting> layers(4);
    const int types[] = {CutType::Line, CutType::Fill, CutType::OffsetFill, CutType::Image};
    for (int i = 0; i < layers.size(); ++i) {
        CutSetting& s = layers[i];
        s.name = QStringLiteral("Layer with a long name %1").arg(i);
        s.subLayers[0].type = types[i];
        if (types[i] != CutType::Image)
            s.subLayers.append(s.subLayers[0]);
    }
    layers[0].tabsEnabled = true;
    layers[3].ditherMode = galvo ? ImageMode::Slice3D : ImageMode::Halftone;
    layers[3].cleanupPass = galvo;
    return layers;
}

class EditorWidth : public EditorTest
{
protected:
    DesktopFont font;

    template <class Editor>
    QStringList FaultsOf(Protocol* protocol, const QString& where)
    {
        QVector<CutSetting> layers = LayersOfEveryKind(std::is_same_v<Editor, CutSettingEditGalvo>);
        QVector<CutSetting*> pointers;
        for (CutSetting& s : layers)
            pointers << &s;
        QStringList faults;
        Editor editor;
        editor.SetupLayers(pointers, 0, protocol);
        auto* rows = Child<QListWidget>(editor, "lwPalette");
        for (int row = 0; row < layers.size(); ++row) {
            rows->setCurrentRow(row);
            CheckEveryTab(editor, QStringLiteral("%1, row %2").arg(where).arg(row), faults);
        }
        return faults;
    }
};

// A gantry machine that shows every common control at once: two lasers, the
// Tarnix Pro's high power and DCC, the pulse boxes of a Q-switched source.
std::unique_ptr<StandInProtocol> WidestGantry()
{
    auto p = EveryOptionGantry();
    p->name = QStringLiteral("Tarnix Pro");
    return p;
}

struct WidthCase
{
    bool galvo;
    int units;
    bool beginner;
};

// Names the case in test listings the same on every run.
void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << (c.galvo ? "galvo" : "gantry") << " units " << c.units << (c.beginner ? " beginner" : "");
}

class EditorWidthTable : public EditorWidth, public ::testing::WithParamInterface<WidthCase>
{
};

// The machine that shows the most, in every unit mode (the unit texts and
// the re-ranged boxes change the widths), with and without Beginner Mode.
TEST_P(EditorWidthTable, FitsTheColumn)
{
    const WidthCase c = GetParam();
    device.SetBool(QStringLiteral("EnableQPulse"), true);
    SetBeginner(c.beginner);
    SetDisplayUnits(c.units);
    const QString where = QStringLiteral("%1, units %2%3")
                              .arg(c.galvo ? "galvo" : "gantry")
                              .arg(c.units)
                              .arg(c.beginner ? ", Beginner Mode" : "");
    QStringList faults = c.galvo ? FaultsOf<CutSettingEditGalvo>(EveryOptionGalvo().get(), where)
                                 : FaultsOf<CutSettingEdit>(WidestGantry().get(), where);
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

std::vector<WidthCase> WidthCases()
{
    std::vector<WidthCase> cases;
    for (bool galvo : {false, true}) {
        for (int units = 0; units < 6; ++units)
            cases.push_back({galvo, units, false});
        for (int units : {0, 3})
            cases.push_back({galvo, units, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(UnitsAndModes, EditorWidthTable, ::testing::ValuesIn(WidthCases()),
                         [](const ::testing::TestParamInfo<WidthCase>& info) {
                             return std::string(info.param.galvo ? "Galvo" : "Gantry") + "Units"
                                    + std::to_string(info.param.units) + (info.param.beginner ? "Beginner" : "");
                         });

// Machines that show fewer controls, or other texts, than the widest one.
TEST_F(EditorWidth, OtherMachinesFitTheColumn)
{
    QStringList faults;
    StandInRuida kavendor(6);  // "High Air" in place of "Air Assist"
    faults << FaultsOf<CutSettingEdit>(&kavendor, QStringLiteral("Ruida model 6"));
    StandInProtocol grbl;
    faults << FaultsOf<CutSettingEdit>(&grbl, QStringLiteral("GRBL"));
    faults << FaultsOf<CutSettingEditGalvo>(nullptr, QStringLiteral("galvo without a machine"));
    faults.removeDuplicates();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The dialog is as high as the page of the sub-layer it shows: a line layer
// on a plain machine opens without the empty height of the image page, and
// each page change sizes the shown dialog again, never beyond the screen.
TEST_F(EditorWidth, TakesTheHeightOfTheShownPage)
{
    StandInProtocol grbl;
    QVector<CutSetting> layers = LayersOfEveryKind(false);
    layers.prepend(CutSetting());  // a line layer as a new project has it
    QVector<CutSetting*> pointers;
    for (CutSetting& s : layers)
        pointers << &s;
    CutSettingEdit editor;
    editor.SetupLayers(pointers, 0, &grbl);
    auto* rows = Child<QListWidget>(editor, "lwPalette");
    QVector<int> heights;
    for (int row = 0; row < layers.size(); ++row) {
        rows->setCurrentRow(row);
        heights << editor.sizeHint().height();
    }
    // Its line page (with the tab group) and the rows above it: about 800,
    // where the image page made it about 990.
    EXPECT_LE(heights[0], 820) << "a plain line layer";
    EXPECT_LT(heights[1], heights[4]) << "line against image";
    EXPECT_LT(heights[2], heights[4]) << "fill against image";

    editor.show();
    QApplication::processEvents();
    for (int row : {4, 0, 2}) {
        rows->setCurrentRow(row);
        QApplication::processEvents();
        EXPECT_EQ(editor.height(), LayerEditorShownSize(editor.sizeHint(), LayerEditorMaxHeight(editor)).height())
            << row;
        const QStringList faults = LayoutFaults(editor);
        EXPECT_TRUE(faults.isEmpty()) << row << ": " << faults.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(EditorWidth, ALongLibraryPathWrapsInsteadOfWideningTheDialog)
{
    StandInProtocol grbl;
    CutSetting layer;
    CutSettingEdit editor;
    editor.SetupLayers({&layer}, 0, &grbl);
    auto* link = Child<QLabel>(editor, "lblLinkPath");
    link->setText(QStringLiteral("Linked to: Shop materials / Plywood and hardwood / Birch plywood 3 mm, "
                                 "fine engraving at low power"));
    link->show();
    editor.show();
    QApplication::processEvents();
    const QStringList faults = LayoutFaults(editor);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
