#include "layers/layerpagescrollarea.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVariant>

#include <algorithm>

namespace {
// The vertical size policy a page had in the form, restored while it shows.
constexpr char kFormPolicy[] = "kxFormVerticalPolicy";
// How many text lines of a page stay visible at the least.
constexpr int kMinimumLines = 6;

// Before the dialog is first shown its widgets count as hidden, and a changed
// size hint reaches no layout by itself: every layout of the form is marked
// for a new reckoning.
void InvalidateAll(QLayout* layout)
{
    if (!layout)
        return;
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i)
        InvalidateAll(layout->itemAt(i)->layout());
}
} // namespace

LayerPageScrollArea* LayerPageScrollArea::Wrap(QStackedWidget* pages)
{
    QWidget* parent = pages ? pages->parentWidget() : nullptr;
    QLayout* layout = parent ? parent->layout() : nullptr;
    if (!layout)
        return nullptr;
    auto* area = new LayerPageScrollArea(parent);
    QLayoutItem* old = layout->replaceWidget(pages, area, Qt::FindChildrenRecursively);
    if (!old) {
        delete area;
        return nullptr;
    }
    delete old;
    area->setObjectName(pages->objectName() + QStringLiteral("Scroll"));
    area->setSizePolicy(pages->sizePolicy());
    area->setWidget(pages);
    pages->installEventFilter(area);
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->setProperty(kFormPolicy, int(pages->widget(i)->sizePolicy().verticalPolicy()));
    connect(pages, &QStackedWidget::currentChanged, area, &LayerPageScrollArea::FollowPage);
    area->FollowPage(pages->currentIndex());
    return area;
}

LayerPageScrollArea::LayerPageScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The pages are sized here, never below what the shown one asks for.
    setWidgetResizable(false);
    // The pages are laid out for the editor's width; only their height may
    // exceed the screen.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize LayerPageScrollArea::sizeHint() const
{
    const int frame = 2 * frameWidth();
    if (!widget())
        return QScrollArea::sizeHint();
    return widget()->sizeHint() + QSize(frame, frame);
}

QSize LayerPageScrollArea::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    if (!widget())
        return QScrollArea::minimumSizeHint();
    const QSize pages = widget()->minimumSizeHint();
    const int lines = kMinimumLines * fontMetrics().height();
    // The scroll bar's width is asked for only while the page scrolls: a
    // dialog the screen leaves room for keeps its width.
    const int bar = scrolling ? verticalScrollBar()->sizeHint().width() : 0;
    return QSize(pages.width() + bar + frame,
                 std::min(pages.height(), lines) + frame);
}

void LayerPageScrollArea::FollowPage(int index)
{
    auto* pages = qobject_cast<QStackedWidget*>(widget());
    if (!pages)
        return;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        QSizePolicy policy = page->sizePolicy();
        const QVariant form = page->property(kFormPolicy);
        const auto shown = form.isValid() ? QSizePolicy::Policy(form.toInt()) : policy.verticalPolicy();
        policy.setVerticalPolicy(i == index ? shown : QSizePolicy::Ignored);
        policy.setHorizontalPolicy(i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    pages->updateGeometry();
    updateGeometry();
    FitPages();
    if (QWidget* form = parentWidget())
        InvalidateAll(form->layout());
}

void LayerPageScrollArea::FitPages()
{
    auto* pages = qobject_cast<QStackedWidget*>(widget());
    if (!pages)
        return;
    const int width = std::max(viewport()->width(), pages->minimumSizeHint().width());
    int height = std::max(viewport()->height(), pages->sizeHint().height());
    if (QWidget* page = pages->currentWidget(); page && page->hasHeightForWidth())
        height = std::max(height, page->heightForWidth(width));
    if (pages->size() != QSize(width, height))
        pages->resize(width, height);
    if (const bool scrolls = height > viewport()->height(); scrolls != scrolling) {
        scrolling = scrolls;
        updateGeometry();
    }
}

bool LayerPageScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        FitPages();
    return QScrollArea::eventFilter(watched, event);
}

bool LayerPageScrollArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        FitPages();
    return QScrollArea::viewportEvent(event);
}
