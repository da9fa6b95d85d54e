#pragma once

#include "document/shape.h"
#include "foundation/laserevent.h"
#include "foundation/selectionservice.h"

// The selection as the main window keeps it: a selection-kind list, replaced
// as a whole and announced with the selection-changed event.
class TestSelection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            if (s)
                list.Add(s);
        SendLaserEvent(LaserEventId::SelectionChanged);
    }

    ShapeList list;
};
