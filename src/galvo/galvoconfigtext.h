#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text rules shared by the galvo configuration files and the EZCad
// pen-parameter library: a capped read, the decoding of their bytes and the
// numbers they hold.
class GalvoConfigText
{
public:
    // No configuration or pen library comes near this; a larger file is
    // refused before it is read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // Reads a whole regular file of at most kMaxFileSize bytes. On failure
    // `error` names the file and the reason and `bytes` is untouched.
    static bool ReadFile(const QString& path, QByteArray& bytes, QString& error);

    // The lines of the file's text. A byte-order mark selects its encoding;
    // otherwise the bytes are UTF-8 when they are valid UTF-8, else GB18030
    // (the Chinese code page the marking programs' own installations write).
    // Lines end at LF or CR LF.
    static QStringList Lines(const QByteArray& bytes);

    // Reads a number in C-locale notation (sign, digits with an optional
    // fraction, optional exponent, blanks around it). Words, "nan", "inf"
    // and numbers beyond the range of a double are no numbers.
    static bool ParseDouble(const QString& text, double& value);
    // The same for a 32-bit float: a number that a float cannot hold is none.
    static bool ParseFloat(const QString& text, float& value);

    // A float rounded to the nearest integer, held to the 32-bit range.
    static int RoundToInt(double value);
    // A double with its fraction dropped toward zero, held to the 32-bit range.
    static int TruncateToInt(double value);
};
