#pragma once

#include <QDialog>

#include "document/barcodeshape.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The barcode dialog "Bar Code Properties": the data to encode, the
// symbology and whether the human-readable text is shown. It edits a copy
// of the values; the caller applies them to the shape on acceptance. OK
// also keeps the choice as the "LastBarCode_" preferences that the next
// new barcode starts from.
class BarCodeWidget : public QDialog
{
    Q_OBJECT

public:
    explicit BarCodeWidget(QWidget* parent = nullptr);

    // Loads the shape's data, content mode, offset, symbology and options.
    // The dialog keeps no pointer to the shape. (The two shape functions
    // are defined here, in the callers that link the shapes: this library
    // stays below the document model.)
    void SetShape(const BarCodeShape* shape)
    {
        if (shape)
            Load(shape->data, shape->barcodeType, shape->showText, shape->variableMode, shape->variableOffset,
                 shape->option1, shape->option2, shape->option3, shape->processControlChars);
    }
    // Copies the dialog's values into the shape (the caller rebuilds it).
    void ApplyTo(BarCodeShape& shape) const
    {
        shape.data = Data();
        shape.variableMode = evalType_;
        shape.variableOffset = varOffset_;
        shape.barcodeType = CodeType();
        shape.option1 = opt1_;
        shape.option2 = opt2_;
        shape.option3 = opt3_;
        shape.showText = ShowText();
        shape.processControlChars = processControlChars_;
    }
    void Load(const QByteArray& data, int codeType, bool showText, int evalType, int varOffset, int opt1, int opt2,
              int opt3, bool processControlChars);
    bool ShowText() const;

    QByteArray Data() const;
    int CodeType() const;
    void SetData(const QString& data);

public slots:
    void accept() override;

private:
    QLineEdit* data_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* showText_ = nullptr;
    int evalType_ = 0;
    int varOffset_ = 0;
    int opt1_ = -1;
    int opt2_ = 0;
    int opt3_ = 0;
    bool processControlChars_ = false;
};
