#pragma once

#include <QString>

class Document;
struct ShapeRead;
class QXmlStreamReader;
class QXmlStreamWriter;

// The parts of a project file that belong to variable text and to the image
// pool, kept apart from the document's own passes.
namespace ProjectFileHooks {

// Numbers the pooled images for the file about to be written.
void NumberImages(Document& doc);
// The children of the "VariableText" element.
void WriteVariableText(QXmlStreamWriter& writer);
// Reads the "VariableText" element the reader stands on, to its end tag;
// false with `failure` set when its CSV file could not be loaded. A CSV file
// that is not where the project says is looked for in `projectFolder`.
bool ReadVariableText(QXmlStreamReader& reader, QString& failure, const QString& projectFolder = QString());
// Around the shapes of one read: images equal in content share one pooled
// image while the file is read, whatever the preference says.
// The read's own record keeps what the preference was.
void BeginImageRead(Document& doc, ShapeRead& read);
void EndImageRead(Document& doc, ShapeRead& read);

} // namespace ProjectFileHooks
