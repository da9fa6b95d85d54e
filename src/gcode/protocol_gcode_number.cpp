#include "gcode/protocol_gcode_base.h"

#include "devicecore/deviceprofile.h"
#include "gcode/decimaldigits.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Every number of every G-code line goes through here, so it is written
// without the C library's locale (a German desktop would otherwise write
// "0,5") and without allocating: the digits are built in a stack buffer and
// appended once.
float Protocol_GCode_Base::AppendNumber(float value, int decimals, QByteArray& out) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        decimals = 9;
    // A coordinate that is not a number would stop the controller on the
    // line; the machine is sent to 0 instead of being handed garbage.
    if (!std::isfinite(value)) {
        out.append('0');
        return 0.0f;
    }

    const long long scale = DecimalDigits::kPowersOfTen[decimals];
    const float whole = std::trunc(value);
    const float difference = value - whole;                 // single precision, as stored
    long long fraction = DecimalDigits::RoundHalfAway(double(scale) * double(std::fabs(difference)));
    double magnitude = std::fabs(double(whole));
    if (fraction == scale) {
        fraction = 0;
        magnitude += 1.0;
    }
    // The position the machine now holds is the number as written, so that
    // repeated rounding can never drift from the text.
    const double written = magnitude + double(fraction) / double(scale);
    const float result = float(value < 0 ? -written : written);

    char buffer[64];
    char* p = buffer;
    char* const end = buffer + sizeof(buffer);
    if (value < 0)
        *p++ = '-';
    if (magnitude < 9.0e18) {
        p = std::to_chars(p, end, static_cast<unsigned long long>(magnitude)).ptr;
    } else {
        // Beyond 64 bits only floats this large exist; they are whole numbers.
        p = std::to_chars(p, end, magnitude, std::chars_format::fixed, 0).ptr;
    }
    p = DecimalDigits::AppendFraction(p, static_cast<unsigned long long>(fraction), decimals);

    const char* text = buffer;
    int length = int(p - buffer);
    if (OmitLeadingZero) {
        if (length >= 4 && buffer[0] == '-' && buffer[1] == '0' && buffer[2] == '.') {
            buffer[1] = '-';
            ++text;
            --length;
        } else if (length >= 3 && buffer[0] == '0' && buffer[1] == '.') {
            ++text;
            --length;
        }
    }
    out.append(text, length);
    return result;
}

QByteArray Protocol_GCode_Base::GetLaserModeWord() { return QByteArray(); }
QByteArray Protocol_GCode_Base::GetAirAssistCommand(bool, const CutSetting*) { return QByteArray(); }
QByteArray Protocol_GCode_Base::GetReturnCommand(int) { return QByteArray(); }

QByteArray Protocol_GCode_Base::CoolantAirAssistCommand(bool on) const
{
    if (!on)
        return QByteArrayLiteral("M9\n");
    bool useM7 = false;
    if (deviceProfile)
        deviceProfile->GetBool(QStringLiteral("AirAssistM7"), useM7);
    return useM7 ? QByteArrayLiteral("M7\n") : QByteArrayLiteral("M8\n");
}
