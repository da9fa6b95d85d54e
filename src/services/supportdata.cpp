/*
 * Builds and decodes the support text. On the way out, build facts, redacted preferences and
 * system facts are joined into one object, printed as compact JSON, compressed and put into
 * base64. Decoding reverses these steps but checks the input at each one, since the text may be
 * cut, mistyped or something else entirely. Redaction walks objects and arrays by mutual recursion
 * and returns new values, leaving the preferences untouched.
 */
#include "services/supportdata.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

#include "foundation/boundedinflate.h"
#include "foundation/productinfo.h"
#include "services/preferences.h"

namespace {

// Matches anywhere in the name, so "ApiTokenId" is caught, and so is a harmless "TokenCount".
bool IsSecretKey(const QString& key)
{
    static const char* const kWords[] = {"password", "passkey", "token", "secret"};
    for (const char* word : kWords)
        if (key.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// Declared ahead because arrays and values call each other.
QJsonValue RedactValue(const QJsonValue& value);

QJsonArray RedactArray(const QJsonArray& array)
{
    QJsonArray out;
    for (const QJsonValue& v : array)
        out.append(RedactValue(v));
    return out;
}

QJsonValue RedactValue(const QJsonValue& value)
{
    if (value.isObject())
        return RedactSecrets(value.toObject());
    if (value.isArray())
        return RedactArray(value.toArray());
    return value;
}

QJsonObject SupportBuildObject(const QString& version)
{
    // Shown in the local time zone of the running machine, while the C locale below keeps the day
    // name English whatever the user's language.
    const QDateTime built = QDateTime::fromSecsSinceEpoch(BuildReleaseTime()).toLocalTime();
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("build_hash"), GetBuildHash()},
        {QStringLiteral("date"), QLocale::c().toString(built, QStringLiteral("ddd yyyy-MM-dd @ hh:mm"))},
        {QStringLiteral("build_type"), QStringLiteral("Release")},
    };
}

QJsonObject SupportSystemObject()
{
    QJsonArray screens;
    // Positions are relative to the virtual desktop, so a screen left of or above the primary one
    // can have negative values.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        screens.append(QJsonObject{{QStringLiteral("PosX"), g.left()},
                                   {QStringLiteral("PosY"), g.top()},
                                   {QStringLiteral("SizeX"), g.width()},
                                   {QStringLiteral("SizeY"), g.height()}});
    }
    return QJsonObject{
        {QStringLiteral("build_arch"), QSysInfo::buildCpuArchitecture()},
        {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("kernel"), QSysInfo::kernelType()},
        {QStringLiteral("kernel_version"), QSysInfo::kernelVersion()},
        {QStringLiteral("name"), QSysInfo::prettyProductName()},
        {QStringLiteral("type"), QSysInfo::productType()},
        {QStringLiteral("os_version"), QSysInfo::productVersion()},
        {QStringLiteral("screens"), screens},
    };
}

void SetDecodeError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

}  // namespace

QJsonObject RedactSecrets(const QJsonObject& object)
{
    QJsonObject out;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Tested before any descent, so an object or array under such a key is replaced as a
        // whole. Null is kept, which shows that no value was set; an empty string still becomes
        // "***".
        if (IsSecretKey(it.key()) && !it.value().isNull())
            out.insert(it.key(), QStringLiteral("***"));
        else
            out.insert(it.key(), RedactValue(it.value()));
    }
    return out;
}

QJsonObject SupportDataObject(const QString& version, const Preferences* prefs)
{
    return QJsonObject{
        {QStringLiteral("build"), SupportBuildObject(version)},
        {QStringLiteral("prefs"), prefs ? RedactSecrets(prefs->WriteJson()) : QJsonObject()},
        {QStringLiteral("system"), SupportSystemObject()},
    };
}

QString BuildSupportData(const QString& version, const Preferences* prefs)
{
    const QByteArray json = QJsonDocument(SupportDataObject(version, prefs)).toJson(QJsonDocument::Compact);
    // Base64 is pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(qCompress(json).toBase64());
}

QByteArray DecodeSupportData(const QString& text, QString* error)
{
    // Only white space at the ends is trimmed; with the abort flag, a line break or other foreign
    // character inside the text makes the decoding fail.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        SetDecodeError(error, QStringLiteral("the text is not base64"));
        return {};
    }
    const QByteArray& bytes = *decoded;
    // Real support data within the bound cannot begin this way: its first byte, the top of the
    // size, is 0 or 1. Without this test, the two characters would be read as a size of about two
    // thousand million bytes and give a misleading reason.
    if (bytes.size() > 2 && bytes.startsWith("{\"")) {
        SetDecodeError(error, QStringLiteral("the text is plain JSON, not support data"));
        return {};
    }
    // The size field read below takes four bytes.
    if (bytes.size() < 4) {
        SetDecodeError(error, QStringLiteral("the text is too short to be support data"));
        return {};
    }
    // qCompress puts the uncompressed size first, big-endian. A size past
    // the bound is refused at once; what the stream makes is bounded too,
    // for the size it declares may be a lie.
    const quint32 declared = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
                             (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    if (declared > kMaxSupportDataBytes) {
        SetDecodeError(error, QStringLiteral("the text declares %1 bytes, more than support data holds").arg(declared));
        return {};
    }
    QByteArray json;
    const InflateResult result = BoundedInflate(CompressedFormat::QtCompressed, bytes, kMaxSupportDataBytes, json);
    if (result != InflateResult::Done)
        SetDecodeError(error, InflateFailureReason(result, kMaxSupportDataBytes));
    return json;
}
