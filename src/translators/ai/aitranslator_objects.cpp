// The PDF object reader of AITranslator: object headers are found by
// scanning the file (the cross-reference table is not trusted), and every
// object is kept by number, the last definition winning.

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "foundation/appstate.h"
#include "translators/ai/aitranslator.h"

namespace {

// The characters at which ReadName, ParseInteger and ParseReal end a token. The delimiter itself
// is left unread, so "/Type/Page" gives two names with no blank between them.
bool IsObjDelimiter(char c)
{
    switch (c) {
    case '\t': case '\n': case '\r': case ' ': case '(': case ')': case '/': case '<': case '>': case '[': case ']':
        return true;
    default:
        return false;
    }
}

// The six white-space characters of isspace in the "C" locale, but independent of the current
// locale and usable on a plain char, so bytes above 0x7F need no cast first.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// NUL, tab, LF, CR and blanks at the end; NUL, blanks and tabs at the start.
QByteArray TrimHeader(const QByteArray& in)
{
    int b = 0;
    int e = in.size();
    while (e > b && (in[e - 1] == '\0' || in[e - 1] == '\t' || in[e - 1] == '\n' || in[e - 1] == '\r'
                     || in[e - 1] == ' '))
        --e;
    while (b < e && (in[b] == '\0' || in[b] == ' ' || in[b] == '\t'))
        ++b;
    return in.mid(b, e - b);
}

// A decimal object or generation number; -1 when it is not one or lies
// outside what an object number can be.
qint64 ParseObjectNumber(const QByteArray& text)
{
    qint64 value = 0;
    const char* first = text.constData();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last)
        return text.isEmpty() ? -1 : 0;
    return value;
}

// One below the largest int, so a number that passes this check can be cast to int without loss.
constexpr qint64 kMaxObjectNumber = 0x7FFFFFFEll;

} // namespace

// Takes the text up to the next CR, LF or CR LF and steps past that line end. True means a line
// end was found, and then the text is trimmed. False means the data ran out: at the end the line
// is empty, but an unterminated last line is still handed back, untrimmed, with position at size.
// Callers that ignore the result, such as ParseObjects, rely on position having moved.
bool AITranslator::ReadLine(QByteArray& line)
{
    line.clear();
    if (position >= size)
        return false;
    const quint64 start = position;
    quint64 p = position;
    while (p < size && data[p] != '\r' && data[p] != '\n')
        ++p;
    const bool ended = p < size;
    // The length is capped so that it fits the int size of a QByteArray. Position still moves past
    // the whole line, however long it was.
    line = QByteArray(data + start, int(std::min<quint64>(p - start, 0x7FFFFFF0ull)));
    if (ended) {
        // CR LF counts as one line end. Taking the CR alone would make the LF look like an extra
        // empty line, and in ParseStream it would become the first byte of the stream data.
        if (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n')
            p += 2;
        else
            p += 1;
        position = p;
        line = line.trimmed();
        return true;
    }
    position = p;
    return false;
}

void AITranslator::SkipWhite()
{
    while (position < size && IsCSpace(data[position]))
        ++position;
}

// Takes ownership of the object and files it under its number. An earlier object with that number
// is destroyed here, so raw pointers got from Resolve or GetTypedEntry must not be kept across a
// call.
bool AITranslator::FileObject(int number, std::unique_ptr<PDFObject> object)
{
    // The cap applies to new numbers. Replacing a number already filed does not make the table
    // grow, so it is let through even when the table is full.
    if (qint64(objects.size()) >= maxObjects && objects.find(number) == objects.end()) {
        Refuse(QCoreApplication::translate("File_Import", "it holds more than %1 objects").arg(maxObjects));
        return false;
    }
    objects[number] = std::move(object);
    return true;
}

// The main loop: collect a candidate header, check that it has the form "12 0 obj", then let
// ReadIndirectObject parse the body and file it. That call leaves position behind the object's
// "endobj", so the scan never looks for headers inside a body that was parsed. The first object
// that fails ends the scan with false, while those already filed stay in the table.
bool AITranslator::ParseObjects()
{
    QByteArray candidate;
    while (position < size) {
        candidate.clear();
        // A comment is taken as a whole line, so that an "obj" inside it cannot end up in a
        // candidate. The test for '%' further down then discards it.
        if (data[position] == '%') {
            ReadLine(candidate);
        } else {
            while (position < size) {
                const char c = data[position];
                if (c == '\n') {
                    ++position;
                    break;
                }
                if (c == '\r') {
                    ++position;
                    if (position < size && data[position] == '\n')
                        ++position;
                    break;
                }
                // A blank behind "obj" ends the header on the same line. In "7 0 obj <<" the
                // candidate is "7 0 obj" and position is left on the first '<', where the body
                // starts.
                if (IsCSpace(c) && candidate.endsWith("obj")) {
                    ++position;
                    break;
                }
                // Punctuation cannot be part of a header. With something collected, it ends the
                // candidate and is left unread, so "7 0 obj<<" still hands the "<<" to the body.
                // With nothing collected, the rest of the line is consumed; without that, the
                // outer loop would stay on this byte for good. The cast to uchar is needed because
                // ispunct is undefined for negative values.
                if (std::ispunct(uchar(c))) {
                    if (candidate.isEmpty())
                        ReadLine(candidate);
                    break;
                }
                candidate.append(c);
                ++position;
                if (candidate.size() > 64) {
                    // No header is this long: drop what was collected and go on.
                    candidate.clear();
                }
            }
        }
        const QByteArray header = TrimHeader(candidate);
        // "endobj" also ends with "obj", so it has to be ruled out by itself.
        if (header.startsWith('%') || !header.endsWith("obj") || header.endsWith("endobj"))
            continue;
        const QList<QByteArray> parts = header.split(' ');
        // A header splits into at least three parts: number, generation and "obj".
        if (parts.size() <= 2)
            continue;
        const qint64 number = ParseObjectNumber(parts[0]);
        const qint64 generation = ParseObjectNumber(parts[1]);
        if (number < 0 || number > kMaxObjectNumber || generation < 0 || generation > 65535) {
            qWarning().noquote() << "PDF import: object number out of range:" << parts[0];
            return false;
        }
        if (!ReadIndirectObject(int(number), int(generation)))
            return false;
    }
    return true;
}

// Called with position just behind the header. Parses one value, skips ahead to the line with
// "endobj", unpacks the value if it is an object stream, and files it. The generation plays no
// part, since objects are looked up by number alone.
bool AITranslator::ReadIndirectObject(int number, int /*generation*/)
{
    // ParseObject counts depth from here, so each indirect object starts with the full nesting
    // allowance.
    nesting = 0;
    std::unique_ptr<PDFObject> object = ParseObject();
    if (!object)
        return false;
    QByteArray line;
    // Lines between the value and "endobj" are read and dropped, so leftovers behind a value do
    // not fail the object.
    for (;;) {
        if (position >= size)
            return false;
        const quint64 before = position;
        const bool ended = ReadLine(line);
        if (!ended)
            return false; // an "endobj" without a line end behind it is not one
        if (line == "endobj" || line.startsWith("endobj ")) {
            // More text follows "endobj" on the same line, possibly the next header, so position
            // is moved back over it. For "endobj 5 0 obj" ended by a single LF, the line has 14
            // characters and position is 15 from its start; going back 8 gives 7, the '5'. The
            // lower bound keeps position from moving in front of the line just read.
            if (line.size() > 6) {
                const quint64 back = quint64(line.size() - 6);
                position = std::max(before, position - std::min(position, back));
            }
            break;
        }
    }
    // The objects packed in an object stream are filed before the stream itself. The result is
    // ignored on purpose of control flow: a stream that cannot be unpacked is still filed and the
    // scan goes on.
    if (object->tag == PDFObject::Stream) {
        auto* stream = static_cast<PDFObject_Stream*>(object.get());
        if (stream->dictionary && stream->dictionary->HasName("Type", "ObjStm"))
            ParseObjectStream(*stream);
    }
    return FileObject(number, std::move(object));
}

// Picks the parser from the first byte after white space. A null result has several meanings: the
// keyword null, a malformed or unknown token, the end of the data, or a refusal. Callers therefore
// compare position before and after to see whether anything was consumed, and look at refusal to
// tell whether to give up.
std::unique_ptr<PDFObject> AITranslator::ParseObject()
{
    while (position < size && (data[position] == '\t' || data[position] == '\n' || data[position] == '\r'
                               || data[position] == ' '))
        ++position;
    if (position >= size)
        return nullptr;
    // Parsing is recursive, so this cap is what bounds the call stack. The check comes before the
    // kind of value is known, so even a plain number inside maxNesting open containers is refused.
    if (nesting >= maxNesting) {
        Refuse(QCoreApplication::translate("File_Import", "its objects are nested more than %1 deep").arg(maxNesting));
        return nullptr;
    }
    const char c = data[position];
    switch (c) {
    case '(':
        ++position;
        return ParseLiteralString();
    case '+': case '-': case '.':
        return ParseInteger();
    case '/':
        ++position;
        return std::make_unique<PDFObject_Name>(ReadName());
    // "<<" opens a dictionary and a single '<' a hex string, so the second byte decides.
    case '<':
        if (Peek(1) == '<') {
            position += 2;
            ++nesting;
            auto result = ParseDictionaryOrStream();
            --nesting;
            return result;
        }
        ++position;
        return ParseHexString();
    case '[': {
        ++position;
        ++nesting;
        auto result = ParseArray();
        --nesting;
        return result;
    }
    // Handles an object with no value, as in "3 0 obj endobj": it becomes the integer 0. Position
    // stays on the 'e', because ReadIndirectObject still has to find the "endobj".
    case 'e':
        return std::make_unique<PDFObject_Int>(0);
    case 't': {
        const bool isTrue = position + 4 <= size && std::memcmp(data + position, "true", 4) == 0;
        position = std::min(size, position + 4);
        if (isTrue)
            return std::make_unique<PDFObject_Bool>(true);
        return nullptr;
    }
    case 'f':
        position = std::min(size, position + 5);
        return std::make_unique<PDFObject_Bool>(false);
    case 'n':
        if (position + 4 <= size && std::memcmp(data + position, "null", 4) == 0)
            position += 4;
        else
            ++position; // not a keyword this reader knows: step over it
        return nullptr;
    default:
        break;
    }
    if (c >= '0' && c <= '9') {
        // Look ahead for what the token starts: a reference ("4 0 R"), a
        // real or an integer. Past three runs of white space it can only
        // be a number of its own, so the look-ahead stops there instead of
        // walking a long array again for every element.
        int runs = 0;
        bool inSpace = false;
        for (quint64 p = position; p < size; ++p) {
            const char d = data[p];
            if (IsCSpace(d)) {
                if (!inSpace) {
                    ++runs;
                    inSpace = true;
                }
                // In "[1 2 3 4]" the look-ahead from the 1 meets its third run of white space
                // behind the 3. A reference would have shown its 'R' by then, so the 1 is an
                // integer.
                if (runs > 2)
                    return ParseInteger();
                continue;
            }
            inSpace = false;
            if (d == '(' || d == '/' || d == '>' || d == ']')
                return ParseInteger();
            if (d == '.')
                return ParseReal();
            // In "4 0 R" the 'R' comes after two runs of white space. Position has not moved
            // during the look-ahead, so ParseReference starts at the object number.
            if (d == 'R')
                return runs <= 2 ? ParseReference() : ParseInteger();
        }
        return nullptr;
    }
    // A character no object starts with: step over it.
    ++position;
    return nullptr;
}

// Called behind the '/'. The bytes are kept as they stand: a "#20" in a name is not decoded, so
// keys have to be looked up in the spelling the file uses.
QByteArray AITranslator::ReadName()
{
    const quint64 start = position;
    while (position < size && !IsObjDelimiter(data[position]))
        ++position;
    return QByteArray(data + start, int(position - start));
}

// Reads the token at position up to the next delimiter. Characters other than digits and '-' are
// passed over, so "+12" gives 12.
std::unique_ptr<PDFObject> AITranslator::ParseInteger()
{
    const quint64 start = position;
    quint64 p = start;
    while (p < size && !IsObjDelimiter(data[p])) {
        // The token is a real after all. Only the local index has moved, so ParseReal starts again
        // from the first character.
        if (data[p] == '.')
            return ParseReal();
        ++p;
    }
    if (p >= size)
        return nullptr;
    qint64 value = 0;
    bool negative = false;
    bool overflow = false;
    for (quint64 i = start; i < p; ++i) {
        const char c = data[i];
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            // Holding the value at the limit keeps the multiplication from overflowing qint64,
            // however many digits follow. The magnitude is checked before the sign is applied, so
            // -2147483648 counts as an overflow too.
            if (value > 0x7FFFFFFFll)
                overflow = true, value = 0x7FFFFFFFll;
        }
    }
    // Set before the overflow check, so a number that is turned down is still consumed and the
    // caller goes on behind it.
    position = p;
    if (overflow)
        return nullptr; // past what a PDF integer can hold
    return std::make_unique<PDFObject_Int>(qint32(negative ? -value : value));
}

// Consumes the whole token before judging it, so a bad one such as "1e5" gives null but leaves
// position behind it. The conversion has the last word: "1-2" has allowed characters only, yet
// toFloat fails on it.
std::unique_ptr<PDFObject> AITranslator::ParseReal()
{
    const quint64 start = position;
    bool bad = false;
    while (position < size && !IsObjDelimiter(data[position])) {
        const char c = data[position];
        if (!(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')))
            bad = true;
        ++position;
    }
    if (bad)
        return nullptr;
    bool ok = false;
    const float v = QByteArray::fromRawData(data + start, int(position - start)).toFloat(&ok);
    if (!ok)
        return nullptr;
    return std::make_unique<PDFObject_Real>(v);
}

// Gathers everything up to the 'R', with each run of white space reduced to one blank. A reference
// broken over two lines therefore splits like "4 0", into number and generation.
std::unique_ptr<PDFObject> AITranslator::ParseReference()
{
    QByteArray text;
    bool space = false;
    while (position < size && data[position] != 'R') {
        const char c = data[position++];
        if (IsCSpace(c)) {
            if (!space)
                text.append(' ');
            space = true;
        } else {
            text.append(c);
            space = false;
        }
    }
    // Steps over the 'R', which would otherwise be read as the start of the next value.
    if (position < size)
        ++position;
    const QList<QByteArray> parts = text.trimmed().split(' ');
    const qint64 number = parts.size() > 0 ? ParseObjectNumber(parts[0]) : -1;
    const qint64 generation = parts.size() > 1 ? ParseObjectNumber(parts[1]) : 0;
    if (number < 0 || number > kMaxObjectNumber)
        return nullptr;
    // The generation is forced into its range instead of failing the reference, as Resolve finds
    // objects by number alone.
    return std::make_unique<PDFObject_Reference>(int(number), int(std::clamp<qint64>(generation, 0, 65535)));
}

// Called behind the opening parenthesis. Balanced inner parentheses belong to the text, so
// "a(b)c)" gives "a(b)c" and ends at the last one. Data that ends before the closing parenthesis
// gives null.
std::unique_ptr<PDFObject> AITranslator::ParseLiteralString()
{
    QByteArray bytes;
    int depth = 0;
    while (position < size) {
        const char c = data[position++];
        if (c == '\\') {
            if (position >= size)
                break;
            const char n = data[position++];
            if (n >= '0' && n <= '7') {
                // One to three octal digits.
                int value = n - '0';
                // Reading stops at the first character that is not an octal digit: "\53x" gives 5
                // * 8 + 3 = 43 and then 'x'. Three digits can exceed a byte, so "\777", which is
                // 511, is cut to 255 below.
                for (int i = 0; i < 2 && position < size && data[position] >= '0' && data[position] <= '7'; ++i)
                    value = value * 8 + (data[position++] - '0');
                bytes.append(char(value & 0xFF));
            } else {
                switch (n) {
                case '(': case ')': case '/': bytes.append(n); break;
                case 'b': bytes.append('\b'); break;
                case 'f': bytes.append('\f'); break;
                case 'n': bytes.append('\n'); break;
                case 'r': bytes.append('\r'); break;
                case 't': bytes.append('\t'); break;
                default: break;
                }
            }
            // Escaped characters bypass the depth count, so "\(" needs no matching parenthesis.
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0)
                return std::make_unique<PDFObject_String>(bytes);
            --depth;
        }
        bytes.append(c);
    }
    return nullptr;
}

// Called behind the '<'. Two digits make a byte, and characters that are not hex digits, white
// space among them, are ignored.
std::unique_ptr<PDFObject> AITranslator::ParseHexString()
{
    QByteArray bytes;
    int high = -1;
    while (position < size) {
        const char c = data[position++];
        if (c == '>') {
            // An odd last digit is taken as the high half of a byte, with 0 for the low half:
            // "4A7" gives 0x4A and 0x70.
            if (high >= 0)
                bytes.append(char(high << 4));
            return std::make_unique<PDFObject_String>(bytes);
        }
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.append(char(high * 16 + v));
            high = -1;
        }
    }
    return nullptr;
}

// Called behind the '['. Null results are stored as well, so elements keep their index and code
// that walks the array must check each one for null. Without a closing ']' the whole array is
// dropped.
std::unique_ptr<PDFObject_Array> AITranslator::ParseArray()
{
    auto array = std::make_unique<PDFObject_Array>();
    SkipWhite();
    while (position < size) {
        if (data[position] == ']') {
            ++position;
            return array;
        }
        // After a refusal nothing more is parsed. This is how a refusal deep inside nested
        // containers unwinds through the outer ones.
        if (!refusal.isEmpty())
            return nullptr;
        const quint64 before = position;
        array->elements.push_back(ParseObject());
        if (position == before)
            ++position; // never loop on a byte no object takes
        SkipWhite();
    }
    return nullptr;
}

// Called behind the "<<". Reads key and value pairs up to ">>", then looks for the "stream"
// keyword to decide whether the result is a plain dictionary or a stream.
std::unique_ptr<PDFObject> AITranslator::ParseDictionaryOrStream()
{
    auto dictionary = std::make_unique<PDFObject_Dictionary>();
    SkipWhite();
    while (position < size) {
        if (data[position] == '>' && Peek(1) == '>') {
            position += 2;
            break;
        }
        if (!refusal.isEmpty())
            return nullptr;
        QByteArray key;
        // The byte is consumed whether or not it is a '/'. Without a '/' the key stays empty, and
        // the value that follows is stored under the empty key.
        if (data[position++] == '/') {
            key = ReadName();
            SkipWhite();
        }
        const quint64 before = position;
        std::unique_ptr<PDFObject> value = ParseObject();
        if (position == before && !value && position < size && !(data[position] == '>' && Peek(1) == '>'))
            ++position;
        SkipWhite();
        // A repeated key replaces the earlier value. Null values are stored too.
        dictionary->entries[key] = std::move(value);
    }
    SkipWhite();
    if (position + 6 <= size && std::memcmp(data + position, "stream", 6) == 0)
        return ParseStream(std::move(dictionary));
    return dictionary;
}

// Called with position on the "stream" keyword and takes over the dictionary. Finds where the data
// ends, copies it, checks for "endstream" and then decodes the copy, so the file buffer stays
// unchanged.
std::unique_ptr<PDFObject> AITranslator::ParseStream(std::unique_ptr<PDFObject_Dictionary> dictionary)
{
    QByteArray line;
    // Consumes the keyword with its line end, so position is then the first byte of the data.
    ReadLine(line);
    const quint64 p = position;
    qint64 length = -1;
    if (const PDFObject* len = dictionary->Get("Length")) {
        if (len->tag == PDFObject::Int) {
            length = static_cast<const PDFObject_Int*>(len)->value;
        } else if (len->tag == PDFObject::Reference) {
            // The length may be an object of its own, which is found if it has been filed already.
            // One defined later in the file leaves the length at -1, and the search for
            // "endstream" supplies it instead.
            auto it = objects.find(static_cast<const PDFObject_Reference*>(len)->objectNumber);
            if (it != objects.end() && it->second && it->second->tag == PDFObject::Int)
                length = static_cast<const PDFObject_Int*>(it->second.get())->value;
        }
    }
    bool trusted = false;
    if (length >= 0) {
        const quint64 end = p + quint64(length);
        // The size is tested first because these are unsigned: with less than 9 bytes, size - 9
        // would wrap around to a huge number.
        if (size < 9 || end >= size - 9) {
            trusted = true;
        } else {
            quint64 q = end;
            int breaks = 0;
            // A declared length is accepted when "endstream" follows it, with up to two line-end
            // bytes between, which covers CR LF.
            while (q < size && breaks < 2 && (data[q] == '\r' || data[q] == '\n'))
                ++q, ++breaks;
            trusted = q + 9 <= size && std::memcmp(data + q, "endstream", 9) == 0;
        }
    }
    // The declared length is missing or does not lead to "endstream", so the next "endstream"
    // behind the start of the data marks the end.
    if (!trusted) {
        const QByteArray file = QByteArray::fromRawData(data, int(std::min<quint64>(size, 0x7FFFFFFFull)));
        const int found = file.indexOf("endstream", int(p));
        if (found >= 0 && quint64(found) + 9 <= size) {
            length = qint64(found) - qint64(p);
            // One line-end byte in front of the keyword is not counted as data. With data from
            // 100, "endstream" at 151 and an LF at 150, the length is 50.
            if (length > 0 && (data[found - 1] == '\r' || data[found - 1] == '\n'))
                --length;
        } else if (length < 0) {
            length = 0;
        }
    }
    if (length < 0 || p + quint64(length) > size)
        return nullptr;
    auto stream = std::make_unique<PDFObject_Stream>();
    stream->dictionary = std::move(dictionary);
    stream->data = QByteArray(data + p, int(length));
    position = p + quint64(length);
    SkipWhite();
    // Whichever way the length was found, "endstream" has to follow the data, or the stream is
    // dropped.
    if (position + 9 > size || std::memcmp(data + position, "endstream", 9) != 0)
        return nullptr;
    position += 9;
    const qint64 before = stream->data.size();
    // One stream may take what the file has left of its total.
    StreamLimits limits = streamLimits;
    // The allowance is what remains of the total, and never below 0.
    limits.maxOutput = std::min(limits.maxOutput, std::max<qint64>(0, maxDecodedTotal - decodedTotal));
    QString tooLarge;
    DecodeStream(*stream, limits, &tooLarge);
    // Only the growth is charged to the total: 1000 bytes that decode to 5000 add 4000, and data
    // that shrinks adds nothing.
    decodedTotal += std::max<qint64>(0, qint64(stream->data.size()) - before);
    // The first message is kept; later ones do not replace it.
    if (droppedStream.isEmpty())
        droppedStream = tooLarge;
    if (decodedTotal > maxDecodedTotal) {
        Refuse(QCoreApplication::translate("File_Import", "its compressed streams decode to more than %1 MB")
                   .arg(maxDecodedTotal / (1024 * 1024)));
        return nullptr;
    }
    return stream;
}

// Unpacks an object stream that is already decoded. Its first part, up to the offset in "First",
// lists pairs of object number and offset, and the offsets count from "First". With the header "11
// 0 12 25 " and First 11, object 12 starts at byte 11 + 25 = 36. Objects filed before a failure
// stay filed.
bool AITranslator::ParseObjectStream(PDFObject_Stream& stream)
{
    const PDFObject* firstEntry = stream.dictionary ? stream.dictionary->Get("First") : nullptr;
    if (!firstEntry || firstEntry->tag != PDFObject::Int)
        return false;
    const int first = static_cast<const PDFObject_Int*>(firstEntry)->value;
    if (first < 0 || first > stream.data.size())
        return false;
    // An odd count means a number without its offset. An empty header is turned down here as well,
    // since splitting it gives one empty token.
    const QList<QByteArray> tokens = stream.data.left(first).simplified().split(' ');
    if (tokens.size() % 2 != 0)
        return false;
    // A second reader works on the decoded bytes, so the position and nesting of this one are not
    // disturbed. It points into stream.data without copying, so that data must not change or go
    // away while the reader is used.
    AITranslator reader;
    reader.streamLimits = streamLimits;
    reader.maxNesting = maxNesting;
    reader.maxDecodedTotal = maxDecodedTotal - decodedTotal;
    reader.data = stream.data.constData();
    reader.size = quint64(stream.data.size());
    for (int i = 0; i + 1 < tokens.size(); i += 2) {
        const qint64 number = ParseObjectNumber(tokens[i]);
        const qint64 offset = ParseObjectNumber(tokens[i + 1]);
        // The sum is formed in 64 bits and compared with the size before it becomes a position, so
        // parsing cannot start behind the decoded data.
        if (number < 0 || number > kMaxObjectNumber || offset < 0 || qint64(first) + offset > qint64(reader.size))
            return false;
        reader.position = quint64(first + offset);
        reader.nesting = 0;
        std::unique_ptr<PDFObject> object = reader.ParseObject();
        // The inner reader has its own refusal, which has to be passed on or it would be lost with
        // the reader.
        if (!reader.refusal.isEmpty())
            Refuse(reader.refusal);
        if (droppedStream.isEmpty())
            droppedStream = reader.droppedStream;
        if (!object)
            return false;
        if (!FileObject(int(number), std::move(object)))
            return false;
    }
    return true;
}

// Follows one reference and no further. The result is null for an unknown number and still belongs
// to the object table. Anything that is not a reference comes back unchanged.
PDFObject* AITranslator::Resolve(PDFObject* object) const
{
    if (object && object->tag == PDFObject::Reference) {
        auto it = objects.find(static_cast<PDFObject_Reference*>(object)->objectNumber);
        return it == objects.end() ? nullptr : it->second.get();
    }
    return object;
}

// Looks up a key, follows one reference, and returns the object if it has the wanted tag,
// otherwise null. The tag check is what makes the callers' static_cast valid. A null dictionary is
// accepted, so lookups can be chained without a check in between.
PDFObject* AITranslator::GetTypedEntry(const PDFObject_Dictionary* dictionary, const QByteArray& key, int tag) const
{
    if (!dictionary)
        return nullptr;
    PDFObject* o = dictionary->Get(key);
    if (!o)
        return nullptr;
    if (o->tag == PDFObject::Reference) {
        const int number = static_cast<PDFObject_Reference*>(o)->objectNumber;
        auto it = objects.find(number);
        if (it == objects.end()) {
            if (AppState::DebugLogFile)
                qDebug().noquote() << "PDF dict can't find reference" << number << "looking for" << key;
            return nullptr;
        }
        o = it->second.get();
    }
    return o && o->tag == tag ? o : nullptr;
}

// Searches the filed objects for a plain dictionary. The dictionary of a stream is not considered,
// because the stream is filed under its own tag.
PDFObject_Dictionary* AITranslator::FindDictionaryWithName(const QByteArray& key, const QByteArray& value) const
{
    for (const auto& [number, object] : objects) {
        if (object && object->tag == PDFObject::Dictionary) {
            auto* d = static_cast<PDFObject_Dictionary*>(object.get());
            if (d->HasName(key, value))
                return d;
        }
    }
    return nullptr;
}

// Goes by the type entry first. If no dictionary says it is the catalog, object 1 is taken,
// provided it is a dictionary.
PDFObject_Dictionary* AITranslator::FindCatalog() const
{
    if (PDFObject_Dictionary* catalog = FindDictionaryWithName("Type", "Catalog"))
        return catalog;
    auto it = objects.find(1);
    if (it != objects.end() && it->second && it->second->tag == PDFObject::Dictionary)
        return static_cast<PDFObject_Dictionary*>(it->second.get());
    return nullptr;
}

// Finds the page with a zero-based index below the node and returns how many pages it counted on
// the way. The caller must pass page as null, since a non-null page is the signal that the search
// is over. The node itself is not counted, just what lies below it.
int AITranslator::FindPage(PDFObject_Dictionary* node, int index, PDFObject_Dictionary*& page)
{
    // Page trees are walked depth first; a tree that contains itself, or one
    // deeper than the nesting cap, is not followed further.
    if (++nesting > maxNesting) {
        --nesting;
        return 0;
    }
    // The outermost call is recognised by the depth, which is shared with the parser, so nesting
    // has to be 0 when the search starts.
    if (nesting == 1) {
        pageNodesSeen.clear();
        pageNodesSeen.insert(node);
    }
    int count = 0;
    auto* kids = static_cast<PDFObject_Array*>(GetTypedEntry(node, "Kids", PDFObject::Array));
    if (kids) {
        for (const auto& element : kids->elements) {
            PDFObject* kid = element.get();
            if (!kid)
                continue;
            if (kid->tag == PDFObject::Reference) {
                kid = Resolve(kid);
                if (!kid)
                    continue;
            }
            // The set covers the whole walk, not just the current path, so a page listed twice is
            // counted once.
            if (kid->tag != PDFObject::Dictionary || pageNodesSeen.contains(kid))
                continue;
            pageNodesSeen.insert(kid);
            auto* dict = static_cast<PDFObject_Dictionary*>(kid);
            // The index is made relative to the subtree. When looking for index 3 after a first
            // kid with 2 pages, the second kid is searched for index 1. A leaf page has no "Kids"
            // and returns 0 here, and is then counted by the check below.
            count += FindPage(dict, index - count, page);
            if (page)
                break;
            if (dict->HasName("Type", "Page")) {
                if (index == count) {
                    page = dict;
                    break;
                }
                ++count;
            }
        }
    }
    --nesting;
    return count;
}

// Looks at the first page of the document for the private data of Illustrator. The first page is
// reached by following the first kid at each level, and those kids have to be references.
bool AITranslator::HasIllustratorData() const
{
    PDFObject_Dictionary* catalog = FindCatalog();
    if (!catalog)
        return false;
    PDFObject_Dictionary* node = nullptr;
    if (auto* pages = static_cast<PDFObject_Dictionary*>(GetTypedEntry(catalog, "Pages", PDFObject::Dictionary))) {
        auto* kids = static_cast<PDFObject_Array*>(GetTypedEntry(pages, "Kids", PDFObject::Array));
        if (!kids || kids->elements.empty() || !kids->elements[0] || kids->elements[0]->tag != PDFObject::Reference)
            return false;
        PDFObject* first = Resolve(kids->elements[0].get());
        node = first && first->tag == PDFObject::Dictionary ? static_cast<PDFObject_Dictionary*>(first) : nullptr;
        QSet<const PDFObject*> visited;
        // Ends at a page, or at a node without "Kids" even if it does not call itself a page. The
        // visited set stops a chain that leads back to itself.
        while (node && !node->HasName("Type", "Page") && node->Get("Kids")) {
            if (visited.contains(node) || visited.size() > maxNesting)
                return false;
            visited.insert(node);
            PDFObject* k = node->Get("Kids");
            if (k->tag != PDFObject::Array)
                return false;
            auto* arr = static_cast<PDFObject_Array*>(k);
            if (arr->elements.empty() || !arr->elements[0] || arr->elements[0]->tag != PDFObject::Reference)
                return false;
            PDFObject* next = Resolve(arr->elements[0].get());
            node = next && next->tag == PDFObject::Dictionary ? static_cast<PDFObject_Dictionary*>(next) : nullptr;
        }
        if (!node)
            return false;
    } else {
        // The catalog has no usable "Pages" entry, so a page dictionary found among the filed
        // objects is used instead.
        node = FindDictionaryWithName("Type", "Page");
        if (!node)
            return false;
    }
    // A missing link gives null, which the next lookup accepts, so the one comparison at the end
    // covers the whole chain.
    auto* piece = static_cast<PDFObject_Dictionary*>(GetTypedEntry(node, "PieceInfo", PDFObject::Dictionary));
    auto* ill = static_cast<PDFObject_Dictionary*>(GetTypedEntry(piece, "Illustrator", PDFObject::Dictionary));
    return GetTypedEntry(ill, "Private", PDFObject::Dictionary) != nullptr;
}

// Appends the bytes of a stream, given directly or by reference. The buffer is left unchanged
// whenever the result is false.
bool AITranslator::AppendStreamData(PDFObject* object, QByteArray& buffer) const
{
    if (!object)
        return false;
    if (object->tag == PDFObject::Reference) {
        const int number = static_cast<PDFObject_Reference*>(object)->objectNumber;
        auto it = objects.find(number);
        if (it == objects.end() || !it->second) {
            qDebug() << "Referenced stream object not found:" << number;
            return false;
        }
        object = it->second.get();
    }
    if (object->tag != PDFObject::Stream)
        return false;
    const QByteArray& bytes = static_cast<PDFObject_Stream*>(object)->data;
    // Data that starts with this marker is not appended, and the caller learns of it through the
    // false result.
    if (bytes.startsWith("AI12_CompressedData")) {
        qDebug() << "AI12_CompressedData found";
        return false;
    }
    // The sum is formed in 64 bits, as the buffer's size has to stay within an int.
    if (qint64(buffer.size()) + bytes.size() > 0x7FFFFFF0ll)
        return false;
    buffer.append(bytes);
    return true;
}

// Looks in two places for an "Encrypt" entry: the filed cross-reference streams, and the raw text
// of the file. ParseObjects has to run first for the former, and the file data must still be there
// for the latter.
bool AITranslator::IsEncrypted() const
{
    // Cross-reference streams carry the trailer's entries.
    for (const auto& [number, object] : objects) {
        if (object && object->tag == PDFObject::Stream) {
            auto* s = static_cast<PDFObject_Stream*>(object.get());
            if (s->dictionary && s->dictionary->HasName("Type", "XRef") && s->dictionary->Get("Encrypt"))
                return true;
        }
    }
    // Classic trailers: the dictionary after each "trailer" keyword.
    const QByteArray file = QByteArray::fromRawData(data, int(std::min<quint64>(size, 0x7FFFFFFFull)));
    int from = 0;
    for (;;) {
        const int at = file.indexOf("trailer", from);
        if (at < 0)
            return false;
        const int end = file.indexOf("startxref", at);
        // The text searched ends at "startxref", or after 4096 bytes if there is none.
        const QByteArray trailer = file.mid(at, end < 0 ? 4096 : end - at);
        if (trailer.contains("/Encrypt"))
            return true;
        // Moves past the 7 letters of "trailer", so a file with several trailers has each one
        // looked at.
        from = at + 7;
    }
}
