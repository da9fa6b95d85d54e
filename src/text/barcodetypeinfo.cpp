/*
 * Holds the fixed table of barcode types, with their length limits and the encoder options a user
 * may change, and answers lookups by symbology number. Small helpers shape the options, and each
 * row is put together with at most one option in one of three slots, which correspond to the
 * encoder's three option numbers. The table is built on the first request and then shared; a
 * lookup hands out a copy of its row.
 */
#include "text/barcodetypeinfo.h"

namespace {

// Both ends are included; a first above the last gives an empty list.
QVector<int> Range(int first, int last)
{
    QVector<int> values;
    for (int v = first; v <= last; ++v)
        values.append(v);
    return values;
}

// Names belong to values by position, so the list may be shorter than the range; values past its
// end show as numbers.
BarcodeOption Slider(const QString& label, int first, int last, const QStringList& names, int def)
{
    BarcodeOption option;
    option.enabled = true;
    option.kind = BarcodeOption::Slider;
    option.label = label;
    option.values = Range(first, last);
    option.valueNames = names;
    option.defaultValue = def;
    return option;
}

// Starts at the smallest spacing, which is also the default: 7 offers 7 to 12, and 9 offers 9 to
// 12.
BarcodeOption ExtraSpacing(int first)
{
    return Slider(QStringLiteral("Extra Data Spacing"), first, 12, {}, first);
}

// The lowest level is the default, so the first value must be one the encoder accepts or one that
// EncoderOption1 translates.
BarcodeOption Ecc(int first, int last, const QStringList& names)
{
    return Slider(QStringLiteral("Error Correction Level"), first, last, names, first);
}

// With option index 0 all three slots stay disabled.
void Add(BarcodeTypeTable& table, const char* name, int id, int maxLength, bool singleLine,
         bool hasText, int optionIndex = 0, const BarcodeOption& option = BarcodeOption())
{
    BarcodeTypeInfo info;
    info.id = id;
    info.name = QString::fromLatin1(name);
    info.maxLength = maxLength;
    info.singleLine = singleLine;
    info.hasText = hasText;
    if (optionIndex == 1)
        info.option1 = option;
    else if (optionIndex == 2)
        info.option2 = option;
    else if (optionIndex == 3)
        info.option3 = option;
    // Keyed by number: a second row with the same id would replace the first, and walking the map
    // goes by ascending id, not by the order of the calls.
    table.insert(id, info);
}

} // namespace

QString BarcodeOption::ValueName(int value) const
{
    // The position in the values picks the name: with values 2 and 4 named "Medium" and "High", 4
    // is at index 1 and gives "High". A value not in the list has index -1 and shows as its
    // number.
    const int i = values.indexOf(value);
    if (i >= 0 && i < valueNames.size())
        return valueNames.at(i);
    return QString::number(value);
}

BarcodeTypeTable BuildBarcodeTypeTable()
{
    const QStringList lmh = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    const QStringList lmhv = lmh + QStringList{QStringLiteral("Very High")};
    // Only 0 has a name; levels 1 to 8 show as numbers. EncoderOption1 turns the stored 0 into the
    // encoder's -1.
    const BarcodeOption pdf = Ecc(0, 8, {QStringLiteral("Auto")});
    BarcodeOption square;
    square.enabled = true;
    square.kind = BarcodeOption::CheckBox;
    square.label = QStringLiteral("Force Square");
    // Off is 0 and on is 100, so a new barcode starts with the box ticked.
    square.values = {0, 100};
    square.defaultValue = 100;

    // Each limit is the longest content the encoder takes with the options a
    // new barcode starts with: lower-case letters for the types that take
    // text, digits (and the add-on) for the digit types. The dialog cuts
    // content there, and further where the encoder packs the content less
    // tightly, so that the user never meets a refusal for length.
    BarcodeTypeTable t;
    Add(t, "2 of 5", 2, 80, true, true);
    Add(t, "2 of 5 IATA", 4, 45, true, true);
    Add(t, "2 of 5 Industrial", 7, 45, true, true);
    Add(t, "Plessey", 86, 65, true, true);
    Add(t, "Code 39", 9, 85, true, true);
    Add(t, "VIN", 73, 17, true, true);
    Add(t, "Code 93", 25, 53, true, true);
    Add(t, "Code 128", 20, 60, false, true);
    Add(t, "EAN", 13, 19, true, true, 2, ExtraSpacing(7));
    Add(t, "ISBN", 69, 19, true, true, 2, ExtraSpacing(7));
    Add(t, "UPC A", 34, 18, true, true, 2, ExtraSpacing(9));
    Add(t, "UPC E", 37, 14, true, false, 2, ExtraSpacing(9));
    Add(t, "CodaBar", 18, 60, false, true);
    Add(t, "PDF417", 55, 1725, false, false, 1, pdf);
    Add(t, "PDF417 Compact", 56, 1725, false, false, 1, pdf);
    Add(t, "PDF417 Micro", 84, 249, false, false, 1, pdf);
    Add(t, "DataMatrix", 71, 2335, false, false, 3, square);
    Add(t, "QR Code", 58, 2953, false, false, 1, Ecc(1, 4, lmhv));
    Add(t, "QR Micro", 97, 15, true, false, 1, Ecc(1, 3, lmh));
    // The encoder takes only the levels 2 and 4 for this symbology; the
    // others give no symbol.
    BarcodeOption rmqr = Ecc(2, 2, {QStringLiteral("Medium"), QStringLiteral("High")});
    // Replaces the single value 2 that Ecc filled in, so that the two names line up with 2 and 4;
    // the default stays 2.
    rmqr.values = {2, 4};
    Add(t, "QR Micro Rectangular", 145, 150, false, false, 1, rmqr);
    Add(t, "Aztec", 92, 3068, false, false, 1, Ecc(1, 4, lmhv));
    Add(t, "Chinese Sensible Code", 116, 4350, false, false, 1, Ecc(1, 4, lmhv));
    Add(t, "Grid Matrix", 142, 1836, false, false, 1,
        Ecc(1, 5, {QStringLiteral("10%"), QStringLiteral("20%"), QStringLiteral("30%"),
                   QStringLiteral("40%"), QStringLiteral("50%")}));
    return t;
}

const BarcodeTypeTable& BarcodeTypes()
{
    // A local static is built once, even when threads race for the first call, and the reference
    // stays valid until the program ends.
    static const BarcodeTypeTable table = BuildBarcodeTypeTable();
    return table;
}

BarcodeTypeInfo LookupBarcodeType(int symbology)
{
    // For an unknown number this is a default entry with id 0 and a length limit of 0, so check
    // for that before using the limit to cut content.
    return BarcodeTypes().value(symbology);
}
