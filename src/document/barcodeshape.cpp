#include "document/barcodeshape.h"

#include <QDebug>

#include "document/barcodesvgreader.h"
#include "document/cutsetting.h"
#include "document/shapetosubpaths.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "text/barcodecontent.h"
#include "text/barcoderenderer.h"
#include "text/barcodetypeinfo.h"
#include "text/formatserialnumber.h"
#include "text/variabletextformat.h"
#include "text/variabletextsettings.h"

namespace {

const char* const kControlTokenNames[32] = {
    "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
    "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
    "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
    "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};

} // namespace

BarCodeShape::BarCodeShape(float hx, float hy)
    : halfWidth(hx)
    , halfHeight(hy)
{
    for (int i = 0; i < 32; ++i)
        controlTokens.insert(QString::fromLatin1(kControlTokenNames[i]), QChar(i));
}

// The logo goes before its private layer.
BarCodeShape::~BarCodeShape()
{
    logo.reset();
}

std::unique_ptr<Shape> BarCodeShape::Clone() const
{
    auto copy = std::make_unique<BarCodeShape>(halfWidth, halfHeight);
    copy->CopyBaseFrom(*this);
    copy->data = data;
    copy->variableMode = variableMode;
    copy->variableOffset = variableOffset;
    copy->barcodeType = barcodeType;
    copy->option1 = option1;
    copy->option2 = option2;
    copy->option3 = option3;
    copy->showText = showText;
    copy->processControlChars = processControlChars;
    copy->SetCacheBits(OutlineStale);
    return copy;
}

void BarCodeShape::SetVariableTextMode(int mode)
{
    SetCacheBits(ContentChangeBits);
    variableMode = mode;
    MarkChanged();
    NotifyParents();
    MarkGeometryDirty();
}

QByteArray BarCodeShape::GetEncodedData() const
{
    // The user's bytes reach the encoder unchanged: content that is not
    // UTF-8 (Latin-1, binary) is read one character per byte, which converts
    // back to the same bytes.
    QByteArray bytes = data;
    if (variableMode >= 1 && variableMode <= 3) {
        // Barcodes always evaluate: a symbol cannot show its template.
        QString text = BarcodeContent::ToText(bytes);
        const VariableTextSettings* vars = VariableTextSettings::Program();
        const qint32 value = vars ? vars->ValueAt(variableOffset) : variableOffset;
        if (variableMode == 1)
            text = FormatDateTime(text, Clock::Now());
        else if (variableMode == 2)
            text = FormatMergeText(text, value, false); // line breaks are data here
        else
            text = FormatSerialNumber(text, value);
        bytes = BarcodeContent::FromText(text, bytes);
    }
    // The tokens are ASCII, so they are found and replaced byte by byte.
    if (processControlChars)
        bytes = ReplaceControlTokens(QString::fromLatin1(bytes.constData(), bytes.size())).toLatin1();
    return bytes;
}

QByteArray BarCodeShape::WriteSymbolSvg(const QByteArray& content)
{
    BarcodeRenderer::Settings settings;
    settings.symbology = barcodeType;
    settings.option1 = option1;
    settings.option2 = option2;
    settings.option3 = option3;
    settings.showText = showText;
    // The message is the encoder's error, or its warning beside a symbol
    // that is kept; it stays until the dialog clears it.
    return BarcodeRenderer::WriteSvg(settings, content, lastError);
}

namespace {

// The two diagonals of the box: what a barcode shows when there is no
// symbol.
std::unique_ptr<Shape> MakeCross(float hw, float hh)
{
    auto cross = std::make_unique<PathShape>();
    cross->AddVertex(PathVertex::Line(-hw, -hh));
    cross->AddVertex(PathVertex::Line(hw, hh));
    cross->AddPrim(PathPrim::LineType, 0, 1);
    cross->AddVertex(PathVertex::Line(hw, -hh));
    cross->AddVertex(PathVertex::Line(-hw, hh));
    cross->AddPrim(PathPrim::LineType, 2, 3);
    return cross;
}

} // namespace

void BarCodeShape::Regenerate()
{
    if (!outline) {
        outline = std::make_unique<PathShape>();
        outline->layer = layer;
        outline->transform = GetWorldMatrix();
    }
    outline->ClearGeometry();
    QByteArray content = GetEncodedData();
    // Content past the type's limit is cut there, before a character, as the
    // dialog cuts it, so that no file hands the encoder more than a symbol
    // can hold.
    const int limit = LookupBarcodeType(barcodeType).maxLength;
    if (limit > 0)
        content = BarcodeContent::Cut(content, limit);
    if (content.isEmpty())
        content = QByteArray(" ");
    const QByteArray svg = WriteSymbolSvg(content);

    std::unique_ptr<Shape> symbol;
    if (!svg.isEmpty()) {
        AppState* app = AppState::Current();
        if (app && app->barcodeSvgReader)
            symbol = app->barcodeSvgReader->Read(svg);
        if (!symbol && AppState::DebugLogging.load()) {
            qDebug().noquote() << "Error loading generated barcode SVG";
            qDebug().noquote() << QString::fromUtf8(svg);
        }
    }
    halfHeight = halfWidth;
    Rect2 b;
    if (symbol) {
        b = symbol->GetBounds();
        // A symbol without extent cannot be fitted into the box.
        if (!(b.w > 0.0f && b.h > 0.0f))
            symbol.reset();
    }
    if (!symbol) {
        symbol = MakeCross(halfWidth, halfHeight);
        b = symbol->GetBounds();
    }
    if (b.w > 0.0f && b.h > 0.0f) {
        halfHeight = halfWidth / (b.w / b.h);
        const float sx = 2.0f * halfWidth / b.w;
        const float sy = 2.0f * halfHeight / b.h;
        symbol->Translate(Point2(-(b.w * 0.5f + b.x), -(b.h * 0.5f + b.y)));
        Matrix2x3 m = symbol->transform;
        m.ScaleXY(sx, sy);
        symbol->SetTransform(m);
    }
    std::vector<std::unique_ptr<PathShape>> paths;
    ShapeToSubpaths(symbol.get(), paths, 0.05f);
    for (const std::unique_ptr<PathShape>& p : paths)
        outline->AppendPath(*p);
    paths.clear();
    symbol.reset();

    outline->layer = layer;
    outline->cutOrder = cutOrder;
    outline->powerScale = powerScale;
    outline->transform = GetWorldMatrix();
    outline->SetCacheBits(ClosedStale | SingleLoopStale | GeometryChangeBits);
    ClearCacheBits(OutlineStale);
    SetCacheBits(BoundsStale | PathBoundsStale);
}

PathShape* BarCodeShape::GetPath()
{
    if (!outline || HasCacheBits(OutlineStale))
        Regenerate();
    return outline.get();
}

void BarCodeShape::UpdateBounds()
{
    UpdateCornerBounds(halfWidth, halfHeight);
}

void BarCodeShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                    bool includeNonOutput, bool includeUnframed)
{
    AccumulateCornerBounds(halfWidth, halfHeight, extra, out, outputValid, includeNonOutput,
                           includeUnframed);
}

void BarCodeShape::NotifyParents()
{
    if (outline)
        outline->transform = transform;
    Shape::NotifyParents();
}
