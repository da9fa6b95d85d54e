/*
 * Groups a camera's viewfinder settings into modes, one for each pair of resolution and format
 * name, and names Qt's pixel formats. The vector owns the modes, while the key index and the
 * current mode are plain pointers to them; these survive growth and sorting because the modes are
 * allocated one by one.
 */
#include "camera/visionmodelist.h"

#include <QVideoFrame>

#include <algorithm>

// The names follow Qt 5.15's pixel format list; a Qt with another list
// needs another table.
static_assert(QVideoFrame::NPixelFormats == 35, "pixel format table made for Qt 5.15");
static_assert(QVideoFrame::Format_User == 1000, "pixel format table made for Qt 5.15");

QString PixelFormatName(int format)
{
    static const char* const names[] = {
        "Invalid", "ARGB32", "ARGB32_Premultiplied", "RGB32", "RGB24", "RGB565", "RGB555",
        "ARGB8565_Premultiplied", "BGRA32", "BGRA32_Premultiplied", "BGR32", "BGR24", "BGR565", "BGR555",
        "BGRA5658_Premultiplied", "AYUV444", "AYUV444_Premultiplied", "YUV444", "YUV420P", "YV12", "UYVY",
        "YUYV", "NV12", "NV21", "IMC1", "IMC2", "IMC3", "IMC4", "Y8", "Y16", "JPEG", "CameraRaw", "AdobeDng",
        "ABGR32", "YUV422P", "NPixel",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == 36, "0 to 35");
    if (format >= 0 && format <= 35)
        return QLatin1String(names[format]);
    if (format == 1000)
        return QStringLiteral("User");
    return QStringLiteral("none");
}

// Destroys the modes, so pointers obtained from Find or Current are invalid afterwards.
void ModeList::Clear()
{
    index_.clear();
    modes_.clear();
    allFrameRates_.clear();
    current_ = nullptr;
}

void ModeList::AddMode(int index, QSize resolution, const QString& formatName, float frameRate, bool current)
{
    const QString key = QStringLiteral("%1x%2 %3").arg(resolution.width()).arg(resolution.height()).arg(formatName);
    if (!allFrameRates_.contains(frameRate))
        allFrameRates_.append(frameRate);
    // Settings that differ in frame rate alone share a mode: 640x480 YUYV as index 4 at 15 and
    // index 7 at 30 gives one mode "640x480 YUYV" with bestIndex 7.
    VisionMode* mode = index_.value(key, nullptr);
    if (mode) {
        mode->indexByFrameRate.insert(frameRate, index);
        // At an equal rate bestIndex keeps the earlier setting, while indexByFrameRate takes the
        // later one.
        if (frameRate > mode->highestFrameRate) {
            mode->bestIndex = index;
            mode->highestFrameRate = frameRate;
        }
        mode->frameRates.append(frameRate);
    } else {
        auto made = std::make_unique<VisionMode>();
        made->key = key;
        made->resolution = resolution;
        made->pixelFormatName = formatName;
        made->bestIndex = index;
        made->highestFrameRate = frameRate;
        made->indexByFrameRate.insert(frameRate, index);
        made->frameRates.append(frameRate);
        mode = made.get();
        index_.insert(key, mode);
        modes_.push_back(std::move(made));
    }
    if (current)
        current_ = mode;
}

void ModeList::SortByArea()
{
    std::stable_sort(modes_.begin(), modes_.end(), [](const auto& a, const auto& b) {
        // Widened to 64 bits before multiplying, so large sizes cannot overflow an int.
        return qint64(a->resolution.width()) * a->resolution.height() > qint64(b->resolution.width()) * b->resolution.height();
    });
}
