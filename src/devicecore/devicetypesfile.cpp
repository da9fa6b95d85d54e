#include "devicecore/devicetypesfile.h"

#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// A JSON string literal for a member name, escaped as the JSON writer does.
QByteArray JsonStringLiteral(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

bool WriteDeviceTypesFile(const QString& path)
{
    // QJsonObject sorts its members, so the text is put together here to keep
    // the registry order; each value is still written by the JSON writer.
    QByteArray text = "{\n";
    bool first = true;
    for (MinNode* node = GetProtocolList().head; node; node = node->next) {
        const auto* type = static_cast<const ProtocolDescriptor*>(node);
        DeviceProfile profile = DeviceProfile::FromDescriptor(type);
        QJsonObject config;
        profile.WriteJson(config, true);
        const QJsonObject entry{{QStringLiteral("config"), config}};

        QByteArray value = QJsonDocument(entry).toJson(QJsonDocument::Indented).trimmed();
        value.replace("\n", "\n    ");
        if (!first)
            text += ",\n";
        first = false;
        text += "    " + JsonStringLiteral(type->Name) + ": " + value;
    }
    text += "\n}\n";

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Couldn't open devices for writing");
        return false;
    }
    file.write(text);
    if (!file.commit()) {
        qWarning("Couldn't write devices: %s (%s)", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return false;
    }
    return true;
}
