#pragma once

#include <QByteArray>
#include <QChar>
#include <QMap>
#include <QString>

#include "document/pathshape.h"

// A barcode: a symbol of its data rendered into a cached outline that fills
// the centred box (halfWidth, halfHeight); the height follows the symbol's
// aspect ratio at every rendering.
class BarCodeShape : public Shape {
public:
    BarCodeShape(float halfWidth = 0.0f, float halfHeight = 0.0f);
    ~BarCodeShape() override;

    int GetType() const override { return ShapeType::BarCode; }
    // The outline, rendered first when stale.
    PathShape* GetPath() override;
    bool IsClosed() override { return true; }
    // The box, the data, its evaluation and the symbol settings; the copy
    // renders its own outline and has no logo.
    std::unique_ptr<Shape> Clone() const override;
    void AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                          bool includeNonOutput, bool includeUnframed) override;
    bool SupportsTabs() const override { return false; }
    bool IsFillable() override { return true; }
    void NotifyParents() override;

    void SetVariableTextMode(int mode);
    // Rebuilds the outline: the encoded data (one blank when empty) written
    // as SVG text, read back, centred and scaled to the box's width, the
    // height following the symbol; the two diagonals of the square box
    // when there is no symbol.
    void Regenerate();
    // The SVG text of the content's symbol; empty when the encoder refuses
    // it, with its message in lastError (a warning lands there too, beside
    // a kept symbol).
    QByteArray WriteSymbolSvg(const QByteArray& content);
    // The bytes handed to the encoder: variable text evaluated, control
    // tokens replaced when asked for.
    QByteArray GetEncodedData() const;

    float halfWidth;
    float halfHeight;
    QByteArray data;
    qint32 variableMode = 0;
    qint32 variableOffset = 0;
    qint32 barcodeType = 58;
    qint32 option1 = -1;
    qint32 option2 = 0;
    qint32 option3 = 0;
    bool showText = true;
    bool processControlChars = false;
    std::unique_ptr<PathShape> logo;        // drawn into the symbol
    std::unique_ptr<CutSetting> logoLayer;  // the logo's private layer (logo->layer points here)
    QMap<QString, QChar> controlTokens;
    QString lastError;

protected:
    void UpdateBounds() override;

    std::unique_ptr<PathShape> outline; // rendered symbol in local coordinates
};
