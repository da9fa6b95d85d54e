/*
 * Turns an Intel HEX text into address and byte records, all or nothing. Load checks the file and
 * its size and passes the contents to Parse, which takes each line through syntax, length,
 * checksum and type checks in that order. Any failure in Parse goes through Fail, which drops the
 * records gathered so far and sets the message, so a caller never sees part of an image.
 */
#include "galvo/carddriverimage.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kMaxFileBytes = 1 << 20;

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool CardDriverImage::Fail(const QString& fileName, int line, const QString& why)
{
    records.clear();
    error = QCoreApplication::translate("jcz_fiber_thread", "Card driver file %1, line %2: %3")
                .arg(fileName)
                .arg(line)
                .arg(why);
    return false;
}

bool CardDriverImage::Parse(const QByteArray& text, const QString& fileName)
{
    records.clear();
    error.clear();
    const QList<QByteArray> lines = text.split('\n');
    bool ended = false;
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        if (ended)
            return Fail(fileName, lineNo, QStringLiteral("data after the end record"));
        // The shortest record is a colon and ten digits: length, two address bytes, type and
        // checksum. This also guarantees that raw[0] to raw[3] exist below.
        if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0)
            return Fail(fileName, lineNo, QStringLiteral("not an Intel HEX record"));
        QByteArray raw;
        for (int i = 1; i + 1 < line.size(); i += 2) {
            const int hi = HexValue(line[i]);
            const int lo = HexValue(line[i + 1]);
            if (hi < 0 || lo < 0)
                return Fail(fileName, lineNo, QStringLiteral("not a hexadecimal digit"));
            raw.append(char(hi * 16 + lo));
        }
        const int length = uint8_t(raw[0]);
        // Five bytes surround the data: ":0300000002000AF1" has length 3 and 8 bytes in all.
        if (raw.size() != length + 5)
            return Fail(fileName, lineNo, QStringLiteral("the record length does not match its bytes"));
        uint8_t sum = 0;
        // The checksum byte brings the sum to 0 modulo 256: in that example the other bytes add up
        // to 0x0F, and 0x0F + 0xF1 = 0x100. The casts keep bytes from 0x80 up from counting as
        // negative.
        for (char c : raw)
            sum = uint8_t(sum + uint8_t(c));
        if (sum != 0)
            return Fail(fileName, lineNo, QStringLiteral("bad record checksum"));
        const int address = uint8_t(raw[1]) * 256 + uint8_t(raw[2]);
        const int type = uint8_t(raw[3]);
        const QByteArray data = raw.mid(4, length);
        switch (type) {
        case 0x00:
            // The end may touch the limit: 16 bytes at 0xFFF0 pass, 17 do not.
            if (address + length > 0x10000)
                return Fail(fileName, lineNo, QStringLiteral("the record runs past 64 KiB"));
            if (length > 0)
                records.push_back(Record{uint16_t(address), data});
            break;
        case 0x01:
            ended = true;
            break;
        case 0x02:
        case 0x04: {
            // Segment or upper address: only zero keeps the image in the
            // controller's 64 KiB.
            bool zero = true;
            for (char c : data)
                zero = zero && c == 0;
            if (!zero)
                return Fail(fileName, lineNo, QStringLiteral("an address above 0xFFFF"));
            break;
        }
        default:
            return Fail(fileName, lineNo, QStringLiteral("record type %1 is not a load record").arg(type));
        }
    }
    // Without this test a file cut off between two lines would pass as a shorter image.
    if (!ended)
        return Fail(fileName, lines.size(), QStringLiteral("the end record is missing"));
    if (records.empty())
        return Fail(fileName, lines.size(), QStringLiteral("no data records"));
    return true;
}

bool CardDriverImage::Load(const QString& path)
{
    records.clear();
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // The file type is tested before opening, so a folder or a pipe is never opened.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("jcz_fiber_thread", "Card driver file %1 cannot be read").arg(path);
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        error = QCoreApplication::translate("jcz_fiber_thread", "Card driver file %1 is too large").arg(path);
        return false;
    }
    // The read is capped as well, in case the file has grown since its size was checked.
    return Parse(file.read(kMaxFileBytes), name.isEmpty() ? path : name);
}
