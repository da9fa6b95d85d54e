#pragma once

#include <QString>

// Writes the device-types file: one member per registered device type, named
// by the type and holding {"config": the identity form of a new device of
// that type}. Members are written in registry order. False, with the log
// warning "Couldn't open devices for writing", when the file cannot be
// written; an existing file is then left as it was.
bool WriteDeviceTypesFile(const QString& path);
