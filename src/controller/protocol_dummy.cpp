/*
 * Answers each protocol call at once with a fixed value, keeping no state and using none of its
 * arguments. Of the calls that return bool, only Start gives true, so the device counts as started
 * while everything sent to it is turned down.
 */
#include "controller/protocol_dummy.h"

Protocol_Dummy::Protocol_Dummy() = default;

void Protocol_Dummy::ConfigureConnection(Connection*) {}
bool Protocol_Dummy::AllowComms() { return false; }
bool Protocol_Dummy::Start() { return true; }
QString Protocol_Dummy::GetName() { return QStringLiteral("No Machine"); }
bool Protocol_Dummy::SupportsJobFile() { return false; }
QString Protocol_Dummy::GetFileTypeName() { return QString(); }
QStringList Protocol_Dummy::GetFileExtension() { return QStringList(); }
bool Protocol_Dummy::Home() { return false; }

// There is no machine to take the job: a plain failure, which the job start
// reports as a failed transfer.
int Protocol_Dummy::StartJob(const QByteArray&, bool, bool) { return TransferFailed; }

bool Protocol_Dummy::GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) { return false; }
// The four references are not written, so they hold no position after the false.
bool Protocol_Dummy::QueryPosition(float&, float&, float&, float&) { return false; }
bool Protocol_Dummy::JogX(float, float, float, bool) { return false; }
bool Protocol_Dummy::JogY(float, float, float, bool) { return false; }
bool Protocol_Dummy::JogZ(float, float, float, bool) { return false; }
