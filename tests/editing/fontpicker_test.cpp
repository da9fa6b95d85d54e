// The font picker's sections, filters and context menu, and the text option
// bar's undo records, preview and enabling rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "document/document.h"
#include "document/rectshape.h"
#include "document/textshape.h"
#include "editing/qkxfontcombobox.h"
#include "editing/qtextoptions.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "undo/undolist.h"

namespace {

// Checks the font picker and the text option bar against preferences, a font registry, an undo
// list and a document held in one AppState. The picker tests change the preferences through its
// slots and read the rows back: favourites, recents, then all fonts, each section under a header
// row. The bar tests add two texts and a rectangle, bind them, work the bar's child controls by
// object name, and compare the shapes with the number of undo records. Preferences and SHX fonts a
// test needs are set up before the widget is built.
const QString kSans = QStringLiteral("DejaVu Sans");
const QString kSerif = QStringLiteral("DejaVu Serif");

// Also the base of the option bar tests. The preferences pointer is borrowed from state, which
// owns every service, and the default font is DejaVu Sans unless a test replaces it before
// building its widget.
class FontPickerTest : public ::testing::Test
{
protected:
    FontPickerTest()
    {
        state.preferences = MakeOwned<Preferences>();
        state.fontRegistry = MakeOwned<FontRegistry>();
        state.undoList = MakeOwned<UndoList>();
        state.document = MakeOwned<Document>();
        prefs = state.preferences.get();
        prefs->DefaultFontName = kSans;
    }

    // Registers an SHX font from its flag and name alone. That is enough for the lists, flags and
    // enabling rules checked here.
    void AddSHX(const QString& name)
    {
        KXFont f(KXFont::FlagSHX, name);
        f.FaceName = name;
        state.fontRegistry->RegisterSHXFont(f);
    }

    // Header rows are included, so an index in the result is the same as the row in the box.
    static QStringList Rows(const QComboBox& c)
    {
        QStringList rows;
        for (int i = 0; i < c.count(); ++i)
            rows << c.itemText(i);
        return rows;
    }

    // Lists the top level entries only. Separators are left out.
    static QStringList MenuTexts(QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }

    AppState state;
    Preferences* prefs = nullptr;
};

TEST_F(FontPickerTest, SectionsFollowFavouritesRecentsAndFilters)
{
    AddSHX("romans");
    AddSHX("txt");
    prefs->FontFavorites = {KXFont(0, kSerif), KXFont(KXFont::FlagSHX, "txt"), KXFont(0, "No Such Font")};
    prefs->FontRecents = {KXFont(KXFont::FlagSHX, "romans")};
    prefs->FontsHidden = {KXFont(0, kSerif), KXFont(KXFont::FlagSHX, "romans")};
    // "romans" is hidden in the preferences and in the registry, the serif font in the preferences
    // alone. Both have to be missing from the list of all fonts.
    state.fontRegistry->SetHidden("romans", true);
    QKXFontComboBox picker;
    picker.setCurrentFont(kSans);
    const QStringList rows = Rows(picker);
    ASSERT_GE(rows.size(), 6);
    // A favourite the registry lacks adds nothing; hidden favourites and
    // recents still show.
    EXPECT_EQ(rows.mid(0, 6), (QStringList{"Favorite", kSerif, "txt", "Recent", "romans", "All Fonts"}));
    // Two of the three favourites fill rows 1 and 2, "romans" fills row 4, and the headers sit at
    // 0, 3 and 5. The list of all fonts therefore starts at row 6, which is why the checks use
    // mid(6).
    EXPECT_EQ(picker.HeaderRows(), (QVector<int>{0, 3, 5}));
    const QStringList all = rows.mid(6);
    EXPECT_TRUE(all.contains(kSans));
    EXPECT_TRUE(all.contains("txt"));
    EXPECT_FALSE(all.contains(kSerif)) << "hidden";
    EXPECT_FALSE(all.contains("romans")) << "hidden";
    EXPECT_EQ(picker.currentText(), kSans);
    EXPECT_EQ(picker.itemData(picker.currentIndex(), Qt::ToolTipRole).toString(), kSans);

    picker.onShowHidden(true);
    EXPECT_TRUE(Rows(picker).mid(6).contains(kSerif));
    EXPECT_TRUE(Rows(picker).mid(6).contains("romans"));
    picker.onShowHidden(false);

    // Kinds: system fonts off keeps only SHX fonts (and the current font).
    picker.onShowTTF(false);
    QStringList shxOnly = Rows(picker).mid(6);
    EXPECT_TRUE(shxOnly.contains("txt"));
    EXPECT_TRUE(shxOnly.contains(kSans)) << "the current font stays listed";
    EXPECT_FALSE(shxOnly.contains("DejaVu Sans Mono"));
    // Turning SHX off too turns system fonts back on.
    picker.onShowSHX(false);
    // One kind stays on through each switch. From system off and SHX on, turning SHX off gives
    // system on and SHX off, and turning system off next swaps them again.
    EXPECT_TRUE(prefs->Fonts_ShowTTF);
    EXPECT_FALSE(prefs->Fonts_ShowSHX);
    picker.onShowTTF(false);
    EXPECT_TRUE(prefs->Fonts_ShowSHX) << "system fonts off while SHX fonts are off turns SHX fonts on";
    EXPECT_FALSE(prefs->Fonts_ShowTTF);
}

TEST_F(FontPickerTest, WithoutSHXFontsBothKindsShowAndTheMenuHasNoKindEntries)
{
    // No SHX font is registered, so obeying this setting would leave nothing to list. The serif
    // row below shows that it is passed over.
    prefs->Fonts_ShowTTF = false;
    QKXFontComboBox picker;
    EXPECT_EQ(picker.itemText(0), "All Fonts") << "no favourites and no recents";
    EXPECT_TRUE(Rows(picker).contains(kSerif));
    // The caller owns the menu. The unique_ptr deletes it, here and at each reset.
    std::unique_ptr<QMenu> menu(picker.BuildContextMenu(nullptr));
    const QStringList texts = MenuTexts(menu.get());
    EXPECT_FALSE(texts.contains("Show System Fonts"));
    EXPECT_FALSE(texts.contains("Show SHX Fonts"));
    EXPECT_TRUE(texts.contains("Show Hidden Fonts"));
}

TEST_F(FontPickerTest, MenuAddsAndRemovesFavouritesAndHiddenFonts)
{
    AddSHX("romans");
    QKXFontComboBox picker;
    picker.setCurrentFont(kSerif);
    std::unique_ptr<QMenu> menu(picker.BuildContextMenu(nullptr));
    QStringList texts = MenuTexts(menu.get());
    for (const char* t : {"Show System Fonts", "Show SHX Fonts", "Show Hidden Fonts", "Add to Favorites", "Hide this font"})
        EXPECT_TRUE(texts.contains(t)) << t;

    // The slots take no font: they act on the picker's current one, the serif font set above.
    picker.onAddFavorite();
    ASSERT_EQ(prefs->FontFavorites.size(), 1);
    EXPECT_EQ(prefs->FontFavorites.first().FamilyName, kSerif);
    // The list rebuilt itself on the change, the current font now the
    // favourite's row.
    EXPECT_EQ(picker.itemText(0), "Favorite");
    EXPECT_EQ(picker.currentIndex(), 1);
    // The entries are settled when the menu is built, so a new one is needed to see "Add" turn
    // into "Remove".
    menu.reset(picker.BuildContextMenu(nullptr));
    texts = MenuTexts(menu.get());
    EXPECT_TRUE(texts.contains("Remove from Favorites"));
    picker.onRemoveFavorite();
    EXPECT_TRUE(prefs->FontFavorites.isEmpty());

    picker.onAddHidden();
    EXPECT_TRUE(prefs->IsFontHidden(KXFont(0, kSerif)));
    // Hiding has to reach the registry as well as the preferences. The registry's map is keyed by
    // the lower case name.
    EXPECT_TRUE(state.fontRegistry->SystemFonts().value(kSerif.toLower()).Flags & KXFont::FlagHidden);
    EXPECT_TRUE(Rows(picker).contains(kSerif)) << "the current font stays listed while hidden";
    menu.reset(picker.BuildContextMenu(nullptr));
    EXPECT_TRUE(MenuTexts(menu.get()).contains("Remove from Hidden fonts"));
    picker.onRemoveHidden();
    EXPECT_FALSE(prefs->IsFontHidden(KXFont(0, kSerif)));
}

TEST_F(FontPickerTest, HeadersAreNeverChosen)
{
    prefs->FontFavorites = {KXFont(0, kSerif)};
    QKXFontComboBox picker;
    picker.setCurrentFont(kSerif);
    // The steps below count on this layout: header 0, the favourite at 1, header "All Fonts" at 2,
    // fonts from 3 on. Another start row would make their numbers meaningless.
    ASSERT_EQ(picker.currentIndex(), 1);
    QSignalSpy chosen(&picker, &QKXFontComboBox::currentKXFontChanged);
    // A click on a header: the previous row stays, nothing is emitted.
    picker.setCurrentIndex(2); // "All Fonts"
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(chosen.count(), 0);
    // Down onto the header moves on to the first font below it, quietly.
    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Down);
    EXPECT_EQ(picker.currentIndex(), 3);
    EXPECT_EQ(chosen.count(), 0);
    // Down again chooses that next font.
    QTest::keyClick(&picker, Qt::Key_Down);
    EXPECT_EQ(picker.currentIndex(), 4);
    EXPECT_EQ(chosen.count(), 1);
    // Up twice: onto row 3 (a font, chosen), then row 2 is a header and the
    // step goes on to the favourite above it.
    QTest::keyClick(&picker, Qt::Key_Up);
    QTest::keyClick(&picker, Qt::Key_Up);
    EXPECT_EQ(picker.currentIndex(), 1);
    // Choosing the current font again in another section emits nothing.
    const int serifRow = picker.findText(kSerif, Qt::MatchExactly);
    picker.setCurrentFont(kSerif);
    // Drops the signals of the earlier steps so that only the choice below is counted.
    chosen.clear();
    const int again = [&] {
        for (int i = serifRow + 1; i < picker.count(); ++i)
            if (picker.itemText(i) == kSerif)
                return i;
        return -1;
    }();
    // Stops on the -1 of a failed search, which would otherwise be passed on as a row.
    ASSERT_GT(again, 0);
    picker.setCurrentIndex(again);
    EXPECT_EQ(chosen.count(), 0);
}

// ---- the option bar ----------------------------------------------------------------------

class TextOptionsTest : public FontPickerTest
{
protected:
    TextOptionsTest()
    {
        for (int i = 0; i < 2; ++i) {
            auto t = std::make_unique<TextShape>();
            t->font = FontRegistry::GetTTFFont(kSans);
            t->height = 10.0f;
            t->text = QStringLiteral("Ab");
            texts.append(t.get());
            // Adding the shapes leaves no undo record, so the tests can count from zero.
            state.document->AddShape(std::move(t), false);
        }
        // Serves as a shape the bar has to skip, and as the path that a text follows.
        auto r = std::make_unique<RectShape>(5.0f, 5.0f);
        rect = r.get();
        state.document->AddShape(std::move(r), false);
    }

    int Records() const { return state.undoList->GetUndoCount(); }

    QVector<TextShape*> texts;
    RectShape* rect = nullptr;
};

TEST_F(TextOptionsTest, EachChangeIsOneRecordOverEveryBoundText)
{
    QTextOptions bar;
    // The rectangle stands between the texts on purpose: the bar has to drop it and keep the order
    // of the rest.
    bar.SetShapes({texts[0], rect, texts[1]});
    ASSERT_EQ(bar.BoundShapes(), (QVector<TextShape*>{texts[0], texts[1]}));
    auto* bold = bar.findChild<QCheckBox*>("cbBold");
    auto* height = bar.findChild<QDoubleSpinBox*>("sbHeight");
    auto* align = bar.findChild<QComboBox*>("cbHAlign");
    ASSERT_TRUE(bold && height && align);

    bold->click();
    EXPECT_EQ(Records(), 1);
    EXPECT_TRUE(texts[0]->bold && texts[1]->bold);
    align->setCurrentIndex(2);
    EXPECT_EQ(Records(), 2);
    EXPECT_EQ(texts[1]->alignH, 2);

    // The height: an equal value records nothing, a new one one record.
    height->setValue(10.0);
    // setValue does not emit editingFinished, which normally comes with Return or the loss of
    // focus, so the test emits it itself.
    emit height->editingFinished();
    EXPECT_EQ(Records(), 2);
    height->setValue(12.5);
    emit height->editingFinished();
    EXPECT_EQ(Records(), 3);
    EXPECT_FLOAT_EQ(texts[0]->height, 12.5f);
    EXPECT_FLOAT_EQ(texts[1]->height, 12.5f);
    // Takes back only the latest record, the height. Bold and alignment stay, and the count falls
    // from three to two.
    state.undoList->Undo();
    EXPECT_FLOAT_EQ(texts[1]->height, 10.0f);

    // Unbound, a change waits for the next new text and records nothing.
    bar.SetShape(nullptr, false);
    EXPECT_FALSE(bar.isEnabled());
    // The bar disabled itself when it lost its shapes. It is switched on again here so that its
    // controls can be worked while nothing is bound.
    bar.setEnabled(true);
    auto* evalType = bar.findChild<QComboBox*>("cbEvalType");
    evalType->setCurrentIndex(3);
    align->setCurrentIndex(0);
    // Still the two records left after the undo: neither of the unbound changes added one.
    EXPECT_EQ(Records(), 2);
    std::unique_ptr<TextShape> made = bar.CreateTextShape();
    // The alignment chosen while nothing was bound carries over to the new text, unlike index 3 of
    // the other box.
    EXPECT_EQ(made->alignH, 0);
    EXPECT_EQ(made->variableMode, 0) << "a new text is Normal text whatever the bar shows";
}

TEST_F(TextOptionsTest, ADefaultFontDrawnByAStandInShowsByItsOwnName)
{
    // "Arial" is drawn as Liberation Sans (scripts/setup installs it); the
    // box names the font, not a section.
    ASSERT_FALSE(FontRegistry::GetTTFFont("Arial").IsNull());
    prefs->DefaultFontName = QStringLiteral("Arial");
    QTextOptions bar;
    auto* picker = bar.findChild<QKXFontComboBox*>("fcFont");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), "Arial");
    EXPECT_FALSE(picker->IsHeaderRow(picker->currentIndex()));
    // findText gives the first match, so equality means that no earlier row bears the same name.
    EXPECT_EQ(picker->findText("Arial", Qt::MatchExactly), picker->currentIndex());
    EXPECT_GT(picker->currentIndex(), picker->HeaderRows().last()) << "listed among all fonts";
    // The new text keeps the name that was asked for, not that of the font it is drawn with.
    EXPECT_EQ(bar.CreateTextShape()->font.FamilyName, "Arial");
    // Another font and back: the row stays a font of its own.
    picker->setCurrentIndex(picker->findText(kSerif, Qt::MatchExactly));
    EXPECT_EQ(picker->CurrentKXFont().FamilyName, kSerif);
    picker->setCurrentIndex(picker->findText("Arial", Qt::MatchExactly));
    EXPECT_EQ(picker->CurrentKXFont().FamilyName, "Arial");
}

TEST_F(TextOptionsTest, HoveringInTheOpenListPreviewsWithoutUndo)
{
    QTextOptions bar;
    bar.SetShapes({texts[0], texts[1]});
    auto* picker = bar.findChild<QKXFontComboBox*>("fcFont");
    ASSERT_TRUE(picker);
    const int serifRow = picker->findText(kSerif, Qt::MatchExactly);
    ASSERT_GE(serifRow, 0);
    picker->showPopup();
    // The open list counts as a live edit from the start, before any row is hovered, and closing
    // it ends that.
    EXPECT_TRUE(AppState::LiveEditActive.load());
    // Stands in for the mouse: a combo box reports a hovered row by index and by text.
    emit picker->highlighted(serifRow);
    emit picker->textHighlighted(kSerif);
    EXPECT_EQ(texts[0]->font.FamilyName, kSerif);
    EXPECT_EQ(texts[1]->font.FamilyName, kSerif);
    // The preview writes the font straight into the shapes, so the undo count is what tells it
    // from a real change.
    EXPECT_EQ(Records(), 0);
    picker->hidePopup();
    EXPECT_FALSE(AppState::LiveEditActive.load());
    EXPECT_EQ(texts[0]->font.FamilyName, kSans) << "closing the list restores each text's own font";
    EXPECT_EQ(texts[1]->font.FamilyName, kSans);
    EXPECT_EQ(Records(), 0);

    // A choice is one record.
    picker->setCurrentIndex(serifRow);
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(texts[1]->font.FamilyName, kSerif);
}

TEST_F(TextOptionsTest, LockedTextsPathsAndSHXFontsDisableControls)
{
    AddSHX("romans");
    QTextOptions bar;
    // Looks the control up at each call, so it reads the state left by the latest SetShapes.
    auto enabled = [&](const char* name) { return bar.findChild<QWidget*>(name)->isEnabled(); };
    // One locked text among the two bound ones is enough to disable every control listed below.
    texts[0]->locked = true;
    bar.SetShapes({texts[0], texts[1]});
    for (const char* name : {"fcFont", "sbHeight", "sbLetterSpacing", "sbLineSpacing", "cbHAlign", "cbVAlign",
                             "cbBold", "cbItalic", "cbWeld", "cbDistort", "cbForceUpperCase", "cbEvalType",
                             "sbVariableOffset"})
        EXPECT_FALSE(enabled(name)) << name;
    texts[0]->locked = false;
    texts[1]->followPath = rect;
    // The fields are written directly on the shapes, so the bar is bound anew after each change to
    // work out its controls again.
    bar.SetShapes({texts[0], texts[1]});
    EXPECT_FALSE(enabled("sbLineSpacing"));
    EXPECT_TRUE(enabled("sbLetterSpacing"));
    EXPECT_TRUE(enabled("cbBold"));
    // Taken off again so that the SHX font is the only thing left to disable a control.
    texts[1]->followPath = nullptr;
    texts[1]->font = FontRegistry::GetSHXFont("romans");
    bar.SetShapes({texts[0], texts[1]});
    EXPECT_FALSE(enabled("cbBold")) << "an SHX font has no bold";
    EXPECT_TRUE(enabled("cbItalic"));
}

TEST_F(TextOptionsTest, RightToLeftInputMakesRightToLeftTexts)
{
    prefs->EnableRTL = true;
    QTextOptions bar;
    // The input direction comes from a replaceable function, so the test does not depend on the
    // keyboard layout of the machine.
    bar.inputIsRightToLeft = [] { return true; };
    std::unique_ptr<TextShape> made = bar.CreateTextShape();
    EXPECT_TRUE(made->rightToLeft);
    bar.SetShape(made.get(), false);
    EXPECT_TRUE(bar.findChild<QCheckBox*>("cbRTL")->isChecked());
    bar.inputIsRightToLeft = [] { return false; };
    // The bar is still bound to a right to left text, yet the new one follows the input direction
    // at the moment it is made.
    EXPECT_FALSE(bar.CreateTextShape()->rightToLeft);
}

} // namespace
