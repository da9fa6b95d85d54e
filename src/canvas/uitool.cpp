/*
 * Gives the canvas tools their shared cursor pictures, handle size, rubber band and status hint.
 * Making a tool copies the node cursor size from the preferences into process-wide values and,
 * when that size has changed, marks the cursor sets as out of date. The rebuild waits for the next
 * GetToolCursor call, which goes through LoadToolCursors and so registers the compiled-in pictures
 * first. SetToolCursor chooses the normal or inverted set by the background preference. The hint,
 * by contrast, is tracked per tool: hintShown ties ShowHint to ClearHint.
 */
#include "canvas/uitool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <atomic>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterCanvasResources() { Q_INIT_RESOURCE(canvas); }

namespace {

// Shared by every tool (UI thread; atomics so no reader sees a torn value).
std::atomic<int> handleSize{6};
// Stays at 0.5 only until a tool is made with a size from 0 to 3; the constructor's table has no
// such scale.
std::atomic<float> cursorScale{0.5f};
// -1 lies outside the sizes 0 to 3, so the first tool with a valid size counts as a change.
std::atomic<int> lastNodeCursorSize{-1};
std::atomic<bool> cursorsBuilt{false};

struct CursorSets {
    std::array<QCursor, ToolCursor::Count> normal;
    std::array<QCursor, ToolCursor::Count> inverted;
};

// Built on first use and kept to the end of the process: cursors hold
// pixmaps, which must not be freed after the application object.
CursorSets& Sets()
{
    // Creation on demand also matters because QPixmap needs the application object, which does not
    // exist during static initialisation.
    static CursorSets* sets = new CursorSets;
    return *sets;
}

// The hot spot hx, hy is in pixels of the unscaled picture; LoadToolCursors scales it along with
// the image.
struct CursorPicture {
    int index;
    const char* file;
    int hx, hy;
};

// Indices 14 (IBeam) and 16 (Arrow) have no entry because LoadToolCursors gives them system
// cursors. A new ToolCursor index needs an entry here or an assignment there, or its slot keeps a
// default QCursor.
const CursorPicture ToolCursorPictures[] = {
    {0, ":/res/icons/PointCursor.png", 16, 16},
    {1, ":/res/icons/IntersectionCursor.png", 16, 16},
    {2, ":/res/icons/LineCursor.png", 16, 16},
    {3, ":/res/icons/LineCenter.png", 16, 16},
    {4, ":/res/icons/PointCursor-Fillet.png", 16, 16},
    {5, ":/res/icons/FilletCursor-NoCurved.png", 16, 16},
    {6, ":/res/icons/FilletCursor-NoSpace.png", 16, 16},
    {7, ":/res/icons/PointCursor-Corner.png", 16, 16},
    {8, ":/res/icons/BendCursor.png", 16, 10},
    {9, ":/res/icons/Cursor-TwoPointRot.png", 2, 2},
    {10, ":/res/icons/CursorInvalid.png", 8, 8},
    {11, ":/res/icons/CursorInsertTab.png", 8, 8},
    {12, ":/res/icons/CursorMoveTab.png", 8, 8},
    {13, ":/res/icons/TrimCursor.png", 11, 11},
    {15, ":/res/icons/barcode.png", 0, 0},
};

}  // namespace

UITool::UITool(EditWindow* canvasWindow) : canvas(canvasWindow)
{
    AppState* app = AppState::Current();
    if (!app || !app->preferences)
        return;
    const int size = app->preferences->NodeCursorSize;
    static const struct {
        int handle;
        float scale;
    } table[] = {{6, 0.66f}, {8, 0.75f}, {10, 1.0f}, {14, 1.25f}};
    // A size outside this range would index past the table, so handle size and scale then keep
    // their earlier values. Size 2, for example, gives handles of 10 pixels and unscaled cursor
    // pictures.
    if (size >= 0 && size <= 3) {
        handleSize.store(table[size].handle);
        cursorScale.store(table[size].scale);
    }
    // Tools are made often, so the sets are invalidated only on a real change; otherwise each new
    // tool would cost a reload of the pictures.
    if (size != lastNodeCursorSize.load()) {
        lastNodeCursorSize.store(size);
        cursorsBuilt.store(false);
    }
}

UITool::~UITool() = default;

int UITool::HandleSize() { return handleSize.load(); }

float UITool::CursorScale() { return cursorScale.load(); }

void UITool::RegisterResources()
{
    static std::once_flag once;
    std::call_once(once, RegisterCanvasResources);
}

void UITool::LoadToolCursors()
{
    if (cursorsBuilt.load())
        return;
    RegisterResources();
    CursorSets& sets = Sets();
    sets.normal[ToolCursor::IBeam] = sets.inverted[ToolCursor::IBeam] = QCursor(Qt::IBeamCursor);
    sets.normal[ToolCursor::Arrow] = sets.inverted[ToolCursor::Arrow] = QCursor(Qt::ArrowCursor);
    const float s = cursorScale.load();
    for (const CursorPicture& c : ToolCursorPictures) {
        QImage image(QString::fromLatin1(c.file));
        if (image.isNull()) {
            // A picture missing from the build: the arrow still gives a
            // usable pointer.
            qWarning("Tool cursor picture missing: %s", c.file);
            sets.normal[c.index] = sets.inverted[c.index] = QCursor(Qt::ArrowCursor);
            continue;
        }
        image = image.convertToFormat(QImage::Format_ARGB32)
                    .scaled(int(image.width() * s), int(image.height() * s), Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
        // The hot spot must follow the picture's scale, or clicks would land beside the drawn
        // point. Fractions are cut off: at scale 0.66 a hot spot of 16 becomes int(10.56) = 10.
        const int hx = int(c.hx * s);
        const int hy = int(c.hy * s);
        sets.normal[c.index] = QCursor(QPixmap::fromImage(image), hx, hy);
        QImage inverted = image;
        // InvertRgb leaves the alpha channel alone, so the transparent surroundings of the picture
        // stay transparent.
        inverted.invertPixels(QImage::InvertRgb);
        sets.inverted[c.index] = QCursor(QPixmap::fromImage(inverted), hx, hy);
    }
    // Set last, once both sets are filled, since a true flag makes later calls skip the whole
    // build.
    cursorsBuilt.store(true);
}

QCursor UITool::GetToolCursor(int index, bool inverted)
{
    if (index < 0 || index >= ToolCursor::Count)
        return QCursor(Qt::ArrowCursor);
    LoadToolCursors();
    return inverted ? Sets().inverted[size_t(index)] : Sets().normal[size_t(index)];
}

void UITool::SetToolCursor(int index)
{
    AppState* app = AppState::Current();
    const bool dark = app && app->preferences && app->preferences->DarkBackground;
    if (canvas)
        canvas->setCursor(GetToolCursor(index, dark));
}

bool UITool::EscapeToSelectionKeyPress(QKeyEvent* event)
{
    if (!event || event->key() != Qt::Key_Escape)
        return false;
    // The event counts as consumed even when there is no canvas to ask for the mode change.
    if (canvas)
        canvas->RequestToolMode(1);
    return true;
}

void UITool::DrawRubberBand(QPainter& painter, const Point2& a, const Point2& b)
{
    if (!canvas)
        return;
    AppState* app = AppState::Current();
    Preferences* prefs = app ? app->preferences.get() : nullptr;
    // The colour depends on the direction seen on the screen, so the movement goes through
    // MirrorPoint first. Without preferences, a drag from x = 10 to x = 4 gives v.x = -6 and a
    // green band; a purely vertical drag has v.x = 0 and is red.
    const Point2 v = prefs ? prefs->MirrorPoint(b - a) : b - a;
    const int alpha = prefs && prefs->DarkBackground ? 192 : 128;
    // Leftwards on the screen picks what the band crosses.
    QColor colour = v.x < 0.0f ? QColor(0, 255, 0, alpha) : QColor(255, 0, 0, alpha);
    const QPen savedPen = painter.pen();
    painter.setPen(QPen(colour, 2));
    QColor fill = colour;
    fill.setAlpha(16);
    painter.setBrush(QBrush(fill, Qt::SolidPattern));
    const QPointF p = canvas->WorldToWidget(QPointF(a.x, a.y));
    const QPointF q = canvas->WorldToWidget(QPointF(b.x, b.y));
    // The drag may run in any direction, so the rectangle can have negative width or height until
    // normalized() swaps its edges.
    painter.drawRect(QRectF(p, q).normalized());
    // Only the pen is restored to the caller's; the brush is left at NoBrush.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(savedPen);
}

void UITool::ShowHint(const char* text)
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->SetHighlitMessage(QCoreApplication::translate("QObject", text), true);
    hintShown = true;
}

void UITool::ClearHint()
{
    // Without this test, a tool that showed no hint would wipe a highlighted message set by
    // something else.
    if (!hintShown)
        return;
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ClearHighlitMessage_Slot();
    hintShown = false;
}
