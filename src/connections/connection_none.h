#pragma once

#include "connections/connection.h"

// The inert transport of devices that are reached some other way: never open,
// accepts no bytes and reads nothing.
class Connection_None : public Connection
{
    Q_OBJECT
public:
    int GetTypeKey() const override;
    bool IsOpen() const override { return false; }
    bool OpenAndWait(int) override { return false; }
    void Open() override {}
    void Close() override {}
    int Write(const char*, int) override { return 0; }
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray&) override { return false; }
};
