#pragma once

#include <QString>

#include <functional>

class PathShape;
class QStringList;
class QXmlStreamReader;
class QXmlStreamWriter;
struct PathVertex;

// The two encodings of path geometry in shape elements: one "V" and one
// "P" element per vertex and prim (legacy files), or the compact VertList
// and PrimList texts.
namespace PathListText {

// The compact texts of the path's lists.
QString VertList(const PathShape& path);
// The same text as bytes: it is plain ASCII that XML needs no escaping for.
QByteArray VertListBytes(const PathShape& path);
// The same bytes in pieces of about `pieceBytes` (whole vertices), each
// handed to `sink` as soon as it is made: a long outline's text goes out
// without all of it being held at once.
void VertListPieces(const PathShape& path, int pieceBytes, const std::function<void(const char*, int)>& sink);
QString PrimList(const PathShape& path);
QByteArray PrimListBytes(const PathShape& path);
// The per-element form.
void WriteVertElement(QXmlStreamWriter& writer, const PathVertex& v);
void WritePrimElements(QXmlStreamWriter& writer, const PathShape& path);

// Appends the vertices or prims of a compact text. Prims naming a vertex
// the path does not hold (so far) are dropped.
void ParseVertList(const QString& text, PathShape& path);
// The vertex text as Latin-1 bytes (characters beyond Latin-1 given as
// '?'), as the reader hands it over.
void ParseVertList(const char* text, int n, PathShape& path);
void ParsePrimList(const QString& text, PathShape& path);

// One "V" or "P" element the reader stands on; the element is consumed.
// ReadPrimElement answers whether the prim was appended; a prim with bad
// indices adds a message to `messages`.
void ReadVertElement(QXmlStreamReader& reader, PathShape& path);
bool ReadPrimElement(QXmlStreamReader& reader, PathShape& path, QStringList& messages);

} // namespace PathListText
