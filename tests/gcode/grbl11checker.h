/*
 * Tells a test whether one line of G-code would be accepted, and if not, why. A line is first
 * scanned raw for forbidden characters, then stripped of blanks and comments, measured, and split
 * into letter and number pairs, whose G and M codes are looked up in a table of modal groups.
 * Rules that concern the whole line are checked last. The known feed rate carries over from line
 * to line, so one checker should see the lines of a job in order, and a new job needs a new
 * checker.
 */
#pragma once

#include "gcodereader.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cmath>

// A checker of single G-code lines as GRBL 1.1 takes them, written for the
// tests from the firmware's documented grammar: its word letters (no A, no
// B), its G and M codes, one word per modal group, no other letter twice,
// no feed motion before a feed rate is known, G4 with P, at most 79
// characters once blanks and comments are gone, and none of the characters
// GRBL acts on the moment they arrive ('!', '?', '~', bytes from 0x80).
// "$" lines and single real-time bytes are not G-code lines: callers leave
// them out.
class Grbl11Checker
{
public:
    // Stops at the first fault and describes it in `why`, which is left untouched when the line
    // passes.
    bool CheckLine(const QByteArray& line, QString& why)
    {
        // Runs over the raw line, comments included, because real-time characters act wherever
        // they stand: "G1 X1 (why?)" is refused.
        for (const char ch : line) {
            // A plain char may be signed, and bytes from 0x80 would then compare as negative
            // numbers.
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c == '!' || c == '?' || c == '~' || c >= 0x80) {
                why = QStringLiteral("real-time character 0x%1 inside a line").arg(c, 2, 16, QLatin1Char('0'));
                return false;
            }
            // Line feed and carriage return fall under this too, so callers pass the line without
            // its ending.
            if (c < 0x20 && c != '\t') {
                why = QStringLiteral("control character 0x%1").arg(c, 2, 16, QLatin1Char('0'));
                return false;
            }
        }
        // Blanks and comments do not reach the line buffer.
        QByteArray words;
        bool inParen = false;
        for (const char c : line) {
            // Inside brackets only ")" has a meaning, so a ";" there does not end the line:
            // "G1(a;b)X2" becomes "G1X2".
            if (inParen) {
                if (c == ')')
                    inParen = false;
                continue;
            }
            if (c == '(') {
                inParen = true;
                continue;
            }
            // Drops the rest of the line, so an opening bracket after ";" is not reported as
            // unclosed.
            if (c == ';')
                break;
            if (c != ' ' && c != '\t')
                words += c;
        }
        if (inParen) {
            why = QStringLiteral("comment not closed");
            return false;
        }
        // Measured on what is left after stripping: 79 characters pass, 80 do not.
        if (words.size() > 79) {
            why = QStringLiteral("%1 characters, more than GRBL's line buffer holds").arg(words.size());
            return false;
        }

        QSet<QString> groups;
        QSet<char> letters;
        bool feedMotion = false;
        bool dwell = false;
        bool hasP = false;
        int i = 0;
        while (i < words.size()) {
            const char letter = words[i];
            // Capitals only, so a lower-case letter is refused here, as is a line that begins with
            // a digit.
            if (!QByteArrayLiteral("FGIJKLMNPRSTXYZ").contains(letter)) {
                why = QStringLiteral("word letter %1 is not GRBL 1.1's").arg(QChar(letter));
                return false;
            }
            // The number runs up to the next letter of either case. In "G1X-2.5" the X stands at
            // 2, so i is 3, j ends at 7 and the text is "-2.5".
            int j = ++i;
            while (j < words.size() && !(words[j] >= 'A' && words[j] <= 'Z') && !(words[j] >= 'a' && words[j] <= 'z'))
                ++j;
            double value = 0;
            if (!GCodeReader::ParseNumber(words.mid(i, j - i), value)) {
                why = QStringLiteral("bad number after %1").arg(QChar(letter));
                return false;
            }
            i = j;
            // G and M may come several times in a line as long as their groups differ: "G21G90"
            // passes, "G0G1" is two motions.
            if (letter == 'G' || letter == 'M') {
                const QString group = ModalGroup(letter, value);
                if (group.isEmpty()) {
                    why = QStringLiteral("%1%2 is not a GRBL 1.1 code").arg(QChar(letter)).arg(value);
                    return false;
                }
                if (groups.contains(group)) {
                    why = QStringLiteral("two words of the modal group %1").arg(group);
                    return false;
                }
                groups.insert(group);
                // Codes are compared in tenths, so G1, G2 and G3 are 10, 20 and 30. G0 is 0 and
                // needs no feed rate.
                const int tenths = int(std::lround(value * 10));
                if (letter == 'G' && (tenths == 10 || tenths == 20 || tenths == 30))
                    feedMotion = true;
                if (letter == 'G' && tenths == 40)
                    dwell = true;
                continue;
            }
            if (letters.contains(letter)) {
                why = QStringLiteral("letter %1 twice").arg(QChar(letter));
                return false;
            }
            letters.insert(letter);
            if (letter == 'F')
                feedKnown = true;
            if (letter == 'P')
                hasP = true;
        }
        // Checked after all words are read, so the place of F does not matter: "G1X5F600" passes
        // as a first line.
        if (feedMotion && !feedKnown) {
            why = QStringLiteral("feed motion before any F");
            return false;
        }
        if (dwell && !hasP) {
            why = QStringLiteral("G4 without P");
            return false;
        }
        return true;
    }

    // A feed rate has been given on this line or an earlier one.
    bool feedKnown = false;

private:
    // Returns the group of a code, or an empty string for one that is not in the table, which the
    // caller reports as unknown.
    static QString ModalGroup(char letter, double value)
    {
        const int tenths = int(std::lround(value * 10));
        // Refuses codes with more than one decimal, which rounding would turn into a neighbour:
        // 38.25 gives 382.5, rounds to 383 and would pass as G38.3.
        if (std::fabs(value * 10 - tenths) > 1e-6)
            return QString();
        // Codes are in tenths, so 382 is G38.2, and M3 (30) stays apart from M30 (300). Two codes
        // that may not share a line need the same group text.
        const struct {
            char letter;
            int tenths;
            const char* group;
        } codes[] = {
            {'G', 0, "motion"},    {'G', 10, "motion"},    {'G', 20, "motion"},     {'G', 30, "motion"},
            {'G', 382, "motion"},  {'G', 383, "motion"},   {'G', 384, "motion"},    {'G', 385, "motion"},
            {'G', 800, "motion"},  {'G', 40, "non-modal"}, {'G', 100, "non-modal"}, {'G', 280, "non-modal"},
            {'G', 281, "non-modal"}, {'G', 300, "non-modal"}, {'G', 301, "non-modal"}, {'G', 530, "non-modal"},
            {'G', 920, "non-modal"}, {'G', 921, "non-modal"}, {'G', 170, "plane"},   {'G', 180, "plane"},
            {'G', 190, "plane"},   {'G', 900, "distance"}, {'G', 910, "distance"},  {'G', 911, "arc distance"},
            {'G', 930, "feed mode"}, {'G', 940, "feed mode"}, {'G', 200, "units"},  {'G', 210, "units"},
            {'G', 400, "cutter"},  {'G', 431, "tool length"}, {'G', 490, "tool length"}, {'G', 540, "coordinates"},
            {'G', 550, "coordinates"}, {'G', 560, "coordinates"}, {'G', 570, "coordinates"},
            {'G', 580, "coordinates"}, {'G', 590, "coordinates"}, {'G', 610, "control"},
            {'M', 0, "stopping"},  {'M', 10, "stopping"},  {'M', 20, "stopping"},   {'M', 300, "stopping"},
            {'M', 30, "spindle"},  {'M', 40, "spindle"},   {'M', 50, "spindle"},    {'M', 70, "coolant"},
            {'M', 80, "coolant"},  {'M', 90, "coolant"},   {'M', 560, "override"},
        };
        for (const auto& c : codes) {
            if (c.letter == letter && c.tenths == tenths)
                return QString::fromLatin1(c.group);
        }
        return QString();
    }
};
