#pragma once

#include <QVector>

class Document;
class Shape;

// Where the records find the application's document and selection.
namespace UndoContext {

// The current document, or null.
Document* CurrentDocument();
// A copy of the main window's selection, in selection order; empty without a
// main window.
QVector<Shape*> CopySelection();
// Replaces the main window's selection (which announces the change); nothing
// without a main window.
void SetSelection(const QVector<Shape*>& shapes);

} // namespace UndoContext
