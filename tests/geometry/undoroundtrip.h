#pragma once

// A document and a history of its own, and the document's bytes as the
// shape-list writer gives them, for checking that an operation's undo puts
// every byte back and its redo brings every byte of the result again.

#include <QBuffer>
#include <QByteArray>

#include "document/document.h"
#include "foundation/appstate.h"
#include "undo/undolist.h"

struct DocumentWithHistory {
    DocumentWithHistory()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
    }
    ~DocumentWithHistory() { state.undoList.reset(); }

    Shape* Add(std::unique_ptr<Shape> shape)
    {
        Shape* raw = shape.get();
        state.document->AddShape(std::move(shape), true);
        return raw;
    }

    QVector<Shape*> TopLevel() const
    {
        QVector<Shape*> list;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            list.append(s);
        return list;
    }

    QByteArray Bytes() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(state.document->WriteShapes(&buffer, TopLevel()));
        return buffer.data();
    }

    // Undoes and redoes the newest step: the bytes before it come back, then
    // the bytes after it.
    void ExpectRoundTrip(const QByteArray& before, const char* what)
    {
        const QByteArray after = Bytes();
        EXPECT_NE(after, before) << what;
        state.undoList->Undo();
        EXPECT_EQ(Bytes(), before) << what << ": undo";
        state.undoList->Redo();
        EXPECT_EQ(Bytes(), after) << what << ": redo";
    }

    AppState state;
};
