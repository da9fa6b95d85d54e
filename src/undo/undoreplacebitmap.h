#pragma once

#include <QImage>
#include <QString>

#include "undo/undonode.h"

class BitmapShape;
class UndoList;

// A bitmap's picture replaced by a newly read file (Replace, with fit: the
// bitmap takes the new picture's own size, fitted into its present size with
// fittedScale) or the same file read again (Refresh, without fit: the bitmap
// keeps its scale).
class UndoReplaceBitmap : public UndoNode
{
public:
    UndoReplaceBitmap(BitmapShape* bitmap, const QImage& image, const QString& filePath,
                      const QString& nameSuffix, bool fit, bool fittedScale);
    ~UndoReplaceBitmap() override;

    // Reads the file (the decoder and its limits that loading uses) and
    // pushes one record that gives the bitmap its picture: Refresh Image
    // (fit off), Replace Image (fit on) or Replace Image to Fit (both on).
    // False with the reason, and nothing pushed, when the file cannot be
    // read or decoded.
    static bool ReplaceFromFile(BitmapShape* bitmap, const QString& path, bool fit, bool applyFit,
                                UndoList& list, QString& error);

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

private:
    bool fit;
    bool fittedScale;
    BitmapShape* bitmap;
    float savedHalfWidth = 0.0f;
    float savedHalfHeight = 0.0f;
    float savedWidthMM = 0.0f;
    float savedHeightMM = 0.0f;
    QString savedPath;
    QImage savedImage;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    QImage newImage;
    QString newPath;
    QString suffix;
};
