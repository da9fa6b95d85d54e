// libFuzzer target: any bytes as a controller settings file (".kxset")
// through its reader. It aborts when a file the reader accepted holds more
// settings than allowed or a negative id, and when what it read, written out
// again as switches, does not read back to the same ids.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "devices/machinesettingsfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(MachineSettingsFile::MaxBytes) + 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString name = QStringLiteral("GRBL");
    MachineSettingsFile::Contents contents;
    QString reason;
    if (!MachineSettingsFile::Read(bytes, name, contents, reason)) {
        if (reason.isEmpty() || !contents.entries.isEmpty())
            std::abort();   // a refusal says why and hands nothing on
        return 0;
    }
    if (contents.entries.size() + contents.skipped > MachineSettingsFile::MaxSettings)
        std::abort();
    QVector<FirmwareSettingInfo> table;
    QMap<int, QVariant> values;
    for (const MachineSettingsFile::Entry& e : contents.entries) {
        if (e.id < 0)
            std::abort();
        if (values.contains(e.id))
            continue;
        FirmwareSettingInfo row;
        row.Id = e.id;
        row.Name = e.desc;
        row.Type = FirmwareSettingBool;
        table.append(row);
        values.insert(e.id, e.value.toBool());
    }
    MachineSettingsFile::Contents again;
    if (!MachineSettingsFile::Read(MachineSettingsFile::Write(name, table, values), name, again, reason))
        std::abort();
    if (again.skipped != 0 || again.entries.size() != table.size())
        std::abort();
    for (int i = 0; i < table.size(); ++i)
        if (again.entries[i].id != table[i].Id || !again.entries[i].value.isBool())
            std::abort();
    return 0;
}
