#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "services/preferences.h"
#include "services/settingschangewriter.h"

namespace settings_change_test {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject FileObject(const QString& path)
{
    return QJsonDocument::fromJson(FileBytes(path)).object();
}

bool PutFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Options changed while the program runs go into the file at once, and only
// they: what the file holds besides (another copy's change, the layer keys,
// keys this version does not know) stays. Nothing changed, nothing written;
// an option that is no longer written leaves the file too.
TEST(SettingsChangeWriter, WritesOnlyTheKeysThatChanged)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.ini";
    Preferences prefs;
    prefs.SerialPortExcludes = QStringList{"ttyS0"};
    ASSERT_TRUE(prefs.Save(path));
    SettingsChangeWriter writer;
    writer.NoteWritten(prefs);

    // Meanwhile another copy wrote its own change, and the file holds keys
    // this copy does not write.
    QJsonObject file = FileObject(path);
    file.insert("Language", "de");
    file.insert("CutList", QJsonArray{QJsonObject{{"name", "kept"}}});
    file.insert("KeyOfALaterVersion", 7);
    ASSERT_TRUE(PutFile(path, QJsonDocument(file).toJson()));
    const QByteArray before = FileBytes(path);

    bool wrote = true;
    QString error;
    ASSERT_TRUE(writer.WriteChanges(prefs, path, &wrote, &error)) << error.toStdString();
    EXPECT_FALSE(wrote);
    EXPECT_EQ(FileBytes(path), before);

    prefs.AddRecentFile("/w/a.kstx2");
    prefs.SerialPortExcludes.clear();
    prefs.AutoSaveSeconds = 60;
    ASSERT_TRUE(writer.WriteChanges(prefs, path, &wrote, &error)) << error.toStdString();
    EXPECT_TRUE(wrote);
    const QJsonObject now = FileObject(path);
    EXPECT_EQ(now.value("RecentFiles").toArray(), QJsonArray{"/w/a.kstx2"});
    EXPECT_EQ(now.value("AutoSaveSeconds").toInt(), 60);
    EXPECT_FALSE(now.contains("SerialPortExcludes"));
    EXPECT_EQ(now.value("Language").toString(), "de");
    EXPECT_EQ(now.value("CutList"), file.value("CutList"));
    EXPECT_EQ(now.value("KeyOfALaterVersion").toInt(), 7);
    // Through the same renames as a whole save: the previous file is kept.
    EXPECT_EQ(FileBytes(path + ".old"), before);

    // A change of a device's own setting (the port typed for it).
    auto device = std::make_unique<DeviceProfile>();
    device->Name = "GRBL";
    prefs.DeviceList.push_back(std::move(device));
    ASSERT_TRUE(writer.WriteChanges(prefs, path, &wrote, &error));
    prefs.DeviceList.front()->SetString("CommPort", "/dev/ttyACM0");
    ASSERT_TRUE(writer.WriteChanges(prefs, path, &wrote, &error));
    EXPECT_TRUE(wrote);
    Preferences read;
    ASSERT_TRUE(read.Load(path));
    ASSERT_EQ(read.DeviceList.size(), 1u);
    QString port;
    EXPECT_TRUE(read.DeviceList.front()->GetString("CommPort", port));
    EXPECT_EQ(port, "/dev/ttyACM0");
    EXPECT_EQ(read.Language, "de");
}

// A missing or unreadable file gets the whole record, as a save at exit
// would write it; what is no file (a folder, a FIFO) is left alone and the
// failure names it.
TEST(SettingsChangeWriter, AFileThatIsNotThereOrNotJsonGetsTheWholeRecord)
{
    QTemporaryDir dir;
    Preferences prefs;
    SettingsChangeWriter writer;
    writer.NoteWritten(prefs);
    prefs.AddRecentFile("/w/a.kstx2");
    const struct {
        const char* name;
        QByteArray contents; // null: no file
    } cases[] = {{"missing", QByteArray()}, {"not json", "{ cut sh"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path() + "/" + c.name + ".ini";
        if (!c.contents.isNull()) {
            ASSERT_TRUE(PutFile(path, c.contents));
        }
        SettingsChangeWriter fresh;
        fresh.NoteWritten(Preferences());
        bool wrote = false;
        QString error;
        ASSERT_TRUE(fresh.WriteChanges(prefs, path, &wrote, &error)) << error.toStdString();
        EXPECT_TRUE(wrote);
        EXPECT_EQ(FileObject(path), prefs.WriteJson());
    }

    const QString fifo = dir.path() + "/fifo.ini";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.path() + "/folder.ini";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {fifo, folder}) {
        bool wrote = true;
        QString error;
        EXPECT_FALSE(writer.WriteChanges(prefs, path, &wrote, &error));
        EXPECT_FALSE(wrote);
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace settings_change_test
