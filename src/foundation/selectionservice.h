#pragma once

#include <QVector>

#include "foundation/shapelist.h"

class Shape;

// The main window's selection as the editing records see it. The main window
// implements it and puts itself into AppState::selection; the records read
// the selection list to save it and replace it through SetSelection.
class SelectionService
{
public:
    virtual ~SelectionService();

    // The selection-kind list: membership and the shapes' selected bits agree.
    virtual ShapeList& GetSelectionList() = 0;
    // Empties the selection (clearing the selected bits), adds every non-null
    // shape of the list in order (setting the bits) and announces the change
    // with the selection-changed event.
    virtual void SetSelection(const QVector<Shape*>& shapes) = 0;
};
