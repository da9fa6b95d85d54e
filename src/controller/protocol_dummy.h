#pragma once

#include "controller/protocol.h"

// The "No Machine" device type: the user works on designs only. It starts
// without a connection, talks to nothing and refuses every machine command.
class Protocol_Dummy : public Protocol
{
    Q_OBJECT
public:
    Protocol_Dummy();

    void ConfigureConnection(Connection* connection) override;
    bool AllowComms() override;
    bool Start() override;
    QString GetName() override;
    bool SupportsJobFile() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    bool Home() override;
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
};
