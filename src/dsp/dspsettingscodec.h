#pragma once

#include "dsp/registervalue.h"
#include "foundation/firmwaresettinginfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The controller-settings tables of the DSP controllers and the one codec
// that turns their register words into setting values and back. A family
// describes itself once in a `DspSettingsTable`: the editor's rows, how each
// register's word becomes a value, the bit fields of its control words and
// the order in which those words are written.
//
// Setting keys: a register number for a whole register, (register << 16) |
// field for a field of a control word.

// Which controllers a row, a choice or a field is for.
enum class DspScope : quint8
{
    All,
    Extended, // the extended Ruida models only
    Model18,  // Ruida model code 18 only
};

// The identified controller, as far as the tables care.
struct DspModelScope
{
    bool extended = false;
    bool model18 = false;

    bool Includes(DspScope scope) const
    {
        return scope == DspScope::All || (scope == DspScope::Extended && extended) ||
               (scope == DspScope::Model18 && model18);
    }
};

// One choice of an Enum row; a list of them ends with a null text.
struct DspChoice
{
    int value;
    const char* text;
    DspScope scope = DspScope::All;
};

// One row of the editor: `type` is a FirmwareSettingType; `choices` only on
// Enum rows. Names are shown as they are.
struct DspSettingRow
{
    const char* name;
    int key;
    int type;
    double minimum;
    double maximum;
    int decimals;
    const DspChoice* choices;
    DspScope scope;
};

// How a whole register's word is a value.
enum class DspWordCodec : quint8
{
    Scaled,         // double: signed word / scale; written as value × scale, truncated toward zero
    ScaledUnsigned, // double: word taken unsigned / scale; written likewise, as an unsigned word
    Int,            // int: the word; written as the value, truncated
    Number,         // double: the word unscaled; written as the value, truncated
    Shift14,        // int: the word shifted right by 14, sign kept; written as value << 14, other bits 0
    Word,           // a control word: the raw word as an int; its fields merge into it when written
};

// Registers `first` to `last` share one codec.
struct DspRegisterCodec
{
    int first;
    int last;
    DspWordCodec codec;
    double scale;
};

// One field of a control word: a bool (any bit of the mask set), or an int
// (the masked bits shifted down by `shift`).
struct DspFieldCodec
{
    int reg;
    int key;
    quint32 mask;
    int shift;
    bool isBool;
    DspScope scope = DspScope::All;
};

struct DspSettingsTable
{
    const DspSettingRow* rows;
    int rowCount;
    const DspRegisterCodec* registers;
    int registerCount;
    const DspFieldCodec* fields;
    int fieldCount;
    // The control words, in the order a write sends them (after the values).
    const int* wordOrder;
    int wordCount;
};

class DspSettingsCodec
{
public:
    DspSettingsCodec(const DspSettingsTable& table, DspModelScope scope) : table(table), scope(scope) {}

    // Appends the rows of the table that are for this controller.
    void AppendRows(QVector<FirmwareSettingInfo>& list) const;

    // Replaces `values` by what the words hold: each register that has a
    // codec under its number, each field of a control word under its key;
    // registers without a codec are dropped. A register listed twice keeps
    // its last word.
    void Decode(const RegisterValueList& words, QMap<int, QVariant>& values) const;

    // The words that write `values`, value registers in ascending order and
    // then the control words in the table's order. Only keys that a row of
    // this controller lists (or the control word of such a field) and that
    // `lastRead` holds are written; the others go to `skipped`, unless they
    // hold what the last read gave them. A field is
    // merged into the word given under its register's number, else into the
    // word of the last read. False, with `error` naming the row and `out`
    // empty, when a value is not a number, lies outside its row's range, is
    // not one of its choices or does not fit its register.
    bool Encode(const QMap<int, QVariant>& values, const QMap<int, QVariant>& lastRead, RegisterValueList& out,
                QString& error, QList<int>* skipped = nullptr) const;

    // value × scale truncated toward zero, after a nudge of a few units in
    // the last place toward the value's sign: 1.001 × 1000 is
    // 1000.9999999999999 in a double and means 1001.
    static double TruncateScaled(double scaled);

    const DspRegisterCodec* RegisterCodec(int reg) const;
    const DspFieldCodec* FieldCodec(int key) const;
    // The row of a setting key for this controller; null for group rows and
    // keys it does not list.
    const DspSettingRow* Row(int key) const;

private:
    bool Writable(int key, const QMap<int, QVariant>& lastRead) const;
    bool Check(const DspSettingRow& row, const QVariant& value, QString& error) const;

    const DspSettingsTable& table;
    DspModelScope scope;
};

template <typename T, int N>
constexpr int DspCount(const T (&)[N])
{
    return N;
}
