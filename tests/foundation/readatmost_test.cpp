#include "foundation/readatmost.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What a bounded reader returns: the whole of a file under the limit, one
// byte past it for a file over it, and never a buffer the size of the limit.
TEST(ReadAtMost, ReadsUpToTheLimitAndSetsAsideOnlyWhatComes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* what;
        int fileBytes;
        qint64 limit;
        int expected;
    };
    const Case cases[] = {
        {"empty", 0, 100, 0},
        {"small", 10, 100, 10},
        {"exactly the limit", 100, 100, 100},
        {"one over", 101, 100, 100},
        {"larger than a piece", 200000, 1000000, 200000},
        {"limit in the second piece", 200000, 150000, 150000},
        {"picture under a huge limit", 8000, 512ll * 1024 * 1024 + 1, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray content(c.fileBytes, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 26);
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(content), content.size());
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray got = ReadAtMost(in, c.limit);
        EXPECT_EQ(got, content.left(c.expected));
        EXPECT_EQ(in.error(), QFileDevice::NoError);
        EXPECT_LE(got.capacity(), std::max(c.expected, 4096) + 65536) << "the limit was set aside";
    }

    // A kernel table reports no size and reads in pieces; all of it comes.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray table = ReadAtMost(maps, 64 * 1024 * 1024);
    EXPECT_GT(table.size(), 4096);
    EXPECT_TRUE(table.endsWith('\n'));
}
