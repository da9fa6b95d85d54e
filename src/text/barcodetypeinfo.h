#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// One encoder option of a symbology and the control that edits it.
struct BarcodeOption
{
    enum Kind { None = 0, Slider = 1, CheckBox = 2 };

    bool enabled = false;
    int kind = None;
    QString label;
    // The values in slider order (a slider steps through them by index:
    // they need not follow each other, as the levels 2 and 4 of the
    // rectangular Micro QR code do); a check box's off then on value.
    QVector<int> values;
    QStringList valueNames;
    int defaultValue = 0;

    // The display text of a value: its name when it has one, else the number.
    QString ValueName(int value) const;
};

// One offered barcode symbology, keyed by the encoder's symbology number.
struct BarcodeTypeInfo
{
    int id = 0;
    QString name;
    int maxLength = 0;
    bool singleLine = false;
    BarcodeOption option1;
    BarcodeOption option2;
    BarcodeOption option3;
    bool hasText = false;
};

using BarcodeTypeTable = QMap<int, BarcodeTypeInfo>;

// Builds the complete table, rows in the order they are offered.
BarcodeTypeTable BuildBarcodeTypeTable();

// The table of the program (built on first use, read-only afterwards).
const BarcodeTypeTable& BarcodeTypes();

// The entry of a symbology, or a default entry (no name, no text, no
// options) for a number the table does not hold.
BarcodeTypeInfo LookupBarcodeType(int symbology);
