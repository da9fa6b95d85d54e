/*
 * Compiles block texts into elements from which the bytes of a block can later be written.
 * CompileBlocks picks the override or the default for each default name and hands it to
 * CompileBlock, which lets Tokenize cut the text and ParseToken turn each token into an element,
 * with FinishElement preparing the bytes and the places where numbers go. Tokenize depends on the
 * bracket and comment characters, ParseToken on the variable and modal tables, so these have to be
 * filled before compiling. The first error ends its block but not the run: a name ends up in
 * compiledBlocks or, with its message, in blockErrors.
 */
#include "gcode/gcodetemplateengine.h"

#include <QCoreApplication>
#include <QDebug>

#include <utility>

// The template language: tokens, elements and compiled blocks. Everything
// here is a single pass over the text without recursion, so a hostile device
// file costs at most linear time in its (bounded) length.

namespace {

// The context name is part of the lookup key, so changing it loses the translations. Without a
// translation the English text comes back with its %1 marks in place for arg().
QString TrCompile(const char* text)
{
    return QCoreApplication::translate("GCodeTemplateEngine", text);
}

// Letters start new tokens, so the test stays within ASCII: QChar::isLetter would also accept 'Ä'
// and split the text there.
bool IsAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Lower case and underscore only: {x} passes, while {X} or {x2} ends in ParseToken's invalid
// character error.
bool IsVariableChar(QChar c)
{
    const ushort u = c.unicode();
    return u == '_' || (u >= 'a' && u <= 'z');
}

bool IsHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The caller must have checked the character with IsHexDigit. The tests rely on digits, capitals
// and small letters following in that order in the code table: 'B' fails the first test and gives
// 66 - 65 + 10 = 11.
int HexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u <= '9')
        return u - '0';
    if (u <= 'F')
        return u - 'A' + 10;
    return u - 'a' + 10;
}

// UTF-8 length without making the bytes; stops counting past the limit.
qint64 Utf8Length(const QString& text, qint64 limit)
{
    // The loop ends once n has passed the limit, so the result is exact up to the limit and beyond
    // it only tells that the text is too long.
    qint64 n = 0;
    for (int i = 0; i < text.size() && n <= limit; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < 0x80)
            n += 1;
        else if (u < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A surrogate pair is two QChars but one character of four bytes, so its second half
            // is skipped. Half a pair on its own falls to the last branch and counts three.
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

bool TooLong(const QString& text)
{
    // A UTF-16 unit takes at least one byte, so this cheap test can refuse first. The byte count
    // is still needed: 30000 times '€' stays under 65536 units but takes 90000 bytes.
    if (text.size() > GCodeTemplateEngine::kMaxBlockTextBytes)
        return true;
    return Utf8Length(text, GCodeTemplateEngine::kMaxBlockTextBytes) > GCodeTemplateEngine::kMaxBlockTextBytes;
}

// Room for one restore line: the G-word, the comment characters (up to three
// bytes each in UTF-8), the longest comment text and the line feed.
constexpr qint64 kRestoreLineBound = 64;

} // namespace

// Takes the list by value and returns it, so that Tokenize can move it in and out instead of
// copying it for each token. One token may give several entries: "{x}" followed by a line feed
// becomes two, and only the first piece can join the entry before it.
QStringList GCodeTemplateEngine::AppendToken(QStringList tokens, const QString& token, bool joinToPrevious) const
{
    if (token.isEmpty())
        return tokens;
    // Cut at line breaks: a break and the blanks after it are a piece of
    // their own; no other piece holds a line break.
    QStringList pieces;
    QString piece;
    bool inBreak = false;
    for (const QChar c : token) {
        if (IsLineBreak(c)) {
            if (!piece.isEmpty())
                pieces.append(piece);
            // Each break character starts a piece of its own, so two line feeds in a row give two
            // entries and the empty line is kept.
            piece = c;
            inBreak = true;
        } else if (inBreak && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            piece += c;
        } else if (inBreak) {
            pieces.append(piece);
            piece = c;
            inBreak = false;
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);

    for (int i = 0; i < pieces.size(); ++i) {
        // A reference that follows a line break begins the new line as a
        // token of its own, so that it is substituted like any other; joined
        // to the break it would be sent as the literal text "{x}".
        const bool join = i == 0 && joinToPrevious && !tokens.isEmpty() && !tokens.last().isEmpty()
                          && !IsLineBreak(tokens.last().at(0));
        if (join)
            tokens.last() += pieces.at(i);
        else
            tokens.append(pieces.at(i));
    }
    return tokens;
}

// Letters, opening brackets, backslashes and comment starts begin a token; digits, blanks and
// punctuation stay with the one before. "G0 X{x}" gives "G0 " at the X, then "X" at the brace, and
// "{x}" is joined back to it, so the result is "G0 " and "X{x}". Nothing is refused here:
// malformed input is left for ParseToken to report.
QStringList GCodeTemplateEngine::Tokenize(const QString& text) const
{
    QStringList tokens;
    QString current;
    QChar open;            // the open bracket; null when none
    QChar close;
    bool inComment = false;
    bool inEscape = false;
    int hexLeft = 0;
    bool joinCurrent = false;
    auto emitToken = [&](bool join) {
        tokens = AppendToken(std::move(tokens), current, join);
        current.clear();
    };

    for (const QChar c : text) {
        if (inEscape) {
            if (current == QLatin1String("\\") && c == QLatin1Char('x')) {
                // From here the next two characters are taken whatever they are, so that the A of
                // "\xA0" does not start a token as a letter. ParseToken checks them.
                current += c;
                hexLeft = 2;
                continue;
            }
            if (hexLeft > 0) {
                current += c;
                --hexLeft;
                continue;
            }
            // The escape is complete, or it was a lone backslash. It is emitted by itself and c
            // then goes through the normal rules below, since it may start a token.
            emitToken(false);
            inEscape = false;
        }

        if (inComment) {
            current += c;
            if (IsLineBreak(c))
                inComment = false;
        } else if (c == QLatin1Char(';') || (commentClose.isNull() && !commentOpen.isNull() && c == commentOpen)) {
            // The configured opening character runs to the end of the line only while there is no
            // closing one; ';' does so in either case. The break that ends the comment is still
            // added to current and is cut off again by AppendToken.
            emitToken(joinCurrent);
            current = c;
            inComment = true;
            joinCurrent = false;
        } else if (!open.isNull()) {
            current += c;
        } else if (openingChars.contains(c)) {
            open = c;
            close = bracketPairs.value(c);
            emitToken(joinCurrent);
            current = c;
            // A variable belongs to the word before it, so the token is marked to be joined when
            // it is emitted. Other brackets start a separate token.
            joinCurrent = c == QLatin1Char('{');
        } else if (c == QLatin1Char('\\') || IsAsciiLetter(c)) {
            emitToken(joinCurrent);
            current = c;
            joinCurrent = false;
            if (c == QLatin1Char('\\'))
                inEscape = true;
        } else {
            current += c;
        }

        // A pair whose two characters are the same ('*', '|') does not
        // close on its own opening character.
        if (!open.isNull() && c == close && !(close == open && current.size() == 1))
            open = QChar();
    }
    // The loop emits a token when the next one begins, so the last one is still waiting here. A
    // text that ends inside a bracket is emitted too, for ParseToken to refuse.
    if (!current.isEmpty())
        emitToken(joinCurrent);
    return tokens;
}

// Decides by the first character what the token is: comment, line break, hex byte, mode marker or,
// failing these, a word with an optional command and variable. An empty error on return means
// success; after an error the element is back in its default state, so no half-filled element gets
// out.
void GCodeTemplateEngine::ParseToken(TemplateElement& element, const QString& token, uint32_t column,
                                     uint32_t line, QString& error) const
{
    error.clear();
    element = TemplateElement();
    auto fail = [&](const char* message, int offset) {
        error = TrCompile(message).arg(qint64(line) + 1).arg(qint64(column) + offset + 1);
        element = TemplateElement();
    };
    if (token.isEmpty())
        return;

    const QChar first = token.at(0);
    if (first == QLatin1Char(';') || first == QLatin1Char('(') || (!commentOpen.isNull() && first == commentOpen)) {
        element.isComment = true;
        element.text = token;
        FinishElement(element);
        // FinishElement has just filled the bytes, so the replacement must come after it. The text
        // member keeps the comment as it was typed.
        if (realtimeSafeComments)
            element.bytes = MakeRealtimeSafe(element.bytes);
        return;
    }
    if (IsLineBreak(first)) {
        element.isLineBreak = true;
        element.text = token;
        FinishElement(element);
        return;
    }
    if (token.startsWith(QLatin1String("\\x"))) {
        // Trimming makes a blank in place of a digit show up as a length error: "\x1 " shrinks to
        // three characters and is malformed, while "\xZZ" has four and fails the digit test
        // instead.
        const QString entry = token.trimmed();
        if (entry.size() != 4) {
            fail("Malformed hex code entry @ Line %1, Column %2", 0);
            return;
        }
        if (!IsHexDigit(entry.at(2)) || !IsHexDigit(entry.at(3))) {
            fail("Invalid hex value @ Line %1, Column %2", 0);
            return;
        }
        // "4B" gives 4 * 16 + 11 = 75, and two digits cannot exceed 255, so the code fits one
        // byte.
        const int code = HexValue(entry.at(2)) * 16 + HexValue(entry.at(3));
        element.text = QString(QChar(code));
        // Exactly this byte goes out; as text, 0x80 and above would become
        // two UTF-8 bytes and the controller would act on neither.
        element.bytes = QByteArray(1, char(code));
        return;
    }
    if (first == QLatin1Char('|')) {
        const int end = token.indexOf(QLatin1Char('|'), 1);
        const QString name = end < 0 ? QString() : token.mid(1, end - 1);
        if (name == QLatin1String("REL"))
            element.markerKind = 0;
        else if (name == QLatin1String("ABS"))
            element.markerKind = 1;
        else if (name == QLatin1String("RESTORE"))
            element.markerKind = 2;
        else {
            fail("Invalid mode specified @ Line %1, Column %2", 0);
            return;
        }
        // The marker turns into a %1 placeholder and characters after it stay: "|REL| " becomes
        // "%1 ". FinishElement then records where the mode code is to be written.
        element.isModeMarker = true;
        element.text = token;
        element.text.replace(QLatin1Char('|') + name + QLatin1Char('|'), QLatin1String("%1"));
        FinishElement(element);
        return;
    }

    QString output;
    QString command;
    QString variable;
    bool commandOpen = false;
    bool variableOpen = false;
    bool optional = false;
    bool starred = false;
    int variableStart = 0;
    for (int i = 0; i < token.size(); ++i) {
        const QChar c = token.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (commandOpen) {
                fail("Failed to close optional command @ Line %1, Column %2", i);
                return;
            }
            if (variableOpen) {
                fail("Failed to close variable @ Line %1, Column %2", i);
                return;
            }
            if (c == QLatin1Char('[')) {
                optional = true;
                commandOpen = true;
            } else {
                // The braces stay in the output for now, so that the complete "{name}" can be
                // replaced by %1 once the name is known.
                variableOpen = true;
                variableStart = i;
                output += c;
            }
        } else if (commandOpen) {
            if (c == QLatin1Char(']')) {
                commandOpen = false;
            } else if (!IsAsciiLetter(c)) {
                fail("Invalid command character @ Line %1, Column %2", i);
                return;
            } else if (!command.isEmpty()) {
                fail("Commands may only be 1 character @ Line %1, Column %2", i);
                return;
            } else {
                command += c;
                output += c;
            }
        } else if (variableOpen) {
            if (c == QLatin1Char('}')) {
                variableOpen = false;
                output += c;
            } else if (IsVariableChar(c)) {
                variable += c;
                output += c;
            } else if (c == QLatin1Char('*') && variable.isEmpty()) {
                // The star counts only straight after the brace and is not copied, so "{*x}"
                // leaves "{x}" in the output and is replaced like an unstarred variable.
                starred = true;
            } else {
                fail("Invalid variable character @ Line %1, Column %2", i);
                return;
            }
        } else {
            output += c;
        }
    }
    // The name is looked up before the check for open brackets, so an unclosed variable with an
    // unknown name is reported as unknown. This message carries no position; CompileBlocks adds
    // the line.
    if (!variable.isEmpty() && !variableIndex.contains(variable)) {
        error = TrCompile("Unknown variable provided: {%1}\nPlease see the documentation for valid variables.").arg(variable);
        element = TemplateElement();
        return;
    }
    if (commandOpen) {
        error = TrCompile("Failed to escape command: %1\nMust be end with a ]").arg(command);
        element = TemplateElement();
        return;
    }
    if (variableOpen) {
        fail("Failed to close variable @ Line %1, Column %2", variableStart);
        return;
    }
    element.isOptional = optional;
    element.hasVariable = !variable.isEmpty();
    element.isStarred = starred;
    element.variableName = variable;
    // 15 marks an element without a variable; the restore element made in CompileBlock carries the
    // same value.
    element.variableIndex = element.hasVariable ? variableIndex.value(variable) : 15;
    if (element.hasVariable)
        output.replace(QLatin1Char('{') + variable + QLatin1Char('}'), QLatin1String("%1"));
    element.text = output;
    // Only fixed words can be modal codes. Trimming and upper case let "g0 " match a table entry
    // "G0", and 0 means that the word is not in the table.
    if (!element.isOptional && !element.hasVariable)
        element.modalCode = uint32_t(modalCodes.value(output.trimmed().toUpper(), 0));
    FinishElement(element);
}

// Cuts the text at each %1 and keeps the UTF-8 bytes around it, with the cut positions in
// placeholders: "X%1 " becomes "X " with a placeholder at 1. Elements without a variable or marker
// are not searched, so a literal %1 in a comment stays as it is.
void GCodeTemplateEngine::FinishElement(TemplateElement& element) const
{
    element.placeholders.clear();
    if (!element.hasVariable && !element.isModeMarker) {
        element.bytes = element.text.toUtf8();
        return;
    }
    element.bytes.clear();
    int from = 0;
    for (;;) {
        const int at = element.text.indexOf(QLatin1String("%1"), from);
        element.bytes += element.text.midRef(from, (at < 0 ? element.text.size() : at) - from).toUtf8();
        if (at < 0)
            break;
        // Positions count bytes, not characters: in "Ä%1" the placeholder is at 2, because Ä takes
        // two bytes.
        element.placeholders.append(element.bytes.size());
        from = at + 2;
    }
}

// Works on the text alone and changes nothing in the engine, so an editor can use it for a
// preview. The caller must look at isValid: after an error the elements parsed so far are still in
// the block.
CompiledBlock GCodeTemplateEngine::CompileBlock(const QString& text) const
{
    CompiledBlock block;
    block.source = text;
    if (TooLong(text)) {
        block.error = TrCompile("The block text is longer than %1 bytes").arg(kMaxBlockTextBytes);
        return block;
    }
    const QStringList tokens = Tokenize(text);
    // The extra place is for the restore element that may be appended below.
    block.elements.reserve(tokens.size() + 1);
    uint32_t column = 0;
    uint32_t line = 0;
    QString error;
    for (const QString& token : tokens) {
        TemplateElement element;
        ParseToken(element, token, column, line, error);
        if (!error.isEmpty()) {
            block.error = error;
            block.errorLine = int(line) + 1;
            return block;
        }
        block.elements.append(std::move(element));
        column += uint32_t(token.size());
        line += uint32_t(token.count(QLatin1Char('\n')));
    }

    int32_t number = 0;
    bool hasRelOrAbs = false;
    bool hasRestore = false;
    // Upper bound for the size of the expansion. It starts at 2 * 64 + 1 = 129, and each element
    // adds its bytes and 32 for each placeholder: "X{x}" adds 1 + 32 and makes it 162.
    qint64 bound = 2 * kRestoreLineBound + 1;
    for (TemplateElement& element : block.elements) {
        // The number goes up after it is assigned, so a line break belongs to the line it ends.
        element.line = number;
        if (element.isLineBreak)
            ++number;
        if (element.isModeMarker) {
            if (element.markerKind == 2)
                hasRestore = true;
            else
                hasRelOrAbs = true;
        }
        if (element.isStarred && element.hasVariable)
            block.hasStarred = true;
        bound += element.bytes.size() + qint64(element.placeholders.size()) * kNumberBufferSize;
    }
    // A block that switches the distance mode must not leave it switched, so a restore is added at
    // the end. A RESTORE anywhere in the text is taken as the block's own and nothing is added.
    if (hasRelOrAbs && !hasRestore) {
        TemplateElement restore;
        restore.isModeMarker = true;
        restore.markerKind = 2;
        // The element has no place in the source text, hence a line number that no parsed element
        // can have.
        restore.line = -1;
        restore.variableIndex = 15;
        restore.text = QStringLiteral("\n%1\n");
        FinishElement(restore);
        bound += restore.bytes.size() + kNumberBufferSize;
        block.elements.append(std::move(restore));
    }
    block.maxExpandedSize = bound;
    block.isValid = true;
    return block;
}

// Replaces the whole set, so pointers obtained from FindBlock are invalid afterwards. The defaults
// decide which names exist: an override under another name is ignored.
void GCodeTemplateEngine::CompileBlocks(const QMap<QString, QString>& defaults, const QMap<QString, QString>& overrides)
{
    compiledBlocks.clear();
    blockErrors.clear();
    allBlocksValid = true;
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        const QString& name = it.key();
        const auto override = overrides.constFind(name);
        // Presence decides, not content: an override that is an empty string still replaces the
        // default.
        const QString& text = override != overrides.constEnd() ? override.value() : it.value();
        QString message;
        if (TooLong(text)) {
            message = TrCompile("The text of block \"%1\" is longer than %2 bytes").arg(name).arg(kMaxBlockTextBytes);
        } else {
            CompiledBlock block = CompileBlock(text);
            if (block.isValid) {
                // The default is kept even when an override was compiled, so that an editor can
                // show both.
                block.defaultText = it.value();
                compiledBlocks.insert(name, std::move(block));
                continue;
            }
            message = block.error;
            // The device list names only the block, so the line goes in front
            // of the messages that do not carry it themselves.
            if (!message.contains(QLatin1String("@ Line")) && block.errorLine > 0)
                message = TrCompile("Line %1: ").arg(block.errorLine) + message;
        }
        allBlocksValid = false;
        blockErrors.insert(name, message);
        qWarning().noquote() << QStringLiteral("G-code template block \"%1\" does not compile: %2").arg(name, message);
    }
}
