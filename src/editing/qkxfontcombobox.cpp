/*
 * Fills a combo box with font rows under header rows and keeps the current font, the selected row
 * and the stored font lists in step. _q_updateModel builds all rows anew from the preferences and
 * the registry with signals blocked, so code that changes the font or a list stores the change
 * first and then rebuilds or announces it. User choices arrive in onCurrentIndexChanged, which
 * uses the direction left by the key and wheel handlers to step past rows that choose no new font.
 * Each row carries its kind and family name as item data, and fonts are looked up from these.
 */
#include "editing/qkxfontcombobox.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

#include "editing/qkxfontfamilydelegate.h"
#include "services/preferences.h"
#include "text/fontregistry.h"

namespace {

// A font is its family name and kind; the hidden mark does not make it
// another font.
bool SameFont(const KXFont& a, const KXFont& b) { return a.IsSameEntry(b); }

// Every picker rebuilds its list on the application's fontDatabaseChanged().
void AnnounceFontListChanged(const Preferences* prefs)
{
    if (prefs && prefs->FontListChanged)
        prefs->FontListChanged();
    // The cast gives null when the application object is not a GUI one, and then no signal is
    // sent.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        emit gui->fontDatabaseChanged();
}

bool IsListed(const KXFontList& list, const KXFont& f)
{
    return std::any_of(list.begin(), list.end(), [&](const KXFont& e) { return e.IsSameEntry(f); });
}

void RemoveListed(KXFontList& list, const KXFont& f)
{
    // Removes every matching entry, so duplicates in a stored list go together.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const KXFont& e) { return e.IsSameEntry(f); }), list.end());
}

bool AnySHXRegistered()
{
    const FontRegistry* reg = FontRegistry::Current();
    return reg && !reg->SHXFonts().isEmpty();
}

} // namespace

QKXFontComboBox::QKXFontComboBox(QWidget* parent) : QComboBox(parent)
{
    // Lets currentKXFontChanged carry a KXFont through queued connections as well.
    qRegisterMetaType<KXFont>();
    currentFont = KXFont(0, font().family());
    currentFont.FaceName = currentFont.FamilyName;
    setEditable(true);
    // A typed name chooses a listed font; it never adds a row.
    setInsertPolicy(QComboBox::NoInsert);
    // As wide as a usual name, not as the longest one installed.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setItemDelegate(new QKXFontFamilyDelegate(this));
    if (auto* list = qobject_cast<QListView*>(view())) {
        // One measured row stands for all, and the layout is done in batches, so a long font list
        // need not be measured and laid out in one go.
        list->setUniformItemSizes(true);
        list->setLayoutMode(QListView::Batched);
    }
    // While constructing is true this call only blocks the signals; no row is built yet.
    _q_updateModel();
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &QKXFontComboBox::onCurrentIndexChanged);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::fontDatabaseChanged, this, &QKXFontComboBox::_q_updateModel);
    connect(this, qOverload<int>(&QComboBox::highlighted), this, qOverload<int>(&QKXFontComboBox::onHighlighted));
    setMaxVisibleItems(20);
    // Has to be cleared before the last rebuild, which fills the list and lets signals through
    // again.
    constructing = false;
    lastIndex = -1;
    direction = 0;
    headerRows.clear();
    _q_updateModel();
}

void QKXFontComboBox::setFontFilters(int f)
{
    filters = f;
    _q_updateModel();
}

void QKXFontComboBox::setCurrentFont(const KXFont& f)
{
    // Setting the same font again neither rebuilds nor emits, which stops two widgets that set
    // each other from looping.
    if (SameFont(f, currentFont))
        return;
    // Stored before the rebuild, which picks the selected row by currentFont. The rebuild itself
    // is silent, so the change is emitted by hand afterwards.
    currentFont = f;
    _q_updateModel();
    emit currentKXFontChanged(currentFont);
}

void QKXFontComboBox::setCurrentFont(const QString& name)
{
    // An unknown name is ignored and the current font stays.
    if (!FontRegistry::HasFont(name))
        return;
    setCurrentFont(FontRegistry::FindFont(name));
}

void QKXFontComboBox::AddHeaderRow(const QString& title)
{
    addItem(QIcon(), title);
    const int row = count() - 1;
    // A header gets a kind but no NameRole, so reading its font name gives an empty string.
    setItemData(row, KindHeader, KindRole);
    headerRows.append(row);
}

void QKXFontComboBox::AddFontRow(const KXFont& f, bool tooltip)
{
    addItem(QIcon(), f.FamilyName);
    const int row = count() - 1;
    // Kind and name together identify the font: a system font and an SHX font may share a family
    // name.
    setItemData(row, f.Flags, KindRole);
    setItemData(row, f.FamilyName, NameRole);
    if (tooltip)
        setItemData(row, f.FaceName.isEmpty() ? f.FamilyName : f.FaceName, Qt::ToolTipRole);
}

void QKXFontComboBox::_q_updateModel()
{
    // Clearing, adding and selecting rows would otherwise reach onCurrentIndexChanged with a
    // half-built list and change currentFont.
    blockSignals(true);
    if (rebuildDepth >= 1 || constructing)
        return; // the outer run (or the constructor) unblocks the signals
    ++rebuildDepth;
    clear();
    headerRows.clear();

    Preferences* prefs = CurrentPreferences();
    FontRegistry* reg = FontRegistry::Current();
    // Runs before any row is added, because the sections below look their fonts up in the
    // registry. The callback supplies the hidden state from the preferences.
    if (reg)
        reg->FillSystemFonts([prefs](const QString& family) { return prefs && prefs->IsFontHidden(KXFont(0, family)); });

    int remembered = -1;
    // Favourites and recents show whatever the kind and hidden filters say.
    auto addSection = [&](const KXFontList& list, const QString& title, bool remember) {
        // An empty list leaves out its header too.
        if (list.isEmpty())
            return;
        AddHeaderRow(title);
        for (const KXFont& entry : list) {
            const KXFont found =
                entry.IsSHX() ? (FontRegistry::HasSHXFont(entry.FamilyName) ? FontRegistry::GetSHXFont(entry.FamilyName) : KXFont())
                              : (FontRegistry::HasTTFFont(entry.FamilyName) ? FontRegistry::GetTTFFont(entry.FamilyName) : KXFont());
            // A stored font that the registry does not know gets no row.
            if (!found.IsNull())
                AddFontRow(found, false);
            if (remember && remembered < 0 && entry.FamilyName == currentFont.FamilyName)
                remembered = count() - 1;
        }
    };
    if (prefs) {
        // Only favourites may claim the selection. With A as favourite and B as recent, the rows
        // are header, A, header, B, header, then all fonts: A is selected in row 1, B in its row
        // under the last header.
        addSection(prefs->FontFavorites, tr("Favorite"), true);
        addSection(prefs->FontRecents, tr("Recent"), false);
    }
    AddHeaderRow(tr("All Fonts"));
    // The kind filters count only when SHX fonts exist. The context menu offers their switches
    // under the same condition, so a filter cannot hide fonts without a switch to bring them back.
    const bool anySHX = AnySHXRegistered();
    const bool showSHX = prefs ? prefs->Fonts_ShowSHX : true;
    const bool showTTF = prefs ? prefs->Fonts_ShowTTF : true;
    const bool showHidden = prefs && prefs->ShowHiddenFonts;
    // A current font that the system draws with another family of the same
    // metrics ("Arial" as "Liberation Sans") is no family of the registry:
    // it gets a row of its own, in order, so that the box shows its name
    // rather than a section's.
    const bool currentRegistered =
        reg && std::any_of(reg->AllFonts().begin(), reg->AllFonts().end(),
                           [this](const KXFont& f) { return SameFont(f, currentFont); });
    // Holds for a system font that the registry resolves by name but does not list as an entry.
    bool addCurrent = !currentRegistered && !currentFont.IsSHX() && !currentFont.FamilyName.isEmpty()
                      && !FontRegistry::GetTTFFont(currentFont.FamilyName).IsNull();
    auto addCurrentRow = [&] {
        AddFontRow(currentFont, true);
        if (remembered < 0)
            remembered = count() - 1;
        // Cleared so that the row is added once, either within the loop or after it.
        addCurrent = false;
    };
    if (reg) {
        for (const KXFont& f : reg->AllFonts()) {
            // Inserts before the first family that sorts later, ignoring case, which relies on
            // AllFonts() being in name order: "Arial" goes in before "Courier".
            if (addCurrent && f.FamilyName.compare(currentFont.FamilyName, Qt::CaseInsensitive) > 0)
                addCurrentRow();
            // The current font passes both filters, so hiding it or its kind does not take away
            // the row that the box shows.
            const bool current = SameFont(f, currentFont);
            const bool kindShown = current || !anySHX || (f.IsSHX() ? showSHX : showTTF);
            const bool hiddenShown = current || showHidden || !(f.Flags & KXFont::FlagHidden);
            if (!kindShown || !hiddenShown)
                continue;
            AddFontRow(f, true);
            if (remembered < 0 && f.FamilyName == currentFont.FamilyName)
                remembered = count() - 1;
        }
    }
    // Reached when no listed family sorts after the current one.
    if (addCurrent)
        addCurrentRow();
    // With no match the box falls back to row 0, which is a header.
    const int row = remembered < 0 ? 0 : remembered;
    setCurrentIndex(row);
    // Set by hand, since the blocked signal does not reach onCurrentIndexChanged.
    lastIndex = row;
    --rebuildDepth;
    blockSignals(false);
}

KXFont QKXFontComboBox::FontOfRow(int row) const
{
    if (row < 0 || row >= count())
        return KXFont();
    const int kind = itemData(row, KindRole).toInt();
    const QString name = itemData(row, NameRole).toString();
    if (kind & KindHeader)
        return KXFont();
    // The SHX bit picks the registry lookup, so equal names of different kinds do not get mixed
    // up.
    return (kind & KindSHX) ? FontRegistry::GetSHXFont(name) : FontRegistry::GetTTFFont(name);
}

KXFont QKXFontComboBox::CurrentRowFont() const
{
    const int row = currentIndex();
    // Built from the row's data without asking the registry. A header or an index of -1 gives an
    // empty family name, which the slots that add a font test for.
    KXFont f(itemData(row, KindRole).toInt() & KindSHX, itemData(row, NameRole).toString());
    return f;
}

void QKXFontComboBox::SelectQuietly(int row)
{
    // Keeps the selection from re-entering onCurrentIndexChanged, which calls this method itself.
    const QSignalBlocker block(this);
    setCurrentIndex(row);
}

void QKXFontComboBox::onCurrentIndexChanged(int index)
{
    if (IsHeaderRow(index) && direction == 0)
        SelectQuietly(lastIndex);
    const KXFont f = FontOfRow(index);
    // Only a known font that differs from the current one is a real choice. The state is stored
    // before the signal, so a listener that asks for CurrentKXFont() gets the new font.
    if (!f.IsNull() && !SameFont(f, currentFont)) {
        currentFont = f;
        highlightedFont = f;
        lastIndex = index;
        emit currentKXFontChanged(currentFont);
    } else {
        // A header, an unknown name or the same font: a key or wheel step
        // moves on in its direction, anything else goes back.
        int row = lastIndex;
        // Row 0 is a header in every list, so an upward step goes on only from an index above 1.
        // Going down from row 1 onto a header in row 2 leads to row 3.
        if (direction < 0 && index > 1)
            row = index - 1;
        else if (direction > 0 && index < count() - 1)
            row = index + 1;
        SelectQuietly(row);
        currentFont = f.IsNull() ? currentFont : f;
        highlightedFont = currentFont;
    }
    // A direction serves one change; the next choice with the mouse must not be taken for a step.
    direction = 0;
}

void QKXFontComboBox::onHighlighted(int index)
{
    const KXFont f = FontOfRow(index);
    // Header rows have no font, so passing over one keeps the last highlighted font.
    if (!f.IsNull() && !SameFont(f, highlightedFont))
        highlightedFont = f;
}

QMenu* QKXFontComboBox::BuildContextMenu(QWidget* parent)
{
    Preferences* prefs = CurrentPreferences();
    QMenu* menu = lineEdit() ? lineEdit()->createStandardContextMenu() : new QMenu(parent);
    // setParent() without flags would clear the window flags and make the menu an ordinary child
    // widget instead of a popup.
    menu->setParent(parent, menu->windowFlags());
    menu->addSeparator();
    if (AnySHXRegistered()) {
        QAction* ttf = menu->addAction(tr("Show System Fonts"));
        ttf->setCheckable(true);
        // The check marks are set before toggled is connected, so building the menu does not run
        // the slots and change the preferences.
        ttf->setChecked(prefs && prefs->Fonts_ShowTTF);
        connect(ttf, &QAction::toggled, this, &QKXFontComboBox::onShowTTF);
        QAction* shx = menu->addAction(tr("Show SHX Fonts"));
        shx->setCheckable(true);
        shx->setChecked(prefs && prefs->Fonts_ShowSHX);
        connect(shx, &QAction::toggled, this, &QKXFontComboBox::onShowSHX);
    }
    QAction* hidden = menu->addAction(tr("Show Hidden Fonts"));
    hidden->setCheckable(true);
    hidden->setChecked(prefs && prefs->ShowHiddenFonts);
    connect(hidden, &QAction::toggled, this, &QKXFontComboBox::onShowHidden);
    menu->addSeparator();
    // This row decides which entries are offered; the slots read the current row again when an
    // entry is triggered.
    const KXFont row = CurrentRowFont();
    if (prefs && IsListed(prefs->FontFavorites, row))
        connect(menu->addAction(tr("Remove from Favorites")), &QAction::triggered, this, &QKXFontComboBox::onRemoveFavorite);
    else
        connect(menu->addAction(tr("Add to Favorites")), &QAction::triggered, this, &QKXFontComboBox::onAddFavorite);
    if (prefs && prefs->IsFontHidden(row))
        connect(menu->addAction(tr("Remove from Hidden fonts")), &QAction::triggered, this, &QKXFontComboBox::onRemoveHidden);
    else
        connect(menu->addAction(tr("Hide this font")), &QAction::triggered, this, &QKXFontComboBox::onAddHidden);
    return menu;
}

void QKXFontComboBox::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = BuildContextMenu(this);
    menu->exec(e->globalPos());
    // The menu is a child of the box, so without this each opening would leave one more behind
    // until the box is destroyed.
    delete menu;
    e->accept();
}

void QKXFontComboBox::onAddFavorite()
{
    const KXFont f = CurrentRowFont();
    // The empty name shuts out header rows.
    if (Preferences* prefs = CurrentPreferences(); prefs && !f.FamilyName.isEmpty()) {
        prefs->AddFavoriteFont(f);
        AnnounceFontListChanged(prefs);
    }
}

void QKXFontComboBox::onRemoveFavorite()
{
    if (Preferences* prefs = CurrentPreferences()) {
        RemoveListed(prefs->FontFavorites, CurrentRowFont());
        AnnounceFontListChanged(prefs);
    }
}

void QKXFontComboBox::onAddHidden()
{
    const KXFont f = CurrentRowFont();
    Preferences* prefs = CurrentPreferences();
    if (!prefs || f.FamilyName.isEmpty())
        return;
    // The preference entry and the registry mark are both set before the announcement, because the
    // rebuild it sets off reads them. Until another font is chosen, the hidden one keeps its row
    // as the current font.
    prefs->AddHiddenFont(f);
    if (FontRegistry* reg = FontRegistry::Current())
        reg->SetHidden(f.FamilyName, f.IsSHX());
    AnnounceFontListChanged(prefs);
}

void QKXFontComboBox::onRemoveHidden()
{
    const KXFont f = CurrentRowFont();
    Preferences* prefs = CurrentPreferences();
    if (!prefs)
        return;
    // The reverse of onAddHidden, in the same order: list, registry, then the announcement.
    RemoveListed(prefs->FontsHidden, f);
    if (FontRegistry* reg = FontRegistry::Current())
        reg->SetVisible(f.FamilyName, f.IsSHX());
    AnnounceFontListChanged(prefs);
}

void QKXFontComboBox::onShowTTF(bool state)
{
    if (Preferences* prefs = CurrentPreferences()) {
        // One kind always stays visible.
        if (!state && !prefs->Fonts_ShowSHX)
            prefs->Fonts_ShowSHX = true;
        prefs->Fonts_ShowTTF = state;
    }
    // Only this box is rebuilt; other pickers read the setting at their next rebuild.
    _q_updateModel();
}

void QKXFontComboBox::onShowSHX(bool state)
{
    if (Preferences* prefs = CurrentPreferences()) {
        // The mirror of onShowTTF: switching SHX off while system fonts are off switches those on.
        if (!state && !prefs->Fonts_ShowTTF)
            prefs->Fonts_ShowTTF = true;
        prefs->Fonts_ShowSHX = state;
    }
    _q_updateModel();
}

void QKXFontComboBox::onShowHidden(bool state)
{
    if (Preferences* prefs = CurrentPreferences())
        prefs->ShowHiddenFonts = state;
    _q_updateModel();
}

void QKXFontComboBox::keyPressEvent(QKeyEvent* e)
{
    // Set before the base class handles the key, since its index change calls
    // onCurrentIndexChanged at once.
    if (e->key() == Qt::Key_Up)
        direction = -1;
    else if (e->key() == Qt::Key_Down)
        direction = 1;
    QComboBox::keyPressEvent(e);
}

void QKXFontComboBox::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (dy != 0) {
        // Turning the wheel up means the previous row; an inverted device swaps the sign. A purely
        // horizontal turn leaves direction as it is.
        int d = dy > 0 ? -1 : 1;
        if (e->inverted())
            d = -d;
        direction = d;
    }
    QComboBox::wheelEvent(e);
}

void QKXFontComboBox::showPopup()
{
    // Sent before the list opens, while hidePopup sends its signal after closing, so the two
    // enclose the whole time the list is visible.
    emit popupStateChanged(true);
    // The list is as wide as its names, however narrow the box.
    view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + 24));
    QComboBox::showPopup();
}

void QKXFontComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit popupStateChanged(false);
}
