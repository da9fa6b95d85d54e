#pragma once

#include "foundation/point2.h"

class CutBuilder;
class DeviceProfile;
class Protocol;

// The job start's estimate: for a text (G-code) protocol, simulates the
// built plan's path entries on the device's kinematics from the job's start
// position, logs the report line and hands the seconds to the protocol,
// whose streaming thread counts the remaining time down from it. Returns the
// seconds, or -1 when the protocol is not a text protocol (nothing is
// simulated then).
double EstimateJobTime(CutBuilder& plan, const DeviceProfile* profile, Protocol& protocol, const Point2& start);
