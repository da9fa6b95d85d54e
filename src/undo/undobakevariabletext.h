#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "undo/undonode.h"

class BarCodeShape;
class Shape;
class TextShape;

// Turns variable text into fixed text: every text and barcode of the list
// that evaluates something (date and time, serial numbers, layer values)
// takes what it shows now as its literal content. Other shapes are ignored.
class UndoBakeVariableText : public UndoNode
{
public:
    explicit UndoBakeVariableText(const QVector<Shape*>& shapes);
    ~UndoBakeVariableText() override;

    QString GetName() const override;
    void Undo() override;
    void Redo() override;

    int GetTextCount() const { return texts.size(); }
    int GetBarCodeCount() const { return barcodes.size(); }

private:
    struct TextEntry
    {
        TextShape* shape;
        QString oldText;
        QString evaluated;
        qint32 oldMode;
    };
    struct BarCodeEntry
    {
        BarCodeShape* shape;
        QByteArray oldData;
        QByteArray encoded;
        qint32 oldMode;
    };

    QVector<TextEntry> texts;
    QVector<BarCodeEntry> barcodes;
};
