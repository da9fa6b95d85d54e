#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// A galvo lens-correction file (".cor"). The header is read lazily on first
// use, the tables only when asked for; an unreadable, short or unknown file
// is simply not valid. Only regular files are opened, and the tables are
// read only from a file of at most kMaxFileSize bytes, so that a path from
// an imported profile cannot make the program wait on a pipe or read a
// large file whole.
class CorrectionFile
{
public:
    static constexpr int kGridSize = 65;
    static constexpr int kEntryCount = kGridSize * kGridSize;
    static constexpr qint64 kMaxFileSize = 131072;
    // The largest correction a table entry holds: sign-magnitude, 15 bits.
    static constexpr int kMaxMagnitude = 0x7FFF;

    CorrectionFile();

    void Reset();
    void SetPath(const QString &path);

    bool IsValid();
    bool HasTables();
    // Copies both 65 x 65 tables (sign-magnitude entries, row-major) out,
    // reading them first when needed; false when the file has no tables or
    // they cannot be read, leaving the outputs as they were.
    bool GetTables(std::vector<uint16_t>& xTable, std::vector<uint16_t>& yTable);

    QString Path() const { return path_; }
    int Format() const { return format_; }
    double ScaleValue() const { return scaleValue_; }
    double FieldSize() const { return fieldSize_; }
    double Galvo1Skew() const { return galvo1Skew_; }
    double Galvo2Skew() const { return galvo2Skew_; }
    double Galvo1Trapezoid() const { return galvo1Trapezoid_; }
    double Galvo2Trapezoid() const { return galvo2Trapezoid_; }
    double Galvo1Bulge() const { return galvo1Bulge_; }
    double Galvo2Bulge() const { return galvo2Bulge_; }

private:
    void ReadHeader();
    void ReadTables();

    double scaleValue_ = -1.0;
    double fieldSize_ = -1.0;
    double galvo1Skew_ = 1.0;
    double galvo2Skew_ = 1.0;
    double galvo1Trapezoid_ = 1.0;
    double galvo2Trapezoid_ = 1.0;
    double galvo1Bulge_ = 1.0;
    double galvo2Bulge_ = 1.0;
    QString path_;
    bool headerRead_ = false;
    bool tablesRead_ = false;
    bool valid_ = false;
    bool hasTables_ = false;
    int32_t format_ = -1;
    std::vector<uint16_t> xTable_;
    std::vector<uint16_t> yTable_;
};
