#pragma once

#include <QMap>
#include <QSize>
#include <QString>
#include <QList>

#include <memory>
#include <vector>

// The name of a QVideoFrame pixel format number: 0 to 35 in the order of
// Qt 5.15's list, 1000 "User", anything else "none".
QString PixelFormatName(int format);

// One resolution and pixel format a camera offers, with its frame rates.
struct VisionMode
{
    QString key;  // "WxH FORMAT"
    QSize resolution;
    QString pixelFormatName;
    int bestIndex = -1;
    float highestFrameRate = 0.0f;
    QList<float> frameRates;
    QMap<float, int> indexByFrameRate;
};

// A camera's modes, keyed "WxH FORMAT", largest area first once sorted.
class ModeList
{
public:
    void Clear();
    // Adds viewfinder setting `index` (its resolution, format name and
    // highest frame rate); `current` makes its mode the current one.
    void AddMode(int index, QSize resolution, const QString& formatName, float frameRate, bool current);
    // Largest width x height first; equal areas keep their order.
    void SortByArea();

    const std::vector<std::unique_ptr<VisionMode>>& Modes() const { return modes_; }
    VisionMode* Find(const QString& key) const { return index_.value(key, nullptr); }
    const QList<float>& AllFrameRates() const { return allFrameRates_; }
    VisionMode* Current() const { return current_; }

private:
    std::vector<std::unique_ptr<VisionMode>> modes_;
    QMap<QString, VisionMode*> index_;
    QList<float> allFrameRates_;
    VisionMode* current_ = nullptr;
};
