#pragma once

#include "controller/protocol.h"

// The Ruida DSP controllers (and the controllers sold under other names that
// speak their protocol). So far it answers what the layer settings need of
// it: its capabilities and the controller model it detected; it does not
// talk to a controller yet, and every machine command is refused.
class Protocol_Ruida : public Protocol
{
    Q_OBJECT
public:
    // The model number kept before a controller was detected.
    static constexpr int kUndetectedModel = 5;

    Protocol_Ruida();
    ~Protocol_Ruida() override;

    // The controller model detected when connecting; kUndetectedModel until then.
    int GetControllerModel() const override { return controllerModel; }

    QString GetName() override;
    bool SupportsZAxis() override;
    bool SupportsUAxis() override;
    bool SupportsMinPower() override;
    bool SupportsDefaultSpeed() override;
    bool SupportsDefaultPower() override;
    bool SupportsCutThrough() override;
    bool SupportsDotMode() override;
    bool SupportsFrequency() override;

    void ConfigureConnection(Connection* connection) override;
    bool Start() override;
    QString GetFileTypeName() override;
    QStringList GetFileExtension() override;
    bool Home() override;
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;

protected:
    int controllerModel = kUndetectedModel;
};
