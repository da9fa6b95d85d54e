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
// Takes the shapes out of the main window's selection when any of them is
// in it (a record that takes shapes out of the document must not leave them
// selected); nothing otherwise.
void Deselect(const QVector<Shape*>& shapes);

} // namespace UndoContext
