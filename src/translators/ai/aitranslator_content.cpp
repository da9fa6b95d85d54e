// The drawing-operator interpreter shared by PDF content streams and
// Illustrator PostScript bodies.

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"
#include "translators/ai/aitranslator.h"

namespace {

// In millimetres, as it is compared with points that MapPoint has already converted. Shorter steps
// add no segment.
constexpr float kMinSegment = 0.0025f;

bool IsContentSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0';
}

// Ends a bare token even without a blank, so "/F1(abc)" splits into a name and a string.
bool IsContentDelimiter(char c)
{
    return IsContentSpace(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{'
        || c == '}' || c == '/' || c == '%';
}

// Plain ASCII, independent of the locale. RunToken uses it to tell operators from operands.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int Round(float v)
{
    return int(std::lround(v));
}

// Components run from 0 to 1 and are rounded to the nearest step: 0.5 gives 127.5 and so 128.
QColor Rgb(float r, float g, float b)
{
    return QColor::fromRgb(qBound(0, Round(r * 255.0f), 255), qBound(0, Round(g * 255.0f), 255),
                           qBound(0, Round(b * 255.0f), 255));
}

QColor Cmyk(float c, float m, float y, float k)
{
    auto channel = [k](float v) { return 255.0f * std::min(1.0f, std::max(0.0f, 1.0f - (v * (1.0f - k) + k))); };
    return QColor::fromRgb(qBound(0, Round(channel(c)), 255), qBound(0, Round(channel(m)), 255),
                           qBound(0, Round(channel(y)), 255));
}

} // namespace

// Reads an operand as a number. An index past the end, text that is no number and a value that
// does not fit a float all give 0, so callers that care about missing operands must test the count
// themselves. Characters after the number are ignored: "3]" reads as 3.
float AITranslator::Operand(size_t i) const
{
    if (i >= operands.size())
        return 0.0f;
    const std::string& t = operands[i];
    const char* first = t.data();
    const char* last = first + t.size();
    // from_chars does not accept a leading plus sign, which content may hold.
    if (first < last && *first == '+')
        ++first;
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || !std::isfinite(v))
        return 0.0f;
    // Beyond any drawing: kept finite through the matrices that follow.
    return std::clamp(v, -1e9f, 1e9f);
}

// Cuts the fraction off, so 1.9 becomes 1. The limit keeps the conversion within the range of int,
// outside which it would be undefined.
int AITranslator::OperandInt(size_t i) const
{
    return int(std::clamp(Operand(i), -1e6f, 1e6f));
}

// Splits one line for the PostScript road. The tokens point into the line and are valid as long as
// its buffer is. Square brackets stay attached to their neighbours and are taken off by RunToken,
// whereas RunContentStream drops them while scanning.
void AITranslator::TokenizeContent(const char* line, int length, std::vector<ContentToken>& tokens)
{
    tokens.clear();
    // The start of the bare token being collected, or -1 when none is open. The finish lambda
    // closes it, and has to run before a string or a dictionary is pushed to keep the tokens in
    // order.
    int start = -1;
    auto finish = [&](int end) {
        if (start >= 0 && end > start)
            tokens.push_back(ContentToken{line + start, end - start});
        start = -1;
    };
    int i = 0;
    while (i < length) {
        const char c = line[i];
        if (IsContentSpace(c)) {
            finish(i);
            ++i;
        } else if (c == '/') {
            finish(i);
            // A slash ends the token before it and begins a new one, so "/A/B" gives two names.
            start = i++;
        } else if (c == '(') {
            finish(i);
            int j = i + 1;
            while (j < length && !(line[j] == ')' && line[j - 1] != '\\'))
                ++j;
            // A string without its closing bracket takes the rest of the line; RunOperators
            // recognises it by the missing ')'.
            const int end = j < length ? j + 1 : length;
            tokens.push_back(ContentToken{line + i, end - i});
            i = end;
        } else if (c == '<' && i + 1 < length && line[i + 1] == '<') {
            finish(i);
            int j = i + 2;
            while (j < length && line[j] != '>')
                ++j;
            int end = j < length ? j + 1 : length;
            if (end < length && line[end] == '>')
                ++end;
            tokens.push_back(ContentToken{line + i, end - i});
            i = end;
        } else {
            if (start < 0)
                start = i;
            ++i;
        }
    }
    finish(length);
}

// Runs a whole stream through RunToken. The resources argument is the dictionary holding the
// Resources entry, that is the page or the form, not the resources themselves. The path state is
// local to the call, while operands, matrices, colours and pending paths are members and are
// shared with the caller's stream. The loop ends at the end of the data or as soon as a refusal is
// recorded.
void AITranslator::RunContentStream(PDFObject_Dictionary* resources, const QByteArray& content, qint64 startOffset)
{
    // The whole stream is tokenised: producers that write a page on one line
    // and marked content (BDC ... EMC) around drawing both keep their shapes.
    PathState state;
    const char* text = content.constData();
    const qint64 length = content.size();
    qint64 i = std::max<qint64>(0, startOffset);
    while (i < length && refusal.isEmpty()) {
        const char c = text[i];
        if (IsContentSpace(c)) {
            ++i;
            continue;
        }
        if (c == '%') {
            while (i < length && text[i] != '\n' && text[i] != '\r')
                ++i;
            continue;
        }
        ContentToken token;
        if (c == '(') {
            qint64 j = i + 1;
            // Counts brackets opened inside the string. In "(a(b)c)" the inner pair raises depth
            // to 1 and brings it back to 0, and the last ')' finds 0 and ends the string. A
            // backslash skips the character after it, so "\)" does not count.
            int depth = 0;
            while (j < length) {
                if (text[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (text[j] == '(')
                    ++depth;
                else if (text[j] == ')' && depth-- == 0)
                    break;
                ++j;
            }
            // Skipping an escaped character can carry j past the end in an unfinished string, so
            // the end is limited to the length.
            const qint64 end = std::min(length, j + 1);
            token = ContentToken{text + i, int(end - i)};
            i = end;
        } else if (c == '<' && i + 1 < length && text[i + 1] == '<') {
            // An inline dictionary (marked-content properties): one operand.
            qint64 j = i;
            // Nested dictionaries are counted, so the token reaches to the ">>" that matches the
            // first "<<".
            int depth = 0;
            while (j < length) {
                if (text[j] == '<' && j + 1 < length && text[j + 1] == '<') {
                    ++depth;
                    j += 2;
                } else if (text[j] == '>' && j + 1 < length && text[j + 1] == '>') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else if (text[j] == '(') {
                    // strings may hold ">>"
                    int d = 0;
                    ++j;
                    while (j < length) {
                        if (text[j] == '\\') {
                            j += 2;
                            continue;
                        }
                        if (text[j] == '(')
                            ++d;
                        else if (text[j] == ')' && d-- == 0)
                            break;
                        ++j;
                    }
                    ++j;
                } else {
                    ++j;
                }
            }
            j = std::min(j, length);
            token = ContentToken{text + i, int(j - i)};
            i = j;
        } else if (c == '<') {
            qint64 j = i + 1;
            while (j < length && text[j] != '>')
                ++j;
            const qint64 end = std::min(length, j + 1);
            token = ContentToken{text + i, int(end - i)};
            i = end;
        } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')' || c == '>') {
            ++i; // arrays are flattened into the operands
            continue;
        } else {
            // Scanning starts one character on because a name begins with '/', itself a delimiter:
            // "/Im0" would otherwise end before it began.
            qint64 j = i + 1;
            while (j < length && !IsContentDelimiter(text[j]))
                ++j;
            token = ContentToken{text + i, int(j - i)};
            i = j;
        }
        // The bytes of an inline image are binary and cannot be split into tokens, so they are
        // consumed apart from the loop, which resumes at the returned offset. Inside a text object
        // the letters have no such meaning.
        if (!inText && token.Is("BI")) {
            i = ReadInlineImage(resources, content, i);
            operands.clear();
            continue;
        }
        RunToken(token, state, resources);
    }
}

// Runs the operators of one line; operands and path state carry over to the next line. False tells
// the caller that the body has to end.
bool AITranslator::RunOperators(const QByteArray& line, PathState& state, PDFObject_Dictionary* resources)
{
    std::vector<ContentToken> tokens;
    TokenizeContent(line.constData(), line.size(), tokens);
    size_t i = 0;
    // A compatibility section at the start of a line is skipped up to and including EX; without an
    // EX the whole line is skipped.
    if (!tokens.empty() && tokens[0].Is("BX")) {
        while (i < tokens.size() && !tokens[i].Is("EX"))
            ++i;
        if (i < tokens.size())
            ++i;
    }
    for (; i < tokens.size(); ++i) {
        const ContentToken& t = tokens[i];
        if (!inText && t.n > 0 && t.p[0] == '(' && (t.n < 2 || t.p[t.n - 1] != ')')) {
            // A string cut by blanks: its pieces belong to it.
            operands.emplace_back(t.p, size_t(t.n));
            while (i + 1 < tokens.size()) {
                ++i;
                if (tokens[i].n > 0 && tokens[i].p[tokens[i].n - 1] == ')')
                    break;
            }
            continue;
        }
        if (!RunToken(t, state, resources))
            return false;
    }
    return true;
}

// A token starting with a letter or '*' is an operator and runs at once on the operands gathered
// so far; other tokens wait as operands. Names keep their slash, so they count as operands.
bool AITranslator::RunToken(const ContentToken& token, PathState& state, PDFObject_Dictionary* resources)
{
    if (token.n <= 0)
        return true;
    // Inside a text object everything up to ET is swallowed, operands included, so that text
    // operators cannot be taken for drawing ones.
    if (inText) {
        if (token.Is("ET"))
            inText = false;
        return true;
    }
    const char first = token.p[0];
    if (!IsLetter(first) && first != '*') {
        if (token.Is(";")) {
            operands.clear();
            return true;
        }
        ContentToken t = token;
        // The line tokenizer leaves array brackets on the numbers: "[3" and "3]" are both stored
        // as "3", and a lone bracket leaves nothing to store.
        if (t.p[0] == '[') {
            ++t.p;
            --t.n;
        } else if (t.p[t.n - 1] == ']') {
            --t.n;
        }
        if (t.n > 0) {
            if (operands.size() >= 4096)
                operands.erase(operands.begin()); // no operator takes this many
            // Copied, since the token points into a buffer that may be gone when the operator
            // arrives on a later line.
            operands.emplace_back(t.p, size_t(t.n));
        }
        return true;
    }
    return RunOperator(token, state, resources);
}

// Gives an empty path to draw into, as the last of pendingPaths, which owns it. A path that has no
// segments yet is emptied and used again, so "0 0 m 5 5 m 9 9 l" gives one path that starts at (5,
// 5). Once a path has segments, the next subpath gets a shape of its own.
PathShape* AITranslator::StartSubpath(PathState& state)
{
    if (!state.currentPath || !state.currentPath->prims.IsEmpty()) {
        state.currentPath = new PathShape();
        pendingPaths.push_back(state.currentPath);
    } else if (!state.currentPath->verts.IsEmpty()) {
        state.currentPath->verts.Replace({});
    }
    return state.currentPath;
}

// Counts over the whole import, not per path. Callers ask before they add geometry and must add
// nothing when the answer is false.
bool AITranslator::SegmentBudget()
{
    if (++segments > maxPathSegments) {
        Refuse(QCoreApplication::translate("File_Import", "it holds more than %1 path segments").arg(maxPathSegments));
        return false;
    }
    return true;
}

// The state is cleared together with the paths because currentPath points at one of those just
// deleted.
void AITranslator::DiscardPending(PathState& state)
{
    for (PathShape* p : pendingPaths)
        delete p;
    pendingPaths.clear();
    state.currentPath = nullptr;
    state.currentVertex = -1;
}

// Joins the end of a path to its start where the two lie within autoClose of each other, by
// letting the last segment end at vertex 0. The rectangle built by "re" shows it: its fifth vertex
// lies on the first, so segment 3-4 becomes 3-0 and vertex 4 goes. With lowerCase set, a gap that
// remains is bridged by a straight line.
void AITranslator::ClosePath(PathShape* path, bool lowerCase, PathState& state)
{
    if (!path || path->prims.IsEmpty())
        return;
    const int e = path->prims.Last().p1;
    if (e != 0 && e < path->verts.Size()) {
        const Point2 d = path->verts[e].Pos() - path->verts[0].Pos();
        if (std::sqrt(d.x * d.x + d.y * d.y) <= autoClose) {
            // The control point by which a curve enters a vertex is kept at that vertex, so it has
            // to move to vertex 0 before the old end is removed.
            const Point2 c1 = path->verts[e].C1();
            path->verts.Edit(0).SetC1(c1);
            // Removing a vertex in the middle would shift the indices the segments use, so the old
            // end goes only when it is last in the list.
            if (e == path->verts.Size() - 1) {
                QVector<PathVertex>& verts = path->verts.Edit();
                verts.removeLast();
                if (path == state.currentPath)
                    state.currentVertex = 0;
            }
            path->prims.Edit().last().p1 = 0;
        }
    }
    if (lowerCase) {
        const int end = path->prims.Last().p1;
        if (!path->verts[end].SamePosition(path->verts[0]) && SegmentBudget())
            path->AddPrim(PathPrim::LineType, path->verts.Size() - 1, 0);
    }
}

// Closes or paints the pending paths. For "h" the last path is closed and stays pending, so that a
// painting operator can still take it. Otherwise the paths move into currentGroup, are registered
// in the colour map, and the state is left without a path.
void AITranslator::Paint(const ContentToken& op, PathState& state)
{
    const char first = op.p[0];
    const bool closeOnly = op.Is("h");
    QColor color = fillColor;
    // A path gets a single colour here. An operator that both fills and strokes uses the fill,
    // unless that is pure white, in which case the stroke colour is taken.
    if (first == 'B' || first == 'b') {
        if (fillColor.red() == 255 && fillColor.green() == 255 && fillColor.blue() == 255)
            color = strokeColor;
    } else if (first == 'S' || first == 's') {
        color = strokeColor;
    }
    const char key = (first == '*' && op.n > 1) ? op.p[1] : first;
    const bool lowerCase = key == 'h' || key == 'f' || key == 'b' || key == 's';
    if (pendingPaths.empty())
        return;
    PathShape* last = pendingPaths.back();
    // A move with nothing drawn after it leaves a path without segments, which is dropped at
    // painting. For "h" it is kept, since lines may still follow.
    if (last->prims.IsEmpty() && !closeOnly) {
        delete last;
        pendingPaths.pop_back();
        if (state.currentPath == last)
            state.currentPath = nullptr;
    } else {
        ClosePath(last, lowerCase, state);
    }
    if (closeOnly)
        return;
    for (PathShape* path : pendingPaths) {
        // Paths of a layer that is not kept are still read, so that the state stays right, and are
        // thrown away here. The others pass to the group, which owns them from then on.
        const bool dropped = path->prims.IsEmpty() || (inLayer && !layerKept) || !currentGroup;
        if (dropped) {
            delete path;
            continue;
        }
        currentGroup->AddChild(std::unique_ptr<Shape>(path), false);
        colorMap.AddShape(color, path);
    }
    pendingPaths.clear();
    state.currentPath = nullptr;
    state.currentVertex = -1;
}

// Callers must have checked that currentPath exists and currentVertex lies within it. On return
// currentVertex is the new end, and the curve operators rely on that to set its incoming control
// point.
void AITranslator::AddVertexTo(PathState& state, const Point2& p, int type)
{
    PathShape* path = state.currentPath;
    const int v = path->AddVertex(PathVertex::Line(p));
    path->AddPrim(type, state.currentVertex, v);
    state.currentVertex = v;
    state.currentPoint = p;
}

// Sets how many components follow and how they are read: model 0 is gray, 1 is RGB, 2 is CMYK.
// Device names are known directly; others are looked up among the ColorSpace resources. A space
// that cannot be resolved leaves the previous one in force.
void AITranslator::SetColorSpace(const QByteArray& operand, PDFObject_Dictionary* resources)
{
    const QByteArray name = operand.startsWith('/') ? operand.mid(1) : operand;
    auto set = [this](const QByteArray& spaceName, int components, int model) {
        colorSpaceName = spaceName;
        colorComponents = components;
        colorModel = model;
    };
    if (name == "DeviceRGB")
        return set(name, 3, 1);
    if (name == "DeviceGray")
        return set(name, 1, 0);
    if (name == "DeviceCMYK")
        return set(name, 4, 2);
    auto* res = static_cast<PDFObject_Dictionary*>(GetTypedEntry(resources, "Resources", PDFObject::Dictionary));
    auto* spaces = static_cast<PDFObject_Dictionary*>(GetTypedEntry(res, "ColorSpace", PDFObject::Dictionary));
    if (!spaces)
        return;
    PDFObject* entry = Resolve(spaces->Get(name));
    if (!entry)
        return;
    // A resource name may simply stand for a device space. The resource's own name is kept, with
    // the components and model of the device space.
    if (entry->tag == PDFObject::Name) {
        const QByteArray& base = static_cast<PDFObject_Name*>(entry)->bytes;
        if (base == "DeviceRGB")
            set(name, 3, 1);
        else if (base == "DeviceGray")
            set(name, 1, 0);
        else if (base == "DeviceCMYK")
            set(name, 4, 2);
        return;
    }
    if (entry->tag != PDFObject::Array)
        return;
    auto* array = static_cast<PDFObject_Array*>(entry);
    if (array->elements.empty() || !array->elements[0] || array->elements[0]->tag != PDFObject::Name
        || static_cast<PDFObject_Name*>(array->elements[0].get())->bytes != "ICCBased")
        return;
    for (const auto& e : array->elements) {
        if (!e || e->tag != PDFObject::Reference)
            continue;
        PDFObject* profile = Resolve(e.get());
        if (profile && profile->tag == PDFObject::Stream) {
            const QByteArray& bytes = static_cast<PDFObject_Stream*>(profile)->data;
            // Bytes 16 to 19 of an ICC profile's header name its colour space, so 20 bytes are
            // needed. The signature has four characters, hence the blank in "RGB ".
            if (bytes.size() > 19) {
                const QByteArray sig = bytes.mid(16, 4);
                if (sig == "CMYK")
                    set("CMYK", 4, 2);
                else if (sig == "RGB ")
                    set("RGB", 3, 1);
                else if (sig == "GRAY")
                    set("GRAY", 1, 0);
            }
        }
        // The first reference in the array is taken as the profile, and later elements are not
        // looked at.
        break;
    }
}

// Under RGB fewer than three operands are read as a gray: a single 0.5 gives 128 in each channel.
// A lone pattern name reads as 0 and so comes out black, as does a count too small for the model.
QColor AITranslator::ColorFromOperands(bool& ok) const
{
    ok = true;
    const size_t n = operands.size();
    if (colorModel == 1 && n >= 3)
        return Rgb(Operand(0), Operand(1), Operand(2));
    if ((colorModel == 1 || colorModel == 0) && n >= 1)
        return Rgb(Operand(0), Operand(0), Operand(0));
    if (colorModel == 2 && n >= 4)
        return Cmyk(Operand(0), Operand(1), Operand(2), Operand(3));
    return QColor(0, 0, 0);
}

void AITranslator::DoXObject(PDFObject_Dictionary* resources)
{
    if (operands.empty())
        return;
    QByteArray name = QByteArray::fromStdString(operands[0]);
    if (name.startsWith('/'))
        name = name.mid(1);
    auto* res = static_cast<PDFObject_Dictionary*>(GetTypedEntry(resources, "Resources", PDFObject::Dictionary));
    // A stream without resources of its own falls back to those at the root of the page tree.
    if (!res) {
        if (PDFObject_Dictionary* catalog = FindDictionaryWithName("Type", "Catalog")) {
            auto* pages = static_cast<PDFObject_Dictionary*>(GetTypedEntry(catalog, "Pages", PDFObject::Dictionary));
            res = static_cast<PDFObject_Dictionary*>(GetTypedEntry(pages, "Resources", PDFObject::Dictionary));
        }
    }
    auto* xobjects = static_cast<PDFObject_Dictionary*>(GetTypedEntry(res, "XObject", PDFObject::Dictionary));
    if (!xobjects)
        return;
    // A reference is required because its object number is what formsRunning uses to notice a form
    // that is already being drawn.
    const PDFObject* ref = xobjects->Get(name);
    if (!ref || ref->tag != PDFObject::Reference)
        return;
    const int number = static_cast<const PDFObject_Reference*>(ref)->objectNumber;
    auto it = objects.find(number);
    if (it == objects.end() || !it->second || it->second->tag != PDFObject::Stream)
        return;
    auto* stream = static_cast<PDFObject_Stream*>(it->second.get());
    PDFObject_Dictionary* dict = stream->dictionary.get();
    if (!dict || !currentGroup)
        return;
    if (dict->HasName("Subtype", "Form")) {
        // A form that draws itself, directly or through others, is drawn once.
        if (formsRunning.contains(number) || formsRunning.size() >= maxNesting) {
            ++selfDrawingForms;
            return;
        }
        formsRunning.insert(number);
        auto group = std::make_unique<GroupShape>();
        GroupShape* formGroup = group.get();
        currentGroup->AddChild(std::move(group), true);
        GroupShape* parent = currentGroup;
        currentGroup = formGroup;
        // What the form does to the matrix must not reach the content after it. Matrices it saved
        // and did not restore are dropped by cutting the stack back to its old depth.
        const Matrix2x3 saved = currentMatrix;
        const size_t stackDepth = matrixStack.size();
        // The form's own matrix maps form space into the space of the page
        // where it is drawn.
        if (auto* m = static_cast<PDFObject_Array*>(GetTypedEntry(dict, "Matrix", PDFObject::Array));
            m && m->elements.size() >= 6) {
            float v[6];
            for (int k = 0; k < 6; ++k)
                v[k] = m->elements[size_t(k)] ? float(m->elements[size_t(k)]->NumberValue()) : 0.0f;
            // The form's matrix works first and the page's after it: doubled by the form and then
            // moved 10 by the page, x = 5 ends at 20.
            currentMatrix = Matrix2x3(v[0], v[1], v[2], v[3], v[4], v[5]).Multiply(currentMatrix);
        }
        // Otherwise the form's name would count as an operand of the first operator inside, and
        // "m" and "l" demand exactly two.
        operands.clear();
        // The form's own dictionary is passed on, so names inside it are looked up in the form's
        // resources.
        RunContentStream(dict, stream->data, 0);
        currentMatrix = saved;
        if (matrixStack.size() > stackDepth)
            matrixStack.resize(stackDepth);
        currentGroup = parent;
        formsRunning.remove(number);
        // Checked after currentGroup has gone back to the parent, so it does not point at the
        // group being removed.
        if (formGroup->ChildCount() == 0)
            (void)currentGroup->RemoveChild(formGroup, true);
    } else if (dict->HasName("Subtype", "Image")) {
        if (BitmapShape* bitmap = ReadImageXObject(dict, stream->data))
            currentGroup->AddChild(std::unique_ptr<Shape>(bitmap), false);
    }
}

// Finds the operator by its whole name first and by its first letter further down, and the order
// matters: "sh" has to be met before the branch for 's', which would paint. A new operator of
// several letters belongs above the one-letter branches. Unknown operators just clear the
// operands. False means that the body has to end.
bool AITranslator::RunOperator(const ContentToken& op, PathState& state, PDFObject_Dictionary* resources)
{
    const char first = op.p[0];
    const char key = (first == '*' && op.n > 1) ? op.p[1] : first;
    const size_t n = operands.size();
    bool keepOperands = false;

    if (op.Is("BMC") || op.Is("BDC") || op.Is("EMC") || op.Is("BX") || op.Is("EX") || op.Is("MP")
        || op.Is("DP")) {
        // marked content and compatibility sections draw nothing
    } else if (op.Is("l") || op.Is("L")) {
        if (n == 2 && state.currentPath && state.currentVertex >= 0
            && state.currentVertex < state.currentPath->verts.Size()) {
            const Point2 p = MapPoint(Operand(0), Operand(1));
            const Point2 v = state.currentPath->verts[state.currentVertex].Pos();
            const Point2 d = p - v;
            // Measured from the last stored vertex, not from the last point asked for, so tiny
            // steps add up: with steps of 0.001 mm the third one makes a line.
            if (std::sqrt(d.x * d.x + d.y * d.y) > kMinSegment) {
                if (SegmentBudget())
                    AddVertexTo(state, p, PathPrim::LineType);
            } else {
                state.currentPoint = v;
            }
        }
    } else if (op.Is("c") || op.Is("C") || op.Is("curveto")) {
        if (n == 6 && state.currentPath && state.currentVertex >= 0
            && state.currentVertex < state.currentPath->verts.Size()) {
            const Point2 p1 = MapPoint(Operand(0), Operand(1));
            const Point2 p2 = MapPoint(Operand(2), Operand(3));
            const Point2 p3 = MapPoint(Operand(4), Operand(5));
            const Point2 cp = state.currentPoint;
            auto near = [&](const Point2& a) {
                const Point2 d = a - cp;
                return std::sqrt(d.x * d.x + d.y * d.y) <= kMinSegment;
            };
            if (!(near(p1) && near(p2) && near(p3)) && SegmentBudget()) {
                // A curve whose control points both lie on the chord, within the tolerance, is
                // stored as a plain line.
                if (DistancePointToSegment(p1, cp, p3) <= kMinSegment && DistancePointToSegment(p2, cp, p3) <= kMinSegment) {
                    AddVertexTo(state, p3, PathPrim::LineType);
                } else {
                    // The outgoing control point belongs to the start vertex and has to be set
                    // before AddVertexTo moves currentVertex to the end.
                    state.currentPath->verts.Edit(state.currentVertex).SetC0(p1);
                    const int from = state.currentVertex;
                    AddVertexTo(state, p3, PathPrim::BezierType);
                    state.currentPath->verts.Edit(state.currentVertex).SetC1(p2);
                    (void)from;
                }
            }
        }
    } else if (op.Is("re")) {
        if (n >= 4 && SegmentBudget()) {
            const float x = Operand(0), y = Operand(1), w = Operand(2), h = Operand(3);
            PathShape* path = StartSubpath(state);
            // The first corner is repeated as a fifth vertex, which lets four plain segments close
            // the outline; ClosePath folds it into the first when that path is closed.
            const Point2 pts[5] = {MapPoint(x, y), MapPoint(x + w, y), MapPoint(x + w, y + h), MapPoint(x, y + h),
                                   MapPoint(x, y)};
            for (const Point2& p : pts)
                path->AddVertex(PathVertex::Line(p));
            for (int i = 0; i < 4; ++i)
                path->AddPrim(PathPrim::LineType, i, i + 1);
            state.currentVertex = 4;
            state.currentPoint = pts[4];
        }
    } else if (op.Is("cm")) {
        if (n >= 6) {
            // Takes the last six operands. The new matrix works before the current one, so it acts
            // in the coordinates already in force.
            const size_t b = n - 6;
            const Matrix2x3 m(Operand(b), Operand(b + 1), Operand(b + 2), Operand(b + 3), Operand(b + 4),
                              Operand(b + 5));
            currentMatrix = m.Multiply(currentMatrix);
        }
    } else if (op.Is("cs") || op.Is("CS")) {
        if (n == 1)
            SetColorSpace(QByteArray::fromStdString(operands[0]), resources);
    } else if (op.Is("g") || op.Is("G")) {
        if (n >= 1) {
            const float v = Operand(n - 1);
            (first == 'g' ? fillColor : strokeColor) = Rgb(v, v, v);
        }
    } else if (op.Is("rg") || op.Is("RG") || op.Is("Xa") || op.Is("XA")) {
        if (n >= 3) {
            const bool fill = op.Is("rg") || op.Is("Xa");
            (fill ? fillColor : strokeColor) = Rgb(Operand(n - 3), Operand(n - 2), Operand(n - 1));
        }
    } else if (op.Is("sc") || op.Is("scn") || op.Is("SC") || op.Is("SCN")) {
        bool ok = false;
        const QColor c = ColorFromOperands(ok);
        (first == 's' ? fillColor : strokeColor) = c;
    } else if (op.Is("Xk") || op.Is("XK")) {
        if (n >= 4)
            (op.Is("Xk") ? fillColor : strokeColor) = Cmyk(Operand(0), Operand(1), Operand(2), Operand(3));
    } else if (op.Is("Xx") || op.Is("XX")) {
        if (n >= 1) {
            // The last operand picks the colour model. For type 1 the RGB values are the first
            // three of the last six, so two further operands lie between them and the type. Too
            // few operands for type 0 or 1 keep the old colour, and other types give black.
            const int type = OperandInt(n - 1);
            QColor c(0, 0, 0);
            bool set = true;
            if (type == 0 && n >= 4)
                c = Cmyk(Operand(0), Operand(1), Operand(2), Operand(3));
            else if (type == 1 && n >= 6)
                c = Rgb(Operand(n - 6), Operand(n - 5), Operand(n - 4));
            else if (type == 0 || type == 1)
                set = false;
            if (set)
                (op.Is("Xx") ? fillColor : strokeColor) = c;
        }
    } else if (op.Is("XI")) {
        if (n > 16)
            ReadRaster();
    } else if (op.Is("Do")) {
        DoXObject(resources);
    } else if (op.Is("Lb")) {
        if (n >= 3) {
            inLayer = true;
            // Paint drops the paths of a layer whose third operand is 0, and also of one whose
            // first operand is 0 unless hidden layers are to be imported. After LB the flag no
            // longer counts, because Paint asks for inLayer too.
            layerKept = Operand(2) != 0.0f;
            if (!importHiddenLayers && Operand(0) == 0.0f)
                layerKept = false;
        }
    } else if (op.Is("LB")) {
        inLayer = false;
    } else if (op.Is("BT")) {
        inText = true;
        ++textObjects;
        keepOperands = true;
    } else if (key == 'E') {
        if (op.Is("ET"))
            inText = false;
        keepOperands = true;
    } else if (op.Is("To")) {
        skipToTextEnd = true;
        ++textObjects;
    } else if (op.Is("W") || op.Is("W*")) {
        // The path stays pending: a following "n" discards it, while a painting operator still
        // draws it.
        ++clippingPaths;
    } else if (op.Is("sh")) {
        ++shadings;
    } else if (op.Is("TO")) {
        skipToTextEnd = false;
    } else if (key == 'm' && op.n == 1 + (first == '*')) {
        if (n == 2 && SegmentBudget()) {
            PathShape* path = StartSubpath(state);
            const Point2 p = MapPoint(Operand(0), Operand(1));
            state.currentVertex = path->AddVertex(PathVertex::Line(p));
            state.currentPoint = p;
        }
    } else if (key == 'v' || key == 'V' || key == 'y' || key == 'Y') {
        // Surplus operands before the four are ignored, as viewers do.
        const size_t base = n >= 4 ? n - 4 : 0;
        if (n >= 4 && state.currentPath && state.currentVertex >= 0
            && state.currentVertex < state.currentPath->verts.Size() && SegmentBudget()) {
            const Point2 a = MapPoint(Operand(base), Operand(base + 1));
            const Point2 end = MapPoint(Operand(base + 2), Operand(base + 3));
            PathShape* path = state.currentPath;
            // These curves give one control point and let the other coincide with an end. "1 2 3 4
            // v" leaves from the current point itself and arrives by (1, 2); "1 2 3 4 y" leaves
            // towards (1, 2) and has its second control point on the end (3, 4).
            if (key == 'v' || key == 'V') {
                path->verts.Edit(state.currentVertex).SetC0(path->verts[state.currentVertex].Pos());
                AddVertexTo(state, end, PathPrim::BezierType);
                path->verts.Edit(state.currentVertex).SetC1(a);
            } else {
                path->verts.Edit(state.currentVertex).SetC0(a);
                AddVertexTo(state, end, PathPrim::BezierType);
                path->verts.Edit(state.currentVertex).SetC1(end);
            }
        }
    } else if (key == 'h') {
        Paint(op, state);
    } else if (key == 'f' || key == 'F' || key == 'b' || key == 'B' || key == 's' || key == 'S') {
        Paint(op, state);
    } else if (key == 'n' || key == 'N' || op.Is("*")) {
        DiscardPending(state);
    } else if (key == 'q') {
        if (matrixStack.size() < 4096)
            matrixStack.push_back(currentMatrix);
    } else if (key == 'Q') {
        // A restore without a matching save goes back to the identity matrix.
        if (matrixStack.empty()) {
            currentMatrix = Matrix2x3();
        } else {
            currentMatrix = matrixStack.back();
            matrixStack.pop_back();
        }
    } else if (key == 'k' || key == 'K') {
        if (n == 4)
            (first == 'k' ? fillColor : strokeColor) = Cmyk(Operand(0), Operand(1), Operand(2), Operand(3));
        else
            keepOperands = true;
    } else if (key == 'u') {
        keepOperands = true;
        if (!currentGroup) {
            qDebug() << "no group to add to";
            return false;
        }
        if (groupDepth < maxGroupDepth) {
            auto group = std::make_unique<GroupShape>();
            GroupShape* g = group.get();
            currentGroup->AddChild(std::move(group), true);
            currentGroup = g;
        }
        // Counts beyond the cap too, so that begins and ends stay paired. With a cap of 256 the
        // 257th "u" makes no group, and its "U" brings the count back to 256 and leaves
        // currentGroup alone.
        ++groupDepth;
    } else if (key == 'U') {
        keepOperands = true;
        if (groupDepth > 0)
            --groupDepth;
        if (groupDepth >= maxGroupDepth)
            return true; // that begin made no group
        if (!currentGroup)
            return false;
        GroupShape* ended = currentGroup;
        GroupShape* parent = ended->parent;
        if (!parent) {
            // An end without a begin is tolerated once the top group holds something; with an
            // empty one the body is given up.
            if (ended->ChildCount() == 0) {
                qDebug() << "no group to remove from";
                return false;
            }
            return true; // stay at the top group
        }
        // Move to the parent first: an empty group is deleted next, and currentGroup must not
        // point at it.
        currentGroup = parent;
        if (ended->ChildCount() == 0)
            (void)parent->RemoveChild(ended, true);
    }
    if (!keepOperands)
        operands.clear();
    return true;
}
