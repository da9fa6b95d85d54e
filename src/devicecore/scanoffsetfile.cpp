/*
 * Turns a device's scanning-offset table into JSON and back. Write copies the rows as they are,
 * while Read checks size, syntax and structure first and then judges the rows through TakeNumber.
 * A bad row is only counted, so one damaged entry does not cost the user the others; Read refuses
 * a list that has rows but no usable one.
 */
#include "devicecore/scanoffsetfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

QByteArray ScanOffsetFile::Write(const QVector<ScanOffsetEntry>& entries)
{
    QJsonArray list;
    for (const ScanOffsetEntry& e : entries) {
        QJsonObject item;
        item.insert(QStringLiteral("Speed"), double(e.Speed));
        item.insert(QStringLiteral("LineShift"), double(e.LineShift));
        item.insert(QStringLiteral("StartAdjust"), double(e.StartAdjust));
        list.append(item);
    }
    QJsonObject root;
    root.insert(QStringLiteral("ScanOffsets"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

// A number within [-limit, limit] (or [0, limit]); a missing shift counts as
// 0, anything else that is not such a number makes the entry unusable.
bool TakeNumber(const QJsonObject& item, const char* key, bool required, double low, double high, float& out)
{
    const QJsonValue value = item.value(QLatin1String(key));
    // A missing key reads as undefined, whereas an explicit null is a different type and fails the
    // isDouble test below.
    if (value.isUndefined()) {
        out = 0;
        return !required;
    }
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < low || number > high)
        return false;
    out = float(number);
    return true;
}

} // namespace

bool ScanOffsetFile::Read(const QByteArray& bytes, Result& result, QString& error)
{
    result = Result();
    if (bytes.size() > kMaxBytes) {
        error = QStringLiteral("the file is larger than %1 bytes").arg(kMaxBytes);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("it is not a JSON document (%1 at offset %2)")
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
        return false;
    }
    // For a document that is an array, object() gives an empty object, so this lookup may come
    // before the isObject test.
    const QJsonValue list = doc.object().value(QLatin1String("ScanOffsets"));
    if (!doc.isObject() || !list.isArray()) {
        error = QStringLiteral("it holds no \"ScanOffsets\" list");
        return false;
    }
    const QJsonArray array = list.toArray();
    for (const QJsonValue& element : array) {
        ScanOffsetEntry entry;
        const QJsonObject item = element.toObject();
        // The limit counts usable rows, not elements: 300 good rows give 256 entries and 44
        // skipped, while bad rows take up no place. The chain stops at the first failure, and a
        // row is appended only when all of it passed.
        const bool usable = element.isObject() && result.entries.size() < kMaxEntries &&
                            TakeNumber(item, "Speed", true, 0, kMaxSpeed, entry.Speed) &&
                            TakeNumber(item, "LineShift", false, -kMaxShift, kMaxShift, entry.LineShift) &&
                            TakeNumber(item, "StartAdjust", false, -kMaxShift, kMaxShift, entry.StartAdjust);
        if (usable)
            result.entries.append(entry);
        else
            ++result.skipped;
    }
    // An empty list is a valid file with no entries and returns true.
    if (result.entries.isEmpty() && result.skipped > 0) {
        // QString::arg replaces every copy of the lowest marker, so one kMaxShift fills both uses
        // of %3.
        error = QStringLiteral("none of its %1 entries is usable (speeds must lie between 0 and %2 mm/s and "
                               "shifts between -%3 and %3 mm)")
                    .arg(result.skipped)
                    .arg(kMaxSpeed)
                    .arg(kMaxShift);
        return false;
    }
    return true;
}
