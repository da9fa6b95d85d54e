#pragma once

#include <QString>
#include <memory>

#include "undo/undonode.h"

class PathShape;
class TextShape;

// Drops the backup outline that a text keeps for a font that is missing,
// with the backup font name and flags the project file writes in place of
// the text's own ("Convert to Text"). The record owns the outline while it is
// not attached to the text.
class UndoRemoveBackupPath : public UndoNode
{
public:
    explicit UndoRemoveBackupPath(TextShape* text);
    ~UndoRemoveBackupPath() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    void Notify();

    TextShape* text;
    std::unique_ptr<PathShape> outline;  // held while detached
    bool savedMissing = false;
    QString savedFontName;
    qint32 savedFontFlags = 0;
    bool removed = false;
};
