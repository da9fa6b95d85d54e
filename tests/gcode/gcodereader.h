#pragma once

#include "foundation/point2.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <cmath>
#include <cstring>

// A reader of classic G-code written for the tests, independent of the
// writer: it checks each line against the grammar the firmwares take
// (comment lines, or words of a letter and a plain decimal number, the S
// word optionally a ":" list, Marlin's bare "I" flag) and plays the moves,
// so that tests can compare what a machine would burn with the plan.
class GCodeReader
{
public:
    struct Word
    {
        char letter = 0;
        bool hasNumber = false;
        double value = 0;
        QVector<double> list;   // S words of clustered lines: every value
    };
    struct Segment
    {
        Point2 from;
        Point2 to;
        double power = 0;       // the S value burnt with
    };
    // Every G0/G1 line that names an axis, as the controller runs it.
    struct Move
    {
        int motion = 0;
        bool lit = false;       // a G1 with the laser on at a power above 0
        double feed = 0;        // the F in force for the move
        QByteArray letters;     // the axis letters the line names
        QMap<char, double> step; // how far each named axis goes, in its written unit
    };

    // One number: optional minus, digits with at most one point, at least
    // one digit; no exponent, no comma, no plus sign.
    static bool ParseNumber(const QByteArray& text, double& value)
    {
        int i = 0;
        bool negative = false;
        if (i < text.size() && text[i] == '-') {
            negative = true;
            ++i;
        }
        double whole = 0;
        double fraction = 0;
        double scale = 1;
        int digits = 0;
        bool point = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '.' && !point) {
                point = true;
            } else if (c >= '0' && c <= '9') {
                ++digits;
                if (point) {
                    scale /= 10;
                    fraction += (c - '0') * scale;
                } else {
                    whole = whole * 10 + (c - '0');
                }
            } else {
                return false;
            }
        }
        if (digits == 0)
            return false;
        value = negative ? -(whole + fraction) : whole + fraction;
        return true;
    }

    // Splits a line into words; false with the reason when it is no G-code.
    static bool ParseLine(const QByteArray& line, QList<Word>& words, QString& why)
    {
        words.clear();
        if (line.contains('\r')) {
            why = QStringLiteral("carriage return");
            return false;
        }
        int i = 0;
        const int n = line.size();
        while (i < n) {
            const char c = line[i];
            if (c == ' ') {
                ++i;
                continue;
            }
            if (c == ';')
                return true;   // the rest is a comment
            if (c < 'A' || c > 'Z') {
                why = QStringLiteral("no word letter at column %1").arg(i + 1);
                return false;
            }
            Word w;
            w.letter = c;
            int j = ++i;
            while (j < n && line[j] != ' ' && !(line[j] >= 'A' && line[j] <= 'Z') && line[j] != ';')
                ++j;
            const QByteArray number = line.mid(i, j - i);
            i = j;
            if (number.isEmpty()) {
                if (w.letter != 'I') {
                    why = QStringLiteral("word %1 without a number").arg(QChar(w.letter));
                    return false;
                }
                words.append(w);
                continue;
            }
            const QList<QByteArray> parts = number.split(':');
            if (parts.size() > 1 && w.letter != 'S') {
                why = QStringLiteral("value list on %1").arg(QChar(w.letter));
                return false;
            }
            for (const QByteArray& part : parts) {
                double v = 0;
                if (!ParseNumber(part, v)) {
                    why = QStringLiteral("bad number \"%1\"").arg(QString::fromLatin1(part));
                    return false;
                }
                w.list.append(v);
            }
            w.hasNumber = true;
            w.value = w.list.first();
            words.append(w);
        }
        return true;
    }

    // Every line must parse; the first fault is reported.
    static bool CheckJob(const QByteArray& job, QString& why)
    {
        if (!job.endsWith('\n')) {
            why = QStringLiteral("the job does not end with a line feed");
            return false;
        }
        const QList<QByteArray> lines = job.split('\n');
        for (int k = 0; k + 1 < lines.size(); ++k) {
            QList<Word> words;
            QString reason;
            if (!ParseLine(lines[k], words, reason)) {
                why = QStringLiteral("line %1 \"%2\": %3").arg(k + 1).arg(QString::fromUtf8(lines[k]), reason);
                return false;
            }
        }
        return true;
    }

    // Plays the job: G0/G1 with G90/G91 (the second axis letter given),
    // laser on by M3/M4/M03/M106 with S, off by M5/M05/M106 S0, LinuxCNC's
    // M67 E0 Q with its power, and Marlin's
    // inline power (a bare I with an S on the line) on or off by its S. Cut
    // segments are G1 moves with the laser on and S above 0. Every axis
    // letter (X, Y, Z, A, B) is followed in `axes`, in the unit written.
    void Play(const QByteArray& job, char secondLetter = 'Y')
    {
        for (const QByteArray& line : job.split('\n')) {
            QList<Word> words;
            QString why;
            if (!ParseLine(line, words, why) || words.isEmpty())
                continue;
            bool move = false;
            double x = pos.x;
            double y = pos.y;
            int mCode = -1;
            bool inlineFlag = false;
            bool powerWord = false;
            Move played;
            for (const Word& w : words) {
                if (w.letter == 'I' && !w.hasNumber)
                    inlineFlag = true;
                if (w.letter == 'S')
                    powerWord = true;
            }
            for (const Word& w : words) {
                switch (w.letter) {
                case 'G':
                    if (w.value == 0 || w.value == 1) {
                        motion = int(w.value);
                    } else if (w.value == 90) {
                        absolute = true;
                    } else if (w.value == 91) {
                        absolute = false;
                    } else if (w.value == 20) {
                        inches = true;
                    } else if (w.value == 21) {
                        inches = false;
                    }
                    break;
                case 'M':
                    mCode = int(w.value);
                    if (mCode == 3 || mCode == 4)
                        laserOn = true;
                    else if (mCode == 5)
                        laserOn = false;
                    else if (mCode == 106)
                        laserOn = true;
                    else if (mCode == 2)
                        ended = true;
                    break;
                case 'S':
                    power = w.value;
                    if (mCode == 106 && power == 0)
                        laserOn = false;
                    break;
                case 'Q':
                    // LinuxCNC's analogue output: "M67 E0 Q<power>".
                    if (mCode == 67) {
                        power = w.value;
                        laserOn = power > 0;
                    }
                    break;
                case 'F':
                    feed = w.value;
                    break;
                default:
                    if (w.letter == 'X' || w.letter == secondLetter) {
                        const double unit = inches ? 25.4 : 1.0;
                        double& target = w.letter == 'X' ? x : y;
                        const double base = w.letter == 'X' ? pos.x : pos.y;
                        target = absolute ? w.value * unit : base + w.value * unit;
                        move = true;
                    }
                    break;
                }
            }
            if (inlineFlag && powerWord)
                laserOn = power > 0;
            for (const Word& w : words) {
                if (w.letter != 0 && std::strchr("XYZAB", w.letter) && w.hasNumber) {
                    const double old = axes.value(w.letter, 0.0);
                    const double now = absolute ? w.value : old + w.value;
                    played.letters += w.letter;
                    played.step[w.letter] = now - old;
                    axes[w.letter] = now;
                }
            }
            if (!played.letters.isEmpty()) {
                played.motion = motion;
                played.lit = motion == 1 && laserOn && power > 0;
                played.feed = feed;
                moves.append(played);
            }
            if (!move)
                continue;
            const Point2 to{float(x), float(y)};
            if (motion == 1 && laserOn && power > 0)
                cuts.append({pos, to, power});
            if (motion == 0)
                ++rapids;
            pos = to;
        }
    }

    // Total length of the cut segments.
    double CutLength() const
    {
        double total = 0;
        for (const Segment& s : cuts)
            total += std::hypot(double(s.to.x) - s.from.x, double(s.to.y) - s.from.y);
        return total;
    }

    Point2 pos;
    bool absolute = true;
    bool inches = false;
    bool laserOn = false;
    bool ended = false;
    int motion = 0;
    int rapids = 0;
    double power = 0;
    double feed = 0;
    QVector<Segment> cuts;
    QVector<Move> moves;
    QMap<char, double> axes;
};
