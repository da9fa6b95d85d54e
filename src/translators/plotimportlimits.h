#pragma once

#include <QString>
#include <QtGlobal>

#include <cmath>

// The bounds that the readers of plotter, G-code, controller-job and
// sign-cutting files keep to, so that a hostile file cannot take the
// program's memory or time, and the count of what one import has made.
class PlotImportLimits
{
public:
    // Coordinates beyond this (mm, either sign) lie far off any sheet.
    static constexpr double MaxCoordinateMm = 1e6;
    // One import makes at most this many vertices.
    static constexpr qint64 MaxVertices = 10000000;
    // Parameter lists and lines are read up to this many bytes.
    static constexpr int MaxInstructionBytes = 64 * 1024;

    static bool FitsSheet(double mm) { return std::isfinite(mm) && std::fabs(mm) <= MaxCoordinateMm; }

    // Parses the whole of [begin, end), white space around it allowed, as a
    // decimal number ("+" allowed, no hexadecimal); false when anything
    // else is there or the text is empty.
    static bool ParseNumber(const char* begin, const char* end, double& value);

    explicit PlotImportLimits(qint64 vertexCap = MaxVertices) : cap(vertexCap) {}

    // Counts vertices; false once the import has made too many.
    bool TakeVertices(qint64 count)
    {
        vertices += count;
        return vertices <= cap;
    }
    bool Exceeded() const { return vertices > cap; }
    qint64 VertexCount() const { return vertices; }
    // Tells the user (or the log, when quiet) that the file was not read
    // because it is too large a drawing.
    void ReportExceeded(const QString& title, const QString& sourcePath, bool quiet) const;

private:
    qint64 cap;
    qint64 vertices = 0;
};
