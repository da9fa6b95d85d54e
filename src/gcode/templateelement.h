#pragma once

#include <QByteArray>
#include <QString>
#include <QVarLengthArray>

#include <cstdint>

// One token of a template block, parsed once when the block is compiled so
// that writing a move never parses text.
struct TemplateElement {
    bool isOptional = false;    // a command in square brackets, such as [X]
    bool hasVariable = false;
    bool isModeMarker = false;  // |REL|, |ABS| or |RESTORE|
    bool isStarred = false;     // {*x}: the whole line only when it changed
    bool isLineBreak = false;   // a line break with the blanks after it
    bool isComment = false;
    int32_t line = -1;          // 0-based line of the block; -1 appended restore
    uint32_t markerKind = 0;    // 0 REL, 1 ABS, 2 RESTORE
    uint32_t modalCode = 0;     // 1 G90, 2 G91, 3 G21, 4 G20, 0 none
    QString variableName;
    int32_t variableIndex = 15; // 15: no variable
    QString text;               // "%1" where the value or G-word goes

    // The bytes written, made at compile time: the text as UTF-8 with every
    // "%1" taken out, and where the value goes. A hexadecimal entry is
    // exactly its one byte.
    QByteArray bytes;
    QVarLengthArray<int, 2> placeholders;  // offsets into bytes
};
