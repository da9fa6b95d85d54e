/*
 * Turns raw command bytes into comparable rows through DecodeLmcPackets, on which LmcRows builds,
 * and packs replies the opposite way in LmcReply, with no state kept between calls.
 */
#include "support/lmcpackets.h"

#include <ostream>

QString LmcRow::Text() const
{
    // The opcode is zero-padded to four hex digits, the parameters are decimal: 9 prints as
    // 0x0009.
    return QStringLiteral("0x%1 %2 %3 %4 %5 %6")
        .arg(opcode, 4, 16, QLatin1Char('0'))
        .arg(p[0])
        .arg(p[1])
        .arg(p[2])
        .arg(p[3])
        .arg(p[4]);
}

LmcRow Row(int opcode, int p1, int p2, int p3, int p4, int p5)
{
    LmcRow row;
    row.opcode = opcode;
    row.p[0] = p1;
    row.p[1] = p2;
    row.p[2] = p3;
    row.p[3] = p4;
    row.p[4] = p5;
    return row;
}

bool DecodeLmcPackets(const QByteArray& bytes, std::vector<LmcRow>& rows, QString* error)
{
    // Without the unsigned casts a byte from 0x80 up could sign-extend: 04 80 must give 0x8004.
    const auto word = [&](int at) {
        return int(static_cast<unsigned char>(bytes[at])) | (int(static_cast<unsigned char>(bytes[at + 1])) << 8);
    };
    int at = 0;
    // For 30 bytes this stops at 24 with two rows appended, leaving 6 to report.
    for (; at + 12 <= bytes.size(); at += 12) {
        LmcRow row;
        row.opcode = word(at);
        for (int i = 0; i < 5; ++i)
            row.p[i] = word(at + 2 + 2 * i);
        // Rows already in the caller's vector stay in front.
        rows.push_back(row);
    }
    if (at != bytes.size()) {
        if (error)
            *error = QStringLiteral("%1 bytes after the last whole packet").arg(bytes.size() - at);
        return false;
    }
    return true;
}

std::vector<LmcRow> LmcRows(const QByteArray& bytes)
{
    std::vector<LmcRow> rows;
    // Drops the whole packets decoded before the stray bytes.
    if (!DecodeLmcPackets(bytes, rows))
        rows.clear();
    return rows;
}

std::vector<LmcRow> RowsWithOpcode(const std::vector<LmcRow>& rows, int opcode)
{
    std::vector<LmcRow> out;
    for (const LmcRow& r : rows) {
        if (r.opcode == opcode)
            out.push_back(r);
    }
    return out;
}

QByteArray LmcReply(int status, int word23, int word45)
{
    // Bytes 0, 1 and 7 stay zero; word23 0x2302 puts 0x02 in byte 2 and 0x23 in byte 3.
    QByteArray reply(8, '\0');
    reply[2] = char(word23 & 0xFF);
    reply[3] = char((word23 >> 8) & 0xFF);
    reply[4] = char(word45 & 0xFF);
    reply[5] = char((word45 >> 8) & 0xFF);
    reply[6] = char(status & 0xFF);
    return reply;
}

void PrintTo(const LmcRow& row, std::ostream* os)
{
    *os << row.Text().toStdString();
}
