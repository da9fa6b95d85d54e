#include "connections/libusbdevicelist.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

namespace {

QMutex logMutex;
QStringList logged;

void Capture(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker lock(&logMutex);
    logged << text;
}

} // namespace

// Runs on a machine with no USB device (or no USB at all): the list stays
// empty, nothing crashes, and a failure says in the log what failed.
TEST(LibUsbDevices, ListingWithoutAMatchingDeviceFindsNothing)
{
    {
        QMutexLocker lock(&logMutex);
        logged.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    QStringList out{QStringLiteral("kept")};
    // No real device has vendor and product id 0xFFFF.
    const bool listed = ListLibUsbDevices({0xFFFFFFFFu, 0xFFFFFFFFu}, out);
    const bool again = ListLibUsbDevices({}, out); // libusb starts and stops again cleanly
    qInstallMessageHandler(previous);

    EXPECT_EQ(out, QStringList{QStringLiteral("kept")}) << "appended to, never cleared";
    EXPECT_EQ(listed, again);
    QMutexLocker lock(&logMutex);
    if (!listed) {
        ASSERT_FALSE(logged.isEmpty());
        EXPECT_TRUE(logged.first().startsWith(QStringLiteral("LibUSB_Init failed:"))
                    || logged.first().startsWith(QStringLiteral("LibUSB get_device_list failed:")))
            << logged.join('\n').toStdString();
        EXPECT_TRUE(logged.first().contains(QStringLiteral("\n  "))) << "libusb's own text on a second line";
    }
    for (const QString& line : logged) {
        if (line.startsWith(QStringLiteral("Port:"))) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("^Port: 0x[0-9a-f]{4} 0x[0-9a-f]{4}$"))));
        }
    }
}

TEST(LibUsbDevices, ErrorTextsCarryTheCodeAndLibusbsText)
{
    {
        QMutexLocker lock(&logMutex);
        logged.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    LogLibUsbError(QStringLiteral("Claim interface returned failure:"), -4);
    qInstallMessageHandler(previous);
    QMutexLocker lock(&logMutex);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Claim interface returned failure: -4\n  "))) << logged[0].toStdString();
    EXPECT_GT(logged[0].size(), 40) << "libusb's text for the code follows";
}
