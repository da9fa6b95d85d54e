#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

// Reads one of the JSON objects in data/; a missing or broken fixture fails
// the calling test.
inline QJsonObject LoadFixture(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open fixture " << name.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject())
        ADD_FAILURE() << "fixture " << name.toStdString() << ": " << error.errorString().toStdString();
    return doc.object();
}

inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << '"' << s.toStdString() << '"';
}
