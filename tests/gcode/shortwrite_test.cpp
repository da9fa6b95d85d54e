#include "connections/connection.h"
#include "gcode/protocol_grbl.h"
#include "streamrig.h"

#include <gtest/gtest.h>

#include <QMutex>

namespace {

// A transport that takes at most three bytes per write, as a full send
// queue does, and answers every completed line like GRBL.
class TrickleConnection : public Connection
{
public:
    int GetTypeKey() const override { return 2; }
    bool IsOpen() const override { return true; }
    bool OpenAndWait(int) override { return true; }
    void Open() override {}
    void Close() override {}
    int Write(const char* data, int length) override
    {
        QMutexLocker lock(&mutex);
        const int taken = std::min(length, 3);
        for (int i = 0; i < taken; ++i) {
            received.append(data[i]);
            if (data[i] != '\n')
                continue;
            const QByteArray line = received.mid(lineStart, received.size() - 1 - lineStart);
            lineStart = received.size();
            if (line == "$I")
                replies += "[OPT:V,15,128]\r\n";
            replies += "ok\r\n";
        }
        return taken;
    }
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray& line) override
    {
        QMutexLocker lock(&mutex);
        const int end = replies.indexOf('\n');
        if (end < 0)
            return false;
        line = replies.left(end + 1);
        replies.remove(0, end + 1);
        return true;
    }
    QByteArray Received() const
    {
        QMutexLocker lock(&mutex);
        return received;
    }

private:
    mutable QMutex mutex;
    QByteArray received;
    QByteArray replies;
    int lineStart = 0;
};

} // namespace

// What the transport did not take is offered again: a controller must never
// get half a line followed by the next one.
TEST(StreamShortWrites, EveryByteOfEveryLineIsWritten)
{
    TrickleConnection connection;
    MessageLog log;
    Protocol_GRBL protocol;
    protocol.SetMsgCallback(&log);
    protocol.ConfigureConnection(&connection);
    ASSERT_TRUE(protocol.Start());
    ASSERT_TRUE(Eventually([&] { return connection.Received().contains("$I\n") && !protocol.IsJobRunning(); }));
    ASSERT_TRUE(Eventually([&] { return protocol.GetStreamThread()->targetBufferSize.load() == 128; }));
    const int before = connection.Received().size();

    QByteArray job;
    for (int i = 0; i < 200; ++i)
        job += "G1 X" + QByteArray::number(i * 1.25, 'f', 2) + " Y" + QByteArray::number(i % 9) + " S750\n";
    ASSERT_EQ(protocol.StartJob(job, false, false), Protocol::TransferDone);
    ASSERT_TRUE(log.WaitFor("Stream completed in", -1, 60000)) << log.Dump().toStdString();
    EXPECT_EQ(connection.Received().mid(before), GrblWire(job));
    ASSERT_TRUE(Eventually([&] { return !protocol.IsJobRunning(); }));
    EXPECT_TRUE(protocol.result.load());

    // A long single command goes out in pieces, also when they are cut short.
    const QByteArray settings = QByteArray("$100=80.000\n").repeated(100);
    const int beforeCommand = connection.Received().size();
    ASSERT_TRUE(protocol.SendCommand(settings, false));
    ASSERT_TRUE(Eventually([&] { return connection.Received().size() >= beforeCommand + settings.size(); }));
    EXPECT_EQ(connection.Received().mid(beforeCommand), settings);
    protocol.StopStreamThread();
}
