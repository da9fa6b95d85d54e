#pragma once

#include "foundation/firmwaresettinginfo.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

// The controller settings file (".kxset"): a JSON object with the name of
// the protocol that wrote it and one element per setting ("Desc", "ID" as
// lower-case hexadecimal with "0x", "Value" by kind: a choice by its name).
// Keys are in alphabetical order, the layout indented.
class MachineSettingsFile
{
public:
    // Files larger than this, or holding more settings than this, are not
    // controller settings files.
    static constexpr qint64 MaxBytes = 4 * 1024 * 1024;
    static constexpr int MaxSettings = 10000;

    struct Entry {
        int id = 0;
        QString desc;
        QJsonValue value;
    };
    struct Contents {
        QVector<Entry> entries;   // in file order
        int skipped = 0;          // elements that are not objects with a usable "ID" and a "Value"
    };

    // The file text for the settings of the descriptions whose ids the
    // values hold (switches, numbers and choices; no groups, no read-only
    // texts). "Name" is left out when the name is empty.
    static QByteArray Write(const QString& protocolName, const QVector<FirmwareSettingInfo>& descriptions,
                            const QMap<int, QVariant>& values);

    // Reads a file's bytes for the protocol of that name. False, with the
    // reason in words, for anything that is not such a file: then nothing
    // of it may be used.
    static bool Read(const QByteArray& bytes, const QString& protocolName, Contents& out, QString& reason);

    // "64" and "0x64" both name the id 100; anything that is not a
    // hexadecimal number of 0 or more names none.
    static bool ParseId(const QString& text, int& id);
    static QString IdText(int id);
    // A JSON value as it would stand in the file (for log lines).
    static QString JsonText(const QJsonValue& value);
};
