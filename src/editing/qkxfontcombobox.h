#pragma once

#include <QComboBox>
#include <QVector>

#include "text/kxfont.h"

class QMenu;

// The font chooser: an editable combo listing system and SHX fonts in up to
// three sections ("Favorite", "Recent", "All Fonts") under header rows that
// are never chosen. Its context menu keeps favourite and hidden fonts and
// filters the list by kind. While the list is open the owner hears of every
// highlighted font, so that it can preview it.
class QKXFontComboBox : public QComboBox
{
    Q_OBJECT

public:
    // Row kind flags (Qt::UserRole).
    static constexpr int KindSHX = 0x02;
    static constexpr int KindSeparator = 0x04;
    static constexpr int KindHeader = 0x08;
    static constexpr int KindHidden = 0x80;
    static constexpr int KindRole = Qt::UserRole;
    static constexpr int NameRole = Qt::UserRole + 1;

    explicit QKXFontComboBox(QWidget* parent = nullptr);

    void setFontFilters(int filters);
    int fontFilters() const { return filters; }
    const KXFont& CurrentKXFont() const { return currentFont; }
    const KXFont& HighlightedFont() const { return highlightedFont; }
    const QVector<int>& HeaderRows() const { return headerRows; }
    bool IsHeaderRow(int row) const { return headerRows.contains(row); }
    // The font of a row: the registry's font of its kind and name, a font
    // without a name for a header row or an unknown name.
    KXFont FontOfRow(int row) const;

    // The context menu as the event would show it (tests read its entries).
    QMenu* BuildContextMenu(QWidget* parent);

signals:
    void popupStateChanged(bool shown);
    void currentKXFontChanged(KXFont font);

public slots:
    void setCurrentFont(const KXFont& font);
    void setCurrentFont(const QString& name);
    void _q_updateModel();
    void onCurrentIndexChanged(int index);
    void onHighlighted(const QString&) {}
    void onHighlighted(int index);
    void onAddFavorite();
    void onRemoveFavorite();
    void onAddHidden();
    void onRemoveHidden();
    void onShowTTF(bool state);
    void onShowSHX(bool state);
    void onShowHidden(bool state);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

public:
    void showPopup() override;
    void hidePopup() override;

private:
    KXFont CurrentRowFont() const;
    void AddFontRow(const KXFont& font, bool tooltip);
    void AddHeaderRow(const QString& title);
    void SelectQuietly(int row);

    int filters = 0;
    KXFont currentFont;
    KXFont highlightedFont;
    int rebuildDepth = 0;
    bool constructing = true;
    int lastIndex = -1;
    int direction = 0;
    QVector<int> headerRows;
};

Q_DECLARE_METATYPE(KXFont)
