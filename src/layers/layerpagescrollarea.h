#pragma once

#include <QScrollArea>

class QStackedWidget;

// Holds the page area of a layer settings editor (the stack of the line, fill,
// image and timing pages). The editor takes the height of the page it shows,
// not of its tallest page, and on a screen lower than that page the page
// scrolls inside the dialog, so that OK and Cancel stay on the screen.
class LayerPageScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    // Moves `pages` from its place in its parent's layout into a new scroll
    // area that takes that place, and returns the area (owned by the parent
    // widget). Returns null when `pages` has no parent layout.
    static LayerPageScrollArea* Wrap(QStackedWidget* pages);

    explicit LayerPageScrollArea(QWidget* parent = nullptr);

    // The shown page's full size: the dialog opens without a scroll bar where
    // the screen allows.
    QSize sizeHint() const override;
    // As narrow as the pages can be (beside the scroll bar while they scroll),
    // and only a few lines high: the rest scrolls.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Hidden pages no longer count for the stack's height.
    void FollowPage(int index);
    // Gives the pages the viewport's width and at least the height the shown
    // page asks for at that width: a lower viewport scrolls the page instead
    // of squeezing its rows.
    void FitPages();

    // Whether the shown page is higher than the viewport.
    bool scrolling = false;
};
