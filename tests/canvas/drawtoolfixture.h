#pragma once

#include "selectionfixture.h"

#include "document/ellipseshape.h"
#include "document/layerentry.h"
#include "document/layerlists.h"
#include "document/layertable.h"

// The canvas of SelectionFixture with the real drawing tools (line 2,
// rectangle 3, ellipse 4, polygon 5, node edit 11) beside the selection
// tool. Grid snapping (1 mm) is on, so that clicks aimed at whole
// millimetres arrive exactly there; object snapping stays off unless a test
// turns it on.
class DrawToolFixture : public SelectionFixture
{
protected:
    DrawToolFixture()
    {
        canvas->SetToolCreator([this](int id, EditWindow* c) -> std::unique_ptr<UITool> {
            if (id < 1 || id > 22 || id <= 5 || id == 10 || id == 11)
                return nullptr;  // the tool table's real tool
            return std::make_unique<RecordingTool>(id, c, script);
        });
        prefs().SetGridSnapEnabled(true);
        prefs().SetGridSnap(1.0f);
        // The layer table and the vector layers; layer 0 is current.
        state.layerTable = MakeOwned<LayerTable>();
        for (int i = 0; i < LayerTable::kSize; ++i) {
            auto entry = std::make_unique<LayerEntry>();
            entry->index = i;
            entry->kind = i < 30 ? 1 : 2;
            entry->color = QColor::fromHsv((i * 37) % 360, 255, 200);
            state.layerTable->entries.push_back(std::move(entry));
        }
        for (int i = 0; i < 33; ++i) {
            state.vectorLayers.push_back(MakeOwned<CutSetting>());
            state.vectorLayers.back()->SetLayerEntry(state.layerTable->At(i < 32 ? i : 0));
        }
        state.currentLayer = 0;
    }
    ~DrawToolFixture() override
    {
        // The tool and the history go before the layers they refer to.
        canvas->SetTool(0);
        host.selection.Clear();
        state.undoList->Clear();
    }

    QPoint At(float x, float y) const { return driver.At(QPointF(x, y)); }
    void ClickAt(float x, float y, Qt::KeyboardModifiers m = Qt::NoModifier) { Click(At(x, y), m); }
    void MoveTo(float x, float y, Qt::KeyboardModifiers m = Qt::NoModifier) { driver.Move(At(x, y), Qt::NoButton, m); }
    // Press at a, moves on the way to b, release at b.
    void DragMm(float ax, float ay, float bx, float by, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        Drag(At(ax, ay), At(bx, by), m);
    }

    QString ToolStatus() const
    {
        QString s;
        if (canvas->Tool())
            canvas->Tool()->GetStatusText(s);
        return s;
    }
    QStringList UndoNames() const
    {
        QStringList names = state.undoList->GetUndoNames();
        std::reverse(names.begin(), names.end());  // oldest first
        return names;
    }
    int ShapeCount() const
    {
        int n = 0;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            ++n;
        return n;
    }
    // Empties the document (and the history and selection that refer to it).
    void ClearDocument()
    {
        state.undoList->Clear();
        host.selection.Clear();
        while (Shape* s = state.document->GetFirstShape())
            (void)state.document->RemoveShape(s, false);
    }
    void UndoAll()
    {
        while (state.undoList->CanUndo())
            state.undoList->Undo();
    }
};
