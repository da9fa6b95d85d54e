/*
 * Turns the text of an SVG file into a tree of shapes in millimetres. Read parses the bytes into
 * an element tree, has the reference graph count the shapes to come, works out the page viewport,
 * then walks the elements twice: definitions first, drawn content second. A null parent together
 * with readingDefinitions tells the walk to store a shape under its id instead of adding it to the
 * drawing. The current viewport, inherited visibility and the refused flag are members shared by
 * the walk, so code that changes the first two for a subtree has to put them back.
 */
#include "translators/svg/svgtranslator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpression>
#include <cmath>

#include "document/groupshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "translators/svgtransform.h"

namespace {

// Nesting of element readers (use elements reading what they refer to
// included) past which a file is refused, so that the walk stays well within
// the stack.
constexpr int kMaxWalkDepth = 600;
// use elements that refer to elements that use others, nested.
constexpr int kMaxUseNesting = 32;

// The context string is the key translations are filed under. Text looked up under another context
// would come back untranslated.
QString Tr(const char* text)
{
    return QCoreApplication::translate("SVGTranslator", text);
}

} // namespace

Translator* CreateSVGTranslator()
{
    return new SVGTranslator;
}

// The two factors are 25.4 / 72 and 25.4 / 96: a point is 1/72 inch and a CSS pixel 1/96 inch.
// With Svg96dpi off, a user unit is as large as a point. Without preferences the 96 dpi value
// stands.
SVGTranslator::SVGTranslator()
    : mmPerPoint(0.35277778f),
      mmPerUserUnit(0.26458333f)
{
    if (const Preferences* prefs = CurrentPreferences(); prefs && !prefs->Svg96dpi)
        mmPerUserUnit = 0.35277778f;
}

// The definitions hold plain pointers and own what they point to. Shapes stored during Read
// therefore live as long as the translator, unless a later definition with the same id replaces
// them.
SVGTranslator::~SVGTranslator()
{
    for (SvgDefinition& d : definitions)
        delete d.shape;
}

Matrix2x3 SVGTranslator::OwnTransform(int element) const
{
    return ParseSVGTransform(Attr(element, "transform"));
}

// The first reason is kept, since later ones tend to follow from it. Nothing is thrown:
// ReadChildren stops at its next element once refused is set, the walk unwinds, and Read shows the
// reason at the end.
void SVGTranslator::Refuse(const QString& reason)
{
    if (!refused) {
        refused = true;
        refusal = reason;
    }
}

// Adds to the running total and tells whether to go on. Reaching exactly maxShapes still passes,
// one more refuses the file. It also answers false after a refusal for another reason, so a caller
// needs no second check.
bool SVGTranslator::Budget(qint64 shapes)
{
    shapesMade += shapes;
    if (shapesMade > maxShapes)
        Refuse(Tr("it would make more than %1 shapes").arg(maxShapes));
    return !refused;
}

Shape* SVGTranslator::Import(const char* data, qint64 size)
{
    return Read(data, size, nullptr);
}

// The array is taken by value so that Read can drop it as soon as the tree is built. If the caller
// moved its bytes in, their memory is free before the shapes are made; if it kept a copy, only
// this reference goes.
Shape* SVGTranslator::ImportBytes(QByteArray bytes)
{
    return Read(bytes.constData(), bytes.size(), &bytes);
}

// Owner is null when the bytes belong to the caller. The result is handed over to the caller; null
// means a parse error, a refusal, or a drawing in which nothing was left to show. Flags and
// counters are reset first because a former run may have ended in a refusal.
Shape* SVGTranslator::Read(const char* data, qint64 size, QByteArray* owner)
{
    readingDefinitions = false;
    refused = false;
    refusal.clear();
    shapesMade = 0;
    walkDepth = 0;
    skippedTextElements = 0;
    cutTextElements = 0;
    skippedHiddenElements = 0;
    skippedCircularUses = 0;
    skippedEntityReferences = 0;
    circularUses.clear();
    hiddenByAncestor = false;
    pageWidthMm = pageHeightMm = 0.0f;
    const QString title = Tr("Error parsing SVG");
    const QString where = sourcePath.isEmpty() ? QString() : sourcePath + QLatin1Char('\n');
    auto report = [&](const QString& text) { ShowRefusalBox(title, text, quiet); };

    classStyleElement = -1;  // a new tree: its element numbers are new
    if (!tree.Parse(data, size, limits)) {
        QString text;
        switch (tree.failure) {
        case SvgElementTree::Failure::TooLarge:
            text = Tr("The file was not read: it is larger than %1 MB.").arg(limits.maxBytes / (1024 * 1024));
            break;
        case SvgElementTree::Failure::TooDeep:
            text = Tr("The file was not read: its elements are nested more than %1 deep.").arg(limits.maxDepth);
            break;
        case SvgElementTree::Failure::TooManyElements:
            text = Tr("The file was not read: it holds more than %1 elements.").arg(limits.maxElements);
            break;
        default:
            text = Tr("An error occurred while reading:\n%1 - on line %2, column %3")
                       .arg(tree.error)
                       .arg(tree.errorLine)
                       .arg(tree.errorColumn);
            break;
        }
        report(where + text);
        return nullptr;
    }
    // The tree holds copies of everything the walk reads.
    if (owner)
        *owner = QByteArray();
    skippedEntityReferences = tree.unresolvedEntities;
    if (tree.unresolvedEntities > 0)
        qWarning().noquote() << "SVG import:" << tree.unresolvedEntities
                             << "entity references left out (external entities are never loaded)";
    const int root = tree.Root();
    if (root < 0)
        return nullptr;

    // Copies that use elements would make are counted before any is made:
    // a few hundred bytes of nested uses can ask for billions.
    references.Build(tree);
    if (references.ShapeCount() > double(maxShapes)) {
        report(where + Tr("The file was not read: %1.").arg(Tr("it would make more than %1 shapes").arg(maxShapes)));
        return nullptr;
    }

    // The group is held by a smart pointer until the last line, so the returns in between free
    // whatever was built so far.
    auto result = std::make_unique<GroupShape>();
    viewportMatrix = Matrix2x3();
    ReadViewport(root, viewportMatrix, true);
    // SVG's y grows downward, the document's upward.
    viewportMatrix = viewportMatrix.Multiply(Matrix2x3(1, 0, 0, -1, 0, 0));
    // Mirroring comes after the y flip and acts on document axes. MirrorY is the same flip once
    // more, so it cancels the one above and y runs as in the file.
    if (const Preferences* prefs = CurrentPreferences()) {
        if (prefs->MirrorX)
            viewportMatrix = viewportMatrix.Multiply(Matrix2x3(-1, 0, 0, 1, 0, 0));
        if (prefs->MirrorY)
            viewportMatrix = viewportMatrix.Multiply(Matrix2x3(1, 0, 0, -1, 0, 0));
    }
    // Definitions go first so that a use in the drawing finds them stored already. ReadElement
    // passes over defs, so the second walk does not draw them.
    ReadDefinitions(root, QColor());
    if (!refused)
        ReadChildren(root, viewportMatrix, result.get(), QColor());
    // Swapping with an empty vector gives the token buffer's memory back, which clear() would not
    // do.
    std::vector<SvgToken>().swap(pathTokens);
    if (refused) {
        report(where + Tr("The file was not read: %1.").arg(refusal));
        return nullptr;
    }
    // Shown before the test for an empty result, so that a file whose whole content was left out
    // still tells the user why nothing appeared.
    ShowImportReport(Tr("SVG import"), ImportReport(), quiet);
    if (result->ChildCount() == 0)
        return nullptr;
    // Stored definitions are never part of the result: their colours must
    // not claim layers.
    QVector<Shape*> stored;
    for (SvgDefinition& d : definitions)
        stored.append(d.shape);
    colorMap.ForgetTrees(stored);
    colorMap.AssignLayers();
    result->MarkGeometryDirty();
    return result.release();
}

// Gives one line for each counter above zero, and an empty list when nothing was left out. One and
// many have separate texts so that each can be translated as a whole sentence.
QStringList SVGTranslator::ImportReport() const
{
    QStringList lines;
    if (skippedTextElements == 1)
        lines << Tr("1 text was not imported: its size, spacing or position is out of range");
    else if (skippedTextElements > 1)
        lines << Tr("%1 texts were not imported: their size, spacing or position is out of range").arg(skippedTextElements);
    if (cutTextElements == 1)
        lines << Tr("1 text was cut to %1 characters, the most a text holds").arg(TextShape::MaxLength);
    else if (cutTextElements > 1)
        lines << Tr("%1 texts were cut to %2 characters, the most a text holds")
                     .arg(cutTextElements)
                     .arg(TextShape::MaxLength);
    if (skippedHiddenElements == 1)
        lines << Tr("1 hidden element was not imported");
    else if (skippedHiddenElements > 1)
        lines << Tr("%1 hidden elements were not imported").arg(skippedHiddenElements);
    if (skippedCircularUses == 1)
        lines << Tr("1 use element that refers to itself or to an element holding it was left out");
    else if (skippedCircularUses > 1)
        lines << Tr("%1 use elements that refer to themselves or to elements holding them were left out")
                     .arg(skippedCircularUses);
    // What the file asked to take from elsewhere is never read; the user
    // should know that something of it is missing.
    if (skippedEntityReferences == 1)
        lines << Tr("1 entity was left out: entities outside the file are never read");
    else if (skippedEntityReferences > 1)
        lines << Tr("%1 entities were left out: entities outside the file are never read")
                     .arg(skippedEntityReferences);
    return lines;
}

// ---- lengths ---------------------------------------------------------------

bool SVGTranslator::ParseLength(const QString& text, float& value, int& unit)
{
    // False means there is no length at all. Text without a number, such as "auto", still gives
    // true with the value 0, so callers that need a real size must also test that it is above
    // zero.
    if (text.isEmpty()) {
        value = 0.0f;
        unit = 0;
        return false;
    }
    // Here value and unit stay as the caller set them, so both should be initialised before the
    // call.
    if (text.startsWith(QLatin1String("NaN")))
        return false;
    // Walks back from the end over everything that is neither a digit nor a point. For "12.5mm" it
    // stops at 4, leaving "mm" as the suffix and "12.5" as the number; "1e3" ends in a digit, so
    // its exponent stays part of the number.
    int end = text.size();
    while (end > 0 && !text[end - 1].isNumber() && text[end - 1] != QLatin1Char('.'))
        --end;
    const QStringRef suffix = text.midRef(end);
    if (suffix == QLatin1String("in"))
        unit = 3;
    else if (suffix == QLatin1String("cm"))
        unit = 2;
    else if (suffix == QLatin1String("mm"))
        unit = 1;
    else if (suffix == QLatin1String("px"))
        unit = 4;
    else if (suffix == QLatin1String("pt"))
        unit = 5;
    else if (suffix == QLatin1String("pc"))
        unit = 6;
    else if (suffix == QLatin1String("%"))
        unit = 7;
    else if (suffix == QLatin1String("em"))
        unit = 8;
    else if (suffix == QLatin1String("ex"))
        unit = 9;
    else
        unit = 0;
    // A number that cannot be read or does not fit a float becomes 0, so no infinity or NaN gets
    // into the matrices.
    bool ok = false;
    const float v = text.leftRef(end).trimmed().toFloat(&ok);
    value = ok && std::isfinite(v) ? v : 0.0f;
    return true;
}

// Converts by the unit codes of ParseLength: "2pc" is 2 * 12 * 0.35277778, about 8.47 mm. Pixels
// use mmPerUserUnit and so follow the dpi preference. Codes not listed return the number
// unchanged, which is right for millimetres (1); LengthToUser handles percentages and font units
// itself and does not send them here.
float SVGTranslator::PositionToMm(float value, int unit) const
{
    switch (unit) {
    case 2: return value * 10.0f;
    case 3: return value * 25.4f;
    case 4: return value * mmPerUserUnit;
    case 5: return value * mmPerPoint;
    case 6: return value * 12.0f * mmPerPoint;
    default: return value;
    }
}

// Gives millimetres per unit, not a length. For a percentage the value itself goes into the
// factor, and the caller multiplies by the viewBox side instead: "50%" with a side of 200 gives
// 200 * 0.5 * 0.26458333, about 26.46 mm.
float SVGTranslator::ViewportFactor(float value, int unit) const
{
    switch (unit) {
    case 1: return 1.0f;
    case 2: return 10.0f;
    case 3: return 25.4f;
    case 5: return mmPerPoint;
    case 6: return 12.0f * mmPerPoint;
    case 7: return value / 100.0f * mmPerUserUnit;
    default: return mmPerUserUnit;
    }
}

// On false the value is left untouched, so callers put their default in it beforehand. Axis 0
// measures percentages against the viewport's width, 1 against its height, any other against its
// diagonal. The element matters only for em and ex, which need its font size.
bool SVGTranslator::LengthToUser(const QString& text, int axis, float& value, int element) const
{
    float v = 0.0f;
    int unit = 0;
    if (!ParseLength(text.trimmed(), v, unit))
        return false;
    // Absolute units go through millimetres into user units: "1in" is 25.4 / 0.26458333 = 96
    // units, or 72 when a user unit is a point.
    switch (unit) {
    case 1: case 2: case 3: case 5: case 6:
        value = PositionToMm(v, unit) / mmPerUserUnit;
        break;
    case 7: {
        // The diagonal is divided by the square root of 2, as SVG asks for lengths that belong to
        // neither axis. In a viewport of 300 by 400 the base is about 353.6, so 10% gives 35.36.
        const float base = axis == 0 ? viewportWidth
            : axis == 1              ? viewportHeight
                                     : std::sqrt((viewportWidth * viewportWidth + viewportHeight * viewportHeight) / 2.0f);
        value = v / 100.0f * base;
        break;
    }
    // The x-height is taken as half the em, as renderers do without the
    // font's own.
    case 8: value = v * FontSizeUser(element); break;
    case 9: value = v * FontSizeUser(element) / 2.0f; break;
    default:
        value = v;
        break;
    }
    return true;
}

// ---- viewports ---------------------------------------------------------------

SvgViewBox ParseSvgViewBox(const QString& viewBox, const QString& aspect)
{
    // The box is returned with valid still unset on each early exit before that flag is set;
    // callers then act as if there were no viewBox.
    SvgViewBox box;
    const QString text = viewBox.trimmed();
    if (text.isEmpty())
        return box;
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    // Fewer than four numbers make the box unusable, further ones are ignored. A unit behind a
    // number is read but has no effect.
    if (parts.size() < 4)
        return box;
    float v[4];
    for (int i = 0; i < 4; ++i) {
        int unit = 0;
        if (!SVGTranslator::ParseLength(parts[i], v[i], unit))
            return box;
    }
    // SvgViewBoxMatrix divides by both sides, so zero must not get through. The negated test would
    // turn away NaN as well.
    if (!(v[2] > 0.0f) || !(v[3] > 0.0f)) {
        qWarning().noquote() << "SVG import: viewBox" << text << "ignored: its width and height must be above 0";
        return box;
    }
    box.valid = true;
    box.x = v[0];
    box.y = v[1];
    box.width = v[2];
    box.height = v[3];
    QStringList words = aspect.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!words.isEmpty() && words.first() == QLatin1String("defer"))
        words.removeFirst();
    if (words.isEmpty())
        return box;
    const QString& align = words.first();
    if (align == QLatin1String("none")) {
        box.none = true;
    } else if (align.size() == 8 && align.startsWith(QLatin1Char('x')) && align[4] == QLatin1Char('Y')) {
        // Takes the two halves of a word such as "xMidYMax": characters 1 to 3 give "Mid" and 1,
        // characters 5 to 7 give "Max" and 2. A half that is neither Min nor Max counts as Mid.
        auto which = [](const QStringRef& s) {
            return s == QLatin1String("Min") ? 0 : s == QLatin1String("Max") ? 2 : 1;
        };
        box.alignX = which(align.midRef(1, 3));
        box.alignY = which(align.midRef(5, 3));
    }
    box.slice = words.size() > 1 && words[1] == QLatin1String("slice");
    return box;
}

// Maps the box onto the rectangle; the box must be valid. The smaller scale fits it inside, slice
// takes the larger and covers the rectangle. Alignment 0, 1 or 2 puts none, half or all of the
// spare room in front. A box of 100 by 50 at the origin in 200 by 200 has scales 2 and 4: fitted
// and centred it uses 2 and ty = (200 - 100) * 0.5 = 50; sliced it uses 4 and tx = (200 - 400) *
// 0.5 = -100.
Matrix2x3 SvgViewBoxMatrix(const SvgViewBox& box, float x, float y, float width, float height)
{
    float sx = width / box.width;
    float sy = height / box.height;
    if (!box.none) {
        const float s = box.slice ? std::max(sx, sy) : std::min(sx, sy);
        sx = sy = s;
    }
    const float tx = x - box.x * sx + (width - box.width * sx) * 0.5f * float(box.alignX);
    const float ty = y - box.y * sy + (height - box.height * sy) * 0.5f * float(box.alignY);
    return Matrix2x3(sx, 0.0f, 0.0f, sy, tx, ty);
}

// Sets the matrix from the element's user space to the space around it: millimetres for the
// outermost svg, the parent's user units for a nested one. It also overwrites viewportWidth and
// viewportHeight, the base for percentages below this element, so a nested caller must save and
// restore them.
void SVGTranslator::ReadViewport(int element, Matrix2x3& matrix, bool outermost, SvgViewBox* viewBoxOut)
{
    const QString ws = Attr(element, "width").trimmed();
    const QString hs = Attr(element, "height").trimmed();
    const SvgViewBox box = ParseSvgViewBox(Attr(element, "viewBox"), Attr(element, "preserveAspectRatio"));
    if (viewBoxOut)
        *viewBoxOut = box;
    if (outermost) {
        float w = 0, h = 0, x0 = 0, y0 = 0, v = 0;
        int uw = 0, uh = 0, u = 0;
        // A size that is not above zero ("auto", "0") counts as missing.
        const bool wOk = !ws.isEmpty() && ParseLength(ws, w, uw) && w > 0.0f;
        const bool hOk = !hs.isEmpty() && ParseLength(hs, h, uh) && h > 0.0f;
        if (ParseLength(Attr(element, "x").trimmed(), v, u))
            x0 = PositionToMm(v, u);
        if (ParseLength(Attr(element, "y").trimmed(), v, u))
            y0 = PositionToMm(v, u);
        if (!box.valid) {
            // Without a viewBox one user unit is one CSS pixel, as every
            // renderer draws it: the width and height only size the page
            // (the viewport), they never scale what is drawn on it.
            matrix = Matrix2x3(mmPerUserUnit, 0.0f, 0.0f, mmPerUserUnit, x0, y0);
            // A percentage has nothing to be measured against here, so the page size stays 0,
            // meaning unknown, and the viewport falls back to 100 units. A width of "210mm" gives
            // a page of 210 mm and a viewport of about 793.7 units at 96 dpi.
            pageWidthMm = wOk && uw != 7 ? w * ViewportFactor(w, uw) : 0.0f;
            pageHeightMm = hOk && uh != 7 ? h * ViewportFactor(h, uh) : 0.0f;
            viewportWidth = pageWidthMm > 0.0f ? pageWidthMm / mmPerUserUnit : 100.0f;
            viewportHeight = pageHeightMm > 0.0f ? pageHeightMm / mmPerUserUnit : 100.0f;
            return;
        }
        // The viewport in millimetres; a missing side follows the viewBox's shape.
        auto mm = [&](float value, int unit, float boxSide) {
            return (unit == 7 ? boxSide : value) * ViewportFactor(value, unit);
        };
        float W = 0, H = 0;
        // With only a width of 100 mm and a viewBox of 200 by 100, the height becomes 100 * 100 /
        // 200 = 50 mm. With neither side given, a viewBox unit is as large as a user unit.
        if (wOk && hOk) {
            W = mm(w, uw, box.width);
            H = mm(h, uh, box.height);
        } else if (wOk) {
            W = mm(w, uw, box.width);
            H = W * box.height / box.width;
        } else if (hOk) {
            H = mm(h, uh, box.height);
            W = H * box.width / box.height;
        } else {
            W = box.width * mmPerUserUnit;
            H = box.height * mmPerUserUnit;
        }
        matrix = SvgViewBoxMatrix(box, x0, y0, W, H);
        pageWidthMm = W;
        pageHeightMm = H;
        // Lengths inside the element are in viewBox units, so percentages must refer to the box
        // and not to the page in millimetres.
        viewportWidth = box.width;
        viewportHeight = box.height;
        return;
    }
    // A nested viewport: its lengths are in the user units of its parent.
    float x = 0, y = 0, W = viewportWidth, H = viewportHeight;
    // A missing attribute leaves its default: the parent's origin and the parent's full size. All
    // four are read before the viewport members change, since their percentages refer to the
    // parent's viewport.
    LengthToUser(Attr(element, "x"), 0, x);
    LengthToUser(Attr(element, "y"), 1, y);
    LengthToUser(ws, 0, W);
    LengthToUser(hs, 1, H);
    if (box.valid && W > 0 && H > 0) {
        matrix = SvgViewBoxMatrix(box, x, y, W, H);
        viewportWidth = box.width;
        viewportHeight = box.height;
    } else {
        matrix = Matrix2x3::FromTranslation(Point2(x, y));
        viewportWidth = W;
        viewportHeight = H;
    }
}

// ---- the element walk -----------------------------------------------------------

void SVGTranslator::ReadDefinitions(int element, const QColor& color)
{
    // Looks among the direct children and takes the first defs. Definitions standing elsewhere are
    // read by ResolveDefinition when a use asks for their id.
    int defs = El(element).firstChild;
    while (defs >= 0 && El(defs).localName != QLatin1String("defs"))
        defs = El(defs).nextSibling;
    if (defs < 0)
        return;
    // Style sheets that stand before the definitions apply to them too.
    for (int c = El(element).firstChild; c != defs; c = El(c).nextSibling) {
        // Noting the sheet keeps ReadElement from reading it again when the later walk comes to
        // it.
        if (El(c).localName == QLatin1String("style") && !readStyleSheets.contains(c)) {
            ReadStyleSheet(c);
            readStyleSheets.insert(c);
        }
    }
    // The former value is put back instead of false, because this also runs inside a symbol, where
    // the flag must stay set. The null parent makes the children of defs get stored one by one
    // under their own ids.
    const bool was = readingDefinitions;
    readingDefinitions = true;
    ReadChildren(defs, Matrix2x3(), nullptr, color);
    readingDefinitions = was;
}

void SVGTranslator::ReadChildren(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color)
{
    // The depth also grows when a use makes ResolveDefinition read its target, which the tree's
    // own depth limit does not cover. Past the limit the loop below does not start, but the
    // counter is still taken back.
    if (++walkDepth > kMaxWalkDepth)
        Refuse(Tr("its elements refer to each other more than %1 deep").arg(kMaxWalkDepth));
    for (int c = El(element).firstChild; c >= 0 && !refused; c = El(c).nextSibling)
        ReadElement(c, matrix, parent, color);
    --walkDepth;
}

// Sends one element to the reader for its kind. The matrix leads from the parent's user space to
// the target space; the element's own transform is not in it yet.
void SVGTranslator::ReadElement(int child, const Matrix2x3& matrix, GroupShape* parent, const QColor& color)
{
    const QString& name = El(child).localName;
    // A symbol is drawn only through a use, whatever its display says.
    if (name != QLatin1String("symbol") && name != QLatin1String("style") && !IsDisplayed(child)) {
        // Hidden elements are counted for the report only in the drawn content, not while
        // definitions are read.
        if (!readingDefinitions)
            ++skippedHiddenElements;
        return;
    }
    // visibility is inherited, and a child may show itself again: groups
    // hand it down, a hidden shape is left out.
    const bool savedHidden = hiddenByAncestor;
    hiddenByAncestor = IsHidden(child, savedHidden);
    // There are several ways out of this method. The destructor puts the flag back on each, so
    // that a hidden element does not hide the siblings after it.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{hiddenByAncestor, savedHidden};
    static const char* const drawn[] = {"path", "polygon", "polyline", "circle", "ellipse",
                                        "rect", "line",    "image",    "use",  "text"};
    if (hiddenByAncestor) {
        // Groups are not in the list, so they are still entered and a visible child inside a
        // hidden group is drawn. A hidden use stops here together with all it refers to.
        for (const char* d : drawn) {
            if (name == QLatin1String(d)) {
                if (!readingDefinitions)
                    ++skippedHiddenElements;
                return;
            }
        }
    }
    if (name == QLatin1String("path")) {
        // A path standing directly among the definitions has no group to go into, so a holder
        // collects what ReadPath makes and is stored as one definition. An empty holder is simply
        // freed.
        if (readingDefinitions && !parent) {
            auto holder = std::make_unique<GroupShape>();
            ReadPath(child, matrix, holder.get(), color);
            if (holder->ChildCount() > 0)
                StoreDefinition(child, holder.release(), matrix);
        } else {
            ReadPath(child, matrix, parent, color);
        }
    } else if (name == QLatin1String("g") || name == QLatin1String("switch") || name == QLatin1String("a")) {
        ReadGroup(child, matrix, parent, color);
    } else if (name == QLatin1String("clipPath")) {
        if (readingDefinitions)
            ReadGroup(child, matrix, parent, color);
        else
            StoreClipPath(child);
    } else if (name == QLatin1String("polygon")) {
        ReadPolyline(child, matrix, parent, color, true);
    } else if (name == QLatin1String("polyline")) {
        ReadPolyline(child, matrix, parent, color, false);
    } else if (name == QLatin1String("circle")) {
        ReadCircle(child, matrix, parent, color);
    } else if (name == QLatin1String("ellipse")) {
        ReadEllipse(child, matrix, parent, color);
    } else if (name == QLatin1String("rect")) {
        ReadRect(child, matrix, parent, color);
    } else if (name == QLatin1String("line")) {
        ReadLine(child, matrix, parent, color);
    } else if (name == QLatin1String("image")) {
        ReadImage(child, matrix, parent, color);
    } else if (name == QLatin1String("text")) {
        ReadText(child, matrix, parent, color);
    } else if (name == QLatin1String("svg")) {
        ReadNestedSvg(child, matrix, parent, color);
    } else if (name == QLatin1String("symbol")) {
        ReadSymbol(child, color);
    } else if (name == QLatin1String("style")) {
        if (!readStyleSheets.contains(child))
            ReadStyleSheet(child);
    } else if (name == QLatin1String("use")) {
        ReadUse(child, matrix, parent, color);
    } else if (name == QLatin1String("include")) {
        qWarning().noquote() << "SVG import: an included file was left out (nothing is fetched)";
    }
    // Anything else, "defs" included, is skipped with its subtree:
    // definitions are read by their own pass.
}

// The new viewport holds for this subtree alone. Without the restore at the end, later siblings
// would resolve percentages against the inner size.
void SVGTranslator::ReadNestedSvg(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color)
{
    const Matrix2x3 savedMatrix = viewportMatrix;
    const float savedWidth = viewportWidth;
    const float savedHeight = viewportHeight;
    Matrix2x3 inner;
    ReadViewport(element, inner, false);
    // Its user space sits inside the one handed down, which already holds
    // the outer viewport, its axis flip and the mirror flags.
    viewportMatrix = inner.Multiply(matrix);
    ReadDefinitions(element, color);
    ReadChildren(element, viewportMatrix, parent, color);
    viewportMatrix = savedMatrix;
    viewportWidth = savedWidth;
    viewportHeight = savedHeight;
}

// The content is read in the symbol's own user space, with no outer matrix. The viewBox is kept
// beside the stored shape, since the size it has to fit is not known here.
void SVGTranslator::ReadSymbol(int element, const QColor& color)
{
    const float savedWidth = viewportWidth;
    const float savedHeight = viewportHeight;
    const bool was = readingDefinitions;
    readingDefinitions = true;
    const SvgViewBox box = ParseSvgViewBox(Attr(element, "viewBox"), Attr(element, "preserveAspectRatio"));
    // Percentages inside the symbol refer to its viewBox; without one they keep the surrounding
    // viewport.
    if (box.valid) {
        viewportWidth = box.width;
        viewportHeight = box.height;
    }
    auto group = std::make_unique<GroupShape>();
    ReadDefinitions(element, color);
    ReadChildren(element, Matrix2x3(), group.get(), color);
    readingDefinitions = was;
    viewportWidth = savedWidth;
    viewportHeight = savedHeight;
    if (group->CountDescendants() == 0)
        return;
    const QString id = Attr(element, "id");
    // Ownership passes on here, and without an id the group is already deleted on return. That is
    // why the entry is looked up again by id. The viewBox can only be set now, because
    // StoreDefinition writes a whole new entry.
    StoreDefinition(element, group.release(), Matrix2x3());
    auto stored = definitions.find(id);
    if (!id.isEmpty() && stored != definitions.end())
        stored->viewBox = box;
}

void SVGTranslator::ReadGroup(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color)
{
    // The element's own transform applies first, then the one handed down. Swapped, a translated
    // group inside a scaled one would move by the unscaled distance.
    const Matrix2x3 world = OwnTransform(element).Multiply(matrix);
    QColor resolved = color;
    bool noPaint = false;
    ResolveColor(element, resolved, noPaint);
    if (El(element).firstChild < 0)
        return;
    auto group = std::make_unique<GroupShape>();
    ReadChildren(element, world, group.get(), resolved);
    std::unique_ptr<Shape> result;
    // A group that ends up with one child is replaced by that child, and an empty one vanishes, so
    // the nesting of the file does not fill the document with needless groups.
    if (group->ChildCount() == 1)
        result = group->RemoveChild(group->FirstChild(), false);
    else if (group->ChildCount() > 1)
        result = std::move(group);
    if (!result)
        return;
    // Inside a definition that already has a parent, the group joins that parent and gets no entry
    // of its own. With nowhere to go, its shapes must leave colorMap before the smart pointer
    // frees them.
    if (readingDefinitions && !parent)
        StoreDefinition(element, result.release(), matrix);
    else if (parent)
        parent->AddChild(std::move(result), false);
    else
        colorMap.ForgetTree(result.get());
}

// Takes ownership of the shape in every case. Without an id nothing could refer to it, so it is
// deleted at once.
void SVGTranslator::StoreDefinition(int element, Shape* shape, const Matrix2x3& matrix)
{
    const QString id = Attr(element, "id");
    if (id.isEmpty()) {
        colorMap.ForgetTree(shape);
        delete shape;
        return;
    }
    SvgDefinition d;
    d.matrix = matrix;
    d.shape = shape;
    bool noPaint = false;
    QColor color;
    // The entry carries a colour only if one was found for the element and it is not "no paint".
    const bool found = ResolveColor(element, color, noPaint);
    d.hasColor = found && !noPaint;
    if (d.hasColor)
        d.color = color;
    auto existing = definitions.find(id);
    // The last definition with an id wins. The old shape has to leave colorMap and be deleted
    // first, as the insert below would overwrite the only pointer that owns it.
    if (existing != definitions.end() && existing->shape) {
        colorMap.ForgetTree(existing->shape);
        delete existing->shape;
    }
    definitions.insert(id, d);
}

void SVGTranslator::Register(Shape* shape, const QColor& color, bool found)
{
    // Inside definitions a shape without a colour of its own stays out of colorMap. In the drawing
    // it is entered with the colour passed in, found or not.
    if (readingDefinitions && !found)
        return;
    colorMap.AddShape(color, shape);
}

// Takes ownership of the shape. The parent is tested first, so that a shape inside a group being
// stored goes into that group and gets no entry under its own id.
void SVGTranslator::Attach(int element, Shape* shape, GroupShape* parent)
{
    if (parent) {
        parent->AddChild(std::unique_ptr<Shape>(shape), false);
    } else if (readingDefinitions) {
        StoreDefinition(element, shape, Matrix2x3());
    } else {
        colorMap.ForgetTree(shape);
        delete shape;
    }
}

// Returns the stored definition, or reads the element on the spot, so a use may refer to something
// later in the file or outside defs. The pointer leads into definitions and should not be kept
// across further reading, which may add or replace entries.
const SvgDefinition* SVGTranslator::ResolveDefinition(const QString& id)
{
    auto found = definitions.constFind(id);
    if (found != definitions.constEnd() && found->shape)
        return &found.value();
    const int element = tree.FindById(id);
    if (element < 0)
        return nullptr;
    // The set holds the ids being read at this moment, up the call chain. Meeting one again means
    // its reading led back to itself and would not end.
    if (resolving.contains(id)) {
        qWarning().noquote() << "SVG import: a use element that refers to itself (through" << id << ") left out";
        return nullptr;
    }
    // With 32 ids in progress, a 33rd refuses the whole file, not just this use.
    if (resolving.size() >= kMaxUseNesting) {
        Refuse(Tr("its use elements are nested more than %1 deep").arg(kMaxUseNesting));
        return nullptr;
    }
    resolving.insert(id);
    const bool was = readingDefinitions;
    // Together with the null parent this makes ReadElement store its result under the id, even
    // when the call comes from the middle of the drawing.
    readingDefinitions = true;
    ReadElement(element, Matrix2x3(), nullptr, QColor());
    readingDefinitions = was;
    resolving.remove(id);
    // Looked up afresh, because reading may have changed the container and left the earlier
    // iterator stale. Nothing may have been stored, for example when the element is not displayed
    // or is an empty group; the answer is then null.
    found = definitions.constFind(id);
    return found != definitions.constEnd() && found->shape ? &found.value() : nullptr;
}
