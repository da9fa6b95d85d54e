#pragma once

#include "connections/serialportlist.h"

#include <QList>
#include <QMutexLocker>

#include <functional>

// Puts a port list of the test's own in place of the system's for the
// lifetime of the object, and restores the process-wide state afterwards.
class ScopedSerialPorts
{
public:
    explicit ScopedSerialPorts(QList<SerialPortEntry> ports = {})
    {
        Reset();
        SetPorts(std::move(ports));
    }
    ~ScopedSerialPorts()
    {
        Reset();
    }

    void SetPorts(QList<SerialPortEntry> ports)
    {
        auto& state = SerialPortLists();
        QMutexLocker lock(&state.mutex);
        state.source = [ports] { return ports; };
    }

    static SerialPortEntry Port(const QString& name, const QString& location, quint16 vendorId = 0,
                                quint16 productId = 0)
    {
        SerialPortEntry entry;
        entry.name = name;
        entry.systemLocation = location;
        entry.vendorId = vendorId;
        entry.productId = productId;
        entry.manufacturer = QStringLiteral("Test maker");
        entry.description = QStringLiteral("Test port");
        return entry;
    }

private:
    static void Reset()
    {
        auto& state = SerialPortLists();
        QMutexLocker lock(&state.mutex);
        state.source = nullptr;
        state.readExcludes = nullptr;
        state.writeExcludes = nullptr;
        state.settingsFolder = nullptr;
        state.ownExcludes.clear();
        state.excludeFileChecked.store(true); // tests that import set it back
        state.showExcluded.store(false);
    }
};
