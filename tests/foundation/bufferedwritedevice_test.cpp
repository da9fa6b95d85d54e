#include "foundation/bufferedwritedevice.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// A target that takes `limit` bytes in all, lets the write that reaches the
// limit through in part, and refuses the next one with a reason: what a
// full disk does.
class FillingDevice : public QIODevice
{
public:
    explicit FillingDevice(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    QByteArray taken;
    int writes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        ++writes;
        const qint64 room = limit_ - taken.size();
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = qMin(room, size);
        taken.append(data, int(n));
        return n;
    }

private:
    qint64 limit_;
};

QByteArray Pattern(int n, int seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char('a' + (i * 7 + seed) % 26);
    return b;
}

// Small and large writes, across and beyond the buffer's size, arrive whole
// and in order, in few writes of the target.
TEST(BufferedWriteDevice, PassesEveryByteInOrder)
{
    FillingDevice target(1 << 20);
    QByteArray expected;
    {
        BufferedWriteDevice out(target, 64);
        for (const int size : {1, 10, 63, 64, 65, 3, 500, 0, 7}) {
            const QByteArray part = Pattern(size, size);
            ASSERT_EQ(out.write(part), qint64(size));
            expected += part;
        }
        ASSERT_TRUE(out.Flush());
        EXPECT_FALSE(out.Failed());
    }
    EXPECT_EQ(target.taken, expected);
    EXPECT_LT(target.writes, 15);
}

// A target that runs out of room fails the write (or the final flush) with
// its own reason, and nothing is written after that.
TEST(BufferedWriteDevice, TargetFailureGivesItsReasonAndStopsWriting)
{
    struct Case {
        const char* name;
        int limit;
        int writeSize;
        int writes;
    };
    for (const Case c : {Case{"small writes", 100, 10, 20}, Case{"large writes", 100, 300, 2},
                         Case{"failure only at the flush", 30, 10, 5}}) {
        SCOPED_TRACE(c.name);
        FillingDevice target(c.limit);
        BufferedWriteDevice out(target, 64);
        bool failed = false;
        for (int i = 0; i < c.writes && !failed; ++i)
            failed = out.write(Pattern(c.writeSize, i)) != c.writeSize;
        if (!failed)
            failed = !out.Flush();
        EXPECT_TRUE(failed);
        EXPECT_TRUE(out.Failed());
        EXPECT_EQ(out.errorString(), QStringLiteral("No space left on device"));
        const int writes = target.writes;
        EXPECT_EQ(out.write("more"), -1);
        EXPECT_FALSE(out.Flush());
        EXPECT_EQ(target.writes, writes);
    }
}

} // namespace
