#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The card driver an LMC board without its controller program must be
// given: records of a 16-bit load address and bytes, read from an Intel HEX
// file the user chose. The image is code that runs on the board, so a file
// with any doubtful record is refused whole.
class CardDriverImage
{
public:
    struct Record
    {
        uint16_t address = 0;
        QByteArray bytes;
    };

    // Reads `text` (the contents of `fileName`, used only in messages).
    // False with a message naming the file and line when a record is not
    // well formed, fails its checksum, lies above 0xFFFF or runs past 64 KiB.
    bool Parse(const QByteArray& text, const QString& fileName);
    // Reads the file; a file that cannot be read or is over 1 MiB is refused.
    bool Load(const QString& path);

    const std::vector<Record>& Records() const { return records; }
    const QString& Error() const { return error; }

private:
    bool Fail(const QString& fileName, int line, const QString& why);

    std::vector<Record> records;
    QString error;
};
