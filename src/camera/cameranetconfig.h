#pragma once

#include <QString>
#include <QtGlobal>

// Where the network cameras are found and reached. The fixed-address camera
// runs a network of its own: a computer on it holds the client address, and
// the camera answers on its own address. All of it lives here so that tests
// can point every exchange at 127.0.0.1 and ports of their own.
struct CameraNetConfig
{
    // Announcements: any datagram of one byte or more on this port, sent to
    // the multicast group (or straight to the machine).
    quint16 discoveryPort = 31330;
    QString discoveryGroup = QStringLiteral("239.116.112.116");
    // The HTTP port of an announced camera.
    quint16 cameraPort = 8001;
    // The fixed-address camera.
    QString fixedClientAddress = QStringLiteral("192.168.100.2");
    QString fixedCameraAddress = QStringLiteral("192.168.100.1");
    quint16 fixedCameraPort = 8080;

    // Limits on what a camera may send: the wait for an answer and the size
    // of a body, and the pixels of a picture before it is decoded.
    int configTimeoutMs = 5000;
    int pictureTimeoutMs = 10000;
    qint64 maxConfigBytes = 64 * 1024;
    qint64 maxPictureBytes = 32LL * 1024 * 1024;
    qint64 maxPicturePixels = 64LL * 1000 * 1000;
    // Any host may announce itself; the list stops growing here.
    int maxDiscovered = 32;

    // The defaults, with the announcement and camera ports moved where
    // KX_NETCAM_DISCOVERY_PORT and KX_NETCAM_HTTP_PORT say (checks of the
    // real program run a loopback camera on ports of their own). A value
    // that is not a port number is ignored.
    static CameraNetConfig FromEnvironment()
    {
        CameraNetConfig config;
        auto port = [](const char* name, quint16& out) {
            bool ok = false;
            const int value = qEnvironmentVariable(name).toInt(&ok);
            if (ok && value > 0 && value < 65536)
                out = quint16(value);
        };
        port("KX_NETCAM_DISCOVERY_PORT", config.discoveryPort);
        port("KX_NETCAM_HTTP_PORT", config.cameraPort);
        return config;
    }
};
