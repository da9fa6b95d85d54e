#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Document;
class QMimeData;
class Shape;
template <typename T>
class QVector;

// Shapes on the clipboard: a shape-list document under the program's own
// MIME type, so that only this program's shapes are taken for shapes.
class ShapeListClipboard
{
public:
    static const char* MimeType();

    // The shapes as clipboard data; null (with `error`) when the list could
    // not be written.
    static std::unique_ptr<QMimeData> Encode(Document& document, const QVector<Shape*>& shapes, QString* error);
    // Whether the data carries a shape list at all.
    static bool HasShapes(const QMimeData* data);
    // The shapes of the data, not yet in any document. False (with `error`,
    // `out` empty) when the data holds no shape list or it cannot be read.
    // `warnings` gets what the reader said of data it read only in part (cut
    // short, shapes it could not take); empty when it read all.
    static bool Decode(const QMimeData* data, std::vector<std::unique_ptr<Shape>>& out, QString* error,
                       QStringList* warnings = nullptr);
    // The same read into a scratch document, which then carries the stored
    // mirror flags too. False (with `error`) when it holds no shapes.
    static bool ReadInto(const QMimeData* data, Document& scratch, QString* error, QStringList* warnings = nullptr);
};
