#pragma once

#include <QByteArray>

// The job text as a controller must receive it: no comments, no blank
// lines, no leading blanks, every line ended by a single line feed.
inline QByteArray Sendable(const QByteArray& job)
{
    QByteArray out;
    for (QByteArray line : job.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        out += line + '\n';
    }
    return out;
}

// The same for GRBL, which ignores blanks and comments: none of them is sent.
inline QByteArray GrblWire(const QByteArray& job)
{
    QByteArray out;
    for (const QByteArray& line : Sendable(job).split('\n')) {
        QByteArray kept;
        int depth = 0;
        for (char c : line) {
            if (depth) {
                depth = c == ')' ? 0 : depth;
                continue;
            }
            if (c == '(')
                depth = 1;
            else if (c == ';')
                break;
            else if (c != ' ' && c != '\t')
                kept += c;
        }
        if (!kept.isEmpty())
            out += kept + '\n';
    }
    return out;
}
