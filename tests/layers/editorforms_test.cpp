/*
 * Builds the two editor forms and checks them against tables of expected ranges, texts, tool tips,
 * pages and tab order. Most tests run setupUi() on a plain QDialog through BuiltOnPlainDialog()
 * and look the widgets up by object name with Child(), so what they see comes from the form and
 * not from editor code. RecordingDialog stands in where the order of slots matters, and
 * HintedEditor and the real editors where showing the window sets its size. RecordingDialog has
 * its Q_OBJECT macro in a source file, so the generated moc file has to be included at the end.
 */
#include "layers/cutsettingedit.h"
#include "layers/cutsettingeditgalvo.h"
#include "layers/editorformrows.h"
#include "layers/layereditorsize.h"
#include "layers/layersresources.h"

#include "ui_cutsettingedit.h"
#include "ui_cutsettingeditgalvo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Collects every Qt warning or error message while it lives.
class QtWarningRecorder
{
public:
    // Empties the list before the handler goes in, because the list is static and may still hold
    // the messages of an earlier recorder.
    QtWarningRecorder()
    {
        messages().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture `this` and reaches
        // the list through the static messages(). While it is installed the earlier handler gets
        // no messages.
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    messages().push_back(text.toStdString());
            });
    }
    // Puts the earlier handler back, so recorders must end in the reverse order of their creation.
    ~QtWarningRecorder() { qInstallMessageHandler(previous); }
    // A copy would restore the handler a second time when it is destroyed.
    QtWarningRecorder(const QtWarningRecorder&) = delete;
    QtWarningRecorder& operator=(const QtWarningRecorder&) = delete;

    // Still readable after the recorder is gone, until the next one clears it.
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }

private:
    QtMessageHandler previous = nullptr;
};

// A dialog with the two by-name slots that must not run while a form is
// built; it counts how often each runs.
class RecordingDialog : public QDialog
{
    Q_OBJECT

public:
    // Both counters are raised by slots named on_<object>_<signal>, which Qt connects by name. The
    // slot's parameter list must match the signal too, or there is no connection and the count
    // stays 0.
    int imgModeCalls = 0;
    int typePaneCalls = 0;
    // Gets one entry for each reaction to OK, in the order in which they ran.
    QStringList okOrder;

    void accept() override
    {
        // Noted before the base class closes the dialog, so the entry marks the start of accept().
        okOrder << "accept";
        QDialog::accept();
    }

public slots:
    void on_cbImgMode_currentIndexChanged(int) { ++imgModeCalls; }
    void on_swTypePane_currentChanged(int) { ++typePaneCalls; }
    void on_buttonBox_accepted() { okOrder << "by name"; }
};

// A missing or wrongly typed child is reported with its name and comes back as null, because
// EXPECT does not end the test. CheckInputs and CheckTexts test for null and go on with the next
// row.
template <class T>
T* Child(const QWidget& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Returns a dialog that carries the widgets of `Form` but none of the editor's behaviour.
template <class Form>
std::unique_ptr<QDialog> BuiltOnPlainDialog()
{
    // Must come before setupUi(), which loads the button icons and the preview picture from this
    // resource.
    InitLayersResources();
    auto dialog = std::make_unique<QDialog>();
    // Holds just pointers to the widgets. The dialog owns the widgets themselves, so `form` may
    // end with this function.
    Form form;
    form.setupUi(dialog.get());
    return dialog;
}

// Takes the table as a reference to an array, so N follows from its length and a new row is
// checked without a change here.
template <size_t N>
void CheckInputs(const QWidget& form, const InputRow (&rows)[N])
{
    for (const InputRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = Child<QWidget>(form, row.name);
        if (!w)
            continue;
        // Compares the exact class name; a subclass with a name of its own would fail.
        EXPECT_STREQ(w->metaObject()->className(), row.cls);
        EXPECT_EQ(w->isEnabled(), row.enabled);
        if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) {
            EXPECT_DOUBLE_EQ(d->minimum(), row.minimum);
            EXPECT_DOUBLE_EQ(d->maximum(), row.maximum);
            EXPECT_DOUBLE_EQ(d->singleStep(), row.step);
            EXPECT_EQ(d->decimals(), row.decimals);
            EXPECT_EQ(d->suffix(), QString::fromUtf8(row.suffix));
            EXPECT_DOUBLE_EQ(d->value(), row.start);
        } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
            EXPECT_EQ(s->minimum(), row.minimum);
            EXPECT_EQ(s->maximum(), row.maximum);
            EXPECT_EQ(s->singleStep(), row.step);
            // A whole-number box has no decimals, so another number means the row was written for
            // the other kind of spin box.
            EXPECT_EQ(row.decimals, 0);
            EXPECT_EQ(s->suffix(), QString::fromUtf8(row.suffix));
            EXPECT_EQ(s->value(), row.start);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A button's row must say On or Off. Without this line None would count as Off in the
            // comparison below and pass for an unchecked button. ASSERT leaves this function, so
            // the remaining rows are skipped.
            ASSERT_NE(row.check, Check::None);
            EXPECT_TRUE(b->isCheckable());
            EXPECT_EQ(b->isChecked(), row.check == Check::On);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // A checkable group box is not a QAbstractButton and needs its own branch.
            EXPECT_TRUE(g->isCheckable());
            EXPECT_EQ(g->isChecked(), row.check == Check::On);
        } else {
            // A class without a branch fails, so that no row of the table passes unchecked.
            ADD_FAILURE() << "no check for this class";
        }
    }
}

// Compares text and tool tip of each row. A group box has its text in title(), so the text is
// fetched by class.
template <size_t N>
void CheckTexts(const QWidget& form, const TextRow (&rows)[N])
{
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = Child<QWidget>(form, row.name);
        if (!w)
            continue;
        // A null text leaves the caption out of the check; the tool tip is compared in either
        // case.
        if (row.text) {
            QString text;
            if (auto* g = qobject_cast<QGroupBox*>(w))
                text = g->title();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else
                ADD_FAILURE() << "no text for this class";
            EXPECT_EQ(text, QString::fromUtf8(row.text));
        }
        // fromUtf8() turns a null pointer into an empty string, so a row with a null tool tip
        // demands that the widget has none.
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(row.toolTip));
    }
}

// The named widgets in the order that nextInFocusChain visits them, starting
// at `first`; only names in `expected` are kept.
std::vector<std::string> FocusChain(const QWidget& form, const std::vector<std::string>& expected)
{
    // Leaves out widgets the list does not name, among them the inner line edits of spin boxes,
    // which are part of the chain as well.
    const std::set<std::string> wanted(expected.begin(), expected.end());
    std::vector<std::string> seen;
    // A name that turns up again is counted once, at its first place.
    std::set<std::string> done;
    // `expected` must not be empty. The chain is a ring, so starting at its first name makes the
    // result comparable from index 0.
    QWidget* start = Child<QWidget>(form, expected.front().c_str());
    QWidget* w = start;
    // Normally the walk ends on its return to `start`; the limit of 5000 keeps a broken chain from
    // looping forever. A name that was not reached is absent from the result, and the comparison
    // in the test fails.
    for (int steps = 0; w && steps < 5000; ++steps) {
        const std::string name = w->objectName().toStdString();
        if (wanted.count(name) && !done.count(name)) {
            seen.push_back(name);
            done.insert(name);
        }
        w = w->nextInFocusChain();
        if (w == start)
            break;
    }
    return seen;
}

// The first name is also where FocusChain() begins its walk. A widget left out here is not
// checked; a name that the form lacks makes the test fail.
const std::vector<std::string> kGantryTabOrder = {
    "rbLaser1", "rbLaser2", "sbSpeed", "sbMaxPower", "sbMinPower", "cbDefaultPower",
    "sbMaxPower_L2", "sbMinPower_L2", "cbDefaultPower_L2", "cbDefaultSpeed", "cbAirAssist",
    "cbAutoAirAssist", "cbAirAssistPowerOverride", "cbCutMode", "sbAirAssistPower", "twLine",
    "sbNumPasses", "sbZOffset", "sbZPassStep", "sbKerf", "grp_Tabs", "rbTabsAuto",
    "rbTabsManual", "sbTabSize", "rbTabUseSpacing", "sbTabSpacing", "rbTabUseCount",
    "sbTabCount", "sbTabCutPower", "cbSkipInner", "sbStartPause", "cbCutThroughStart",
    "sbEndPause", "cbCutThroughEnd", "sbThroughPower", "sbOvercut", "cbOverrideFrequency",
    "sbFrequency", "cbEnablePPI", "sbPPI", "sbLeadAngle", "cbLeadIn", "sbLeadLength",
    "cbLeadOut", "rbLeadLine", "rbLeadArc", "cbDotMode", "sbDotTime", "sbDotSpacing",
    "cbBiDirectional", "cbCrossHatch", "cbOverscan", "sbOverscan", "sbInterval",
    "sbLinesPerInch", "sbAngle", "sbNumPasses_Scan", "sbZOffset_Scan", "sbZPassStep_Scan",
    "rbMergeAll", "rbMergeGroups", "rbIndependent", "sbRampLength", "cbRampOuter",
    "cbEnablePPI_Scan", "sbPPI_Scan", "cbFloodFill", "cbImgBiDir", "cbNegative",
    "cbOverscan_Image", "sbOverscan_Image", "sbImgInterval", "sbImgDPI", "sbImgAngle",
    "sbZOffset_Img", "cbDotSizeCorrection_Img", "sbDotSize_Img", "cbOverrideFrequency_Img",
    "sbFrequency_Img", "cbImgMode", "cbPassThrough", "sbHalftoneCells", "sbHalftoneAngle",
    "sbNumPasses_Image", "sbRampLength_Image", "rbMergeAll_Image", "rbMergeGroups_Image",
    "rbIndependent_Image", "lwPalette", "cbConstantPower", "twFill",
};

// Begins at the layer name instead of the laser switches, so the walk over this form starts there.
const std::vector<std::string> kGalvoTabOrder = {
    "leLayerName", "cbOutput", "btnAddSubLayer", "btnCloneSubLayer", "btnRemoveSubLayer",
    "txtSubLayerName", "cbSubOutput", "sbSpeed", "sbMaxPower", "sbMinPower", "cbCutMode",
    "sbFrequency", "sbQPulseWidth", "sbNumPasses_global", "cbUseLaser2", "pbEditTiming",
    "sbNumPasses", "cbPerforationMode", "sbPerfCut", "sbPerfSkip", "cbWobble", "sbWobbleStep",
    "sbWobbleSize", "sbKerf", "grp_Tabs", "rbTabsAuto", "rbTabsManual", "sbTabSize",
    "rbTabUseSpacing", "sbTabSpacing", "rbTabUseCount", "sbTabCount", "cbTabsLimitMax",
    "sbTabCountMax", "sbTabCutPower", "cbSkipInner", "cbBiDirectional", "cbCrossHatch",
    "sbInterval", "sbLinesPerInch", "sbAngle", "sbNumPasses_Scan", "sbAnglePerPass",
    "cbFloodFill", "cbWobble_Scan", "sbWobbleStep_Scan", "sbWobbleSize_Scan", "rbMergeAll",
    "rbMergeGroups", "rbIndependent", "cbEnableDotWidthAdjust_Scan", "sbDotWidth_Scan",
    "sbRampLength", "cbRampOuter", "cbImgBiDir", "cbNegative", "sbImgInterval", "sbImgDPI",
    "sbImgAngle", "cbImgMode", "cbPassThrough", "rbMergeAll_Image", "rbMergeGroups_Image",
    "rbIndependent_Image", "sbNumPasses_Image", "sbRampLength_Image",
    "cbEnableDotWidthAdjust_Image", "sbDotWidth_Image", "cbOverrideTiming", "sbJumpSpeed",
    "sbMinJumpDelay", "sbMaxJumpDelay", "sbJumpDistLimit", "sbStartDelay", "sbEndDelay",
    "sbLaserOnTC", "sbLaserOffTC", "sbEndTC", "sbPolyTC", "pbUnlink", "lwPalette",
    "cbAutoRotate", "sbHalftoneCells", "sbHalftoneAngle", "sbMinDotDelay", "sbMaxDotDelay",
    "cbEnableCleanUpPass",
};

// Collects the item texts in order and checks on the way that no item carries user data, which
// leaves text and index as all there is to tell items apart.
QStringList ComboTexts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) {
        texts << combo.itemText(i);
        EXPECT_FALSE(combo.itemData(i).isValid()) << i;
    }
    return texts;
}

// The order counts, since the items are picked by index. The galvo form appends two more, which
// get the indexes 10 and 11.
const QStringList kImageModes = {"Threshold", "Ordered", "Atkinson", "Dither", "Stucki",
                                  "Jarvis", "Newsprint", "Halftone", "Sketch", "Grayscale"};

// Checks the parts both forms share: frame, header, pictures, bottom row.
void CheckCommonFrame(const QDialog& d)
{
    EXPECT_EQ(d.windowTitle(), "Cut Settings Editor");
    auto* palette = Child<QListWidget>(d, "lwPalette");
    // Equal minimum and maximum fix the width at 60.
    EXPECT_EQ(palette->minimumWidth(), 60);
    EXPECT_EQ(palette->maximumWidth(), 60);
    EXPECT_EQ(palette->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(palette->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(palette->iconSize(), QSize(32, 24));
    // The form leaves the tab bar and the mode box below empty; filling them is left to code
    // outside the form.
    EXPECT_EQ(Child<QTabBar>(d, "tabCuts")->count(), 0);
    EXPECT_EQ(Child<QComboBox>(d, "cbCutMode")->count(), 0);
    // 32767 is the default of QLineEdit, so the form sets no limit of its own on the layer name,
    // while the sub-layer name stops at 16.
    EXPECT_EQ(Child<QLineEdit>(d, "leLayerName")->maxLength(), 32767);
    EXPECT_TRUE(Child<QLineEdit>(d, "leLayerName")->text().isEmpty());
    EXPECT_EQ(Child<QLineEdit>(d, "txtSubLayerName")->maxLength(), 16);
    // Both laser switches are check boxes: a layer may fire both sources.
    for (const char* name : {"pbResetToDefault", "pbMakeDefault", "pbMakeDefaultForAll",
                             "pbClearAllTabs"})
        EXPECT_EQ(Child<QWidget>(d, name)->focusPolicy(), Qt::ClickFocus) << name;
    auto* box = Child<QDialogButtonBox>(d, "buttonBox");
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box->orientation(), Qt::Horizontal);

    // The pictures come from this library's resource.
    for (const char* name : {"pbUnlink", "btnAddSubLayer", "btnCloneSubLayer",
                             "btnRemoveSubLayer"}) {
        // A QIcon can be non-null although its file is missing, so the test asks for a pixmap,
        // which is null in that case.
        const QIcon icon = Child<QAbstractButton>(d, name)->icon();
        EXPECT_FALSE(icon.pixmap(24, 24).isNull()) << name;
    }
    auto* preview = Child<QLabel>(d, "lblDitherPreview");
    // A label without a picture returns an empty pixmap, so the size also proves that the picture
    // was loaded.
    EXPECT_EQ(preview->pixmap(Qt::ReturnByValue).size(), QSize(240, 96));
    EXPECT_FALSE(preview->hasScaledContents());

    auto* swatch = Child<QFrame>(d, "frColor");
    // Without this flag the swatch would not paint the Window colour checked below.
    EXPECT_TRUE(swatch->autoFillBackground());
    EXPECT_EQ(swatch->minimumHeight(), 16);
    EXPECT_EQ(swatch->palette().color(QPalette::Active, QPalette::Window), QColor(170, 85, 0));
    EXPECT_EQ(swatch->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(swatch->palette().color(QPalette::Disabled, QPalette::Base), QColor(170, 85, 0));

    auto* warning = Child<QLabel>(d, "lblTabWarning");
    EXPECT_TRUE(warning->font().bold());
    EXPECT_EQ(warning->font().pointSize(), 10);
    EXPECT_EQ(warning->alignment(), Qt::AlignCenter);
}

// Right-to-left layout puts the box to the right of its caption; the names are those the form lays
// out that way.
void CheckBoxRight(const QDialog& d, const std::vector<const char*>& names)
{
    for (const char* name : names)
        EXPECT_EQ(Child<QWidget>(d, name)->layoutDirection(), Qt::RightToLeft) << name;
}

} // namespace

TEST(EditorForms, GantryInputsStartAsTheFormSays)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEdit>();
    CheckInputs(*d, kGantryInputs);
}

TEST(EditorForms, GalvoInputsStartAsTheFormSays)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEditGalvo>();
    CheckInputs(*d, kGalvoInputs);
}

TEST(EditorForms, GantryTextsAndToolTips)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEdit>();
    CheckTexts(*d, kGantryTexts);
    auto* line = Child<QTabWidget>(*d, "twLine");
    auto* fill = Child<QTabWidget>(*d, "twFill");
    // Both tab widgets must start on their first page and have the same two captions.
    for (QTabWidget* tabs : {line, fill}) {
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Common");
        EXPECT_EQ(tabs->tabText(1), "Advanced");
        EXPECT_EQ(tabs->currentIndex(), 0);
    }
    EXPECT_EQ(line->widget(0)->objectName(), "tab_LineCommon");
    EXPECT_EQ(fill->widget(1)->objectName(), "tab_FillAdvanced");
    EXPECT_EQ(ComboTexts(*Child<QComboBox>(*d, "cbImgMode")), kImageModes);
    EXPECT_EQ(Child<QComboBox>(*d, "cbImgMode")->currentIndex(), 0);
    // Plain text keeps QLabel from guessing whether the text is markup.
    EXPECT_EQ(Child<QLabel>(*d, "lblKerfDir")->textFormat(), Qt::PlainText);
}

TEST(EditorForms, GalvoTextsAndToolTips)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEditGalvo>();
    CheckTexts(*d, kGalvoTexts);
    QStringList modes = kImageModes;
    modes << "3D Sliced"
          << "Dot Mode";
    EXPECT_EQ(ComboTexts(*Child<QComboBox>(*d, "cbImgMode")), modes);
    EXPECT_EQ(Child<QComboBox>(*d, "cbImgMode")->currentIndex(), 0);
    // The trailing blank belongs to the text.
    EXPECT_TRUE(Child<QWidget>(*d, "sbPolyTC")->toolTip().endsWith("move "));
    EXPECT_EQ(Child<QLabel>(*d, "lblKerfDir")->textFormat(), Qt::PlainText);
}

TEST(EditorForms, GantryFrameAndPages)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEdit>();
    EXPECT_EQ(d->objectName(), "CutSettingEdit");
    EXPECT_EQ(d->size(), QSize(581, 800));
    CheckCommonFrame(*d);
    auto* pane = Child<QStackedWidget>(*d, "swTypePane");
    ASSERT_EQ(pane->count(), 3);
    EXPECT_EQ(pane->currentIndex(), 1);
    // Checked by index, so moving a page within the stack fails as well.
    const char* pages[] = {"pgCutSettings", "pgScanSettings", "pgScanImg"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pane->widget(i)->objectName(), pages[i]);
    auto* power = Child<QStackedWidget>(*d, "swPowerMode");
    ASSERT_EQ(power->count(), 2);
    EXPECT_EQ(power->currentIndex(), 0);
    EXPECT_EQ(power->currentWidget()->objectName(), "page");
    EXPECT_STREQ(Child<QWidget>(*d, "rbLaser1")->metaObject()->className(), "QCheckBox");
    EXPECT_STREQ(Child<QWidget>(*d, "rbLaser2")->metaObject()->className(), "QCheckBox");

    CheckBoxRight(*d, {"cbPerforationMode", "rbTabUseSpacing", "rbTabUseCount",
                       "cbOverrideFrequency", "cbEnablePPI", "cbLeadIn", "cbLeadOut",
                       "cbDotMode", "cbBiDirectional", "cbCrossHatch", "cbOverscan",
                       "rbMergeAll", "rbMergeGroups", "rbIndependent", "cbRampOuter",
                       "cbEnablePPI_Scan", "cbOverrideFrequency_Scan", "cbFloodFill",
                       "cbImgBiDir", "cbNegative", "cbOverscan_Image",
                       "cbDotSizeCorrection_Img", "cbOverrideFrequency_Img", "cbPassThrough",
                       "rbMergeAll_Image", "rbMergeGroups_Image", "rbIndependent_Image"});
    // Counterexamples that keep the normal direction, so turning the whole form right-to-left
    // would be noticed.
    for (const char* name : {"cbCutThroughStart", "cbCutThroughEnd", "rbLaser1"})
        EXPECT_EQ(Child<QWidget>(*d, name)->layoutDirection(), Qt::LeftToRight) << name;

    auto* lead = d->findChild<QButtonGroup*>("btnGroupLeadIn");
    // The group is used in the next check, so a null pointer has to end the test here.
    ASSERT_NE(lead, nullptr);
    // buttons() lists them in the order they were added, so this checks the order too.
    EXPECT_EQ(lead->buttons(), (QList<QAbstractButton*>{Child<QAbstractButton>(*d, "rbLeadLine"),
                                                        Child<QAbstractButton>(*d, "rbLeadArc")}));
}

TEST(EditorForms, GalvoFrameAndPages)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEditGalvo>();
    EXPECT_EQ(d->objectName(), "CutSettingEditGalvo");
    EXPECT_EQ(d->size(), QSize(572, 715));
    CheckCommonFrame(*d);
    auto* pane = Child<QStackedWidget>(*d, "swTypePane");
    ASSERT_EQ(pane->count(), 4);
    EXPECT_EQ(pane->currentIndex(), 2);
    const char* pages[] = {"pgCutSettings", "pgScanSettings", "pgScanImg", "pgTiming"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pane->widget(i)->objectName(), pages[i]);
    auto* dots = Child<QStackedWidget>(*d, "swHalftoneOrDot");
    ASSERT_EQ(dots->count(), 2);
    EXPECT_EQ(dots->currentWidget()->objectName(), "pg1Halftone");
    EXPECT_EQ(dots->widget(1)->objectName(), "pg2DotMode");

    // No widget outside the tab group starts disabled, and none is hidden
    // except the pages a stack does not show.
    auto* tabs = Child<QGroupBox>(*d, "grp_Tabs");
    // Goes through all descendants, not a list of names, so a widget added later is covered as
    // well.
    for (QWidget* w : d->findChildren<QWidget*>()) {
        const std::string name = w->objectName().toStdString();
        // The unchecked group box disables its contents, so these are exempt. The group box is not
        // its own ancestor and must be enabled itself.
        if (!tabs->isAncestorOf(w)) {
            EXPECT_TRUE(w->isEnabled()) << name;
        }
        // Qt's own parts (scroll bar containers, tab scroll buttons) are
        // hidden until needed.
        if (w->objectName().startsWith("qt_") || qobject_cast<QTabBar*>(w->parentWidget()))
            continue;
        // This dialog is never shown, so isVisible() would be false throughout. isHidden() picks
        // out the widgets that were hidden themselves.
        if (w->isHidden()) {
            EXPECT_NE(qobject_cast<QStackedWidget*>(w->parentWidget()), nullptr) << name;
        }
    }

    CheckBoxRight(*d, {"cbPerforationMode", "cbWobble", "rbTabUseSpacing", "rbTabUseCount",
                       "cbBiDirectional", "cbCrossHatch", "cbAutoRotate", "cbFloodFill",
                       "cbWobble_Scan", "rbMergeAll", "rbMergeGroups", "rbIndependent",
                       "cbEnableDotWidthAdjust_Scan", "cbRampOuter", "cbImgBiDir", "cbNegative",
                       "cbPassThrough", "cbEnableCleanUpPass", "rbMergeAll_Image",
                       "rbMergeGroups_Image", "rbIndependent_Image",
                       "cbEnableDotWidthAdjust_Image", "cbOverrideTiming"});
    EXPECT_EQ(Child<QLabel>(*d, "label_21")->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(Child<QLabel>(*d, "label_21")->margin(), 4);
}

// Checks the two radio groups inside the tab settings: manual or automatic, and spacing or count.
// A choice in one must leave the other as it is, and the check mark of the group box decides
// whether any of its contents can be used.
TEST(EditorForms, TabGroupsAreSeparateAndTheGroupBoxEnablesItsContents)
{
    // One row for each form. The two lists hold the button names in the order the group returns
    // them, and that order differs between the forms for the second group.
    struct Case {
        const char* form;
        std::unique_ptr<QDialog> dialog;
        QStringList tabGen;
        QStringList tabType;
    };
    // A plain array, because unique_ptr cannot be copied out of the initializer list a vector
    // would take.
    Case cases[] = {
        {"gantry", BuiltOnPlainDialog<Ui_CutSettingEdit>(), {"rbTabsManual", "rbTabsAuto"},
         {"rbTabUseCount", "rbTabUseSpacing"}},
        {"galvo", BuiltOnPlainDialog<Ui_CutSettingEditGalvo>(), {"rbTabsManual", "rbTabsAuto"},
         {"rbTabUseSpacing", "rbTabUseCount"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.form);
        const QDialog& d = *c.dialog;
        auto names = [](QButtonGroup* group) {
            QStringList list;
            for (QAbstractButton* b : group->buttons())
                list << b->objectName();
            return list;
        };
        auto* gen = d.findChild<QButtonGroup*>("btnGroupTabGen");
        auto* type = d.findChild<QButtonGroup*>("btnGroupAutoTabType");
        // Both pointers are used from here on, so a missing group ends the test.
        ASSERT_TRUE(gen && type);
        EXPECT_TRUE(gen->exclusive() && type->exclusive());
        EXPECT_EQ(gen->parent(), &d);
        EXPECT_EQ(names(gen), c.tabGen);
        EXPECT_EQ(names(type), c.tabType);

        auto* group = Child<QGroupBox>(d, "grp_Tabs");
        auto* size = Child<QWidget>(d, "sbTabSize");
        // The group box starts unchecked, and Qt keeps the contents of an unchecked group box
        // disabled.
        EXPECT_FALSE(size->isEnabled());
        group->setChecked(true);
        EXPECT_TRUE(size->isEnabled());
        EXPECT_TRUE(Child<QWidget>(d, "pbClearAllTabs")->isEnabled());

        // Radio buttons that share a parent exclude each other unless a QButtonGroup separates
        // them. Without the two groups, clicking this one could clear rbTabUseCount, which is on
        // from the start and has to stay on through this click and the next one.
        Child<QRadioButton>(d, "rbTabsAuto")->click();
        EXPECT_TRUE(Child<QRadioButton>(d, "rbTabsAuto")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbTabUseCount")->isChecked());
        Child<QRadioButton>(d, "rbTabsManual")->click();
        EXPECT_FALSE(Child<QRadioButton>(d, "rbTabsAuto")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbTabUseCount")->isChecked());

        group->setChecked(false);
        EXPECT_FALSE(size->isEnabled());

        // The three grouping radios of the fill page exclude each other.
        Child<QRadioButton>(d, "rbIndependent")->click();
        // Only rbIndependent was clicked; the other two must be off through exclusion alone.
        EXPECT_FALSE(Child<QRadioButton>(d, "rbMergeAll")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(d, "rbMergeGroups")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbIndependent")->isChecked());
    }
}

// Types through key events, as a user would, instead of setting the text.
TEST(EditorForms, SubLayerNameRefusesASeventeenthCharacter)
{
    const auto d = BuiltOnPlainDialog<Ui_CutSettingEditGalvo>();
    const auto g = BuiltOnPlainDialog<Ui_CutSettingEdit>();
    for (QDialog* dialog : {d.get(), g.get()}) {
        auto* edit = Child<QLineEdit>(*dialog, "txtSubLayerName");
        // Seventeen letters, A to Q. The field keeps the first 16, up to P, and drops the Q.
        QTest::keyClicks(edit, "ABCDEFGHIJKLMNOPQ");
        EXPECT_EQ(edit->text(), "ABCDEFGHIJKLMNOP");
    }
}

// Compares the whole order for both forms first, then walks the shown gantry form as the Tab key
// would.
TEST(EditorForms, FocusChainFollowsTheTabOrder)
{
    const auto g = BuiltOnPlainDialog<Ui_CutSettingEdit>();
    EXPECT_EQ(FocusChain(*g, kGantryTabOrder), kGantryTabOrder);
    const auto v = BuiltOnPlainDialog<Ui_CutSettingEditGalvo>();
    EXPECT_EQ(FocusChain(*v, kGalvoTabOrder), kGalvoTabOrder);

    // Tab from "Laser 1" never lands on the default buttons or "Clear Tabs".
    g->show();
    // With the group box on, its contents are enabled, as they are when the "Clear Tabs" button
    // can be used.
    Child<QGroupBox>(*g, "grp_Tabs")->setChecked(true);
    QWidget* w = Child<QWidget>(*g, "rbLaser1");
    for (int i = 0; i < 400; ++i) {
        w = w->nextInFocusChain();
        // Skips what the Tab key skips: widgets without the TabFocus bit and those on a page that
        // is not shown. A button with ClickFocus lacks that bit; given StrongFocus it would get
        // past this line and fail below.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(g.get()))
            continue;
        const QString name = w->objectName();
        EXPECT_FALSE(name == "pbResetToDefault" || name == "pbMakeDefault"
                     || name == "pbMakeDefaultForAll" || name == "pbClearAllTabs")
            << name.toStdString();
    }
}

// The by-name slots are connected last: none runs while the form is built,
// each runs once for a change afterwards, and OK runs the dialog's accept
// before the slot connected by name.
TEST(EditorForms, NoSlotRunsWhileTheFormIsBuilt)
{
    {
        RecordingDialog d;
        Ui_CutSettingEdit form;
        form.setupUi(&d);
        EXPECT_EQ(d.imgModeCalls, 0);
        EXPECT_EQ(d.typePaneCalls, 0);
        // A move from index 0 to 3 is a real change. Setting the index a box already has emits no
        // signal and would leave the count at 0.
        form.cbImgMode->setCurrentIndex(3);
        // Here the stack leaves its start page 1; the galvo form below starts on page 2 and goes
        // to 3.
        form.swTypePane->setCurrentIndex(2);
        EXPECT_EQ(d.imgModeCalls, 1);
        EXPECT_EQ(d.typePaneCalls, 1);
        form.buttonBox->button(QDialogButtonBox::Ok)->click();
        // Qt runs slots in the order they were connected, so this order shows that setupUi()
        // connects accept() ahead of the slots by name. A by-name slot therefore finds the dialog
        // already accepted.
        EXPECT_EQ(d.okOrder, (QStringList{"accept", "by name"}));
    }
    {
        RecordingDialog d;
        Ui_CutSettingEditGalvo form;
        form.setupUi(&d);
        EXPECT_EQ(d.imgModeCalls, 0);
        EXPECT_EQ(d.typePaneCalls, 0);
        // Index 11 is the last item, "Dot Mode", and exists in this form only.
        form.cbImgMode->setCurrentIndex(11);
        form.swTypePane->setCurrentIndex(3);
        EXPECT_EQ(d.imgModeCalls, 1);
        EXPECT_EQ(d.typePaneCalls, 1);
        form.buttonBox->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(d.okOrder, (QStringList{"accept", "by name"}));
    }
}

// setupUi() gives the dialog the form's name only if it has none yet, so a name set beforehand
// survives.
TEST(EditorForms, AnExistingObjectNameIsKept)
{
    QDialog a;
    a.setObjectName("editor");
    // The temporary form object ends with this statement; the widgets stay, owned by the dialog.
    Ui_CutSettingEdit().setupUi(&a);
    EXPECT_EQ(a.objectName(), "editor");
    QDialog b;
    b.setObjectName("editor");
    Ui_CutSettingEditGalvo().setupUi(&b);
    EXPECT_EQ(b.objectName(), "editor");
}

TEST(EditorForms, BuildingTheFormsWarnsOfNothing)
{
    // Installed before the first form, so that messages from the constructors are caught.
    QtWarningRecorder recorder;
    {
        // The inner block destroys both editors before the list is checked, so warnings from their
        // destructors count as well.
        CutSettingEdit gantry;
        CutSettingEditGalvo galvo;
        // The returned dialog is dropped at once, which tests building and tearing down the bare
        // form.
        BuiltOnPlainDialog<Ui_CutSettingEdit>();
        BuiltOnPlainDialog<Ui_CutSettingEditGalvo>();
    }
    // The message after << is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(QtWarningRecorder::messages().empty())
        << QtWarningRecorder::messages().front();
}

namespace {

// An editor whose size hint the test chooses, to see how the show event
// sizes it.
template <class Editor>
class HintedEditor : public Editor
{
public:
    // Has to be set before show(); a default QSize is invalid.
    QSize hint;
    QSize sizeHint() const override { return hint; }
};

// Tests the sizing in three steps: the pure size function, then an editor with a chosen hint, then
// the real editor with its own hint and minimum width.
template <class Editor>
void CheckShowSizing(const char* which)
{
    SCOPED_TRACE(which);
    // The width is capped at 500 and a narrower one is kept. The optional second argument caps the
    // height: 1100 becomes 1040, while 700 stays.
    EXPECT_EQ(LayerEditorShownSize(QSize(640, 700)), QSize(500, 700));
    EXPECT_EQ(LayerEditorShownSize(QSize(420, 700)), QSize(420, 700));
    EXPECT_EQ(LayerEditorShownSize(QSize(420, 1100), 1040), QSize(420, 1040));
    EXPECT_EQ(LayerEditorShownSize(QSize(640, 700), 1040), QSize(500, 700));
    // One width above the cap and one below: 640 becomes 500, 420 stays.
    for (int width : {640, 420}) {
        HintedEditor<Editor> editor;
        // Only the show event's own sizing is under test here, not the
        // form's minimum size.
        editor.layout()->setSizeConstraint(QLayout::SetNoConstraint);
        // Turning the constraint off does not undo a minimum size that is already set, so it is
        // cleared separately.
        editor.setMinimumSize(0, 0);
        editor.hint = QSize(width, 450);
        editor.show();
        EXPECT_EQ(editor.size(), QSize(std::min(width, 500), 450)) << width;
        editor.hide();
        // Each show sizes it again.
        editor.resize(300, 300);
        editor.show();
        EXPECT_EQ(editor.size(), QSize(std::min(width, 500), 450)) << width;
        editor.hide();
        // Never taller than the screen leaves it, and wholly on the screen.
        editor.hint = QSize(width, 5000);
        editor.show();
        const QRect available = editor.screen()->availableGeometry();
        // The hint of 5000 is far more than a screen offers, so the limit for this screen decides.
        EXPECT_EQ(editor.height(), LayerEditorMaxHeight(editor)) << width;
        EXPECT_LT(editor.height(), available.height()) << width;
        // frameGeometry() includes the window frame, so the title bar must fit on the screen too.
        EXPECT_TRUE(available.contains(editor.frameGeometry())) << width;
    }
    // The real form takes its size hint's height (at most the screen's) and
    // is capped at 500 wide,
    // but never made narrower than its layout allows: nothing is clipped.
    Editor editor;
    // Read before show(), because the expected size is worked out from it.
    const QSize natural = editor.sizeHint();
    editor.show();
    EXPECT_EQ(editor.height(), std::min(natural.height(), LayerEditorMaxHeight(editor)));
    // The cap gives way to the minimum width: with a hint of 640 a minimum of 520 gives 520, a
    // minimum of 480 gives 500.
    EXPECT_EQ(editor.width(), std::max(std::min(natural.width(), 500), editor.minimumWidth()));
    EXPECT_GE(editor.width(), editor.minimumSizeHint().width());
}

} // namespace

TEST(EditorForms, ShowingCapsTheWidthAt500)
{
    CheckShowSizing<CutSettingEdit>("gantry");
    CheckShowSizing<CutSettingEditGalvo>("galvo");
}

// Saves a picture of each editor with each type page current, for a person
// to look at: in the folder KX_FORM_SHOTS names, else in a temporary folder
// that goes with the test (never in the folder ctest runs in).
TEST(EditorForms, ShotsOfEveryPage)
{
    // Deletes its folder when it goes out of scope, so it has to outlive the last picture saved.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString folder = qEnvironmentVariable("KX_FORM_SHOTS");
    // An unset variable and an empty one are treated alike.
    if (folder.isEmpty())
        folder = scratch.filePath(QStringLiteral("editor-forms"));
    // mkpath() also succeeds if the folder exists, so repeated runs can use the same one.
    ASSERT_TRUE(QDir().mkpath(folder));
    auto shoot = [&](QDialog& d, const char* prefix) {
        d.show();
        auto* pane = Child<QStackedWidget>(d, "swTypePane");
        // Uses the count of the stack, so the gantry form gives 3 pictures and the galvo form 4.
        for (int i = 0; i < pane->count(); ++i) {
            pane->setCurrentIndex(i);
            // Lets the pending layout and paint events of the new page run before it is grabbed.
            QApplication::processEvents();
            const QString file = QStringLiteral("%1/%2-%3.png").arg(folder).arg(prefix).arg(i);
            // Checks that the picture could be written; how the page looks is left to the person.
            EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
        }
    };
    // No layer is set up, so the pictures show the editors as they are built.
    CutSettingEdit gantry;
    shoot(gantry, "gantry");
    CutSettingEditGalvo galvo;
    shoot(galvo, "galvo");
}

#include "editorforms_test.moc"
