#pragma once

#include <QString>

// A job or firmware name that becomes one element of a path on a machine
// and part of its shell or HTTP commands ("M23 /jobs/<name>.gcode",
// "rm /jobs/...", "upload /jobs/...", a query value). Only letters and
// digits (ASCII), blanks, ".", "-" and "_" are taken, at most kMaxLength
// of them, never ".." nor a lone ".": a line feed would add a command, a
// "/" or ".." would leave the folder.
class DeviceFileName
{
public:
    static constexpr int kMaxLength = 32;

    // Empty when the name is safe; otherwise the reason, as the prompt
    // shows it.
    static QString Problem(const QString& name);
    static bool IsSafe(const QString& name) { return Problem(name).isEmpty(); }
    // The base name of a local file without its extension, as a name on
    // the machine (empty for a path that has none).
    static QString StemOf(const QString& path);
};
