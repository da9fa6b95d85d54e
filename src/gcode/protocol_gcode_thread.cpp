#include "gcode/protocol_gcode_thread.h"

Protocol_GCode_Thread::Protocol_GCode_Thread(Protocol_GCode_Base* ownerProtocol) : owner(ownerProtocol) {}

Protocol_GCode_Thread::~Protocol_GCode_Thread() = default;
