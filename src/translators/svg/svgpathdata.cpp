#include "translators/svg/svgpathdata.h"

#include <QDebug>
#include <QStringRef>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "document/pathshape.h"
#include "foundation/curvemath.h"

namespace {

// What each character does in path data. Letters other than the exponent's
// are command letters; digits, ".", signs and "e"/"E" make up numbers; the
// rest (white space, ",", anything else) ends the pending number.
enum CharClass : unsigned char { kOther, kLetter, kDigit, kDot, kSign, kExponent };

struct AsciiClasses {
    unsigned char of[128] = {};
    constexpr AsciiClasses()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] = kLetter;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] = kLetter;
        of[int('e')] = kExponent;
        of[int('E')] = kExponent;
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kDigit;
        of[int('.')] = kDot;
        of[int('+')] = kSign;
        of[int('-')] = kSign;
    }
};
constexpr AsciiClasses kAscii;

inline CharClass ClassOf(ushort u)
{
    if (u < 128)
        return CharClass(kAscii.of[u]);
    // Beyond ASCII, Qt's own letter and digit tables decide.
    const QChar c(u);
    if (c.isLetter())
        return kLetter;
    return c.isDigit() ? kDigit : kOther;
}

// The scanner both tokenizers share: calls onToken(start, length, letter)
// for every token, a letter being one character long. It walks the UTF-16
// units directly: path data is most of a drawing's bytes.
template <class Emit>
inline void Scan(const ushort* text, int n, Emit onToken)
{
    int start = -1;  // pending number, -1 for none
    bool hasDot = false;
    for (int i = 0; i < n; ++i) {
        switch (ClassOf(text[i])) {
        case kLetter:
            if (start >= 0)
                onToken(start, i - start, false);
            start = -1;
            hasDot = false;
            onToken(i, 1, true);
            break;
        case kDigit:
        case kExponent:
            if (start < 0)
                start = i;
            break;
        case kSign:
            // A sign starts a number, except right after an exponent.
            if (start >= 0 && !(i > start && (text[i - 1] == 'e' || text[i - 1] == 'E'))) {
                onToken(start, i - start, false);
                start = -1;
                hasDot = false;
            }
            if (start < 0)
                start = i;
            break;
        case kDot:
            if (hasDot) {
                if (start >= 0)
                    onToken(start, i - start, false);
                start = -1;
            }
            if (start < 0)
                start = i;
            hasDot = true;
            break;
        case kOther:
            if (start >= 0)
                onToken(start, i - start, false);
            start = -1;
            hasDot = false;
            break;
        }
    }
    if (start >= 0 && n > start)
        onToken(start, n - start, false);
}

// To float the way Qt's reader narrows a double: out of float's range, or
// a number that is not zero becoming zero, does not convert.
Q_ALWAYS_INLINE float NarrowToFloat(double d, bool& ok)
{
    ok = std::fabs(d) <= double(std::numeric_limits<float>::max()) && !(d != 0.0 && float(d) == 0.0f);
    return ok ? float(d) : 0.0f;
}

// Plain decimals ("12", "-3.25", ".5"), nearly every number of path data,
// are converted without Qt's general reader: up to 15 digits the integer and
// the power of ten are exact doubles, so one division rounds correctly to
// the nearest double, which is then narrowed to float.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

Q_ALWAYS_INLINE float PlainDecimalToFloat(quint64 digits, int after, bool negative, bool& ok)
{
    const double d = double(digits) / kPowersOfTen[after];
    return NarrowToFloat(negative ? -d : d, ok);
}

// A number of path data, the characters text[0, length) (UTF-16 units or
// ASCII bytes); `general` converts it with Qt's C-locale reader, which has
// the last word on everything but plain decimals. Inlined into the
// tokenizers, which call it for every number: the call's own cost was a
// seventh of the conversion's.
template <class Char, class General>
Q_ALWAYS_INLINE float NumberToFloat(const Char* text, int length, bool& ok, General general)
{
    // Anything but a plain decimal (exponents, a lone dot or sign, long runs
    // of digits) goes to Qt's reader or, for long plain ones, to from_chars.
    // All round to the nearest double first, then to float.
    constexpr int kPlainLength = 40;
    if (length > 0 && length < kPlainLength) {
        const bool negative = text[0] == '-';
        const int first = negative || text[0] == '+' ? 1 : 0;
        quint64 digits = 0;
        int count = 0;
        int dot = -1;
        int i = first;
        for (; i < length; ++i) {
            const unsigned d = unsigned(text[i]) - '0';
            if (d < 10) {
                digits = digits * 10 + d;
                ++count;
            } else if (text[i] == '.' && dot < 0) {
                dot = i;
            } else {
                break;
            }
        }
        const int after = dot < 0 ? 0 : length - 1 - dot;
        if (i == length && (dot < 0 ? count > 0 : after > 0)) {
            if (count <= 15)
                return PlainDecimalToFloat(digits, after, negative, ok);
            char plain[kPlainLength];
            int k = 0;
            if (negative)
                plain[k++] = '-';
            for (int j = first; j < length; ++j)
                plain[k++] = char(text[j]);
            double d = 0.0;
            const auto r = std::from_chars(plain, plain + k, d);
            if (r.ec == std::errc() && r.ptr == plain + k)
                return NarrowToFloat(d, ok);
        }
    }
    return general(ok);
}

Q_ALWAYS_INLINE float NumberToFloat(const ushort* text, int length, const QString& source, int start, bool& ok)
{
    return NumberToFloat(text, length, ok, [&](bool& okOut) { return QStringRef(&source, start, length).toFloat(&okOut); });
}

// NumberToFloat on ASCII bytes; Qt's reader is given them as text.
float AsciiNumberToFloat(const char* text, int length, bool& ok)
{
    return NumberToFloat(text, length, ok, [&](bool& okOut) {
        const QString asText = QString::fromLatin1(text, length);
        return QStringRef(&asText).toFloat(&okOut);
    });
}

// Path data in ASCII bytes, split as TokenizeSvgPathData splits its UTF-16
// text, in one pass: a plain decimal is converted while it is scanned,
// anything else takes the scanner's rules and the conversion above.
// The classes of the bytes: those of the scanner, and beyond ASCII (or a
// NUL, where the UTF-16 text would end) a class that gives the text back.
enum ByteClass : unsigned char { kByteBeyond = 6 };

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        for (int c = 0; c < 128; ++c)
            of[c] = kAscii.of[c];
        for (int c = 128; c < 256; ++c)
            of[c] = kByteBeyond;
        of[0] = kByteBeyond;
    }
};
constexpr ByteClasses kBytes;

Q_ALWAYS_INLINE unsigned ByteClassOf(char c)
{
    return kBytes.of[static_cast<unsigned char>(c)];
}

// Where the number token that starts at s[i] ends, by the scanner's rules:
// -1 when a byte beyond ASCII comes first (it might be a digit).
int NumberTokenEnd(const char* s, int i, int n)
{
    bool hasDot = s[i] == '.';
    for (int k = i + 1; k < n; ++k) {
        switch (ByteClassOf(s[k])) {
        case kDigit:
        case kExponent:
            break;
        case kSign:
            if (s[k - 1] != 'e' && s[k - 1] != 'E')
                return k;
            break;
        case kDot:
            if (hasDot)
                return k;
            hasDot = true;
            break;
        case kByteBeyond:
            return -1;
        default:
            return k;
        }
    }
    return n;
}

// The run of decimal digits at q read on into digits, q left after it. With
// `terminated` the byte after the text is known to be there and to be no
// digit (a QByteArray that owns its bytes ends them with a NUL), so the run
// needs no test of the end: two instructions of about seven a digit.
// Returns the byte that ended the run less '0' (meaningless when the run
// ends at `end`), so that the caller asks about it without keeping the
// byte itself through the loop.
template <bool terminated>
Q_ALWAYS_INLINE unsigned ReadDigits(const char*& q, const char* end, quint64& digits)
{
    unsigned d = 0;
    while ((terminated || q < end) && (d = unsigned(static_cast<unsigned char>(*q)) - '0') < 10) {
        digits = digits * 10 + d;
        ++q;
    }
    return d;
}

// False, with nothing counted, when the text holds a byte beyond ASCII or a
// NUL: the caller then splits its UTF-16 form. With `terminated`, s[n] must
// be readable and no digit.
template <bool terminated>
bool TokenizeAscii(const char* s, int n, SvgToken* out, int& count)
{
    SvgToken* w = out;
    bool arc = false;
    // Where the next number falls in an arc's group of seven (the count of
    // numbers since the last letter, modulo 7), kept as it is counted
    // rather than divided for every number.
    int slot = 0;
    auto counted = [&slot] { slot = slot == 6 ? 0 : slot + 1; };
    int i = 0;
    while (i < n) {
        const char c = s[i];
        const unsigned cls = ByteClassOf(c);
        if (cls == kOther) {
            ++i;
            continue;
        }
        if (cls == kLetter) {
            w->letter = QChar(ushort(c));
            w->value = 0.0f;
            ++w;
            arc = c == 'A' || c == 'a';
            slot = 0;
            ++i;
            continue;
        }
        if (cls == kByteBeyond)
            return false;
        const bool flagSlot = arc && (slot == 3 || slot == 4);
        if (flagSlot && (c == '0' || c == '1')) {
            // An arc's flag standing alone, as nearly all do: the token
            // ends at once, and its value is the digit's. Before a digit or
            // a dot the flag is split off below; before an exponent the
            // token goes on.
            const unsigned next = i + 1 < n ? ByteClassOf(s[i + 1]) : unsigned(kOther);
            if (next == kOther || next == kLetter || next == kSign) {
                w->letter = QChar();
                w->value = c == '1' ? 1.0f : 0.0f;
                ++w;
                counted();
                ++i;
                continue;
            }
        }
        if (cls != kExponent && !flagSlot) {
            // The usual number: [sign] digits [. digits], converted as it is read.
            const char* const end = s + n;
            const char* q = s + i;
            const bool negative = c == '-';
            if (cls == kSign)
                ++q;
            quint64 digits = 0;
            const char* const integer = q;
            const unsigned stop = ReadDigits<terminated>(q, end, digits);
            int count10 = int(q - integer);
            int after = -1;
            if (q < end && stop == unsigned('.' - '0')) {
                const char* const fraction = ++q;
                ReadDigits<terminated>(q, end, digits);
                after = int(q - fraction);
                count10 += after;
            }
            const int k = int(q - s);
            // An exponent carries the number on; anything else ends it here.
            const unsigned next = k < n ? ByteClassOf(s[k]) : unsigned(kOther);
            if (next == kByteBeyond)
                return false;
            if (next != kExponent) {
                float v;
                if (count10 > 0 && count10 <= 15 && after != 0) {
                    // At most 15 digits lie between 1e-15 and 1e15: within
                    // float's range, never narrowed to zero, so the
                    // narrowing's checks always pass.
                    // Below 2^53 as a signed integer: the same exact double,
                    // converted in one instruction.
                    const double m = double(qint64(digits)) / kPowersOfTen[after < 0 ? 0 : after];
                    v = float(negative ? -m : m);
                } else {
                    bool ok = false;
                    v = AsciiNumberToFloat(s + i, k - i, ok);
                    v = ok && std::isfinite(v) ? v : 0.0f;
                }
                w->letter = QChar();
                w->value = v;
                ++w;
                counted();
                // A separator after the number is passed over here.
                i = next == kOther ? k + 1 : k;
                continue;
            }
        }
        const int end = NumberTokenEnd(s, i, n);
        if (end < 0)
            return false;
        int start = i;
        int length = end - i;
        // An arc's two flags are single characters that need no separator.
        while (arc && length > 1 && (slot == 3 || slot == 4) && (s[start] == '0' || s[start] == '1')) {
            w->letter = QChar();
            w->value = s[start] == '1' ? 1.0f : 0.0f;
            ++w;
            counted();
            ++start;
            --length;
        }
        bool ok = false;
        const float v = AsciiNumberToFloat(s + start, length, ok);
        w->letter = QChar();
        w->value = ok && std::isfinite(v) ? v : 0.0f;
        ++w;
        counted();
        i = end;
    }
    count = int(w - out);
    return true;
}


// ArcToBeziers's pieces of the unit circle about the origin (four points a
// piece, the count returned), for an arc whose first and last points the
// caller puts in itself: every point it uses (each piece's two control
// points and its end) is the very float ArcToBeziers gives, from the same
// steps on the same angles, but the points no one reads (each piece's start,
// the last piece's end) are left out, and so are their sines and cosines.
// A piece's half angle is usually that of the piece before, and its sine
// and cosine are then taken over. Most arcs are one or two pieces, so this
// halves the trigonometry of an arc.
constexpr int kMaxUnitArcPieces = 5;

bool SameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

int UnitArcPieces(float startAngle, float endAngle, Point2* out)
{
    const float dir = startAngle < endAngle ? 1.0f : -1.0f;
    const float sweep = std::min(std::fabs(endAngle - startAngle), 6.2831855f);

    const int pieces = ArcPieceCount(sweep);
    if (pieces == 0)
        return 0;
    const double step = double(sweep) / pieces + 1e-10;

    const Point2 centre(0.0f, 0.0f);
    const float radius = 1.0f;
    float a0 = startAngle;
    int made = 0;
    float h = 0.0f, ch = 0.0f, sh = 0.0f;
    bool halfKnown = false;
    for (double remaining = sweep; remaining > 1e-5 && made < kMaxUnitArcPieces; remaining -= step) {
        const float a1 = a0 + dir * float(std::min(remaining, step));
        const float half = (a1 - a0) * 0.5f;
        if (!halfKnown || !SameFloat(half, h)) {
            h = half;
            ch = std::cos(h);
            sh = std::sin(h);
            halfKnown = true;
        }
        const float m = a0 + h;
        const float k = (1.0f - ch) * 1.3333334f / sh;
        const float cm = std::cos(m), sm = std::sin(m);
        auto rotated = [&](float x, float y) { return centre + Point2(x * cm - y * sm, x * sm + y * cm); };
        const float hx = radius * ch + k * radius * sh;
        const float hy = k * radius * ch - radius * sh;
        Point2* p = out + 4 * made;
        p[1] = rotated(hx, hy);
        p[2] = rotated(hx, -hy);
        ++made;
        a0 = a1;
        // The end of every piece but the last; the start of none.
        if (remaining - step > 1e-5)
            p[3] = centre + Point2(radius * std::cos(a1), radius * std::sin(a1));
    }
    return made;
}

} // namespace

float SvgNumberToFloat(const QString& source, int start, int length, bool& ok)
{
    return NumberToFloat(source.utf16() + start, length, source, start, ok);
}

void TokenizeSvgNumbers(const QString& text, QStringList& out)
{
    Scan(text.utf16(), text.size(), [&](int start, int length, bool) { out.append(text.mid(start, length)); });
}

int TokenizeSvgPathData(const QByteArray& utf8, std::vector<SvgToken>& room)
{
    const int n = utf8.size();
    if (room.size() < size_t(n))
        room.resize(size_t(n));
    int count = 0;
    // An array that owns its bytes has room beyond them for the NUL that
    // ends them; one over bytes it does not own (fromRawData) has none.
    const bool terminated = utf8.capacity() >= n;
    if (terminated ? TokenizeAscii<true>(utf8.constData(), n, room.data(), count)
                   : TokenizeAscii<false>(utf8.constData(), n, room.data(), count))
        return count;
    QVector<SvgToken> tokens;
    TokenizeSvgPathData(QString::fromUtf8(utf8), tokens);
    std::copy(tokens.cbegin(), tokens.cend(), room.begin());
    return tokens.size();
}

void TokenizeSvgPathData(const QString& text, QVector<SvgToken>& out)
{
    const ushort* s = text.utf16();
    const int n = text.size();
    // Every token takes at least one character, so the text's length bounds
    // their count: tokens are written straight into that room, which is cut
    // to what was written at the end.
    const int base = out.size();
    out.resize(base + n);
    SvgToken* const first = out.data() + base;
    SvgToken* w = first;
    // An arc's two flags are single characters that need no separator
    // ("a5 5 0 1010 0" is flags 1 and 0, then 10 0), as minifiers write them.
    bool arc = false;
    int numbers = 0;  // numbers since the last letter
    Scan(s, n, [&](int start, int length, bool letter) {
        SvgToken t;
        if (letter) {
            t.letter = QChar(s[start]);
            arc = s[start] == 'A' || s[start] == 'a';
            numbers = 0;
            *w++ = t;
            return;
        }
        while (arc && length > 1 && (numbers % 7 == 3 || numbers % 7 == 4) && (s[start] == '0' || s[start] == '1')) {
            SvgToken flag;
            flag.value = s[start] == '1' ? 1.0f : 0.0f;
            *w++ = flag;
            ++numbers;
            ++start;
            --length;
        }
        bool ok = false;
        const float v = NumberToFloat(s + start, length, text, start, ok);
        t.value = ok && std::isfinite(v) ? v : 0.0f;
        *w++ = t;
        ++numbers;
    });
    out.resize(base + int(w - first));
}

void SvgPathLists::Hold(PathShape& path)
{
    verts_ = &path.verts.Edit();
    prims_ = &path.prims.Edit();
}

void AppendSvgLine(const Point2& p, const Matrix2x3& matrix, SvgPathLists& path)
{
    const Point2 q = matrix.Map(p);
    QVector<PathVertex>& verts = path.Verts();
    if (verts.isEmpty()) {
        verts.append(PathVertex::Line(q));
        return;
    }
    const PathVertex& last = verts.constLast();
    if (last.x == q.x && last.y == q.y)
        return;
    const int from = verts.size() - 1;
    verts.append(PathVertex::Line(q));
    path.Prims().append(PathPrim{PathPrim::LineType, from, from + 1});
}

void AppendSvgCubic(const Point2& c1, const Point2& c2, const Point2& end, const Matrix2x3& matrix,
                    SvgPathLists& path)
{
    const Point2 C1 = matrix.Map(c1);
    const Point2 C2 = matrix.Map(c2);
    const Point2 E = matrix.Map(end);
    QVector<PathVertex>& verts = path.Verts();
    if (verts.isEmpty())
        verts.append(PathVertex::Line(E));
    const int from = verts.size() - 1;
    const Point2 L = verts.at(from).Pos();
    PathVertex v = PathVertex::Line(E);
    const bool straight = (C1 - L).Length() < 0.0001f && (E - C2).Length() < 0.0001f;
    if (!straight)
        v.SetC1(C2);
    verts.append(v);
    if (straight) {
        path.Prims().append(PathPrim{PathPrim::LineType, from, from + 1});
    } else {
        verts[from].SetC0(C1);
        path.Prims().append(PathPrim{PathPrim::BezierType, from, from + 1});
    }
}

double SvgVectorAngle(const Vec2d& u, const Vec2d& v)
{
    if (std::fabs(u.x + v.x) < 1e-8 && std::fabs(u.y + v.y) < 1e-8)
        return 2.0 * std::acos(0.0);
    const double lengths = std::sqrt(u.x * u.x + u.y * u.y) * std::sqrt(v.x * v.x + v.y * v.y);
    double c = lengths > 0.0 ? (u.x * v.x + u.y * v.y) / lengths : 1.0;
    c = std::max(-1.0, std::min(1.0, c));
    const double a = std::acos(c);
    return u.x * v.y - u.y * v.x < 0.0 ? -a : a;
}

void AppendSvgArc(const Point2& p0, const Point2& p1, Point2& radii, float rotationDegrees, float largeArc,
                  float sweep, const Matrix2x3& matrix, SvgPathLists& path)
{
    if (p0.x == p1.x && p0.y == p1.y && largeArc != 1.0f)
        return;
    const float chord = (matrix.Map(p0) - matrix.Map(p1)).Length();
    if (radii.x == 0.0f || radii.y == 0.0f || chord < 0.01f
        || (largeArc == 0.0f && radii.x > 10000.0f * chord && radii.y > 10000.0f * chord)) {
        AppendSvgLine(p1, matrix, path);
        return;
    }
    radii.x = std::fabs(radii.x);
    radii.y = std::fabs(radii.y);
    const double pi = 2.0 * std::acos(0.0);
    double rx = radii.x;
    double ry = radii.y;
    const double mx = (double(p0.x) + p1.x) / 2.0;
    const double my = (double(p0.y) + p1.y) / 2.0;
    const double dx = (double(p0.x) - p1.x) / 2.0;
    const double dy = (double(p0.y) - p1.y) / 2.0;
    const double phi = double(rotationDegrees) * pi / 180.0;
    // An unturned ellipse, nearly every arc, takes the library's own
    // answers for a zero angle (cosine 1, sine the zero itself, its sign
    // kept) without the call.
    const double cp = phi == 0.0 ? 1.0 : std::cos(phi);
    const double sp = phi == 0.0 ? phi : std::sin(phi);
    const double x1 = cp * dx + sp * dy;
    const double y1 = cp * dy - sp * dx;
    double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    for (int i = 0; i < 4 && lambda > 1.0; ++i) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
        lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    }
    radii.x = float(rx);
    radii.y = float(ry);
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0.0 ? std::sqrt(std::max(0.0, (rx * rx * ry * ry - den) / den)) : 0.0;
    if ((largeArc != 0.0f) == (sweep != 0.0f))
        k = -k;
    const double cxp = k * rx * y1 / ry;
    const double cyp = -k * ry * x1 / rx;
    const double cx = cp * cxp - sp * cyp + mx;
    const double cy = sp * cxp + cp * cyp + my;
    const Vec2d u((x1 - cxp) / rx, (y1 - cyp) / ry);
    const Vec2d v((-x1 - cxp) / rx, (-y1 - cyp) / ry);
    const double theta = SvgVectorAngle(Vec2d(1.0, 0.0), u);
    double delta = SvgVectorAngle(u, v);
    if (sweep == 0.0f && delta >= 0.0)
        delta -= 2.0 * pi;
    else if (sweep != 0.0f && delta <= 0.0)
        delta += 2.0 * pi;
    Point2 points[4 * kMaxUnitArcPieces];
    const int n = UnitArcPieces(float(theta), float(theta + delta), points);
    if (n < 1) {
        qDebug().noquote() << "Zero length arc encountered during SVG import";
        qDebug().noquote() << "c:" << 0.0 << 0.0 << "as:" << theta << "dlt:" << delta;
        return;
    }
    // Unit circle -> scaled by the radii, turned by phi (SVG's direction),
    // moved to the centre. The arc ends on the given points themselves.
    const Matrix2x3 a(float(rx * cp), float(rx * sp), float(-ry * sp), float(ry * cp), float(cx), float(cy));
    for (int s = 0; s < n; ++s) {
        const bool last = s == n - 1;
        AppendSvgCubic(a.Map(points[4 * s + 1]), a.Map(points[4 * s + 2]), last ? p1 : a.Map(points[4 * s + 3]),
                       matrix, path);
    }
}

void AppendSvgArc(const Point2& p0, const Point2& p1, Point2& radii, float rotationDegrees, float largeArc,
                  float sweep, const Matrix2x3& matrix, PathShape& path)
{
    SvgPathLists lists(path);
    AppendSvgArc(p0, p1, radii, rotationDegrees, largeArc, sweep, matrix, lists);
}
