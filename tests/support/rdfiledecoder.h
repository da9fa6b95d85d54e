#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// An independent reader of Ruida job files for tests, written from the
// controller's command table and byte transform, sharing no code with the
// program: it unscrambles a saved file, splits the stream into commands at
// the bytes with bit 7 set, checks each command's operand count against
// the table, follows the moves and cuts, and recomputes the footer's cut
// length and byte sum.
struct RdCommand
{
    QByteArray code;     // one or two bytes
    QByteArray operands; // every byte below 0x80
    int offset = 0;
};

struct RdSegment
{
    bool cut = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // mm, from the job origin
};

struct RdFile
{
    QList<RdCommand> commands;
    QVector<RdSegment> segments;
    qint64 cutSumX = 0; // µm
    qint64 cutSumY = 0;
    bool hasCutLength = false;
    bool hasByteSum = false;
};

class RdFileDecoder
{
public:
    // The scramble of a saved file undone under `key`.
    static QByteArray Unscramble(const QByteArray& bytes, quint8 key);
    // Reads plain job bytes; `model` decides the operand counts of the few
    // commands that differ by controller. False with `error` for a command
    // the table does not have, a wrong operand count, a footer whose length
    // or byte sum does not match, or a file that does not end with D7.
    static bool Decode(const QByteArray& plain, int model, RdFile& out, QString& error);
    // Five 7-bit groups as a signed 32-bit number; two as a 14-bit
    // two's-complement number.
    static qint32 Number35(const QByteArray& bytes, int at);
    static qint32 Delta14(const QByteArray& bytes, int at);
    // The commands of one code, in order.
    static QList<RdCommand> Find(const RdFile& file, const QByteArray& code);
    // The codes as "D8 12" texts, in order (for short expectations).
    static QStringList Codes(const RdFile& file);
};
