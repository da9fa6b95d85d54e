// The text and barcode parts of shape elements.

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QXmlStreamReader>

#include "document/barcodeshape.h"
#include "document/document.h"
#include "document/io/shapexml_content.h"
#include "document/io/shaperead.h"
#include "document/io/shapexml_types.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/versioncompare.h"
#include "foundation/preferencevalues.h"
#include "text/barcodetypeinfo.h"
#include "text/fontregistry.h"

namespace {

bool IsOlderThan(const Document& doc, const char* version)
{
    return !IsVersionAtLeast(doc.sourceVersion, QLatin1String(version));
}

// The font a text falls back on when its own is not installed.
KXFont DefaultTextFont()
{
    const AppState* state = AppState::Current();
    if (state && state->preferences) {
        const QString name = state->preferences.Values()->DefaultFontName;
        if (FontRegistry::HasFont(name)) {
            const KXFont found = FontRegistry::FindFont(name);
            if (!found.IsNull())
                return found;
        }
    }
    const QFont app = QGuiApplication::font();
    KXFont font(0, app.family());
    font.FaceName = app.family();
    font.Font = app;
    return font;
}

// The name a Font attribute stands for: single-line fonts are stored by
// name, system fonts by their full description.
QString FontName(const QString& text, qint32 flags)
{
    if ((flags & KXFont::FlagSHX) || text.isEmpty())
        return text;
    QFont described;
    if (!described.fromString(text))
        return text;
    return described.family();
}

void ResolveFont(Document& doc, TextShape& t, const QXmlStreamAttributes& a)
{
    using namespace ShapeXml;
    const qint32 flags = Has(a, "FontFlags") ? Int(a, "FontFlags") : 0;
    const QString text = Value(a, "Font").toString();
    const QString name = FontName(text, flags);
    if (FontRegistry::HasFont(name)) {
        const KXFont found = (flags & KXFont::FlagSHX) ? FontRegistry::GetSHXFont(name)
                                                       : FontRegistry::GetTTFFont(name);
        if (!found.IsNull()) {
            t.font = found;
            return;
        }
    }
    const QString message = QCoreApplication::translate("Project_Loading",
                                                        "Could not find font '%1' installed on this system.")
                                .arg(name);
    if (!doc.loadMessages.contains(message))
        doc.loadMessages.append(message);
    if (Has(a, "HasBackupPath") && Flag(a, "HasBackupPath")) {
        t.fontMissing = true;
        t.fileFont = text;
        t.fileFontFlags = flags;
    }
    t.font = DefaultTextFont();
}

// Vertices of a path negated on the axes where the file's mirror setting
// differs from the current one.
void MirrorPath(PathShape& path, bool flipX, bool flipY)
{
    if (!flipX && !flipY)
        return;
    QVector<PathVertex>& verts = path.verts.Edit();
    for (PathVertex& v : verts) {
        if (flipX) {
            v.x = -v.x;
            v.c0x = -v.c0x;
            v.c1x = -v.c1x;
        }
        if (flipY) {
            v.y = -v.y;
            v.c0y = -v.c0y;
            v.c1y = -v.c1y;
        }
    }
    path.MarkGeometryDirty();
}

// An embedded outline belongs to its owner alone: its lists leave the
// document's pools, which number only the lists of the design's paths.
void MakeListsPrivate(PathShape& path)
{
    path.verts.Replace(path.verts.Items());
    path.prims.Replace(path.prims.Items());
}

} // namespace

namespace ShapeXml {

void CurrentMirror(bool& x, bool& y)
{
    x = false;
    y = false;
    if (const AppState* state = AppState::Current(); state && state->preferences) {
        x = state->preferences.Values()->MirrorX;
        y = state->preferences.Values()->MirrorY;
    }
}


QString ReadSource(const Document& doc)
{
    return doc.readingFrom.isEmpty() ? QStringLiteral("The data") : doc.readingFrom;
}

// ---- text ---------------------------------------------------------------------------

void WriteTextAttributes(Document& doc, TextShape& t, qint32 version, QXmlStreamWriter& w)
{
    if (t.usesOther && t.followPath) {
        const qint32 id = doc.shapeIds.value(t.followPath, -1);
        if (id >= 0)
            PutInt(w, "PathID", id);
    }
    const qint32 flags = t.fontMissing ? t.fileFontFlags : t.font.Flags;
    if (t.fontMissing)
        Put(w, "Font", t.fileFont);
    else if (t.font.IsSHX())
        Put(w, "Font", t.font.FamilyName);
    else
        Put(w, "Font", t.font.Font.toString());
    if (flags & KXFont::FlagSHX)
        PutInt(w, "FontFlags", flags);
    Put(w, "Str", t.text);
    if (t.rightToLeft)
        Put(w, "RTL", QStringLiteral("1"));
    Put(w, "H", FormatReal8(t.height));
    Put(w, "LS", FormatReal8(t.letterSpacing));
    Put(w, "LnS", FormatReal8(t.lineSpacing));
    PutInt(w, "Ah", t.alignH);
    PutInt(w, "Av", t.alignV);
    if (t.bold)
        PutInt(w, "Bold", 1);
    if (t.italic)
        PutInt(w, "Italic", 1);
    // Both are stated even when off: this program's own version numbers are
    // below the versions that tell old files by the absence of the two.
    PutInt(w, "OldWidth", t.oldWidth ? 1 : 0);
    PutInt(w, "Weld", t.weld ? 1 : 0);
    PutInt(w, "BendDistort", t.bendDistort ? 1 : 0);
    if (t.forceCase)
        PutInt(w, "ForceCase", 1);
    if (t.variableMode != 0)
        PutInt(w, "Eval", t.variableMode);
    if (t.variableOffset != 0)
        PutInt(w, "VariableOffset", t.variableOffset);
    // Whether the text is bent is the layout's answer (a usable radius): a
    // text saved before its first layout is laid out here, not written
    // straight.
    PathShape* const outline = t.GetPath();
    if (t.bend && t.bendActive) {
        Put(w, "Bend", QStringLiteral("1"));
        Put(w, "BendPX", FormatReal6(t.bendX));
        Put(w, "BendPY", FormatReal6(t.bendY));
    }
    if (t.maxWidth > 0.0f)
        Put(w, "MaxWidth", FormatReal6(t.maxWidth));
    if (!t.squeeze)
        Put(w, "SqueezeText", QStringLiteral("0"));
    if (t.ignoreEmptyVars)
        PutInt(w, "IgnoreEmptyVars", 1);
    Put(w, "HasBackupPath", QStringLiteral("1"));

    // The outline stands in for the font wherever the font is missing.
    if (outline)
        doc.WriteShape(outline, version, w, QStringLiteral("BackupPath"));
}

void ReadTextAttributes(Document& doc, TextShape& t, const QXmlStreamAttributes& a, qint64 line)
{
    if (Has(a, "PathID"))
        doc.shapeRefs.insert(&t, Int(a, "PathID"));
    ResolveFont(doc, t, a);
    const QStringRef str = Value(a, "Str");
    // Laying out, drawing and saving a text cost its length: one of
    // millions of characters would hold up every save for minutes. Only
    // one character past the limit is copied to learn that it is longer.
    if (!t.SetText(str.left(TextShape::MaxLength + 1).toString()))
        doc.loadMessages.append(QStringLiteral("%1: the text at line %2 has %3 characters; only the first %4 were kept")
                                    .arg(ReadSource(doc))
                                    .arg(line)
                                    .arg(str.size())
                                    .arg(TextShape::MaxLength));
    if (Has(a, "RTL"))
        t.rightToLeft = Flag(a, "RTL");
    t.height = Real(a, "H");
    t.letterSpacing = Real(a, "LS");
    t.lineSpacing = Real(a, "LnS");
    t.alignH = Int(a, "Ah");
    t.alignV = Int(a, "Av");
    if (Has(a, "Bold"))
        t.bold = Flag(a, "Bold");
    if (Has(a, "Italic"))
        t.italic = Flag(a, "Italic");
    // Older programs measured every text by its advance and bent it with
    // distortion; their files say nothing about either.
    t.oldWidth = Has(a, "OldWidth") ? Flag(a, "OldWidth") : IsOlderThan(doc, "1.5.00");
    t.weld = Flag(a, "Weld");
    t.bendDistort = Has(a, "BendDistort") ? Flag(a, "BendDistort") : IsOlderThan(doc, "1.3.00");
    if (Has(a, "ForceCase"))
        t.forceCase = Flag(a, "ForceCase");
    if (Has(a, "Eval"))
        t.variableMode = Int(a, "Eval");
    if (Has(a, "VariableOffset"))
        t.variableOffset = Int(a, "VariableOffset");
    if (Has(a, "Bend")) {
        t.bend = Flag(a, "Bend");
        t.bendActive = t.bend;
        if (t.bend) {
            t.bendX = Real(a, "BendPX");
            t.bendY = Real(a, "BendPY");
        }
    }
    if (Has(a, "MaxWidth"))
        t.maxWidth = Real(a, "MaxWidth");
    if (Has(a, "SqueezeText"))
        t.squeeze = Flag(a, "SqueezeText");
    if (Has(a, "IgnoreEmptyVars"))
        t.ignoreEmptyVars = Flag(a, "IgnoreEmptyVars");
}

void FinishText(Document& doc, TextShape& t)
{
    // A text drawn for the other mirror setting keeps its reading direction.
    if (doc.mirrorDeclared && !t.usesOther && !doc.shapeRefs.contains(&t)) {
        bool mirrorX = false;
        bool mirrorY = false;
        CurrentMirror(mirrorX, mirrorY);
        const float fx = mirrorX != doc.fileMirrorX ? -1.0f : 1.0f;
        const float fy = mirrorY != doc.fileMirrorY ? -1.0f : 1.0f;
        if (fx < 0.0f || fy < 0.0f) {
            t.SetTransform(Matrix2x3(fx, 0, 0, fy, 0, 0).Multiply(t.transform));
            if (t.bend) {
                t.bendX *= fx;
                t.bendY *= fy;
            }
        }
    }
    // Line spacing was once relative to a 72 dpi screen.
    if (!doc.sourceVersion.isEmpty() && IsOlderThan(doc, "0.9.00")) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 0.0;
        if (dpi > 0.0) {
            const float f = float(72.0 / dpi);
            if (f != 1.0f)
                t.lineSpacing = (f - 1.0f) * 100.0f + f * t.lineSpacing;
        }
    }
}

// ---- barcode ------------------------------------------------------------------------

void WriteBarCodeAttributes(Document& doc, BarCodeShape& b, qint32 version, QXmlStreamWriter& w)
{
    Put(w, "W", FormatReal8(2.0f * b.halfWidth));
    Put(w, "H", FormatReal8(2.0f * b.halfHeight));
    Put(w, "Content", QString::fromUtf8(b.data));
    if (b.variableMode != 0) {
        PutInt(w, "VariableTextEval", b.variableMode);
        PutInt(w, "VariableOffset", b.variableOffset);
    }
    PutInt(w, "BarCodeType", b.barcodeType);
    const BarcodeTypeInfo info = LookupBarcodeType(b.barcodeType);
    if (info.hasText)
        PutInt(w, "ShowText", b.showText ? 1 : 0);
    if (info.option1.enabled)
        PutInt(w, "Option_1", b.option1);
    if (info.option2.enabled)
        PutInt(w, "Option_2", b.option2);
    if (info.option3.enabled)
        PutInt(w, "Option_3", b.option3);
    PutInt(w, "ProcessControlChars", b.processControlChars ? 1 : 0);
    if (b.logo)
        doc.WriteShape(b.logo.get(), version, w, QStringLiteral("LogoPath"));
}

void ReadBarCodeAttributes(BarCodeShape& b, const QXmlStreamAttributes& a)
{
    b.barcodeType = 58; // an element without a type is a QR Code
    b.halfWidth = Real(a, "W") * 0.5f;
    b.halfHeight = Real(a, "H") * 0.5f;
    b.data = Value(a, "Content").toString().toUtf8();
    if (Has(a, "Variable") && Flag(a, "Variable"))
        b.SetVariableTextMode(2);
    if (Has(a, "VariableTextEval"))
        b.SetVariableTextMode(Int(a, "VariableTextEval"));
    if (Has(a, "VariableOffset") && b.variableMode != 0)
        b.variableOffset = Int(a, "VariableOffset");
    if (Has(a, "BarCodeType"))
        b.barcodeType = Int(a, "BarCodeType");
    if (Has(a, "ShowText"))
        b.showText = Flag(a, "ShowText");
    if (Has(a, "ErrorCorrection") && b.barcodeType == 58)
        b.option1 = Int(a, "ErrorCorrection") + 1;
    if (Has(a, "Option_1"))
        b.option1 = Int(a, "Option_1");
    if (Has(a, "Option_2"))
        b.option2 = Int(a, "Option_2");
    if (Has(a, "Option_3"))
        b.option3 = Int(a, "Option_3");
    if (Has(a, "ProcessControlChars"))
        b.processControlChars = Flag(a, "ProcessControlChars");
    b.SetCacheBits(Shape::ContentChangeBits);
}

void ReadLogoPath(Document& doc, BarCodeShape& b, QXmlStreamReader& reader, ShapeRead& read)
{
    std::unique_ptr<Shape> logo = doc.ReadShape(reader, nullptr, read);
    if (!logo)
        return;
    if (logo->GetType() != ShapeType::Path) {
        ForgetReadShape(doc, logo.get(), read);
        return;
    }
    MakeListsPrivate(*static_cast<PathShape*>(logo.get()));
    b.logo.reset(static_cast<PathShape*>(logo.release()));
    b.SetCacheBits(Shape::ContentChangeBits);
}

} // namespace ShapeXml

void Document::ReadBackupPath(QXmlStreamReader& reader, Shape* shape, ShapeRead& read)
{
    if (!shape || shape->GetType() != ShapeType::Text) {
        reader.skipCurrentElement();
        return;
    }
    auto* text = static_cast<TextShape*>(shape);
    std::unique_ptr<Shape> outline = ReadShape(reader, nullptr, read);
    if (!outline)
        return;
    // The outline is only needed while the text's font is missing.
    if (outline->GetType() != ShapeType::Path || !text->fontMissing) {
        ShapeXml::ForgetReadShape(*this, outline.get(), read);
        return;
    }
    auto* path = static_cast<PathShape*>(outline.get());
    MakeListsPrivate(*path);
    if (mirrorDeclared) {
        bool mirrorX = false;
        bool mirrorY = false;
        ShapeXml::CurrentMirror(mirrorX, mirrorY);
        MirrorPath(*path, mirrorX != fileMirrorX, mirrorY != fileMirrorY);
    }
    outline.release();
    text->backupOutline.reset(path);
    text->SetCacheBits(Shape::OutlineStale);
}
