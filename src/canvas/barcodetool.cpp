/*
 * Turns a finished drag into a barcode that goes straight into the document and is then handed to
 * a dialog. BoxTool handles the press and the drag; the release is replaced whole and does not use
 * CreateRecord. A hint is set on the canvas host while the tool waits, cleared at the press and
 * set again after a release.
 */
#include "canvas/barcodetool.h"

#include "canvas/editwindow.h"
#include "canvas/editwindowhost.h"
#include "canvas/selectiontoolshared.h"
#include "document/barcodeshape.h"
#include "document/document.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "services/preferences.h"
#include "undo/undonode.h"

#include <QCoreApplication>
#include <QLineF>
#include <QPainter>

BarCodeTool::BarCodeTool(EditWindow* canvasWindow) : BoxTool(canvasWindow) { ShowToolHint(); }

BarCodeTool::~BarCodeTool()
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ClearHighlitMessage_Slot();
}

void BarCodeTool::ShowToolHint()
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->SetHighlitMessage(
            QCoreApplication::translate("BarCodeTool", "Click and drag to create and size a new bar code"), true);
}

void BarCodeTool::MousePress(const Point2& p)
{
    if (EditWindowHost* host = canvas ? canvas->Host() : nullptr)
        host->ClearHighlitMessage_Slot();
    BoxTool::MousePress(p);
}

void BarCodeTool::MouseRelease(const Point2& p)
{
    // Brings cursorPoint, center and size up to the release point, since the code below reads
    // them.
    MouseMove(p);
    const float threshold = SelectionToolShared::ReadPrefs().dragThreshold;
    bool made = false;
    if (dragging && canvas) {
        const QPointF a = canvas->WorldToWidget(QPointF(startPoint.x, startPoint.y));
        const QPointF b = canvas->WorldToWidget(QPointF(cursorPoint.x, cursorPoint.y));
        // With a threshold of 5, a drag measuring 4.9995 pixels still counts.
        made = QLineF(a, b).length() >= double(threshold) - 1e-3;
    }
    AppState* app = AppState::Current();
    EditWindowHost* host = canvas ? canvas->Host() : nullptr;
    // A second barcode while a tool dialog is open would replace that
    // dialog and strand its provisional shape.
    if (made && app && app->document && host && !host->ModelessDialogOpen()) {
        // ForcesSquare keeps size.x and size.y equal, so half of one side serves for both
        // arguments: a 30 mm drag passes 15 and 15.
        auto shape = std::make_unique<BarCodeShape>(size.x / 2.0f, size.x / 2.0f);
        shape->Translate(center);
        const LayerEntry* entry = GetCurrentLayerEntry();
        shape->layer = GetCutSetting(entry ? entry->index : 0, false);
        if (const Preferences* prefs = app->preferences.get()) {
            shape->SetVariableTextMode(prefs->LastBarCode_EvalType);
            shape->variableOffset = prefs->LastBarCode_VarOffset;
            shape->MarkChanged();
            shape->NotifyParents();
            shape->barcodeType = prefs->LastBarCode_CodeType;
            shape->option1 = prefs->LastBarCode_Opt1;
            shape->option2 = prefs->LastBarCode_Opt2;
            shape->option3 = prefs->LastBarCode_Opt3;
            shape->showText = prefs->LastBarCode_ShowText;
            shape->processControlChars = prefs->LastBarCode_ProcessControlChars;
        }
        // The type, options and flags are assigned after the first notification, so the change is
        // announced again before the document takes the shape.
        shape->SetCacheBits(Shape::ContentChangeBits);
        shape->MarkChanged();
        shape->NotifyParents();
        // Taken before the move, which leaves the unique_ptr empty.
        BarCodeShape* raw = shape.get();
        app->document->AddShape(std::move(shape), true);
        if (!host->ShowBarCodeDialog(raw))
            (void)app->document->RemoveShape(raw, true);
    }
    dragging = false;
    ShowToolHint();
    guideActive = false;
    repaintRequest = 1;
    SendLaserEvent(LaserEventId::Redraw);
}

void BarCodeTool::PaintOutline(QPainter& painter, const QPointF& a, const QPointF& b) const
{
    // Corner b can map above a in the widget, which would give the rectangle a negative height;
    // normalized swaps such edges.
    painter.drawRect(QRectF(a, b).normalized());
}
