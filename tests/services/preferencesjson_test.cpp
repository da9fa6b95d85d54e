// The options object written into "prefs.ini": for a record in which every
// option differs from its default, the written bytes stay those of the
// stored file (tests/services/data/prefs_full.json), key order and number
// forms included, so files written before and after read the same.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "services/preferences.h"

namespace {

// Every value of the default record changed to one of its own type that
// no default has.
QJsonValue ChangedPrefsValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return !v.toBool();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QJsonValue(qint64(d) + 7) : QJsonValue(d + 0.125);
    }
    case QJsonValue::String:
        return v.toString() + QStringLiteral("-changed");
    case QJsonValue::Array: {
        QJsonArray a = v.toArray();
        a.append(QStringLiteral("/work/a.kstx2"));
        return a;
    }
    default:
        return v;
    }
}

QByteArray FullPrefsBytes()
{
    Preferences defaults;
    defaults.SaveDragHandleStates = true;
    QJsonObject changed;
    const QJsonObject written = defaults.WriteOptionsJson();
    for (auto it = written.begin(); it != written.end(); ++it)
        changed.insert(it.key(), it.key() == QStringLiteral("DeviceList") ? it.value() : ChangedPrefsValue(it.value()));
    changed.insert(QStringLiteral("SaveDragHandleStates"), true);
    changed.insert(QStringLiteral("Fonts"), QJsonArray{QJsonObject{{QStringLiteral("flags"), 3}, {QStringLiteral("name"), QStringLiteral("Sans")}}});

    Preferences full;
    full.ReadJson(changed);
    return QJsonDocument(full.WriteOptionsJson()).toJson();
}

TEST(PreferencesJson, FullRecordWritesTheStoredBytes)
{
    const QByteArray now = FullPrefsBytes();
    QFile stored(QStringLiteral(KX_SERVICES_TEST_DATA "/prefs_full.json"));
    if (qEnvironmentVariableIsSet("KX_WRITE_PREFS_FULL")) {
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stored.write(now);
        return;
    }
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << qPrintable(stored.fileName());
    const QByteArray before = stored.readAll();
    EXPECT_GT(before.count('\n'), 50);
    EXPECT_EQ(now.toStdString(), before.toStdString());
}

} // namespace
