/*
 * Moves a text's backup outline into the record and resets the text's missing-font fields, or puts
 * all of it back. The constructor lets Redo make the first change, and `removed` turns a repeated
 * call in the same direction into nothing. Both directions finish in Notify.
 */
#include "undo/undoremovebackuppath.h"

#include "document/textshape.h"
#include "foundation/laserevent.h"
#include "undo/undoshapelinks.h"

UndoRemoveBackupPath::UndoRemoveBackupPath(TextShape* shape)
    : text(shape)
{
    // Read before Redo, which overwrites all three fields.
    savedMissing = text->fontMissing;
    savedFontName = text->fileFont;
    savedFontFlags = text->fileFontFlags;
    Redo();
}

UndoRemoveBackupPath::~UndoRemoveBackupPath() = default;

QString UndoRemoveBackupPath::GetName() const
{
    return QStringLiteral("Convert to Text");
}

void UndoRemoveBackupPath::Notify()
{
    text->MarkGeometryDirty();
    UndoShapeLinks::MarkChanged(text);
    SendLaserEvent(LaserEventId::ShapesModified);
}

void UndoRemoveBackupPath::Redo()
{
    if (removed)
        return;
    // A text without an outline just leaves `outline` null.
    outline = std::move(text->backupOutline);
    text->fontMissing = false;
    text->fileFont.clear();
    text->fileFontFlags = 0;
    removed = true;
    Notify();
}

void UndoRemoveBackupPath::Undo()
{
    if (!removed)
        return;
    text->backupOutline = std::move(outline);
    text->fontMissing = savedMissing;
    text->fileFont = savedFontName;
    text->fileFontFlags = savedFontFlags;
    removed = false;
    Notify();
}
