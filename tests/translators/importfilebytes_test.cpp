// What an import may read: regular files under the cap, whole, and nothing
// that could block or exhaust the program.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/types.h>

#include "translators/importfilebytes.h"
#include "support/testtime.h"

TEST(ImportFileBytes, OnlyRegularFilesUnderTheCapAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath("small.svg");
    const QString big = dir.filePath("big.svg");
    const QString empty = dir.filePath("empty.svg");
    // Against the cap of 1024 bytes used below, 100 fits, 2000 does not, and 0 shows that an empty
    // file is a success and not an error.
    for (const auto& [path, size] : {std::pair<QString, int>{small, 100}, {big, 2000}, {empty, 0}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    const QString fifo = dir.filePath("pipe.svg");
    // Nothing ever opens the other end of this pipe, so an ordinary blocking open for reading
    // would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        QString path;
        bool ok;
        int size;
        // Only part of the message is compared. The empty reason of the successful cases is
        // contained in any text, so it checks nothing there.
        const char* reason;
    } cases[] = {
        {small, true, 100, ""},
        {empty, true, 0, ""},
        {big, false, 0, "it is larger than"},
        {fifo, false, 0, "it is not a regular file"},
        {dir.path(), false, 0, "it is a folder"},
        {dir.filePath("missing.svg"), false, 0, "No such file"},
        {"/dev/zero", false, 0, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        // Starting with old content shows that a failed read also leaves the buffer empty, as each
        // failing case expects size 0.
        QByteArray bytes("stale");
        QString error;
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(ImportFileBytes::Read(c.path, bytes, error, 1024), c.ok) << c.path.toStdString();
        EXPECT_LT(timer.elapsed(), TestBound(5000)) << "never waits: " << c.path.toStdString();
        EXPECT_EQ(bytes.size(), c.size) << c.path.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        QString checked;
        // Check takes no buffer but must reach the same verdict as Read for every path.
        EXPECT_EQ(ImportFileBytes::Check(c.path, checked, 1024), c.ok) << c.path.toStdString();
    }
}

TEST(ImportFileBytes, LargeFilesAreReadWholeAndInOrder)
{
    // Sizes around the point where the reader asks for large pages, and
    // one that ends inside a large page: every byte where the file has it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int size : {(8 << 20) - 1, (8 << 20) + 1, (13 << 20) + 4097}) {
        QByteArray written(size, Qt::Uninitialized);
        // The seed depends on the size, so each file has its own content.
        quint32 state = 12345u + quint32(size);
        for (int i = 0; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the lowest byte of this generator repeats every 256
            // steps, and pages put in the wrong place could then compare equal.
            written[i] = char(state >> 24);
        }
        const QString path = dir.filePath(QStringLiteral("large%1.dxf").arg(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(written), size);
        // Closing flushes what QFile still buffers; without it the reader could see a shorter
        // file.
        f.close();
        QByteArray bytes;
        QString error;
        ASSERT_TRUE(ImportFileBytes::Read(path, bytes, error, 64 << 20)) << error.toStdString();
        ASSERT_EQ(bytes.size(), size);
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of data.
        EXPECT_TRUE(bytes == written) << size;
    }
}
