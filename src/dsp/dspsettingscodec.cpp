/*
 * Translates between a controller's register words and setting values, driven by a table of
 * registers, bit fields and rows, of which the scope admits a part. Keys from 0 to 0xFFFF are
 * registers; other keys are fields inside a control word. Decode fills the value map from words
 * read. Encode takes edited values together with that last read map, which decides what may be
 * written and supplies the bits of a control word that no edit touches. It checks values against
 * their rows and yields words only if nothing fails.
 */
#include "dsp/dspsettingscodec.h"

#include <QCoreApplication>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// The context has to equal the one in the QT_TRANSLATE_NOOP marks below, or the lookup finds no
// translation.
QString SettingsText(const char* text) { return QCoreApplication::translate("RuidaProtocol", text); }

// Both limits are included; NaN and infinity fail.
bool SettingInRange(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

} // namespace

// Cuts towards zero, but first moves the value slightly away from zero so that binary rounding
// does not cost a unit: 0.29 * 100 comes out just below 29 and would be cut to 28. Infinity and
// NaN pass through for the caller's range check to refuse.
double DspSettingsCodec::TruncateScaled(double scaled)
{
    if (!std::isfinite(scaled))
        return scaled;
    // The fixed part serves ordinary values; beyond about 2.8e8 the relative part is larger and
    // keeps pace with the coarser spacing of doubles.
    const double nudge = std::max(1e-6, std::fabs(scaled) * 16 * DBL_EPSILON);
    return std::trunc(scaled + std::copysign(nudge, scaled));
}

// Ranges include both ends, and the first that matches wins, so table order matters where ranges
// overlap.
const DspRegisterCodec* DspSettingsCodec::RegisterCodec(int reg) const
{
    for (int i = 0; i < table.registerCount; ++i) {
        const DspRegisterCodec& c = table.registers[i];
        if (reg >= c.first && reg <= c.last)
            return &c;
    }
    return nullptr;
}

// A key may stand in the table several times for different scopes; the first entry in scope is
// taken.
const DspFieldCodec* DspSettingsCodec::FieldCodec(int key) const
{
    for (int i = 0; i < table.fieldCount; ++i) {
        if (table.fields[i].key == key && scope.Includes(table.fields[i].scope))
            return &table.fields[i];
    }
    return nullptr;
}

const DspSettingRow* DspSettingsCodec::Row(int key) const
{
    for (int i = 0; i < table.rowCount; ++i) {
        const DspSettingRow& row = table.rows[i];
        // Group rows are passed over, so one that shares a key with a setting cannot hide it.
        if (row.type != FirmwareSettingGroup && row.key == key && scope.Includes(row.scope))
            return &row;
    }
    return nullptr;
}

void DspSettingsCodec::AppendRows(QVector<FirmwareSettingInfo>& list) const
{
    for (int i = 0; i < table.rowCount; ++i) {
        const DspSettingRow& row = table.rows[i];
        if (!scope.Includes(row.scope))
            continue;
        FirmwareSettingInfo info;
        info.Id = row.key;
        info.Name = QString::fromUtf8(row.name);
        info.Type = row.type;
        info.Minimum = row.minimum;
        info.Maximum = row.maximum;
        info.Decimals = row.decimals;
        // The choice list has no count: an entry with null text ends it, and a row without choices
        // has a null pointer.
        for (const DspChoice* c = row.choices; c && c->text; ++c) {
            if (scope.Includes(c->scope))
                info.EnumItems.append(FirmwareSettingEnumItem{c->value, QString::fromUtf8(c->text)});
        }
        list.append(info);
    }
}

// Starts from an empty map, so values of an earlier read do not linger. Registers the table lacks
// are dropped, and a register listed twice keeps its later word.
void DspSettingsCodec::Decode(const RegisterValueList& words, QMap<int, QVariant>& values) const
{
    values.clear();
    for (const RegisterValue& rv : words) {
        const DspRegisterCodec* codec = RegisterCodec(rv.Register);
        if (!codec)
            continue;
        const qint32 word = rv.Value;
        switch (codec->codec) {
        case DspWordCodec::Scaled:
            values.insert(rv.Register, static_cast<double>(word) / codec->scale);
            break;
        case DspWordCodec::ScaledUnsigned:
            // The cast to unsigned comes before the division: a word of -1 reads as 4294967295 /
            // scale, not as a negative value.
            values.insert(rv.Register, static_cast<double>(static_cast<quint32>(word)) / codec->scale);
            break;
        case DspWordCodec::Int:
            values.insert(rv.Register, static_cast<int>(word));
            break;
        case DspWordCodec::Number:
            values.insert(rv.Register, static_cast<double>(word));
            break;
        case DspWordCodec::Shift14:
            // The low 14 bits are dropped: 163840 gives 10. Encode writes them back as zeros.
            values.insert(rv.Register, static_cast<int>(word >> 14));
            break;
        case DspWordCodec::Word:
            // The whole word is stored beside its fields because Encode merges edited fields into
            // it.
            values.insert(rv.Register, static_cast<int>(word));
            for (int i = 0; i < table.fieldCount; ++i) {
                const DspFieldCodec& f = table.fields[i];
                if (f.reg != rv.Register || !scope.Includes(f.scope))
                    continue;
                // The mask is in word position, hence applied before the shift: word 0x25 with
                // mask 0x30 and shift 4 gives 0x20, then 2.
                const quint32 bits = static_cast<quint32>(word) & f.mask;
                if (f.isBool)
                    values.insert(f.key, bits != 0);
                else
                    values.insert(f.key, static_cast<int>(bits >> f.shift));
            }
            break;
        }
    }
}

// A key that the last read did not deliver is refused, as is one with no row in this scope to
// check it against.
bool DspSettingsCodec::Writable(int key, const QMap<int, QVariant>& lastRead) const
{
    if (!lastRead.contains(key))
        return false;
    if (key >= 0 && key <= 0xFFFF) {
        const DspRegisterCodec* codec = RegisterCodec(key);
        if (!codec)
            return false;
        if (codec->codec != DspWordCodec::Word)
            return Row(key) != nullptr;
        // A control word goes out when a field of it is a row here.
        for (int i = 0; i < table.fieldCount; ++i) {
            if (table.fields[i].reg == key && FieldCodec(table.fields[i].key) && Row(table.fields[i].key))
                return true;
        }
        return false;
    }
    return FieldCodec(key) && Row(key);
}

// Sets the error text only when it returns false. Types without a case of their own, such as
// groups, are refused.
bool DspSettingsCodec::Check(const DspSettingRow& row, const QVariant& value, QString& error) const
{
    const QString name = QString::fromUtf8(row.name);
    bool ok = false;
    const double v = value.toDouble(&ok);
    switch (row.type) {
    case FirmwareSettingInt:
    case FirmwareSettingDouble:
        if (ok && SettingInRange(v, row.minimum, row.maximum))
            return true;
        // One arg call with several strings replaces all markers in a single pass, so a percent
        // sign inside the name is not taken for a marker.
        error = SettingsText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                       "Settings not written: \"%1\" must be a number from %2 to %3, not %4"))
                    .arg(name, QString::number(row.minimum), QString::number(row.maximum),
                         ok ? QString::number(v) : value.toString());
        return false;
    case FirmwareSettingEnum:
        if (ok && std::isfinite(v)) {
            for (const DspChoice* c = row.choices; c && c->text; ++c) {
                if (scope.Includes(c->scope) && c->value == v)
                    return true;
            }
        }
        error = SettingsText(QT_TRANSLATE_NOOP("RuidaProtocol", "Settings not written: \"%1\" has no choice %2"))
                    .arg(name, value.toString());
        return false;
    case FirmwareSettingBool:
        if (value.canConvert<bool>())
            return true;
        error = SettingsText(
                    QT_TRANSLATE_NOOP("RuidaProtocol", "Settings not written: \"%1\" must be on or off, not %2"))
                    .arg(name, value.toString());
        return false;
    default:
        error = SettingsText(QT_TRANSLATE_NOOP("RuidaProtocol", "Settings not written: \"%1\" cannot be changed"))
                    .arg(name);
        return false;
    }
}

// Works in two passes: the first converts plain registers and collects whole control words, the
// second merges fields into those words. The result is built in a local list, so on failure the
// output stays empty.
bool DspSettingsCodec::Encode(const QMap<int, QVariant>& values, const QMap<int, QVariant>& lastRead,
                              RegisterValueList& out, QString& error, QList<int>* skipped) const
{
    out.clear();
    RegisterValueList list;
    QMap<int, qint64> words; // control words being built
    // Returns false so that a caller can set the error and leave in one statement.
    const auto tooLarge = [&](int key) {
        const DspSettingRow* row = Row(key);
        error = SettingsText(
                    QT_TRANSLATE_NOOP("RuidaProtocol", "Settings not written: \"%1\" is too large for the controller"))
                    .arg(row ? QString::fromUtf8(row->name) : QString::number(key));
        return false;
    };

    // Values first, in ascending key order (the map's order).
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int key = it.key();
        if (!Writable(key, lastRead)) {
            // A value as the last read gave it changes nothing (a bit that
            // has no row travels in its word).
            if (skipped && lastRead.value(key) != it.value())
                skipped->append(key);
            continue;
        }
        if (const DspSettingRow* row = Row(key)) {
            if (!Check(*row, it.value(), error))
                return false;
        }
        // Its value has been checked above, but merging must wait until any whole word given for
        // the same register is collected.
        if (key < 0 || key > 0xFFFF)
            continue; // a field: merged below
        // Not null here: Writable has already found a codec for this register.
        const DspRegisterCodec* codec = RegisterCodec(key);
        const double v = it.value().toDouble();
        switch (codec->codec) {
        case DspWordCodec::Scaled:
        case DspWordCodec::Int:
        case DspWordCodec::Number: {
            const double scaled = TruncateScaled(codec->codec == DspWordCodec::Scaled ? v * codec->scale : v);
            // Tested before the cast, since converting a double outside the integer's range is
            // undefined.
            if (!SettingInRange(scaled, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
                return tooLarge(key);
            list.append(RegisterValue{key, static_cast<qint32>(scaled)});
            break;
        }
        case DspWordCodec::ScaledUnsigned: {
            const double scaled = TruncateScaled(v * codec->scale);
            if (!SettingInRange(scaled, 0, std::numeric_limits<quint32>::max()))
                return tooLarge(key);
            // The cast through unsigned keeps the bit pattern: 3000000000 is stored as
            // -1294967296, and Decode turns it back.
            list.append(RegisterValue{key, static_cast<qint32>(static_cast<quint32>(scaled))});
            break;
        }
        case DspWordCodec::Shift14: {
            // Multiplied in 64 bits so that the overflow can be seen: 131071 still fits, while
            // 131072 gives 2147483648 and is refused.
            const qint64 shifted = static_cast<qint64>(TruncateScaled(v)) * (1 << 14);
            if (shifted < std::numeric_limits<qint32>::min() || shifted > std::numeric_limits<qint32>::max())
                return tooLarge(key);
            list.append(RegisterValue{key, static_cast<qint32>(shifted)});
            break;
        }
        case DspWordCodec::Word: {
            bool ok = false;
            const qint64 word = it.value().toLongLong(&ok);
            // The range covers both the signed and the unsigned reading of 32 bits, so 0xFFFFFFFF
            // may arrive as -1 or as 4294967295.
            if (!ok || word < std::numeric_limits<qint32>::min() || word > std::numeric_limits<quint32>::max()) {
                error = SettingsText(QT_TRANSLATE_NOOP("RuidaProtocol",
                                                       "Settings not written: register %1 holds no valid word"))
                            .arg(key);
                return false;
            }
            words.insert(key, word);
            break;
        }
        }
    }

    // Then the fields, each merged into its register's word.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int key = it.key();
        if (key >= 0 && key <= 0xFFFF)
            continue;
        const DspFieldCodec* field = FieldCodec(key);
        if (!field || !Writable(key, lastRead))
            continue;
        // The base is the word collected so far, or else the last one read. Fields of the same
        // register therefore add up, and bits that nobody edits keep their state.
        if (!words.contains(field->reg)) {
            const QVariant read = lastRead.value(field->reg);
            // With no word read there are no neighbouring bits to preserve, so the field is left
            // out.
            if (!read.isValid())
                continue;
            words.insert(field->reg, read.toLongLong());
        }
        quint32 word = static_cast<quint32>(words.value(field->reg));
        if (field->isBool) {
            if (it.value().toBool())
                word |= field->mask;
            else
                word &= ~field->mask;
        } else {
            const quint32 bits = static_cast<quint32>(it.value().toInt()) << field->shift;
            // Clears the field's bits, then sets the new ones; value bits outside the mask are cut
            // off. Word 0x1F, mask 0x30, shift 4 and value 2 give 0x0F | 0x20 = 0x2F.
            word = (word & ~field->mask) | (bits & field->mask);
        }
        words.insert(field->reg, static_cast<qint64>(word));
    }
    // Control words follow all plain values, in the table's own order and not by register number.
    // A register has to be listed there for its word to go out.
    for (int i = 0; i < table.wordCount; ++i) {
        const int reg = table.wordOrder[i];
        if (words.contains(reg))
            list.append(RegisterValue{reg, static_cast<qint32>(static_cast<quint32>(words.value(reg)))});
    }
    out = list;
    return true;
}
