#include "document/barcodeshape.h"

#include "document/appendpainterpath.h"
#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/preferencevalues.h"
#include "text/barcoderenderer.h"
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
    // Barcodes always evaluate: a symbol cannot show its template.
    QString text = QString::fromUtf8(data);
    const VariableTextSettings* vars = VariableTextSettings::Program();
    const qint32 value = vars ? vars->ValueAt(variableOffset) : variableOffset;
    switch (variableMode) {
    case 1: text = FormatDateTime(text, Clock::Now()); break;
    // Line breaks are data here, never dropped.
    case 2: text = FormatMergeText(text, value, false); break;
    case 3: text = FormatSerialNumber(text, value); break;
    default: break;
    }
    if (processControlChars)
        text = ReplaceControlTokens(text);
    return text.toUtf8();
}

void BarCodeShape::Regenerate()
{
    if (!outline) {
        outline = std::make_unique<PathShape>();
        outline->layer = layer;
    }
    outline->ClearGeometry();
    const QByteArray bytes = GetEncodedData();
    BarcodeRenderer::Settings settings;
    settings.symbology = barcodeType;
    settings.option1 = option1;
    settings.option2 = option2;
    settings.option3 = option3;
    settings.showText = showText;
    QPainterPath symbol;
    QString error;
    // Nothing to encode is no symbol: the box stands in with a message, as
    // for data the symbology refuses, rather than a code of one blank.
    const bool rendered = bytes.isEmpty()
        ? (error = QStringLiteral("The barcode has no data to encode."), false)
        : BarcodeRenderer::Render(settings, bytes, symbol, error);
    if (rendered) {
        lastError.clear();
        // Centre the symbol and scale it to the box's width; the height
        // follows the symbol's aspect ratio. The encoder's y grows downwards.
        const QRectF r = symbol.boundingRect();
        halfHeight = halfWidth * float(r.height() / r.width());
        const float s = float(2.0 * halfWidth / r.width());
        const bool mirrorY = AppState::Current() && AppState::Current()->preferences
            && AppState::Current()->preferences.Values()->MirrorY;
        Matrix2x3 m;
        m.dx = 0.0f;
        m.dy = 0.0f;
        QPainterPath centred = symbol.translated(-r.center());
        AppendPainterPath(*outline, centred, s, mirrorY ? s : -s, m);
    } else {
        lastError = error;
        const float hw = halfWidth;
        const float hh = halfHeight;
        outline->AddVertex(PathVertex::Line(hw, -hh));
        outline->AddVertex(PathVertex::Line(-hw, -hh));
        outline->AddVertex(PathVertex::Line(-hw, hh));
        outline->AddVertex(PathVertex::Line(hw, hh));
        for (int i = 0; i < 4; ++i)
            outline->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    }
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
