#pragma once

#include <QtGlobal>

#include <memory>

#include "foundation/point2.h"
#include "translators/plotimportlimits.h"
#include "translators/translator.h"

class PathShape;

// Reads a G-code file by simulating just enough of a laser controller to
// know where the head is, whether the laser is on and with what power, and
// draws every cutting move made with the laser on and a positive power, on
// layer 0. Arcs are followed; drawn ones become Bezier pieces.
class GCodeTranslator : public Translator
{
public:
    GCodeTranslator();
    ~GCodeTranslator() override;

    QString GetName() const override;
    Shape* Import(const char* data, qint64 size) override;

    bool quiet = false;
    // The most vertices one import makes before it gives up.
    qint64 maxVertices = PlotImportLimits::MaxVertices;

    // At most this many power values are kept per line.
    static constexpr int MaxPowerValues = 16;

private:
    // What one line gave.
    struct Words {
        double powers[MaxPowerValues];
        int powerCount = 0;
        bool powerGiven = false;
        double axis[3] = {0.0, 0.0, 0.0}; // X, Y, Z
        bool given[3] = {false, false, false};
        double i = 0.0, j = 0.0, r = 0.0; // arc centre offsets and radius
        bool centreGiven = false;
        bool radiusGiven = false;
    };

    void ReadWords(const char* begin, const char* end, Words& w);
    void ScanFlavour(const char* begin, const char* end);
    // False once the import must stop.
    bool Line(const char* begin, const char* end);
    bool DrawMove(const Point2& from, const Point2& to, const Words& w);
    bool Arc(const Point2& from, const Point2& to, const Words& w, bool clockwise);
    bool StartAt(const Point2& p);
    bool AppendLine(const Point2& p);

    quint64 cursor = 0;
    quint64 size = 0;
    const char* data = nullptr;
    quint8 motionMode = 0;
    quint8 relative = 0;
    quint8 metric = 0;
    quint8 laserState = 0;
    float power = 0.0f;
    double x = 0.0, y = 0.0, z = 0.0;

    bool marlin = false;
    bool flavourScanEnded = false;
    std::unique_ptr<PathShape> path;
    PlotImportLimits limits;
};

Translator* CreateGCodeTranslator();
