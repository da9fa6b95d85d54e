#include "gcode/protocol_linuxcnc.h"

#include <cmath>

// LinuxCNC drives the laser power through an analogue output.
void Protocol_LinuxCNC::SetLaserState(bool on, QByteArray& out, bool force)
{
    if (on) {
        if (!(std::fabs(currentPower - lastPower) >= kSamePosition || force))
            return;
        out += "M67 E0 Q";
        AppendNumber(currentPower / 100.0f * S_Scale, 1, out);
        out += '\n';
        lastPower = currentPower;
        return;
    }
    if (lastPower == 0.0f && !force)
        return;
    out += "M67 E0 Q0\n";
    lastPower = 0.0f;
}

// RS274NGC takes the P word of G4 in seconds, and a program must end with
// M2 (or M30): without it LinuxCNC reports the file as faulty. The saved
// file is the only use of this flavour, so both follow the interpreter.
bool Protocol_LinuxCNC::DwellIsMilliseconds() { return false; }
bool Protocol_LinuxCNC::EndsWithProgramEnd() { return true; }
