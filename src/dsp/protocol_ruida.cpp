#include "dsp/protocol_ruida.h"

Protocol_Ruida::Protocol_Ruida() = default;
Protocol_Ruida::~Protocol_Ruida() = default;

QString Protocol_Ruida::GetName() { return QStringLiteral("Ruida"); }
bool Protocol_Ruida::SupportsZAxis() { return true; }
// Models 1 and 17 have no U axis.
bool Protocol_Ruida::SupportsUAxis() { return controllerModel != 1 && controllerModel != 17; }
bool Protocol_Ruida::SupportsMinPower() { return true; }
bool Protocol_Ruida::SupportsDefaultSpeed() { return true; }
bool Protocol_Ruida::SupportsDefaultPower() { return true; }
bool Protocol_Ruida::SupportsCutThrough() { return true; }
bool Protocol_Ruida::SupportsDotMode() { return true; }
bool Protocol_Ruida::SupportsFrequency() { return true; }

void Protocol_Ruida::ConfigureConnection(Connection*) {}
bool Protocol_Ruida::Start() { return false; }
QString Protocol_Ruida::GetFileTypeName() { return QStringLiteral("Ruida"); }
QStringList Protocol_Ruida::GetFileExtension() { return {QStringLiteral("rd")}; }
bool Protocol_Ruida::Home() { return false; }
int Protocol_Ruida::StartJob(const QByteArray&, bool, bool) { return TransferFailed; }
bool Protocol_Ruida::GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) { return false; }
bool Protocol_Ruida::QueryPosition(float&, float&, float&, float&) { return false; }
bool Protocol_Ruida::JogX(float, float, float, bool) { return false; }
bool Protocol_Ruida::JogY(float, float, float, bool) { return false; }
bool Protocol_Ruida::JogZ(float, float, float, bool) { return false; }
