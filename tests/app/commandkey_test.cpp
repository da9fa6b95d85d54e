// The command port's key: kept where only its user reads it, made anew when
// it could have been read by others, and split off a datagram's first line.
#include "app/commandkey.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray KeyFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t KeyFileMode(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

TEST(CommandKey, IsKeptForItsOwnerAloneAndMadeAnewWhenOthersCouldReadIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("commandkey");
    QString error;
    const QByteArray first = CommandKey::LoadOrCreate(dir.path(), &error);
    ASSERT_EQ(first.size(), 64) << error.toStdString();
    EXPECT_EQ(KeyFileBytes(path), first + '\n');
    EXPECT_EQ(KeyFileMode(path) & 0777, mode_t(0600));
    EXPECT_EQ(CommandKey::LoadOrCreate(dir.path(), &error), first) << "kept across starts";

    // Readable by others, or not a key at all: replaced, never trusted.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QByteArray second = CommandKey::LoadOrCreate(dir.path(), &error);
    ASSERT_EQ(second.size(), 64);
    EXPECT_NE(second, first);
    EXPECT_EQ(KeyFileMode(path) & 0777, mode_t(0600));
    for (const QByteArray& junk : {QByteArray(), QByteArray("0123"), QByteArray(64, 'Z'), QByteArray(5000, 'a')}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        const QByteArray made = CommandKey::LoadOrCreate(dir.path(), &error);
        EXPECT_EQ(made.size(), 64) << junk.left(8).toStdString();
        EXPECT_EQ(KeyFileBytes(path), made + '\n');
    }

    // A link in the key's place is not followed: the file it names keeps
    // its bytes, and the key becomes a file of its own.
    const QString elsewhere = dir.filePath("elsewhere");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not yours\n");
    }
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0);
    const QByteArray third = CommandKey::LoadOrCreate(dir.path(), &error);
    EXPECT_EQ(third.size(), 64);
    EXPECT_EQ(KeyFileBytes(elsewhere), "not yours\n");
    EXPECT_TRUE(S_ISREG(KeyFileMode(path)));

    // No folder to keep it in: no key, and the reason.
    error.clear();
    EXPECT_TRUE(CommandKey::LoadOrCreate(dir.filePath("missing/folder"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(CommandKey, TheKeyLineIsSplitOffTheCommand)
{
    struct Case {
        QByteArray datagram;
        bool keyed;
        QByteArray key;
        QByteArray command;
    };
    const Case cases[] = {
        {"KEY:abc\nPING", true, "abc", "PING"},
        {"KEY:abc\r\nIMPORT:/x.svg", true, "abc", "IMPORT:/x.svg"},
        {"KEY:\nSTART", true, "", "START"},
        {"KEY:abc\n", true, "abc", ""},
        {"KEY:abc IMPORT:/a b.svg", true, "abc", "IMPORT:/a b.svg"},
        {"KEY:abc\nIMPORT:/a b.svg", true, "abc", "IMPORT:/a b.svg"},
        {"KEY:abc START\n", true, "abc", "START\n"},
        {"KEY:abcPING", false, "", "KEY:abcPING"},
        {"PING", false, "", "PING"},
        {"key:abc\nPING", false, "", "key:abc\nPING"},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        QByteArray key = "stale";
        QByteArray command;
        EXPECT_EQ(CommandKey::Split(c.datagram, key, command), c.keyed) << c.datagram.toStdString();
        EXPECT_EQ(key, c.key) << c.datagram.toStdString();
        EXPECT_EQ(command, c.command) << c.datagram.toStdString();
    }
    EXPECT_TRUE(CommandKey::Matches("abc", "abc"));
    EXPECT_FALSE(CommandKey::Matches("abd", "abc"));
    EXPECT_FALSE(CommandKey::Matches("ab", "abc"));
    EXPECT_FALSE(CommandKey::Matches("", ""));
}

} // namespace
