#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>

#include "devicecore/deviceprofile.h"

// Collects every log line written while it lives.
class GalvoLogCapture
{
public:
    GalvoLogCapture()
    {
        Lines().clear();
        previous = qInstallMessageHandler(&GalvoLogCapture::Handle);
    }
    ~GalvoLogCapture() { qInstallMessageHandler(previous); }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    int Count(const QString& part) const { return Lines().filter(part).size(); }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { Lines().append(text); }
    QtMessageHandler previous = nullptr;
};

// A galvo device of the given work area and settings.
inline DeviceProfile GalvoDevice(const QJsonObject& settings, float width = 100, float height = 100)
{
    DeviceProfile profile;
    profile.Width = width;
    profile.Height = height;
    profile.Settings = settings;
    return profile;
}

// Little-endian writers for correction-file fixtures (the test machines
// are little-endian).
inline void PutLe(QByteArray* data, int offset, const void* value, int size)
{
    if (data->size() < offset + size)
        data->resize(offset + size);
    std::memcpy(data->data() + offset, value, size_t(size));
}

inline void PutDouble(QByteArray* data, int offset, double v) { PutLe(data, offset, &v, 8); }
inline void PutInt32(QByteArray* data, int offset, int32_t v) { PutLe(data, offset, &v, 4); }

// A "JCZ_COR_2_1" file with scale value `scale` and `entries` pairs of int32
// (all 0 unless set later).
inline QByteArray CorFormat2(double scale, int entries = 4225)
{
    QByteArray data(36 + 8 * entries, '\0');
    std::memcpy(data.data(), "JCZ_COR_2_1", 11);
    PutDouble(&data, 28, scale);
    return data;
}

// A "LMC1COR_1.0" file of the exact table size, with its two table flags,
// the six distortion values 0.5 .. 5.5 and field size 110.
inline QByteArray CorFormat1(int32_t flag1, int32_t flag2)
{
    QByteArray data(68128, '\0');
    const char* magic = "LMC1COR_1.0";
    for (int i = 0; i < 11; ++i)
        data[2 * i] = magic[i];
    for (int i = 0; i < 6; ++i)
        PutDouble(&data, 40 + 8 * i, 0.5 + i); // bulge1, bulge2, skew1, skew2, trap1, trap2
    PutInt32(&data, 360, flag1);
    PutInt32(&data, 364, flag2);
    PutDouble(&data, 368, 123.5);
    PutDouble(&data, 376, 110.0);
    return data;
}

inline bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
