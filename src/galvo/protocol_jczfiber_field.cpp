/*
 * Derives from the settings how the field is laid onto the galvos: one correction table per axis,
 * and a matrix that maps field coordinates to board units. The table rebuild must run first,
 * because it sets correctionInUse, which the matrix rebuild reads to decide whether the galvo
 * scales still count.
 */
#include "galvo/protocol_jczfiber.h"

#include "galvo/correctionfile.h"
#include "galvo/jczcorrectiontable.h"

#include <QDebug>

#include <cmath>

void Protocol_JCZFiber::RebuildCorrectionTables()
{
    correctionInUse = false;
    correctionHasTables = false;
    bool fromFile = false;

    CorrectionFile file;
    file.SetPath(settings.correctionFile);
    correctionInUse = file.IsValid();
    if (correctionInUse) {
        correctionHasTables = file.HasTables();
        std::vector<uint16_t> x;
        std::vector<uint16_t> y;
        if (correctionHasTables && file.GetTables(x, y)) {
            xTable = std::move(x);
            yTable = std::move(y);
            fromFile = true;
        } else {
            // Tables left from an earlier file or from other distortion
            // values would bend the field in a way nobody chose.
            qWarning().noquote() << QStringLiteral(
                                        "The lens-correction file \"%1\" gives no tables; the tables come from the "
                                        "device's distortion values")
                                        .arg(settings.correctionFile);
        }
    }

    if (!fromFile) {
        const JczSettings& s = settings;
        // Six values of exactly 1.0 leave both tables empty; one differing value is enough to have
        // both computed.
        const bool neutral = s.galvo1Bulge == 1.0f && s.galvo2Bulge == 1.0f && s.galvo1Skew == 1.0f &&
                             s.galvo2Skew == 1.0f && s.galvo1Trapezoid == 1.0f && s.galvo2Trapezoid == 1.0f;
        if (neutral) {
            xTable.clear();
            yTable.clear();
        } else {
            xTable = JczCorrectionTable::Compute(s.galvo1Bulge, s.galvo1Skew, s.galvo1Trapezoid, false);
            yTable = JczCorrectionTable::Compute(s.galvo2Bulge, s.galvo2Skew, s.galvo2Trapezoid, true);
        }
    }
    // Raised on each path, also when the tables end up empty, so that going back to no correction
    // is noticed too.
    tableChanged.store(true);
}

void Protocol_JCZFiber::RebuildFieldTransform()
{
    JczSettings& s = settings;
    // Board units per unit of field length: a field size of 110 gives 65535 / 110, about 595.8.
    const double g = 65535.0 / double(s.fieldSize);
    // The file's tables already hold the field's scale.
    if (correctionInUse && !s.corScaleOverride) {
        // This overwrites the settings themselves, so the offsets below and later readers of the
        // scales get 1 as well.
        s.galvo1Scale = 1.0f;
        s.galvo2Scale = 1.0f;
    }
    const double axis1 = double(s.galvo1Sign) * double(s.galvo1Scale) * g;
    const double axis2 = double(s.galvo2Sign) * double(s.galvo2Scale) * g;
    const Matrix2x3 axes = s.galvo1IsX ? Matrix2x3(float(axis1), 0.0f, 0.0f, float(axis2), 0.0f, 0.0f)
                                       : Matrix2x3(0.0f, float(axis2), float(axis1), 0.0f, 0.0f, 0.0f);
    const double radians = double(s.fieldAngle) * 0.017453292;
    const float c = float(std::cos(radians));
    const float n = float(std::sin(radians));
    const Matrix2x3 rotation(c, -n, n, c, 0.0f, 0.0f);
    fieldTransform = rotation.Multiply(axes);
    // Offsets move the field along the galvos without their signs.
    if (s.galvo1IsX) {
        // Set after the multiplication, so fieldAngle does not turn the offset. At scale 1 and
        // field size 110, an offset of 2 shifts by about 1192 units.
        fieldTransform.dx = float(double(s.galvo1Scale) * double(s.fieldOffsetX) * g);
        fieldTransform.dy = float(double(s.galvo2Scale) * double(s.fieldOffsetY) * g);
    } else {
        fieldTransform.dx = float(double(s.galvo2Scale) * double(s.fieldOffsetY) * g);
        fieldTransform.dy = float(double(s.galvo1Scale) * double(s.fieldOffsetX) * g);
    }
}
