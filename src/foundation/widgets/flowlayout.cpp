/*
 * Arranges items in rows that wrap at the available width. DoLayout does the work for both
 * heightForWidth, which only measures, and setGeometry, which also moves the items, so both follow
 * the same wrapping. The gaps come from the constructor, else from the parent, else from each
 * item's own style.
 */
#include "foundation/widgets/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpace, int vSpace)
    : QLayout(parent), hSpacing(hSpace), vSpacing(vSpace)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpace, int vSpace) : hSpacing(hSpace), vSpacing(vSpace)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. Deleting a widget's layout
    // item leaves the widget itself alive.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    itemList.append(item);
}

int FlowLayout::horizontalSpacing() const
{
    return hSpacing >= 0 ? hSpacing : SmartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return vSpacing >= 0 ? vSpacing : SmartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::count() const
{
    return itemList.size();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // value() gives null for an index out of range, as Qt expects from itemAt when it walks a
    // layout.
    return itemList.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index >= 0 && index < itemList.size())
        return itemList.takeAt(index);
    return nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return DoLayout(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    DoLayout(rect, false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : itemList)
        size = size.expandedTo(item->minimumSize());
    // The widest and the tallest item set the minimum, so any single item fits; the height for
    // several rows comes from heightForWidth.
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::Gap(QLayoutItem* item, int spacing, Qt::Orientation orientation) const
{
    if (spacing != -1)
        return spacing;
    // Without a spacing of our own or of the parent, ask the item's style
    // for the gap between two push buttons.
    const QWidget* w = item->widget();
    // Spacers and nested layouts have no widget and so no style to ask.
    if (!w)
        return 0;
    return w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton,
                                     orientation);
}

int FlowLayout::DoLayout(const QRect& rect, bool testOnly) const
{
    const QMargins m = contentsMargins();
    const QRect effective = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    for (QLayoutItem* item : itemList) {
        const int spaceX = Gap(item, horizontalSpacing(), Qt::Horizontal);
        const int spaceY = Gap(item, verticalSpacing(), Qt::Vertical);
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, so the 1 restores the true edge and an item ending exactly
        // there still fits. With width 100, gap 10 and items 40 wide, x runs 0, 50, then 100 + 40
        // exceeds 100 and wraps. The lineHeight test keeps an item too wide for the area from
        // leaving an empty row above it.
        if (x + hint.width() > effective.right() + 1 && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = x + hint.width() + spaceX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // y already includes the top margin. Two rows of 20 with gap 6 and margins of 5 give 31 + 20 +
    // 5 = 56.
    return y + lineHeight - rect.y() + m.bottom();
}

int FlowLayout::SmartSpacing(QStyle::PixelMetric pm) const
{
    QObject* parentObject = parent();
    if (!parentObject)
        return -1;
    if (parentObject->isWidgetType()) {
        auto* pw = static_cast<QWidget*>(parentObject);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    // A layout's parent is either a widget or another layout, so the cast holds here.
    return static_cast<QLayout*>(parentObject)->spacing();
}
