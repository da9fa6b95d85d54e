#include "translators/svg/svgplainxml.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Named, so that a unity build's other files see none of it.
namespace plainxml {

// What each byte may be. Only printable ASCII, tabs and line feeds are
// plain: anything else (carriage returns, control characters, bytes of
// UTF-8 sequences) is left to the stream reader.
enum ByteClass : unsigned char { kBad, kSpace, kNameStart, kNameChar, kOther };

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        of[int('\t')] = kSpace;
        of[int('\n')] = kSpace;
        of[int(' ')] = kSpace;
        for (int c = 0x21; c < 0x7f; ++c)
            of[c] = kOther;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = kNameStart;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] = kNameStart;
        of[int('_')] = kNameStart;
        of[int(':')] = kNameStart;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kNameChar;
        of[int('-')] = kNameChar;
        of[int('.')] = kNameChar;
    }
};
constexpr ByteClasses kClasses;

inline unsigned char ClassOf(char c)
{
    return kClasses.of[static_cast<unsigned char>(c)];
}

// The bytes of an attribute value that are more than part of it: either
// quote, what the plain subset refuses, and what makes a value other than
// plain.
struct ValueBytes {
    unsigned char special[256] = {};
    constexpr ValueBytes()
    {
        for (int c = 0; c < 256; ++c)
            special[c] = kClasses.of[c] == kBad ? 1 : 0;
        for (const char c : {'"', '\'', '<', '&', '\t', '\n'})
            special[static_cast<unsigned char>(c)] = 1;
    }
};
constexpr ValueBytes kValueBytes;

// Passes over whole blocks of ordinary value bytes, sixteen at a time, and
// stops at the block that holds a byte of kValueBytes (or too near the end
// for a block): the byte loop after it finds the byte itself.
inline const char* SkipOrdinaryValueBytes(const char* p, const char* end)
{
#if defined(__SSE2__)
    // The special bytes are those below 0x20 or from 0x7f, and the quotes,
    // "<" and "&". As signed bytes, 0x80 and above are negative: one
    // less-than takes them with the control characters.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7f);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, apostrophe))),
            _mm_or_si128(_mm_cmpeq_epi8(v, less), _mm_cmpeq_epi8(v, ampersand)));
        if (_mm_movemask_epi8(special) != 0)
            break;
        p += 16;
    }
#else
    (void)end;
#endif
    return p;
}

inline bool IsXmlChar(uint c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

class Reader
{
public:
    Reader(const char* data, qint64 size, SvgPlainXml::Sink& sink) : p(data), end(data + size), sink(sink) {}

    SvgPlainXml::Outcome Run();

private:
    using Outcome = SvgPlainXml::Outcome;

    bool At(const char* text, int length) const
    {
        return end - p >= length && std::memcmp(p, text, size_t(length)) == 0;
    }
    bool SkipSpace()
    {
        const char* from = p;
        while (p < end && ClassOf(*p) == kSpace)
            ++p;
        return p > from;
    }
    // A name of ASCII letters, digits and "_-.:", with at most one colon
    // and none at its ends, the part after it starting as a name does (the
    // prefixes namespaces allow; the stream reader refuses "a:1").
    bool Name(const char*& name, int& length)
    {
        if (p >= end || ClassOf(*p) != kNameStart || *p == ':')
            return false;
        name = p;
        int colons = 0;
        bool localStart = true;
        while (p < end && (ClassOf(*p) == kNameStart || ClassOf(*p) == kNameChar)) {
            if (*p == ':') {
                ++colons;
                localStart = p + 1 < end && ClassOf(p[1]) == kNameStart && p[1] != ':';
            }
            ++p;
        }
        length = int(p - name);
        return colons <= 1 && localStart;
    }
    // After an attribute's name: the "=", spaces allowed around it, and the
    // value's opening quote, which `quote` receives.
    bool ValueQuote(char& quote)
    {
        SkipSpace();
        if (p >= end || *p != '=')
            return false;
        ++p;
        SkipSpace();
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        quote = *p++;
        return true;
    }
    // At "&": the reference's character appended to `out` (when given).
    bool Reference(QString* out);
    bool Comment();
    bool Declaration();
    bool StartTag(bool& closed);
    bool EndTag();
    // Character data up to the next "<".
    bool Text();

    const char* p;
    const char* const end;
    SvgPlainXml::Sink& sink;
    std::vector<std::pair<const char*, int>> open;
    std::vector<SvgPlainXml::Attribute> attributes;
    bool stopped = false;
};

bool Reader::Reference(QString* out)
{
    const char* q = p + 1;
    const char* limit = std::min(end, q + 12);
    const char* semi = q;
    while (semi < limit && *semi != ';')
        ++semi;
    if (semi >= limit || semi == q)
        return false;
    const int length = int(semi - q);
    uint c = 0;
    if (*q == '#') {
        const bool hex = length > 1 && q[1] == 'x';
        const char* d = q + (hex ? 2 : 1);
        if (d >= semi || semi - d > 8)
            return false;
        for (; d < semi; ++d) {
            const char ch = *d;
            uint v;
            if (ch >= '0' && ch <= '9')
                v = uint(ch - '0');
            else if (hex && ch >= 'a' && ch <= 'f')
                v = uint(ch - 'a' + 10);
            else if (hex && ch >= 'A' && ch <= 'F')
                v = uint(ch - 'A' + 10);
            else
                return false;
            c = c * (hex ? 16 : 10) + v;
        }
        if (!IsXmlChar(c))
            return false;
    } else if (length == 2 && q[0] == 'l' && q[1] == 't') {
        c = '<';
    } else if (length == 2 && q[0] == 'g' && q[1] == 't') {
        c = '>';
    } else if (length == 3 && std::memcmp(q, "amp", 3) == 0) {
        c = '&';
    } else if (length == 4 && std::memcmp(q, "quot", 4) == 0) {
        c = '"';
    } else if (length == 4 && std::memcmp(q, "apos", 4) == 0) {
        c = '\'';
    } else {
        return false;
    }
    if (out) {
        if (QChar::requiresSurrogates(c)) {
            out->append(QChar(QChar::highSurrogate(c)));
            out->append(QChar(QChar::lowSurrogate(c)));
        } else {
            out->append(QChar(ushort(c)));
        }
    }
    p = semi + 1;
    return true;
}

bool Reader::Comment()
{
    p += 4;  // "<!--"
    for (; p < end; ++p) {
        if (ClassOf(*p) == kBad)
            return false;
        if (*p == '-' && end - p >= 2 && p[1] == '-') {
            if (end - p < 3 || p[2] != '>')
                return false;
            p += 3;
            return true;
        }
    }
    return false;
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the last two
// optional; any other version or encoding is the stream reader's.
bool Reader::Declaration()
{
    p += 5;  // "<?xml"
    struct Pseudo {
        const char* name;
        bool required;
    };
    const Pseudo pseudo[] = {{"version", true}, {"encoding", false}, {"standalone", false}};
    for (const Pseudo& a : pseudo) {
        const char* mark = p;
        const int n = int(std::strlen(a.name));
        if (!SkipSpace() || !At(a.name, n)) {
            if (a.required)
                return false;
            p = mark;
            continue;
        }
        p += n;
        char quote = 0;
        if (!ValueQuote(quote))
            return false;
        const char* value = p;
        while (p < end && *p != quote && ClassOf(*p) != kBad)
            ++p;
        if (p >= end || *p != quote)
            return false;
        const QByteArray text(value, int(p - value));
        ++p;
        bool ok = false;
        if (a.name[0] == 'v')
            ok = text == "1.0";
        else if (a.name[0] == 'e')
            ok = text.compare("UTF-8", Qt::CaseInsensitive) == 0;
        else
            ok = text == "yes" || text == "no";
        if (!ok)
            return false;
    }
    SkipSpace();
    if (!At("?>", 2))
        return false;
    p += 2;
    return true;
}

bool Reader::StartTag(bool& closed)
{
    ++p;  // "<"
    const char* name = nullptr;
    int nameLength = 0;
    if (!Name(name, nameLength))
        return false;
    attributes.clear();
    for (;;) {
        const bool space = SkipSpace();
        if (p >= end)
            return false;
        if (*p == '>') {
            ++p;
            closed = false;
            break;
        }
        if (*p == '/') {
            if (end - p < 2 || p[1] != '>')
                return false;
            p += 2;
            closed = true;
            break;
        }
        if (!space)
            return false;
        SvgPlainXml::Attribute a;
        if (!Name(a.name, a.nameLength))
            return false;
        char quote = 0;
        if (!ValueQuote(quote))
            return false;
        a.value = p;
        // Path data makes most of a file's bytes: the bytes that need no
        // thought are passed over with one look-up each.
        for (;;) {
            p = SkipOrdinaryValueBytes(p, end);
            while (p < end && kValueBytes.special[static_cast<unsigned char>(*p)] == 0)
                ++p;
            if (p >= end || *p == quote)
                break;
            const char c = *p;
            if (ClassOf(c) == kBad || c == '<')
                return false;
            if (c == '&' || c == '\t' || c == '\n')
                a.plain = false;
            ++p;
        }
        if (p >= end)
            return false;
        a.valueLength = int(p - a.value);
        ++p;  // the closing quote
        for (const SvgPlainXml::Attribute& b : attributes) {
            if (b.nameLength == a.nameLength && std::memcmp(b.name, a.name, size_t(a.nameLength)) == 0)
                return false;
        }
        if (!a.plain) {
            // References replaced; literal tabs and line feeds become
            // spaces, as XML normalises attribute values.
            const char* const after = p;
            p = a.value;
            const char* const stop = a.value + a.valueLength;
            a.decoded.reserve(a.valueLength);
            while (p < stop) {
                if (*p == '&') {
                    if (!Reference(&a.decoded) || p > stop)
                        return false;
                    continue;
                }
                a.decoded.append(QLatin1Char(*p == '\t' || *p == '\n' ? ' ' : *p));
                ++p;
            }
            p = after;
        }
        attributes.push_back(std::move(a));
    }
    if (!sink.StartElement(name, nameLength, attributes)) {
        stopped = true;
        return false;
    }
    if (closed)
        sink.EndElement();
    else
        open.emplace_back(name, nameLength);
    return true;
}

bool Reader::EndTag()
{
    p += 2;  // "</"
    const char* name = nullptr;
    int length = 0;
    if (!Name(name, length) || open.empty() || open.back().second != length
        || std::memcmp(open.back().first, name, size_t(length)) != 0)
        return false;
    SkipSpace();
    if (p >= end || *p != '>')
        return false;
    ++p;
    open.pop_back();
    sink.EndElement();
    return true;
}

bool Reader::Text()
{
    const char* from = p;
    bool references = false;
    while (p < end && *p != '<') {
        const char c = *p;
        if (ClassOf(c) == kBad)
            return false;
        if (c == '&') {
            if (!Reference(nullptr))
                return false;
            references = true;
            continue;
        }
        if (c == ']' && end - p >= 3 && p[1] == ']' && p[2] == '>')
            return false;
        ++p;
    }
    if (p >= end)
        return false;
    if (p == from || !sink.WantsCharacters())
        return true;
    QString text;
    if (!references) {
        text = QString::fromLatin1(from, int(p - from));
    } else {
        const char* const stop = p;
        text.reserve(int(stop - from));
        p = from;
        while (p < stop) {
            if (*p == '&') {
                Reference(&text);
                continue;
            }
            text.append(QLatin1Char(*p));
            ++p;
        }
    }
    if (!sink.Characters(text)) {
        stopped = true;
        return false;
    }
    return true;
}

SvgPlainXml::Outcome Reader::Run()
{
    auto fail = [this] { return stopped ? Outcome::Stopped : Outcome::NotPlain; };
    if (At("<?xml", 5) && end - p > 5 && ClassOf(p[5]) == kSpace && !Declaration())
        return Outcome::NotPlain;
    // Before the root: white space and comments only.
    for (;;) {
        SkipSpace();
        if (At("<!--", 4)) {
            if (!Comment())
                return Outcome::NotPlain;
            continue;
        }
        break;
    }
    if (p >= end || *p != '<' || end - p < 2 || ClassOf(p[1]) != kNameStart)
        return Outcome::NotPlain;
    bool closed = false;
    if (!StartTag(closed))
        return fail();
    while (!open.empty()) {
        if (!Text())
            return fail();
        // At "<".
        if (end - p >= 2 && p[1] == '/') {
            if (!EndTag())
                return Outcome::NotPlain;
        } else if (At("<!--", 4)) {
            if (!Comment())
                return Outcome::NotPlain;
        } else if (end - p >= 2 && ClassOf(p[1]) == kNameStart) {
            if (!StartTag(closed))
                return fail();
        } else {
            return Outcome::NotPlain;
        }
    }
    // After the root: white space and comments only.
    for (;;) {
        SkipSpace();
        if (p >= end)
            return Outcome::Read;
        if (!At("<!--", 4) || !Comment())
            return Outcome::NotPlain;
    }
}

} // namespace plainxml

SvgPlainXml::Outcome SvgPlainXml::Read(const char* data, qint64 size, Sink& sink)
{
    if (!data || size <= 0)
        return Outcome::NotPlain;
    plainxml::Reader reader(data, size, sink);
    return reader.Run();
}
