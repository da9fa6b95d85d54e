/*
 * Exercises JsonFile on real files: a test puts bytes or a special node on disk, loads or saves
 * through a store, then checks the result, the variant tree in root, the message in errorText and
 * what is on disk afterwards. The rule behind most failure cases is that a refused load keeps the
 * earlier tree and a refused save keeps the earlier file. The helpers read and write raw bytes
 * with QFile, so a mistake in JsonFile cannot hide itself on both sides of a comparison. Tests on
 * the JsonStore fixture work inside a temporary folder of their own.
 */
#include "foundation/jsonfile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/testtime.h"

namespace {

// An unopenable file yields a marker text instead of empty bytes, so it cannot pass for a file
// that exists but is empty.
QByteArray ReadJsonBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT macros return only from this helper, so a failure here is recorded but the calling test
// runs on. The QFile flushes and closes on return, which lets the test open the path straight
// away.
void WriteJsonBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// An independent reader: Python's JSON parser must accept what we write.
// On failure the answer carries what python3 said.
::testing::AssertionResult PythonAcceptsJson(const QString& path)
{
    QProcess p;
    p.start("python3", {"-m", "json.tool", path});
    const QString failed = FinishChild(p, 60000);
    // An empty string from FinishChild counts as success; other text becomes the failure message.
    if (failed.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failed.toStdString();
}

// gtest builds a new fixture object for each test, so file names such as store.json can repeat
// between tests. QTemporaryDir removes the folder when the object goes away.
class JsonStore : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Only joins the name to the folder; nothing has to exist there yet.
    QString Path(const char* name) const { return dir.filePath(name); }
};

} // namespace


// Writes to /dev/full fail with ENOSPC, so a false result alone could come from an ordinary write
// error. The "Not a regular file" text shows that the save was turned down for the kind of target.
TEST(JsonFile, SaveToADeviceIsRefusedAndLeavesTheNode)
{
    struct stat before {};
    ASSERT_EQ(stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));

    JsonFile store;
    store.root = QVariantMap{{"a", 1}};
    EXPECT_FALSE(store.Save("/dev/full"));
    EXPECT_FALSE(store.errorText.isEmpty());
    EXPECT_TRUE(store.errorText.contains("/dev/full")) << store.errorText.toStdString();
    EXPECT_TRUE(store.errorText.contains("Not a regular file")) << store.errorText.toStdString();

    // The device must still be the device, not a file renamed over it.
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // st_rdev holds the device number, so equality means the same device and not just some
    // character device.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(JsonFile, InvalidRootLeavesFileUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("presets.json");
    const QByteArray original = "{\"keep\": [1, 2, 3],}";  // the trailing comma makes the load fail
    WriteJsonBytes(path, original);

    JsonFile store(path);
    // The constructor loads at once. fileOpened reports only that the file could be opened, so it
    // is true here although parsing left root invalid.
    EXPECT_TRUE(store.fileOpened);
    EXPECT_FALSE(store.root.isValid());
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(store.errorText.isEmpty());
    EXPECT_EQ(ReadJsonBytes(path), original);

    // A scalar root has no JSON document form either.
    store.root = 5;
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadJsonBytes(path), original);
}

TEST_F(JsonStore, RoundTripKeepsWhatJsonCanHold)
{
    const QString path = Path("store.json");
    JsonFile store(path);
    EXPECT_FALSE(store.fileOpened);
    // A missing file fails the load but the path is kept, which is why Save() below needs no
    // argument. The text after the line break is left unchecked.
    EXPECT_TRUE(store.errorText.startsWith("Unable to open file: " + path + "\n")) << store.errorText.toStdString();

    // Two entries, the unsigned 7 and the byte array, have no conversion: their keys are dropped
    // and the save still succeeds. The shifted value is 1099511627776, too large for 32 bits but
    // exact in a double.
    store.root = QVariantMap{
        {"zeta", 3},
        {"alpha", QVariantList{true, QString::fromUtf8("Grüße"), 0.1f, QVariant::fromValue(nullptr), 2.5}},
        {"unsigned", QVariant::fromValue(7u)},
        {"bytes", QByteArray("raw")},
        {"big", QVariant::fromValue(qint64(1) << 40)},
        {"nested", QVariantMap{{"n", QVariantList{}}}},
    };
    ASSERT_TRUE(store.Save()) << store.errorText.toStdString();
    EXPECT_TRUE(PythonAcceptsJson(path));

    const QByteArray text = ReadJsonBytes(path);
    EXPECT_FALSE(text.contains("unsigned"));
    EXPECT_FALSE(text.contains("bytes"));
    // The map was filled with zeta first, yet the text follows key order.
    EXPECT_LT(text.indexOf("alpha"), text.indexOf("big"));
    EXPECT_LT(text.indexOf("nested"), text.indexOf("zeta"));

    JsonFile again(path);
    ASSERT_TRUE(again.Load()) << again.errorText.toStdString();
    const QVariantMap m = again.root.toMap();
    EXPECT_EQ(m.keys(), (QStringList{"alpha", "big", "nested", "zeta"}));
    EXPECT_EQ(m["zeta"].userType(), QMetaType::Double);  // integers come back as doubles
    EXPECT_EQ(m["zeta"].toDouble(), 3.0);
    EXPECT_EQ(m["big"].toDouble(), double(qint64(1) << 40));
    const QVariantList alpha = m["alpha"].toList();
    ASSERT_EQ(alpha.size(), 5);
    EXPECT_EQ(alpha[0], QVariant(true));
    EXPECT_EQ(alpha[1].toString(), QString::fromUtf8("Grüße"));
    // double(0.1f) is about 0.1000000015, so a comparison with plain 0.1 would fail.
    EXPECT_EQ(alpha[2].toDouble(), double(0.1f));  // the float widened, not re-rounded
    // A null keeps its place in the list, unlike a value that cannot be converted, and comes back
    // as an invalid QVariant.
    EXPECT_FALSE(alpha[3].isValid());
    EXPECT_EQ(alpha[4].toDouble(), 2.5);
    EXPECT_EQ(m["nested"].toMap()["n"].toList().size(), 0);
}

TEST_F(JsonStore, ListsDropWhatCannotBeConverted)
{
    // The unsigned 9 and the QStringList are left out and the rest closes up, so "s" moves from
    // index 3 to index 1.
    const QVariantList list{1, QVariant::fromValue(9u), QStringList{"x"}, "s"};
    const QJsonArray array = VariantListToJson(list);
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0].toInt(), 1);
    EXPECT_EQ(array[1].toString(), "s");

    // Starts as true so that the call has to clear it. The flag is what separates a failed
    // conversion from a genuine null, and the refusal goes by type, since the value 1 would fit
    // easily.
    bool convertible = true;
    EXPECT_TRUE(VariantToJson(QVariant::fromValue(quint64(1)), convertible).isNull());
    EXPECT_FALSE(convertible);
}

TEST_F(JsonStore, EmptyArrayLoadsAndSavesAsEmptyArray)
{
    const QString path = Path("empty.json");
    WriteJsonBytes(path, "[]");
    JsonFile store(path);
    ASSERT_TRUE(store.fileOpened);
    // An empty list must stay distinct from an invalid root, because Save refuses the latter.
    ASSERT_EQ(store.root.userType(), QMetaType::QVariantList);
    EXPECT_TRUE(store.root.toList().isEmpty());
    ASSERT_TRUE(store.Save());
    // simplified() folds the line break between the brackets into one space, hence "[ ]" and not
    // "[]".
    EXPECT_EQ(ReadJsonBytes(path).simplified(), "[ ]");
}

TEST_F(JsonStore, SaveWithoutPathRewritesTheLoadedFileIndented)
{
    const QString path = Path("compact.json");
    WriteJsonBytes(path, "{\"b\":1,\"a\":{\"c\":2}}");
    JsonFile store(path);
    ASSERT_TRUE(store.Load());
    ASSERT_TRUE(store.Save());
    const QByteArray text = ReadJsonBytes(path);
    // Each level is indented by four spaces: "a" sits at four and "c" at eight. The input had "b"
    // first, but the output is sorted.
    EXPECT_TRUE(text.contains("\n    \"a\": {\n        \"c\": 2\n    }")) << text.toStdString();
    EXPECT_EQ(store.ToJsonText(false), "{\"a\":{\"c\":2},\"b\":1}");
}

TEST_F(JsonStore, MalformedTextFailsAndKeepsThePreviousTree)
{
    const QString good = Path("good.json");
    const QString bad = Path("bad.json");
    WriteJsonBytes(good, "{\"x\": 1}");
    WriteJsonBytes(bad, "{\"x\": 1, \"y\": [2, 3],}");

    JsonFile store(good);
    ASSERT_TRUE(store.root.isValid());
    EXPECT_FALSE(store.Load(bad));
    // Describes the latest attempt: bad.json did open, and only its text was rejected.
    EXPECT_TRUE(store.fileOpened);
    EXPECT_FALSE(store.errorText.isEmpty());
    EXPECT_EQ(store.root.toMap().value("x").toDouble(), 1.0);
    // The path moves to the file last tried even though the tree still comes from good.json.
    EXPECT_EQ(store.path, bad);

    EXPECT_FALSE(store.Parse("[1, 2"));
    EXPECT_EQ(store.root.toMap().value("x").toDouble(), 1.0);
}

TEST_F(JsonStore, InvalidUtf8BecomesReplacementCharacters)
{
    const QString path = Path("latin1.json");
    // A lone 0xE9 byte is é in Latin-1, but in UTF-8 it opens a three-byte sequence that the
    // closing quote cannot continue. One replacement character stands in for it and the string
    // still ends properly.
    WriteJsonBytes(path, "{\"name\": \"caf\xe9\"}");
    JsonFile store(path);
    ASSERT_TRUE(store.root.isValid()) << store.errorText.toStdString();
    EXPECT_EQ(store.root.toMap()["name"].toString(), QString("caf") + QChar(QChar::ReplacementCharacter));
}

TEST_F(JsonStore, UnwritableFolderReportsOpenFailure)
{
    JsonFile store;
    store.root = QVariantList{1};
    const QString path = Path("missing/dir/file.json");
    // Save does not create missing folders.
    EXPECT_FALSE(store.Save(path));
    // Compared in full: this message has no second line with a reason.
    EXPECT_EQ(store.errorText, "Unable to open file: " + path);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(JsonStore, NumbersIgnoreTheDesktopLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // A null argument only queries the locale. The text is copied because a later setlocale call
    // may overwrite the returned buffer.
    const std::string saved = old ? old : "C";
    // German formatting uses a decimal comma, so a locale-dependent conversion would write 0,5,
    // which is not a JSON number.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale missing (scripts/setup makes it)";
    JsonFile store;
    store.root = QVariantMap{{"half", 0.5}};
    const bool saved_ok = store.Save(Path("de.json"));
    // Restored before the assertion, since a failing ASSERT leaves the test and would keep the
    // German locale for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(saved_ok);
    EXPECT_TRUE(ReadJsonBytes(Path("de.json")).contains("0.5"));
}

// A FIFO blocks an open until the other end comes; neither a load nor a
// save may wait for that. (The test would hang, not fail, without the fix.)
TEST_F(JsonStore, FifoIsNeitherReadNorWritten)
{
    const QString fifo = Path("store.json");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << std::strerror(errno);
    JsonFile store;
    store.root = QVariantMap{{"old", 1}};
    EXPECT_FALSE(store.Load(fifo));
    EXPECT_FALSE(store.fileOpened);
    EXPECT_EQ(store.errorText, "Unable to open file: " + fifo + "\nNot a regular file");
    EXPECT_EQ(store.root.toMap()["old"].toInt(), 1);
    EXPECT_FALSE(store.Save(fifo));
    EXPECT_EQ(store.errorText, "Unable to open file: " + fifo + "\nNot a regular file");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    // Had the save renamed a finished file over the path, this would now be a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(JsonStore, OversizedFileIsRefusedBeforeParsing)
{
    const QString path = Path("big.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(JsonFile::MaxFileBytes + 1)); // sparse: costs no disk
    }
    JsonFile store;
    store.root = QVariantList{7};
    EXPECT_FALSE(store.Load(path));
    // The resized file reads as zeros, which is not JSON either, so the false result alone would
    // not show why the load stopped.
    EXPECT_TRUE(store.errorText.startsWith("Unable to read file: " + path)) << store.errorText.toStdString();
    EXPECT_EQ(store.root.toList(), QVariantList{7});
}

// A write cut short (here by a file size limit, as a full disk would) names
// the system's reason and leaves the previous file as it was.
TEST_F(JsonStore, ShortWriteNamesTheReasonAndKeepsTheOldFile)
{
    const QString path = Path("presets.json");
    const QByteArray original = "{\"keep\": true}\n";
    WriteJsonBytes(path, original);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The size limit applies to a whole process, so it is set in a child, which sends its
    // errorText back through the pipe.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing
        // The 20000 characters below cannot fit into 4096 bytes, so the save must fail partway.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        JsonFile store;
        QVariantMap big;
        big["text"] = QString(20000, QLatin1Char('x'));
        store.root = big;
        const bool saved = store.Save(path);
        const QByteArray text = store.errorText.toUtf8();
        if (write(pipeFds[1], text.constData(), size_t(text.size())) < 0)
            _exit(3);
        // Exit code 0 means the save failed as expected, 1 that it claimed success and 3 that the
        // pipe write failed. _exit also keeps the child from returning into gtest, where its copy
        // of the fixture would delete the folder the parent still checks.
        _exit(saved ? 1 : 0);
    }
    // While the parent holds a write end, read would never report the end of the data and the loop
    // below would hang.
    close(pipeFds[1]);
    QByteArray message;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, int(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_TRUE(message.startsWith("Unable to write file: " + QFile::encodeName(path))) << message.constData();
    EXPECT_TRUE(message.contains(std::strerror(EFBIG))) << message.constData();
    EXPECT_FALSE(message.contains("Unknown error")) << message.constData();
    EXPECT_EQ(ReadJsonBytes(path), original);
    // Hidden files are listed too, so a leftover temporary file from the failed save would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"presets.json"});
}
