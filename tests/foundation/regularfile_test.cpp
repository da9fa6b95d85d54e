// Files of the user are read and written only when they are regular files:
// neither a read nor a save may wait on a FIFO, read a device without end,
// or rename a temporary file over a device node.
#include "foundation/regularfile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsFifo(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(RegularFile, OnlyRegularFilesAreReadOrWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath("a.txt");
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    }
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = dir.filePath("link");
    ASSERT_EQ(::symlink(QFile::encodeName(regular).constData(), QFile::encodeName(link).constData()), 0);
    const QString fifoLink = dir.filePath("fifolink");
    ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(fifoLink).constData()), 0);

    struct Case {
        QString path;
        QString refusal; // empty: may be written
        bool readable;
    };
    const Case cases[] = {
        {regular, "", true},
        {link, "", true},
        {dir.filePath("missing"), "", false},
        {fifo, "it is not a regular file", false},
        {fifoLink, "it is not a regular file", false},
        {QStringLiteral("/dev/null"), "it is not a regular file", false},
        {QStringLiteral("/dev/full"), "it is not a regular file", false},
        {dir.path(), "it is a folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(RegularFile::Refusal(c.path), c.refusal);
        RegularFile file;
        QString error;
        EXPECT_EQ(file.OpenForReading(c.path, error), c.readable) << error.toStdString();
        if (c.readable) {
            EXPECT_EQ(file.readAll(), QByteArray("bytes"));
            EXPECT_EQ(file.fileName(), c.path);
        } else {
            EXPECT_FALSE(error.isEmpty());
            if (!c.refusal.isEmpty()) {
                EXPECT_EQ(error, c.refusal);
            }
        }
        QSaveFile save(c.path);
        error.clear();
        const bool opened = RegularFile::OpenForSaving(save, error);
        EXPECT_EQ(opened, c.refusal.isEmpty());
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(error, c.refusal);
        }
        if (opened)
            save.cancelWriting();
    }
    EXPECT_TRUE(IsFifo(fifo));
}

// The target may turn into a FIFO while the file is written: the commit
// refuses then, drops the temporary file and leaves the FIFO.
TEST(RegularFile, ACommitRefusesATargetThatStoppedBeingARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.txt");
    QSaveFile file(path);
    QString error;
    ASSERT_TRUE(RegularFile::OpenForSaving(file, error));
    file.write("new bytes");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    bool seamCalled = false;
    EXPECT_FALSE(RegularFile::Commit(file, error, [&](QSaveFile& f) {
        seamCalled = true;
        return f.commit();
    }));
    EXPECT_EQ(error, "it is not a regular file");
    EXPECT_FALSE(seamCalled);
    EXPECT_TRUE(IsFifo(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{"out.txt"});

    // A regular target is committed through the seam.
    ASSERT_TRUE(QFile::remove(path));
    QSaveFile again(path);
    ASSERT_TRUE(RegularFile::OpenForSaving(again, error));
    again.write("new bytes");
    EXPECT_TRUE(RegularFile::Commit(again, error, [&](QSaveFile& f) {
        seamCalled = true;
        return f.commit();
    }));
    EXPECT_TRUE(seamCalled);
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("new bytes"));
}

} // namespace
