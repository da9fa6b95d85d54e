#include "editing/shapelistclipboard.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMimeData>
#include <QVector>

#include "document/document.h"
#include "document/shape.h"

namespace {
// A shape list larger than this is not read from the clipboard.
constexpr int kMaxClipboardBytes = 256 * 1024 * 1024;
} // namespace

const char* ShapeListClipboard::MimeType()
{
    return "Kestrelux/shapeList";
}

std::unique_ptr<QMimeData> ShapeListClipboard::Encode(Document& document, const QVector<Shape*>& shapes,
                                                      QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!document.WriteShapes(&buffer, shapes)) {
        if (error)
            *error = QCoreApplication::translate("ShapeListClipboard", "The selection could not be written.");
        return nullptr;
    }
    buffer.close();
    auto data = std::make_unique<QMimeData>();
    data->setData(QLatin1String(MimeType()), bytes);
    return data;
}

bool ShapeListClipboard::HasShapes(const QMimeData* data)
{
    return data && data->hasFormat(QLatin1String(MimeType()));
}

bool ShapeListClipboard::Decode(const QMimeData* data, std::vector<std::unique_ptr<Shape>>& out, QString* error,
                                QStringList* warnings)
{
    out.clear();
    // Read into a document of its own: the open one changes only through the
    // paste's undo step.
    Document scratch;
    if (!ReadInto(data, scratch, error, warnings))
        return false;
    while (Shape* shape = scratch.GetFirstShape())
        out.push_back(scratch.RemoveShape(shape, false));
    return true;
}

bool ShapeListClipboard::ReadInto(const QMimeData* data, Document& scratch, QString* error, QStringList* warnings)
{
    if (warnings)
        warnings->clear();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!HasShapes(data))
        return fail(QCoreApplication::translate("ShapeListClipboard", "The clipboard holds no shapes."));
    QByteArray bytes = data->data(QLatin1String(MimeType()));
    if (bytes.size() > kMaxClipboardBytes)
        return fail(QCoreApplication::translate("ShapeListClipboard", "The shapes on the clipboard are too large."));
    QBuffer buffer(&bytes);
    // What the reader says of damaged data names where it came from.
    buffer.setObjectName(QCoreApplication::translate("ShapeListClipboard", "The clipboard"));
    buffer.open(QIODevice::ReadOnly);
    if (!scratch.ReadShapes(&buffer, false)) {
        QString reason = scratch.loadMessages.join(QLatin1Char(' '));
        if (reason.isEmpty())
            reason = QCoreApplication::translate("ShapeListClipboard", "it is not a shape list");
        return fail(QCoreApplication::translate("ShapeListClipboard", "The shapes on the clipboard cannot be read: %1")
                        .arg(reason));
    }
    if (!scratch.GetFirstShape())
        return fail(QCoreApplication::translate("ShapeListClipboard", "The clipboard holds no shapes."));
    // Data cut short reads in part: the caller says so, as opening a
    // damaged project does.
    if (warnings)
        *warnings = scratch.loadMessages;
    return true;
}
