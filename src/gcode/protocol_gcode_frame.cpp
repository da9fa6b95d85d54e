/*
 * Assembles a whole job in one byte array. GenerateCuts first sets the fields for units, rotary
 * axis and output origin, because the preamble, the body and the return block read them while they
 * write. Header, comments and user scripts are appended around these parts. The line count is
 * known only at the end, so its place is remembered as a byte offset and the number is inserted
 * there last.
 */
#include "gcode/protocol_gcode.h"

#include "devicecore/deviceprofile.h"
#include "document/shape.h"
#include "document/thumbnailrenderer.h"
#include "foundation/appstate.h"
#include "foundation/productinfo.h"
#include "foundation/rect2.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_gcode_thread.h"
#include "planning/cutbuilder.h"

#include <QBuffer>
#include <QImage>
#include <QVector>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

// The frame of a G-code job: optional SnapMaker header with thumbnail,
// identification comments, the user's scripts around the flavour's preamble,
// body and return block, the program end and the line count.

namespace {

constexpr int kReservedJobBytes = 1 << 20;
// The thumbnail follows the machine's bed; a bed this large would only make
// an image nobody can show.
constexpr int kMaxThumbnailSide = 4096;

QByteArray OriginModeText(int mode)
{
    switch (mode) {
    case 0:
        return QByteArrayLiteral("current position");
    case 1:
        return QByteArrayLiteral("user origin");
    case 2:
        return QByteArrayLiteral("absolute coords");
    default:
        return QByteArrayLiteral("origin type unset (error)");
    }
}

QByteArray ApplicationDisplayName()
{
    // There may be no application object, or one without a name; the product name then takes its
    // place.
    if (AppState* app = AppState::Current())
        if (!app->ApplicationDisplayName.isEmpty())
            return app->ApplicationDisplayName.toUtf8();
    return ProductInfo::DisplayName().toUtf8();
}

} // namespace

bool Protocol_GCode::GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int)
{
    if (ClusteringActive()) {
        if (Protocol_GCode_Thread* thread = GetStreamThread()) {
            const int reported = thread->clusterSize.load();
            // A size outside 1 to kClusterCapacity is ignored and the earlier maximum stays.
            if (reported >= 1 && reported <= kClusterCapacity)
                maxClusterSize = reported;
        }
    }
    out.reserve(kReservedJobBytes);
    UpdateOutputUnits();

    // Reset for each job, since the fields live in the protocol object and would otherwise carry
    // the last job's rotary into a flat one.
    rotaryOn = options.rotaryEnabled;
    rotaryLetter = 'Y';
    rotaryScale = 1.0f;
    if (rotaryOn) {
        const int axis = options.rotaryAxis;
        rotaryLetter = axis >= 0 && axis < 5 ? axisLetters[axis] : 'Y';
        circumference = options.rotaryDiameter * 3.1415927f;
        if (circumference > 0.0f && options.rotaryUnitsPerRotation > 0.0f) {
            // Axis units per millimetre of surface: a diameter of 50 gives a circumference of
            // 157.08, and 360 units per turn then make 2.29.
            rotaryScale = options.rotaryUnitsPerRotation / circumference;
        } else {
            // Without a diameter there is no surface to scale to; the axis
            // then moves by plain lengths instead of by infinite ones.
            qWarning("G-code job: the rotary axis has no diameter; it moves unscaled");
        }
    }

    outputOriginX = options.originX;
    outputOriginY = options.originY;
    if (deviceProfile && deviceProfile->EnableProcessOffset) {
        // The writers subtract the origin from each target, so lowering it by the offset shifts
        // the output up: target 10, origin 0 and offset 3 give 10 - (-3) = 13.
        outputOriginX -= deviceProfile->ProcessOffsetX;
        outputOriginY -= deviceProfile->ProcessOffsetY;
    }

    Rect2 bounds = plan.GetBounds();
    // In mode 0 the coordinates count from the start position, so the reported bounds are moved by
    // the same origin.
    if (options.originMode == 0) {
        bounds.x -= outputOriginX;
        bounds.y -= outputOriginY;
    }

    // -1 means that no line count is wanted. Everything after the remembered offset is appended
    // behind it, so the offset stays valid until the insertion.
    int countPosition = -1;
    if (snapMakerHeader) {
        out += ";Header Start\n;header_type: laser\n;file_total_lines:";
        countPosition = out.size();
        out += "\n;max_x(mm): ";
        AppendNumber(bounds.x + bounds.w, 2, out);
        out += "\n;max_y(mm): ";
        AppendNumber(bounds.y + bounds.h, 2, out);
        out += "\n;max_z(mm): 0\n;min_x(mm): ";
        AppendNumber(bounds.x, 2, out);
        out += "\n;min_y(mm): ";
        AppendNumber(bounds.y, 2, out);
        out += "\n;min_z(mm): 0\n";
        const QByteArray png = RenderThumbnailPng(plan);
        if (!png.isEmpty()) {
            out += ";thumbnail: data:image/png;base64,";
            out += png.toBase64();
            out += '\n';
        }
        out += ";Header End\n";
    }

    out += "; ";
    out += ApplicationDisplayName();
    out += "\n; ";
    out += GetName().toUtf8();
    out += " device profile, ";
    out += OriginModeText(options.originMode);
    out += "\n; Bounds: X";
    AppendNumber(bounds.x, 2, out);
    out += " Y";
    AppendNumber(bounds.y, 2, out);
    out += " to X";
    AppendNumber(bounds.x + bounds.w, 2, out);
    out += " Y";
    AppendNumber(bounds.y + bounds.h, 2, out);
    out += '\n';

    QString startScript;
    if (deviceProfile && deviceProfile->GetString(QStringLiteral("StartGCode"), startScript) && !startScript.isEmpty()) {
        out += "\n;USER START SCRIPT\n";
        out += startScript.toUtf8();
        out += "\n;USER START SCRIPT\n\n";
    }

    if (GetName() == QLatin1String("iLaser")) {
        out += "M101 P";
        // M101 takes the line count as its P value; the digits go between the P and this line
        // break.
        countPosition = out.size();
        out += '\n';
    }

    WritePreamble(plan, options.originMode, out);
    GenerateJobBody(plan, options, out);
    AppendReturnCommand(plan, options.originMode, out);

    QString endScript;
    if (deviceProfile && deviceProfile->GetString(QStringLiteral("EndGCode"), endScript) && !endScript.isEmpty()) {
        out += "\n;USER END SCRIPT\n";
        out += endScript.toUtf8();
        out += "\n;USER END SCRIPT\n";
    }
    if (EndsWithProgramEnd())
        out += "M2\n";

    // Runs after M2 so that the last line is counted too. The digits add no line break, so the
    // count still holds after the insertion.
    if (countPosition >= 0)
        out.insert(countPosition, QByteArray::number(out.count('\n')));
    return true;
}

// Returns an empty array on each failure; the header is then written without a thumbnail and the
// job goes on.
QByteArray Protocol_GCode::RenderThumbnailPng(CutBuilder& plan)
{
    if (!deviceProfile)
        return QByteArray();
    // One pixel per unit of bed size, with fractions cut off. A bed smaller than 1 becomes 0 and
    // is turned away below.
    const int width = int(deviceProfile->Width);
    const int height = int(deviceProfile->Height);
    if (width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) {
        qWarning("G-code job: no thumbnail for a %d x %d bed", width, height);
        return QByteArray();
    }
    // Copies the list without its null entries, so the renderer gets real shapes only.
    QVector<Shape*> shapes;
    shapes.reserve(plan.shapes.size());
    for (Shape* shape : plan.shapes)
        if (shape)
            shapes.append(shape);

    ThumbnailRenderer renderer;
    renderer.SetImageSize(width, height);
    renderer.SetShapes(shapes);
    renderer.Render(true, true);

    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !renderer.Image().save(&buffer, "PNG")) {
        qWarning("G-code job: the thumbnail could not be encoded");
        return QByteArray();
    }
    return png;
}
