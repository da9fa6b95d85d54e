// Embedded images, use elements and clip paths.
#include <QCoreApplication>
#include <QDebug>
#include <cmath>

#include "bitmap/imagedecoder.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/shapeiterator.h"
#include "foundation/appstate.h"
#include "foundation/base64text.h"
#include "services/preferences.h"
#include "translators/svg/svgtranslator.h"
#include "translators/svgtransform.h"

namespace {

// Base64 text of one embedded image past which it is left out: the decoded
// bytes would exceed what the image decoder accepts.
constexpr int kMaxDataUriChars = 96 * 1024 * 1024;

QByteArray DecodeDataUri(const QString& ref, bool& tooLarge)
{
    tooLarge = false;
    if (!ref.startsWith(QLatin1String("data:")))
        return QByteArray();
    const int comma = ref.indexOf(QLatin1Char(','));
    if (comma < 0 || !ref.leftRef(comma).contains(QLatin1String(";base64")))
        return QByteArray();
    if (ref.size() - comma > kMaxDataUriChars) {
        tooLarge = true;
        return QByteArray();
    }
    return DecodeBase64Text(QStringView(ref).mid(comma + 1));
}

QString Href(const SvgElement& e)
{
    QString ref = e.Attribute(QLatin1String("href"));
    if (ref.isEmpty())
        ref = e.Attribute(QLatin1String("xlink:href"));
    return ref.trimmed();
}

QString TrUse(const char* text)
{
    return QCoreApplication::translate("SVGTranslator", text);
}

} // namespace

void SVGTranslator::ReadImage(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color)
{
    const QString ref = Href(El(element));
    if (ref.isEmpty())
        return;
    bool tooLarge = false;
    const QByteArray bytes = DecodeDataUri(ref, tooLarge);
    if (bytes.isEmpty()) {
        if (tooLarge)
            qWarning().noquote() << "SVG import: an embedded image larger than"
                                 << kMaxDataUriChars / (1024 * 1024) << "MB was left out";
        else
            qWarning().noquote() << "SVG import: an image that is not embedded as base64 data was left out"
                                 << "(nothing is fetched)";
        return;
    }
    if (!Budget(1))
        return;
    // The size from the picture's header, before a pixel is decoded: a
    // picture past the budget refuses the file at once.
    {
        // The picture's own structure, read before any decoder sees it (a
        // PNG chunk header alone can make a decoder allocate gigabytes).
        QSize declared;
        QString unreadable;
        ImageDecoder::Probe(bytes, QByteArray(), declared, unreadable);
        if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPicturePixels) {
            Refuse(TrUse("it holds a picture of %1 x %2 pixels, more than the %3 million pixels a picture may have")
                       .arg(declared.width())
                       .arg(declared.height())
                       .arg(maxPicturePixels / 1000000));
            return;
        }
    }
    auto bitmap = std::make_unique<BitmapShape>();
    // Stored as every loaded picture is (bottom row first, mirrored for the
    // device), which the placement below expects: read as is, the picture
    // stood upside down on the design.
    if (!bitmap->LoadFromData(bytes, true) || bitmap->halfWidth <= 0.0f || bitmap->halfHeight <= 0.0f) {
        qWarning().noquote() << "SVG import: an embedded image that could not be decoded was left out";
        return;
    }
    PlaceBitmap(element, matrix, parent, color, std::move(bitmap));
}

void SVGTranslator::PlaceBitmap(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& color,
                                std::unique_ptr<BitmapShape> bitmap)
{
    const Matrix2x3 own = OwnTransform(element);
    float x = 0, y = 0;
    LengthToUser(Attr(element, "x"), 0, x);
    LengthToUser(Attr(element, "y"), 1, y);
    // The image's own size in millimetres, and in user units for a missing
    // width or height.
    const float iw = 2.0f * bitmap->halfWidth;
    const float ih = 2.0f * bitmap->halfHeight;
    float w = iw / mmPerUserUnit;
    float h = ih / mmPerUserUnit;
    LengthToUser(Attr(element, "width"), 0, w);
    LengthToUser(Attr(element, "height"), 1, h);
    if (!(w > 0.0f) || !(h > 0.0f)) {
        qWarning().noquote() << "SVG import: an image of no width or height was left out";
        return;
    }
    // preserveAspectRatio: fit the picture into the box (xMidYMid meet by default).
    SvgViewBox box;
    box.valid = true;
    box.width = iw;
    box.height = ih;
    const SvgViewBox aspect = ParseSvgViewBox(QStringLiteral("0 0 1 1"), Attr(element, "preserveAspectRatio"));
    box.none = aspect.none;
    box.slice = aspect.slice;
    box.alignX = aspect.alignX;
    box.alignY = aspect.alignY;
    const Matrix2x3 fit = SvgViewBoxMatrix(box, x, y, w, h);

    // The bitmap is centred on its origin, y up: move its top-left corner
    // to the origin with y down, then fit it into the box.
    Matrix2x3 local(1.0f, 0.0f, 0.0f, -1.0f, bitmap->halfWidth, bitmap->halfHeight);
    if (const AppState* app = AppState::Current(); app && app->preferences) {
        Matrix2x3 mirror;
        if (app->preferences->MirrorX)
            mirror.m11 = -1.0f;
        if (app->preferences->MirrorY)
            mirror.m22 = -1.0f;
        local = mirror.Multiply(local);
    }
    bitmap->SetTransform(local.Multiply(fit).Multiply(own).Multiply(matrix));
    bitmap->MarkGeometryDirty();
    Register(bitmap.get(), color, true);

    const QString clip = Attr(element, "clip-path").trimmed();
    if (clip.startsWith(QLatin1String("url(#")) && parent) {
        const QString id = clip.mid(5, clip.size() - 6).trimmed();
        const SvgDefinition* d = ResolveDefinition(id);
        if (d && d->shape && Budget(1)) {
            std::unique_ptr<Shape> crop = d->shape->Clone();
            // A clip path is drawn in the user space of the image it clips.
            crop->SetTransform(crop->transform.Multiply(own).Multiply(matrix));
            crop->colorGroupTag = 0;
            if (crop->GetType() == ShapeType::Group) {
                for (Shape* leaf : static_cast<GroupShape*>(crop.get())->GetLeafShapes()) {
                    leaf->layer = GetCutSetting(30, false);
                    leaf->colorGroupTag = 0;
                }
            } else {
                crop->layer = GetCutSetting(30, false);
            }
            Shape* cropShape = crop.get();
            parent->AddChild(std::move(crop), true);
            bitmap->cropShape = cropShape;
            bitmap->usesOther = 1;
            cropShape->usedBy = bitmap.get();
            cropShape->usedByOther = 1;
            if (const AppState* app = AppState::Current(); app && app->document)
                app->document->LinkShapes(bitmap.get(), cropShape);
            cropShape->MarkGeometryDirty();
            bitmap->cropStale = true;
            bitmap->MarkGeometryDirty();
            bitmap->ResetProcessedImage();
        }
    }
    Attach(element, bitmap.release(), parent);
}

void SVGTranslator::StoreClipPath(int element)
{
    // A clip path is never drawn where it stands: it is kept for the
    // elements that name it.
    const bool was = readingDefinitions;
    readingDefinitions = true;
    ReadGroup(element, Matrix2x3(), nullptr, QColor());
    readingDefinitions = was;
}

void SVGTranslator::ReadUse(int element, const Matrix2x3& matrix, GroupShape* parent, const QColor& inherited)
{
    const SvgElement& use = El(element);
    const QString ref = Href(use);
    if (ref.isEmpty())
        return;
    if (!ref.startsWith(QLatin1Char('#'))) {
        qWarning().noquote() << "SVG import: a use of another file was left out (nothing is fetched)";
        return;
    }
    if (references.IsCircular(element)) {
        // An error by SVG's rules: the copy would hold itself. Only this use
        // is left out; each is told once however often it is met.
        if (!circularUses.contains(element)) {
            circularUses.insert(element);
            ++skippedCircularUses;
            qWarning().noquote() << "SVG import: a use element that refers to" << ref
                                 << "which holds it was left out";
        }
        return;
    }
    const SvgDefinition* found = ResolveDefinition(ref.mid(1));
    if (!found || !found->shape || refused)
        return;
    const SvgDefinition d = *found;
    const qint64 count = 1 + (d.shape->GetType() == ShapeType::Group
                                  ? static_cast<GroupShape*>(d.shape)->CountDescendants()
                                  : 0);
    if (!Budget(count))
        return;

    float x = 0, y = 0;
    LengthToUser(use.Attribute(QLatin1String("x")), 0, x);
    LengthToUser(use.Attribute(QLatin1String("y")), 1, y);
    const QString ws = use.Attribute(QLatin1String("width")).trimmed();
    const QString hs = use.Attribute(QLatin1String("height")).trimmed();
    float w = 0, h = 0;
    int uw = 0, uh = 0;
    const bool wOk = !ws.isEmpty() && ParseLength(ws, w, uw);
    const bool hOk = !hs.isEmpty() && ParseLength(hs, h, uh);

    std::unique_ptr<Shape> copy = d.shape->Clone();
    Matrix2x3 scale;
    if (d.viewBox.valid) {
        // A symbol with a viewBox fills the use's width and height (100 %
        // of the viewport when not given).
        float W = viewportWidth, H = viewportHeight;
        LengthToUser(ws, 0, W);
        LengthToUser(hs, 1, H);
        if (W > 0.0f && H > 0.0f)
            scale = SvgViewBoxMatrix(d.viewBox, 0.0f, 0.0f, W, H);
    } else if (wOk && hOk) {
        const Rect2 bounds = copy->GetBounds();
        float wu = w, hu = h;
        LengthToUser(ws, 0, wu);
        LengthToUser(hs, 1, hu);
        // A flat definition keeps that axis unscaled.
        scale.m11 = uw == 7 ? w / 100.0f : bounds.w > 1e-9f ? wu / bounds.w : 1.0f;
        scale.m22 = uh == 7 ? h / 100.0f : bounds.h > 1e-9f ? hu / bounds.h : 1.0f;
    }
    // SVG places the content at (x, y) of the use's user space, before its transform.
    const Matrix2x3 placement = d.matrix.Multiply(scale)
                                    .Multiply(Matrix2x3::FromTranslation(Point2(x, y)))
                                    .Multiply(OwnTransform(element))
                                    .Multiply(matrix);
    copy->SetTransform(copy->transform.Multiply(placement));

    QColor color = inherited;
    bool noPaint = false;
    const bool own = ResolveColor(element, color, noPaint);
    if (!own && d.hasColor)
        color = d.color;
    if (noPaint && !d.hasColor)
        return;
    // Copies of registered shapes join their source's colour; the others
    // take the colour of the use.
    ShapeIterator source(d.shape);
    ShapeIterator target(copy.get());
    for (;;) {
        Shape* s = source.Current();
        Shape* t = target.Current();
        if (!s || !t)
            break;
        if (s->GetType() != ShapeType::Group) {
            if (!colorMap.AddCopyOf(s, t))
                Register(t, color, own || d.hasColor || !readingDefinitions);
        }
        const bool more = source.Next(true);
        if (target.Next(true) != more || !more)
            break;
    }
    if (parent)
        parent->AddChild(std::move(copy), true);
    else if (readingDefinitions)
        StoreDefinition(element, copy.release(), Matrix2x3());
    else
        colorMap.ForgetTree(copy.get());
}
