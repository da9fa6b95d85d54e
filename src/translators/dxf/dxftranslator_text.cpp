// The text entities of a drawing as text shapes: TEXT and ATTRIB (one line,
// placed by their justification) and MTEXT (paragraphs with inline
// formatting codes), and the OBJECTS section that holds an MTEXT's own
// text in an XRECORD of its extension dictionary.

#include "translators/dxf/dxftranslator.h"

#include <QDebug>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "document/groupshape.h"
#include "document/textshape.h"
#include "services/preferences.h"
#include "text/kxfontmetrics.h"
#include "translators/dxf/dxftextcodes.h"

namespace {

constexpr float kDxfTextDegree = 0.017453292f;

bool DxfTextNumber(const QByteArray& value, double& out)
{
    bool ok = false;
    out = value.toDouble(&ok);
    return ok && std::isfinite(out);
}

// Every number of a placement as the document keeps it, in single precision.
bool DxfFiniteFloats(std::initializer_list<double> values)
{
    // A value such as 1e300 is finite as a double but becomes infinite as a float, so the test is
    // made after the conversion.
    for (double v : values) {
        if (!std::isfinite(float(v)))
            return false;
    }
    return true;
}

// The callers pass a pair of scale factors, not a position, so that mirroring ends up in the
// text's transform. Without preferences the pair comes back unchanged.
Point2 DxfMirrorPoint(const Point2& p)
{
    const Preferences* prefs = CurrentPreferences();
    return prefs ? prefs->MirrorPoint(p) : p;
}

// Formatting groups "{...}" (braces not escaped by a backslash) go through
// ReadFontCodes; the first sets the font, bold and italic, later ones only
// lose their codes. A text without a whole group is read as one.
void DxfReadFormattingGroups(QString& text, QString& fontName, bool& bold, bool& italic)
{
    bool found = false;
    int from = 0;
    while (from < text.size()) {
        int open = -1;
        // A brace at index 0 has no character before it that could escape it, hence the separate
        // test.
        for (int i = from; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('{') && (i == 0 || text[i - 1] != QLatin1Char('\\'))) {
                open = i;
                break;
            }
        }
        if (open < 0)
            break;
        int close = -1;
        for (int i = open + 1; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('}') && text[i - 1] != QLatin1Char('\\')) {
                close = i;
                break;
            }
        }
        // An opening brace without a closing one ends the search; groups already handled keep
        // their result.
        if (close < 0)
            break;
        QString group = text.mid(open, close - open + 1);
        if (!found) {
            ReadFontCodes(group, fontName, bold, italic);
        } else {
            // Later groups report into throwaway variables, so the font and style of the first
            // group stand for the whole text.
            QString name;
            bool b = false, i = false;
            ReadFontCodes(group, name, b, i);
        }
        found = true;
        text.replace(open, close - open + 1, group);
        // The search goes on just behind the opening position and not behind the group, whose
        // length may have changed. This also reaches a group nested in this one, and since from
        // grows on each pass, the loop moves forward.
        from = open + 1;
    }
    if (!found)
        ReadFontCodes(text, fontName, bold, italic);
}

} // namespace

void DXFTranslator::ReadText()
{
    ReadSingleLineText(false);
}

void DXFTranslator::ReadAttrib()
{
    ReadSingleLineText(true);
}

// Appends a text value, up to the most a text shape holds.
static void DxfAppendText(QString& text, const QString& more, bool& cut)
{
    // The text is at most MaxLength long before each call, so the room left is not negative;
    // left() with a negative count would return the whole string. The caller learns of the cut
    // through the flag and warns once.
    if (text.size() + more.size() > TextShape::MaxLength) {
        cut = true;
        text += more.left(TextShape::MaxLength - text.size());
    } else {
        text += more;
    }
}

// Gathers the pairs of a TEXT or ATTRIB, then builds a shape from them. The two differ in their
// codes: vertical justification is 73 in a TEXT and 74 in an ATTRIB, and the other of the two goes
// to ApplyCommonProperty. Text, position and height are required, while the alignment point is
// optional.
void DXFTranslator::ReadSingleLineText(bool attrib)
{
    QString text;
    QString styleName = QStringLiteral("STANDARD");
    double x = 0, y = 0, ax = 0, ay = 0, height = 0, widthFactor = 1.0, rotation = 0.0;
    int mask = 0;  // 1 text, 2 x, 4 y, 8 height, 16 and 32 the alignment point
    int justifyH = 0, justifyV = 0;
    bool seenH = false, seenV = false, cut = false;
    int code = 0;
    QByteArray value;
    // The code is peeked at first, so the 0 that opens the next entity stays unread for the
    // caller.
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        double v = 0.0;
        switch (code) {
        case 1: DxfAppendText(text, DecodeText(value), cut); mask |= 1; break;
        // Code 3 adds a piece of text in file order but does not set the text bit; without a code
        // 1 the entity is dropped.
        case 3: DxfAppendText(text, DecodeText(value), cut); break;
        case 7: styleName = DecodeText(value).toUpper(); break;
        case 10: case 20: case 11: case 21: case 40: case 41: case 50:
            if (!DxfTextNumber(value, v))
                return SkipEntity();
            // The height is scaled to document units at once, while positions stay as read and go
            // through X() and Y() further down.
            if (code == 10) { x = v; mask |= 2; }
            else if (code == 20) { y = v; mask |= 4; }
            else if (code == 11) { ax = v; mask |= 16; }
            else if (code == 21) { ay = v; mask |= 32; }
            else if (code == 40) { height = v * unitScale; mask |= 8; }
            else if (code == 41) widthFactor = v;
            else rotation = v;
            break;
        case 71: case 30: case 31: break;
        case 72:
            // In an ATTRIB the first code 72 counts and repeats are ignored; in a TEXT the last
            // one wins.
            if (!attrib || !seenH)
                justifyH = value.toInt();
            seenH = true;
            break;
        case 73:
            if (attrib)
                ApplyCommonProperty(code, value);
            else
                justifyV = value.toInt();
            break;
        case 74:
            if (!attrib) {
                ApplyCommonProperty(code, value);
            } else if (!seenV) {
                justifyV = value.toInt();
                seenV = true;
            }
            break;
        default: ApplyCommonProperty(code, value); break;
        }
    }
    // Only the four required bits are compared, so a text passes with or without its alignment
    // point.
    if ((mask & 15) != 15 || LeftOut())
        return;
    if (cut)
        qWarning().noquote() << "DXF import: a text longer than" << TextShape::MaxLength << "characters was cut";
    // Brought below a full turn while still a double: 725 becomes 5. The result always fits a
    // float, which is why the rotation is absent from the check that follows.
    rotation = std::fmod(rotation, 360.0);
    if (!DxfFiniteFloats({X(x), Y(y), X(ax), Y(ay), height, widthFactor})) {
        ++brokenEntities;
        return;
    }
    text = ReplaceTextControlCodes(text);
    // A colour code in the text changes this copy; entityColor takes it on only while the shape is
    // added.
    QColor color = entityColor;
    ApplyColorCode(text, color);

    auto shape = std::make_unique<TextShape>();
    shape->weld = false;
    Matrix2x3 r;
    // The angle goes in negated, so 30 degrees becomes about -0.5236 radians.
    r.SetRotation(float(rotation) * -kDxfTextDegree);
    const Point2 s = DxfMirrorPoint(Point2(float(widthFactor), 1.0f));
    Matrix2x3 m;
    m.Scale(s);
    m = m.Multiply(r);
    // Both coordinates of the alignment point must have been read (16 + 32 = 48); with only one of
    // them the insertion point stands in.
    const bool hasAlign = (mask & 48) == 48;
    const Point2 insertion(float(X(x)), float(Y(y)));
    const Point2 alignment = hasAlign ? Point2(float(X(ax)), float(Y(ay))) : insertion;
    // Text with both justifications at 0 hangs on its insertion point, and other justifications
    // use the alignment point.
    Point2 anchor = insertion;
    if (!attrib && justifyH == 4)
        anchor = alignment;
    else if (justifyH != 0 || justifyV != 0)
        anchor = alignment;
    m.SetTranslation(anchor);
    shape->SetTransform(m);

    QString fontName;
    const auto style = textStyles.constFind(styleName);
    // The style's font family comes before its font file. An unknown style leaves the name empty
    // for a formatting group to fill in.
    if (style != textStyles.constEnd())
        fontName = style->fontFamily.isEmpty() ? style->fontFile.toLower() : style->fontFamily;
    bool bold = false, italic = false;
    DxfReadFormattingGroups(text, fontName, bold, italic);
    ApplyHeightCode(text, height);
    // A height code can name any number; a kilometre is past every design.
    if (!(std::fabs(height) <= 1e6)) {
        ++brokenEntities;
        return;
    }

    if (!attrib && justifyH == 4)
        shape->alignH = 1;
    else
        shape->alignH = justifyH >= 0 && justifyH <= 2 ? justifyH : 0;
    // DXF counts baseline 0, bottom 1, middle 2, top 3, while alignV runs from the top: 0 top, 1
    // middle, 2 for bottom and baseline alike.
    shape->alignV = justifyV == 2 ? 1 : justifyV == 3 ? 0 : 2;
    shape->bold = bold;
    shape->italic = italic;

    shape->font = FontFromDxfName(fontName);
    // The font is measured on a copy at 100 pixels, so the shape's own font keeps its size.
    KXFont sized = shape->font;
    sized.SetPixelSize(100);
    sized.SetBold(bold);
    sized.SetItalic(italic);
    const KXFontMetrics metrics(sized);
    const int capHeight = metrics.GetCapHeight();
    // A font without capitals has nothing to size the text by.
    if (capHeight <= 0) {
        ++textsWithoutCapHeight;
        return;
    }
    // DXF gives the height of capitals, the shape wants the size of the font: capitals 70 high at
    // 100 pixels and a height of 7 give 10.
    const float h = float(100.0 / capHeight * height);
    if (!std::isfinite(h))
        return SkipEntity();
    const float lineHeight = float(metrics.GetHeight());
    // The shift as a fraction of the line height. With ascent 80, descent 20 and line height 100,
    // middle gives -0.2 and top -0.6, so at h = 10 the text moves by 2 or 6. Bottom and baseline
    // stay put, and the test on lineHeight keeps the division from zero.
    float t = 0.0f;
    if (shape->alignV == 1 && lineHeight > 0.0f)
        t = (metrics.GetAscent() - lineHeight) / lineHeight;
    else if (shape->alignV == 0 && lineHeight > 0.0f)
        t = (metrics.GetDescent() - metrics.GetAscent()) / lineHeight;
    if (t != 0.0f) {
        m = m.Multiply(Matrix2x3::FromTranslation(Point2(0.0f, -t * h)));
        shape->SetTransform(m);
    }
    // CountShape comes last, so texts refused for other reasons are not counted.
    if (text.isEmpty() || !CountShape())
        return;
    shape->height = h;
    shape->SetText(text);
    const QColor saved = entityColor;
    // The text's own colour is in force just while AddShape runs, then the former one returns.
    // release() hands the shape over.
    entityColor = color;
    AddShape(shape.release());
    entityColor = saved;
}

// Gathers the pairs of an MTEXT, takes what its formatting codes say about colour, width, font,
// height and alignment, and strips the codes last. The text can be replaced by one that
// ReadObjects stored, so that function must have run before this one.
void DXFTranslator::ReadMText()
{
    QString text;
    QString styleName = QStringLiteral("STANDARD");
    double x = 0, y = 0, height = 0, referenceWidth = 0, rotation = 0;
    double dirX = 1.0, dirY = 0.0;
    // Without code 44 the lines are single spaced, as DXF defines it.
    double spacing = 0.0;
    // The attachment point, the reference width and the drawing direction
    // have defaults in DXF (top left, none, left to right), and files from
    // other programs leave them out: such a text is read, not dropped.
    int attachment = 1;
    int mask = 0;  // 1 text, 2 x, 4 y, 8 height
    QString dictionary;
    bool cut = false;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        // Reading stops at code 101, so later pairs cannot overwrite the position, size or text
        // gathered so far.
        if (code == 101)
            break;
        double v = 0.0;
        switch (code) {
        case 1: DxfAppendText(text, DecodeText(value), cut); mask |= 1; break;
        case 3: DxfAppendText(text, DecodeText(value), cut); break;
        case 7: styleName = DecodeText(value).toUpper(); break;
        case 10: case 20: case 11: case 21: case 40: case 41: case 44: case 50:
            if (!DxfTextNumber(value, v))
                return SkipEntity();
            // The direction can come as a vector (11, 21) or as an angle (50). Each form resets
            // the other, so the last one in the file wins.
            if (code == 10) { x = v; mask |= 2; }
            else if (code == 20) { y = v; mask |= 4; }
            else if (code == 11) { dirX = v; rotation = 0; }
            else if (code == 21) { dirY = v; rotation = 0; }
            else if (code == 40) { height = v * unitScale; mask |= 8; }
            else if (code == 41) referenceWidth = v * unitScale;
            else if (code == 44) spacing = (v - 1.0) * 1.375;
            else { rotation = v; dirX = 1.0; dirY = 0.0; }
            break;
        case 71: attachment = value.toInt(); break;
        case 72: break;
        case 30: case 31: break;
        case 102: {
            // An application group: the extension dictionary is its last
            // code 360.
            QString handle;
            // The group runs to the next code 102. If a new entity begins first, the group was
            // left open and its handle is dropped.
            while (PeekCode(code) && code != 0) {
                if (!ReadPair(code, value) || code == 102)
                    break;
                if (code == 360)
                    handle = QString::fromLatin1(value);
            }
            dictionary = code == 0 ? QString() : handle;
            break;
        }
        default: ApplyCommonProperty(code, value); break;
        }
    }
    if (mask != 15 || LeftOut())
        return;
    if (cut)
        qWarning().noquote() << "DXF import: a text longer than" << TextShape::MaxLength << "characters was cut";
    rotation = std::fmod(rotation, 360.0);
    if (!DxfFiniteFloats({X(x), Y(y), height, referenceWidth, dirX, dirY})) {
        ++brokenEntities;
        return;
    }
    QColor color = entityColor;
    ApplyColorCode(text, color);

    auto shape = std::make_unique<TextShape>();
    shape->weld = false;
    Matrix2x3 m;
    // Both forms end in the same turn: direction (0, 1) gives 360 - 90 = 270 degrees, and a code
    // 50 of 90 gives -90. The vector (1, 0) is the default and means that the angle counts.
    const double angle = (dirX != 1.0 || dirY != 0.0) ? (6.2831855 - std::atan2(dirY, dirX)) * 57.29578 : -rotation;
    if (angle != 0.0)
        m.SetRotation(float(angle) * kDxfTextDegree);
    const Point2 insertion(float(X(x)), float(Y(y)));
    m.SetTranslation(insertion);

    if (!dictionary.isEmpty()) {
        // Two steps lead to the stored text: from the dictionary's handle to the record's, and
        // from that to the text. If either is missing, the text of the entity stays. The colour
        // has been read by now, so it comes from the entity's own text.
        const QString stored = xrecordText.value(mtextRecordOfDictionary.value(dictionary));
        if (!stored.isEmpty()) {
            qDebug().noquote() << "MTEXT using xrecord raw string instead of code 1 string";
            text = stored.left(TextShape::MaxLength);
        }
    }

    QString fontName;
    double styleWidth = 1.0;
    const auto style = textStyles.constFind(styleName);
    if (style != textStyles.constEnd()) {
        fontName = style->fontFamily.isEmpty() ? style->fontFile.toLower() : style->fontFamily;
        styleWidth = style->widthFactor;
    }
    double w = 1.0;
    // The first width code sets the width of the whole text: "\W0.8;" gives 0.8, and with a style
    // width of 1.5 the factor is 1.2. A code without a semicolon or a readable number counts as 1.
    const int widthAt = text.indexOf(QLatin1String("\\W"));
    if (widthAt >= 0) {
        const int end = text.indexOf(QLatin1Char(';'), widthAt + 2);
        bool ok = false;
        const double number = end < 0 ? 0.0 : text.mid(widthAt + 2, end - widthAt - 2).toDouble(&ok);
        w = ok && std::isfinite(number) ? number : 1.0;
    }
    const Point2 s = DxfMirrorPoint(Point2(float(w * styleWidth), 1.0f));
    Matrix2x3 scale;
    scale.Scale(s);
    m = scale.Multiply(m);
    shape->SetTransform(m);

    bool bold = false, italic = false;
    DxfReadFormattingGroups(text, fontName, bold, italic);
    ApplyHeightCode(text, height);
    // A height code can name any number; a kilometre is past every design.
    if (!(std::fabs(height) <= 1e6)) {
        ++brokenEntities;
        return;
    }

    // Attachment points run from 1 to 9 row by row from the top left: 5 gives 1 and 1, the middle,
    // and 9 gives 2 and 2, the bottom right. The second remainder and the clamp keep other numbers
    // within 0 to 2 too.
    const int anchorH = ((attachment - 1) % 3 + 3) % 3;
    const int anchorV = std::max(0, std::min(2, (attachment - 1) / 3));
    shape->alignH = anchorH;
    shape->alignV = anchorV;
    shape->bold = bold;
    shape->italic = italic;
    shape->font = FontFromDxfName(fontName);
    KXFont sized = shape->font;
    sized.SetPixelSize(100);
    sized.SetBold(bold);
    sized.SetItalic(italic);
    const KXFontMetrics metrics(sized);
    const int capHeight = metrics.GetCapHeight();
    if (capHeight <= 0) {
        ++textsWithoutCapHeight;
        return;
    }

    // Counts the breaks, so the text has one line more than this.
    const int paragraphs = text.count(QLatin1String("\\P"));
    const double h = height * 100.0 / capHeight;
    if (!DxfFiniteFloats({h, spacing * 100.0, h * spacing * paragraphs}))
        return SkipEntity();
    shape->height = float(h);
    shape->lineSpacing = float(spacing * 100.0);

    // e and f shift the text against its insertion point. Where the last step of this method moves
    // the shape onto its anchor, that move outweighs them, so they decide the place of texts with
    // a dictionary or without a target group.
    double e = 0.0;
    if (anchorV == 0) {
        e = -height;
        if (paragraphs > 0)
            e = e - (paragraphs + 1) * h - h * spacing * paragraphs;
    } else if (anchorV == 1) {
        e = paragraphs > 0 ? (height - (paragraphs + 1) * h - h * spacing * paragraphs) * 0.5 : height * 0.5;
    }

    // A whole number of millimetres, as the layout of the paragraph codes
    // has always placed it.
    const double d = std::max(-1e9, std::min(1e9, referenceWidth));
    long long f = 0;
    // Runs while the text still has its codes. An alignment in the text overrides the one from the
    // attachment point; without a known one that stays and f is 0.
    switch (DetectParagraphAlignment(text)) {
    case 0: shape->alignH = 0; f = 0; break;
    case 1: shape->alignH = 1; f = (long long)(d * 0.5); break;
    case 2: shape->alignH = 2; f = (long long)d; break;
    default: qDebug().noquote() << "UNHANDLED JUSTIFICATION:" << 255; break;
    }
    // Takes off the part of the width that the attachment point stands for: with width 100,
    // centred text attached at top centre gives 50 - 50 = 0, and left text attached at the right
    // gives -100.
    if (attachment % 3 == 0)
        f -= (long long)d;
    else if (attachment % 3 == 2)
        f -= (long long)(d * 0.5);

    // The vertical place is already in e, so the shape itself is set to bottom alignment.
    shape->alignV = 2;
    m = Matrix2x3::FromTranslation(Point2(float(f) * s.x, float(e) * s.y)).Multiply(m);
    shape->SetTransform(m);

    text.replace(QLatin1String("\\P"), QLatin1String("\n"));
    // Width, font, height and alignment have been read by now; code that still needs a formatting
    // code has to come before this loop.
    for (const char letter : {'W', 'H', 'A', 'C', 'c', 'X', 'O', 'o', 'L', 'l', 'K', 'k', 'p', 'Q'})
        StripMTextCode(QLatin1Char(letter), text);
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    text.replace(QLatin1String("\\{"), QLatin1String("{"));
    // The closing brace is escaped the same way.
    text.replace(QLatin1String("\\}"), QLatin1String("}"));
    // A group that held nothing but codes is down to its braces, which would otherwise show in the
    // text.
    text.remove(QLatin1String("{}"));
    text.remove(QLatin1String("{ }"));

    if (text.isEmpty() || !CountShape())
        return;
    shape->SetText(text);
    // AddShape takes the shape over, so a plain pointer is kept for the final move.
    TextShape* made = shape.get();
    const QColor saved = entityColor;
    entityColor = color;
    AddShape(shape.release());
    entityColor = saved;
    // Placed by the corner or middle of its bounds that the attachment
    // point names (a text stored in an XRECORD is placed by its codes).
    if (dictionary.isEmpty() && targetGroup) {
        // The bounds are measured once text, font, size and transform are set. The anchor values
        // from the attachment point are used because alignH and alignV may have changed since. A
        // middle at (12, 5) with insertion (10, 5) moves the text by (-2, 0).
        const Rect2 bounds = made->GetBounds();
        made->Translate(insertion - bounds.GetAnchorPoint(anchorH, anchorV));
    }
}

// Fills the two maps that ReadMText follows, one from dictionaries to records and one from records
// to their text. It stops at ENDSEC or when no more pairs can be read, and passes over other kinds
// of objects.
void DXFTranslator::ReadObjects()
{
    int code = 0;
    QByteArray value;
    while (ReadPair(code, value)) {
        if (code != 0)
            continue;
        if (value == "ENDSEC")
            break;
        if (value == "DICTIONARY") {
            ReadDictionary();
        } else if (value == "XRECORD") {
            QString handle;
            // Only the first code 1 is kept, and only if the record's handle came before it. The
            // outer loop then skips the pairs that are left, as their codes are not 0.
            while (PeekCode(code) && code != 0) {
                if (!ReadPair(code, value))
                    break;
                if (code == 5) {
                    handle = QString::fromLatin1(value);
                } else if (code == 1) {
                    if (!handle.isEmpty())
                        xrecordText.insert(handle, DecodeText(value).left(TextShape::MaxLength));
                    break;
                }
            }
        }
    }
}

// Looks for the one entry that points to an MTEXT's stored text and maps this dictionary's handle
// to the record's. Other entries are ignored, and a dictionary without this entry adds nothing.
void DXFTranslator::ReadDictionary()
{
    QString handle;
    int code = 0;
    QByteArray value;
    while (PeekCode(code) && code != 0) {
        if (!ReadPair(code, value))
            break;
        if (code == 5) {
            handle = QString::fromLatin1(value);
        } else if (code == 3 && value == "ACAD_MTEXT_2008_RT") {
            // The entry's name is followed by its handle. Peeking first keeps a dictionary that
            // ends right after the name from swallowing the 0 that opens the next object.
            if (!PeekCode(code) || code == 0 || !ReadPair(code, value))
                break;
            if (code == 360 && !handle.isEmpty()) {
                mtextRecordOfDictionary.insert(handle, QString::fromLatin1(value));
                return;
            }
        }
    }
}
