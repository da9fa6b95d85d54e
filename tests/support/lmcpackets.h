#pragma once

#include <QByteArray>
#include <QString>

#include <iosfwd>
#include <vector>

// An independent reading of the bytes sent to an LMC marking board: every
// 12 bytes are six 16-bit little-endian words, the opcode and p1..p5.
// Written from the board's byte tables for the tests, sharing no code with
// the program.
struct LmcRow
{
    int opcode = 0;
    int p[5] = {0, 0, 0, 0, 0};

    bool operator==(const LmcRow& o) const
    {
        return opcode == o.opcode && p[0] == o.p[0] && p[1] == o.p[1] && p[2] == o.p[2] && p[3] == o.p[3] &&
               p[4] == o.p[4];
    }
    // "0x8004 65000 0 0 0 0"
    QString Text() const;
};

// A row from its words; missing parameters are 0.
LmcRow Row(int opcode, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0);

// The rows of `bytes`. False, with the reason in `error`, when the bytes are
// not whole packets; the whole packets before the rest are still returned.
bool DecodeLmcPackets(const QByteArray& bytes, std::vector<LmcRow>& rows, QString* error = nullptr);

// The rows of a stream that must be whole packets (an empty list otherwise,
// so that a test comparing rows fails).
std::vector<LmcRow> LmcRows(const QByteArray& bytes);

// The rows with the given opcode.
std::vector<LmcRow> RowsWithOpcode(const std::vector<LmcRow>& rows, int opcode);

// An 8-byte board reply: status byte 6 and the words at bytes 2-3 and 4-5.
QByteArray LmcReply(int status, int word23 = 0, int word45 = 0);

// Prints rows in failure messages.
void PrintTo(const LmcRow& row, std::ostream* os);
