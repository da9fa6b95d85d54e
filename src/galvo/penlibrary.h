#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class GalvoConfigFile;

// The EZCad pen-parameter library ("MarkParam.lib"): sections of key=value
// lines, of which the section "Default" gives a new device its default pen
// timings and jump parameters.

// Reads the library into an object of sections (each an object of numbers
// and texts). False, with `out` untouched, when it cannot be read.
bool ReadPenLibrary(const QString& path, QJsonObject& out);
// The same for the library's bytes.
QJsonObject ReadPenLibraryBytes(const QByteArray& bytes);

// Adds the eight default pen values of the library at the import's
// `penLibraryPath` to its values; false when the library cannot be read.
bool ImportPenDefaults(GalvoConfigFile& config);
// The same with the library already read.
void ImportPenDefaults(GalvoConfigFile& config, const QJsonObject& library);
