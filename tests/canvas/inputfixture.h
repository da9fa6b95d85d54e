#pragma once

#include "canvasdriver.h"
#include "canvasfixture.h"

#include "document/document.h"
#include "machine/movelaserwidget.h"
#include "support/jogrecordingprotocol.h"
#include "document/pathshape.h"
#include "undo/undolist.h"

#include <QCoreApplication>

// The canvas of CanvasFixture in a window of its own (TestHost) with a
// document, an undo list and recording tools for every tool id except the
// view drag (10), which stays the real one; 23 and above give no tool.
class InputFixture : public CanvasFixture
{
protected:
    InputFixture() : host(canvas.get()), driver(canvas.get())
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.selection = &host;
        state.MainWidget = &host;
        canvas->SetHost(&host);
        canvas->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            if (id >= 1 && id <= 22 && id != 10)
                return std::make_unique<RecordingTool>(id, c, script);
            return nullptr;
        });
        host.SetToolMode(1);
        host.calls.clear();
        script.calls.clear();
        // The keypad jogs the head through the move panel's values; the
        // head stands at (100, 100).
        state.protocol = Owned<Protocol>(machine = new JogRecordingProtocol, [](Protocol* p) { delete p; });
        machine->position[0] = 100;
        machine->position[1] = 100;
        movePanel = std::make_unique<MoveLaserWidget>();
        movePanel->ConnectTo(host.machine.get());
    }
    ~InputFixture() override
    {
        canvas->SetTool(0);
        canvas->SetHost(nullptr);
        host.selection.Clear();
        state.undoList.reset();
        state.selection = nullptr;
        state.MainWidget = nullptr;
        state.protocol.reset();
    }

    JogRecordingProtocol* machine = nullptr;
    std::unique_ptr<MoveLaserWidget> movePanel;

    // A closed square path with corners (x, y) and (x + size, y + size), added
    // to the document.
    PathShape* AddSquare(float x, float y, float size)
    {
        auto path = std::make_unique<PathShape>();
        path->AddVertex(PathVertex::Line(x, y));
        path->AddVertex(PathVertex::Line(x + size, y));
        path->AddVertex(PathVertex::Line(x + size, y + size));
        path->AddVertex(PathVertex::Line(x, y + size));
        for (int i = 0; i < 4; ++i)
            path->AddPrim(0, i, (i + 1) % 4);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }
    PathShape* AddLine(const Point2& a, const Point2& b)
    {
        auto path = std::make_unique<PathShape>();
        path->AddVertex(PathVertex::Line(a));
        path->AddVertex(PathVertex::Line(b));
        path->AddPrim(0, 0, 1);
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }

    static void DeliverPosted() { QCoreApplication::sendPostedEvents(); }

    ToolScript script;
    TestHost host;
    CanvasDriver driver;
};
