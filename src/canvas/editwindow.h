#pragma once

#include <QBasicTimer>
#include <QCursor>
#include <QImage>
#include <QPointF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "canvas/shaperenderer.h"

class BitmapShape;
class CutSetting;
class EditWindowHost;
class QPrinter;
class QPainter;
class UITool;

// The design canvas (object name "ewEdit"): shows the machine's work area
// with its grid, edge labels and origin marker, and maps between world
// millimetres and widget pixels. World y grows upwards on screen unless the
// current device mirrors Y; x grows to the right unless it mirrors X.
class EditWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr float MinZoom = 0.001f;
    static constexpr float MaxZoom = 5000.0f;

    explicit EditWindow(QWidget* parent = nullptr);
    ~EditWindow() override;

    // ---- tools and input (editwindow_tool.cpp, editwindow_input.cpp) ------
    // Makes the tool of the id (the old one goes first; ids without a tool
    // class leave none). Id 10 turns the left-click view drag on.
    void SetTool(int toolId);
    int ToolId() const { return toolId_; }
    UITool* Tool() const { return tool_.get(); }
    // The window that keeps the tool mode; none: the canvas sets its own.
    void SetHost(EditWindowHost* host) { host_ = host; }
    EditWindowHost* Host() const { return host_; }
    // Asks the host for the tool mode (or sets the tool without a host).
    void RequestToolMode(int mode);
    // Tests put a tool of their own into the table: a creator that answers
    // null leaves the id to the table.
    using ToolCreator = std::function<std::unique_ptr<UITool>(int toolId, EditWindow* canvas)>;
    void SetToolCreator(ToolCreator creator) { toolCreator_ = std::move(creator); }
    void CancelToolAction();
    void ToolDragUpdate();
    // Lets the tool refresh, repaints and shows the read-out again.
    void ToolRefresh();
    // Text for the text tool (id 6): its answer, else false.
    bool ForwardTextToTool(const QString& text);
    // While set, the canvas takes the keys of typed text before the
    // window's shortcuts and answers the input method (the caret as the
    // cursor rectangle), so that composed characters are committed to it.
    void SetTextEditing(bool on);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool TextEditing() const { return textEditing_; }
    // While set and the view drag is the tool, every key but the zoom keys
    // is swallowed.
    void SetToolDialogActive(bool on) { toolDialog_ = on; }
    bool ToolDialogActive() const { return toolDialog_; }
    bool LeftClickViewDrag() const { return leftClickViewDrag_; }
    bool ViewDragging() const { return dragging_; }
    bool KeyboardGrabbed() const { return keyboardGrabbed_; }
    void UpdateToolViewRect();

    // The process-wide canvas: the main window's, null without one.
    static EditWindow* Current();
    static void SetCurrent(EditWindow* canvas);

    // ---- view ------------------------------------------------------------
    // Rebuilds the world-to-widget transform from the widget size, the work
    // area, the view centre, the zoom and the mirror flags.
    void UpdateViewTransform();
    QPointF WorldToWidget(const QPointF& world) const;
    QPointF WidgetToWorld(int x, int y) const;
    // Zooms about a fixed widget point; refused when already at the limit
    // in the direction asked for.
    void ZoomAt(const QPointF& widgetPoint, float factor);
    // Zooms about the view centre; always re-clamps and notifies.
    void ZoomBy(float factor);
    // Fits the world rectangle spanned by the two corners.
    void ZoomToRect(const QPointF& a, const QPointF& b);
    // Puts the middle of the work area in the middle of the view; the zoom
    // stays.
    void CentreOnWorkArea();
    void PanByPixels(float dx, float dy);
    // A view drag of (dx, dy) pixels: the content follows the mouse in every
    // mirror combination.
    void DragViewByPixels(float dx, float dy);
    // A wheel event's vertical angle delta; zooms about the widget point
    // once a whole step of 40 units has gathered.
    void WheelZoom(const QPointF& widgetPoint, int angleDelta, bool vertical);

    // The cursor read-out: maps the pixel to the world, takes the nearby
    // grid point unless Ctrl is held, and shows the result.
    void TrackCursor(const QPoint& pixel, Qt::KeyboardModifiers modifiers);
    // Writes "x: .., y: .. mm  " (or inches in the inch modes) followed by
    // the tool's text to the read-out.
    void ShowCursorPosition(const QPointF& world);
    // The read-out text for a world point in the current display units.
    static QString CursorText(const QPointF& world);
    QString LastCursorText() const { return cursorText_; }

    float Zoom() const { return zoom_; }
    QPointF ViewCentre() const { return centre_; }
    const QTransform& ViewTransform() const { return view_; }
    const QTransform& InverseViewTransform() const { return inverse_; }
    int WheelAccumulator() const { return wheelAccumulator_; }

    // World mm per widget pixel and widget pixels per mm of the last
    // transform built by any canvas (tools turn pixel tolerances into mm).
    static float WorldPerPixel();
    static float PixelsPerWorld();

    // ---- painting ----------------------------------------------------------
    // Background grey of the last frame (248, or 72 with DarkBackground).
    int BackgroundGrey() const { return backgroundGrey_; }
    // Distance in world mm between the major grid lines drawn in the last
    // frame; lines are thinned so that they stay at least 2 pixels apart.
    float DrawnGridStep() const { return drawnGridStep_; }

    // The laser head marker: where the head was last seen, and whether the
    // marker is shown.
    void SetLaserPosition(float x, float y);
    void SetShowLaserPosition(bool on);
    bool LaserPositionShown() const { return showLaser_; }
    // The camera picture under the design. The canvas owns the shape; the
    // opacity is 0 (hidden), 0.5 (over the grid) or 1 (under the grid).
    void SetCameraOverlay(std::unique_ptr<BitmapShape> overlay);
    // The camera picture's shape, null without one (Save Background Capture).
    const BitmapShape* CameraOverlay() const { return cameraOverlay_.get(); }
    BitmapShape* CameraOverlayShape() { return cameraOverlay_.get(); }
    float CameraOverlayOpacity() const { return overlayOpacity_; }
    void ClearCameraOverlay();
    void SetCameraOverlayOpacity(float opacity);
    // Makes a layer's outlines blink black and white for ten ticks.
    void SetHighlightedLayer(const CutSetting* layer);
    const CutSetting* HighlightedLayer() const { return highlightedLayer_; }
    int BlinkCount() const { return blinkCount_; }
    // While printing, paint requests draw nothing.
    void SetPrinting(bool on) { printing_ = on; }
    // ---- printing (editwindow_print.cpp) -----------------------------------
    // Prints the whole design (or, when the dialog's range is the selection,
    // the selected shapes alone) through the print dialog, in black or in
    // the layers' colours: at true size when it fits the page, else scaled
    // down to fit, centred. Returns the number of shapes; with none no dialog
    // opens. The canvas's own view is left as it was.
    int Print(bool colour);
    // World millimetres to page pixels for a design of the given bounds.
    static QTransform PrintTransform(const QRectF& pagePixels, const QSizeF& pageMm, const QRectF& bounds,
                                     bool mirrorX, bool mirrorY);
    // Draws the design onto a page (pixels and millimetres of the printable
    // area); what Print does once the dialog was accepted. With
    // selectionOnly only the selected shapes, centred by their own bounds.
    void PrintPage(QPainter& p, const QRectF& pagePixels, const QSizeF& pageMm, bool colour,
                   bool selectionOnly = false);
    // In place of the print dialog: set up the printer (tests print to a
    // file) and answer whether to print. Empty: the real dialog.
    using PrintDialogSeam = std::function<bool(QPrinter& printer, bool offerSelection)>;
    void SetPrintDialogSeam(PrintDialogSeam seam) { printDialogSeam_ = std::move(seam); }
    // ---- end of printing ------------------------------------------------------
    // Dash offset of selected outlines, 0..100, one step per tick.
    float MarchingAntsOffset() const { return antsOffset_; }
    // One tick of the 100 ms timer: moves the selection's dashes and the
    // layer highlight on.
    void AnimationTick();
    // Points and shapes drawn in the last frame (the kept picture of the
    // design and the selection over it).
    int PointsDrawn() const { return renderer_.PointsDrawn() + marksRenderer_.PointsDrawn(); }
    int ShapesDrawn() const { return renderer_.ShapesDrawn() + marksRenderer_.ShapesDrawn(); }
    // Whether the picture of very long outlines asked for by the last frame
    // is still being drawn (the canvas repaints by itself when it is ready).
    bool DesignPicturePending() const { return renderer_.StrokesPending() || marksRenderer_.StrokesPending(); }
    // How often the picture of the shapes that are not selected was drawn;
    // moving dashes, the cursor and the tools' overlays draw over it.
    int DesignRenders() const { return designRenders_; }
    // How often the whole selection was drawn over that picture.
    int MarksRenders() const { return marksRenders_; }
    // Whether the selection's dashes stand still (a selection too large to
    // redraw every tick).
    bool MarchingAntsStill() const { return antsStill_; }
    // Pictures of very long outlines started since construction.
    int DesignPicturesStarted() const { return renderer_.PicturesStarted() + marksRenderer_.PicturesStarted(); }

    // A new frame because the design may have changed: the kept picture of
    // it is drawn again. (QWidget's update hidden on purpose: every caller
    // that holds the canvas as a canvas says "the design changed"; the
    // canvas's own refreshes of the dashes, the cursor and the head marker
    // call QWidget::update and reuse the picture.)
    void update();
    void update(const QRect& area);
    void update(const QRegion& area);
    void update(int x, int y, int w, int h);

    // What the canvas asks of the main window. Unset entries answer: no job
    // is being generated, no job origin marker, nothing to output.
    struct HostQueries {
        std::function<bool()> generatingJob;
        std::function<int()> cutOrigin;                // 2: absolute coordinates
        std::function<bool(Rect2& bounds)> outputBounds;  // false: nothing to output
    };
    void SetHostQueries(HostQueries queries) { hostQueries_ = std::move(queries); }

signals:
    // The view changed (zoom or fit): the tool recomputes what depends on it.
    void ViewChanged();
    // The cursor read-out changed (the main window's cursor label shows it).
    void CursorTextChanged(const QString& text);
    // A camera overlay was set (true) or cleared (false): the main window
    // enables its "save background capture" action by it.
    void CameraOverlayChanged(bool present);
    // A frame of the canvas was painted (and goes to the screen once the
    // window's paint ends): work that waits for the picture follows it.
    void FramePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The work area's size as the view uses it: at least 1 mm each way so
    // that a machine without a bed still gives a finite transform.
    QSizeF ViewWorkArea() const;
    QSizeF RealWorkArea() const;
    void NotifyViewChanged();

    // What the canvas keeps between frames, and what it is checked against
    // so that a change no one announced still shows.
    struct DesignKey {
        QSize size;
        QTransform view;
        int grey = 0;
        const void* document = nullptr;
        int shapes = 0;
        quint64 shapeHash = 14695981039346656037ull;
        int selected = 0;
        quint64 selectionHash = 14695981039346656037ull;
        QSizeF workArea;
        const void* targets = nullptr;
        // What the target circles show: set targets change no pointer.
        QString targetMarks;
        int debug = 0;
        bool filled = false;
        bool antialiasing = false;
        float tolerance = 0.0f;
        int gridShade = 0;
        float gridSpacing = 0.0f;
        bool centreCross = false;
        int units = 0;
        int displayUnits = 0;
        bool galvo = false;
        const void* highlighted = nullptr;
        int blink = 0;
        const void* overlay = nullptr;
        float overlayOpacity = 0.0f;
        QString font;
        bool operator==(const DesignKey& o) const;
    };
    DesignKey CurrentDesignKey() const;
    ShapeRenderer::Frame RendererFrame(ShapeRenderer::Pass pass);
    // The kept picture: background, grid, markers under the shapes and the
    // shapes that are not selected.
    void PaintDesign();
    // The selected shapes over it, within the area.
    void PaintMarks(const QRect& area);
    // For a key that differs from the kept one by the view alone: the last
    // frame's picture moved to the new view, while the design is walked
    // again only in the frame after (false: not such a change).
    bool ShowScaledPicture(const DesignKey& key);
    // What changes between frames of one design: cursor, head and job
    // origin markers, the tool's overlay, the statistics, the drawing note.
    void PaintOverlays(QPainter& p);
    void PaintDrawingNote(QPainter& p);
    // Logs when a design that was being drawn is on the screen whole.
    void NoteDrawn();
    // With debug logging on, logs where the page lands on the window when
    // that changed since the last frame (see paintEvent).
    void LogViewPlacement();
    void PaintGrid(QPainter& p);
    void PaintOriginMarker(QPainter& p);
    void PaintEdgeLabels(QPainter& p);
    void PaintCameraOverlay(QPainter& p);
    void PaintShapes(QPainter& p, ShapeRenderer& renderer);
    void PaintCrosshair(QPainter& p);
    void PaintLaserMarker(QPainter& p);
    void PaintJobOriginMarker(QPainter& p);
    void PaintDebugStatistics(QPainter& p);

    // ---- tools and input ------------------------------------------------
    // Every call into the tool runs inside one of these. A tool that changes
    // the tool during its own call is kept until the outermost call returns.
    class ToolCall;
    void PaintTool(QPainter& p);
    void StartViewDrag(const QPoint& pos, bool leftButton);
    void EndViewDrag();
    void ReleaseKeyboardGrab();
    bool HandleCanvasKey(QKeyEvent* event);
    // Whether a key belongs to the text being typed rather than to a
    // shortcut of the window.
    static bool IsTextEditingKey(const QKeyEvent* event);
    void NudgeSelection(int dx, int dy, Qt::KeyboardModifiers modifiers);

    int toolId_ = 0;
    std::unique_ptr<UITool> tool_;
    std::vector<std::unique_ptr<UITool>> retiredTools_;
    int toolCallDepth_ = 0;
    ToolCreator toolCreator_;
    EditWindowHost* host_ = nullptr;
    bool dragging_ = false;
    QPointF lastDrag_;
    bool leftClickViewDrag_ = false;
    bool dragByLeft_ = false;
    QCursor savedCursor_;
    bool keyboardGrabbed_ = false;
    int savedToolId_ = 0;
    bool textEditing_ = false;
    bool toolDialog_ = false;


    QPointF centre_;
    float zoom_ = 0.98f;
    QTransform view_;
    QTransform inverse_;
    int wheelAccumulator_ = 0;
    QPointF lastCursor_;
    bool hasCursor_ = false;
    QString cursorText_;

    QImage backBuffer_;
    QString loggedPlacement_;
    int backgroundGrey_ = 248;
    QRectF visibleWorld_;
    float drawnGridStep_ = 0.0f;

    ShapeRenderer renderer_;       // the shapes that are not selected
    ShapeRenderer marksRenderer_;  // the selected ones
    QImage designPicture_;
    QImage markedPicture_;
    // The memory the three pictures above are laid over (PictureOver): kept
    // at the largest size the canvas had.
    QImage designMemory_;
    QImage markedMemory_;
    QImage backMemory_;
    DesignKey designKey_;
    bool designDirty_ = true;
    QRect marksDirty_;
    QRect antsRect_;
    bool antsStill_ = false;
    bool drawingNoted_ = false;
    bool scaledShown_ = false;  // the frame on show is the last one moved to a new view
    QImage scaledFrom_;         // while it is: the last frame of the walked view
    int designRenders_ = 0;
    int marksRenders_ = 0;
    // Points of a selection whose dashes still move: about a millisecond of
    // the painter's work for each tick.
    static constexpr int kMovingAntsPoints = 20000;
    static constexpr double kMovingAntsMs = 15.0;
    QBasicTimer animationTimer_;
    float antsOffset_ = 0.0f;
    const CutSetting* highlightedLayer_ = nullptr;  // not owned
    int blinkCount_ = 0;
    bool printing_ = false;
    PrintDialogSeam printDialogSeam_;  // printing
    bool showLaser_ = false;
    QPointF laserPosition_;
    std::unique_ptr<BitmapShape> cameraOverlay_;
    float overlayOpacity_ = 0.5f;
    HostQueries hostQueries_;
};
