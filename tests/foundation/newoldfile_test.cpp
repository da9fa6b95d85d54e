#include "foundation/newoldfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A write cut short by a file size limit (as a full disk would cut it) fails
// with the system's reason, not "Unknown error", and the current file stays.
// The limit is set in a child process, whose limits are its own. Both a
// write larger than a file buffer and one smaller are cut.
TEST(NewOldFile, ShortWriteNamesTheReasonAndKeepsTheCurrentFile)
{
    struct Case {
        const char* name;
        int limit;
        int size;
    };
    const Case cases[] = {
        {"large write", 8192, 200000},
        {"small write", 100, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.path() + "/prefs.ini";
        const QByteArray current = "current contents\n";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(current), current.size());
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing
            const rlimit limit{rlim_t(c.limit), rlim_t(c.limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            QString error;
            const bool saved = NewOldFileWriter().Write(path, QByteArray(c.size, 'x'),
                                                        NewOldFileWriter::OldCopy::Keep, &error);
            const QByteArray text = error.toUtf8();
            if (write(fds[1], text.constData(), size_t(text.size())) < 0)
                _exit(3);
            _exit(saved ? 1 : 0);
        }
        close(fds[1]);
        QByteArray message;
        char buffer[512];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            message.append(buffer, int(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
        EXPECT_TRUE(message.startsWith("Cannot write " + QFile::encodeName(path + ".new") + ": "))
            << message.constData();
        EXPECT_TRUE(message.contains(std::strerror(EFBIG))) << message.constData();
        EXPECT_FALSE(message.contains("Unknown error")) << message.constData();
        EXPECT_EQ(ReadFileBytes(path), current);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"prefs.ini"});
    }
}

} // namespace
