/*
 * Covers support data from the text a user sends to the tree that shows it: JSON is compressed,
 * wrapped in base64, decoded again and loaded into a model. The first tests call the functions
 * directly, for the round trip, for damaged or oversized input and for the masking of secrets. The
 * SupportViewer tests drive the HelpData window through the clipboard and its slots. Their fixture
 * replaces the message boxes and the starter of new instances, so a launch is recorded as a list
 * of arguments and no process is started.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtEndian>

#include "foundation/widgets/messagebox.h"
#include "services/helpdata.h"
#include "services/newinstance.h"
#include "services/preferences.h"
#include "services/supportdata.h"

namespace {

TEST(SupportData, RoundTripGivesTheCompactJson)
{
    Preferences prefs;
    const QString text = BuildSupportData("9.8.07", &prefs);
    const QByteArray json = DecodeSupportData(text);
    // Compared byte for byte, so a change in the JSON layout shows up even where the parsed
    // content would be equal.
    EXPECT_EQ(json, QJsonDocument(SupportDataObject("9.8.07", &prefs)).toJson(QJsonDocument::Compact));
    const QJsonObject doc = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(doc.keys(), (QStringList{"build", "prefs", "system"}));
    const QJsonObject build = doc.value("build").toObject();
    EXPECT_EQ(build.value("version").toString(), "9.8.07");
    EXPECT_EQ(build.value("build_type").toString(), "Release");
    EXPECT_TRUE(build.value("date").toString().contains(" @ "));
    const QJsonArray screens = doc.value("system").toObject().value("screens").toArray();
    ASSERT_EQ(screens.size(), QGuiApplication::screens().size());
    EXPECT_EQ(screens[0].toObject().keys(), (QStringList{"PosX", "PosY", "SizeX", "SizeY"}));
    EXPECT_FALSE(doc.value("prefs").toObject().isEmpty());
    // Surrounding line breaks, as a paste brings them, change nothing.
    EXPECT_EQ(DecodeSupportData("\r\n " + text + "\n\n"), json);
}

TEST(SupportData, RefusesWhatIsNotSupportData)
{
    const QByteArray json = R"({"build":{},"prefs":{},"system":{}})";
    QByteArray huge(4, '\0');
    // The first four bytes of qCompress data hold the unpacked size, big-endian. Here they claim
    // the largest possible size over 20 bytes of junk, and the refusal must name the claim and not
    // the junk.
    qToBigEndian<quint32>(0xFFFFFFFFu, huge.data());  // declares 4 GiB
    huge += QByteArray(20, 'x');
    const QByteArray good = qCompress(json);
    // Bombs that declare little: a few kilobytes that would make more than
    // they declare, and more than support data ever holds.
    auto bomb = [](qint64 makes, quint32 declares) {
        // A long run of one character packs extremely well, so a megabyte shrinks to about a
        // kilobyte. The true size in the header is then overwritten with the smaller claim, while
        // the packed data behind it stays valid.
        QByteArray b = qCompress(QByteArray(int(makes), '{'), 9);
        qToBigEndian<quint32>(declares, b.data());
        return QString::fromLatin1(b.toBase64());
    };
    // The reason is a fragment of the expected message, which shows which check refused the text.
    // "AAA=" decodes to two bytes, less than the four-byte size field, so it is "too short". A
    // claim of exactly kMaxSupportDataBytes passes the size check, and the excess is found only
    // while unpacking, hence "damaged" and not "declares".
    struct Case {
        const char* name;
        QString text;
        const char* reason;
    } cases[] = {
        {"plain JSON in base64", QString::fromLatin1(json.toBase64()), "plain JSON"},
        {"not base64", QStringLiteral("this is not base64 at all!"), "not base64"},
        {"truncated", QString::fromLatin1(good.left(good.size() / 2).toBase64()), "damaged"},
        {"declares 4 GiB", QString::fromLatin1(huge.toBase64()), "declares"},
        {"declares 100 bytes, makes 1 MiB", bomb(1 << 20, 100), "damaged"},
        {"declares the bound, makes more", bomb(kMaxSupportDataBytes + (1 << 20), quint32(kMaxSupportDataBytes)),
         "damaged"},
        {"too short", QStringLiteral("AAA="), "too short"},
        {"empty", QString(), "too short"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_TRUE(DecodeSupportData(c.text, &why).isEmpty()) << c.name;
        EXPECT_TRUE(why.contains(c.reason)) << c.name << ": " << qPrintable(why);
        // The viewer's tree stays empty and says nothing else.
        std::unique_ptr<QStandardItemModel> model(LoadSupportDataModel(c.text));
        EXPECT_EQ(model->rowCount(), 0) << c.name;
        // Even a refused text gives a model with its two columns, so the view has something valid
        // to show.
        EXPECT_EQ(model->columnCount(), 2) << c.name;
    }
}

// Secrets are found by a part of the key's name, at the top level, in nested objects and in
// objects inside arrays. Neighbours such as "Name" and "Units" must come through unchanged.
TEST(SupportData, CredentialsDoNotLeaveTheProgram)
{
    const QJsonObject in{
        {"Password", "hunter2"},
        {"DeviceList", QJsonArray{QJsonObject{{"WifiPasskey", "k"}, {"ApiToken", "t"}, {"Name", "GRBL"}}}},
        {"nested", QJsonObject{{"client_secret", 5}, {"Units", 1}}},
    };
    const QJsonObject out = RedactSecrets(in);
    EXPECT_EQ(out.value("Password").toString(), "***");
    const QJsonObject device = out.value("DeviceList").toArray()[0].toObject();
    EXPECT_EQ(device.value("WifiPasskey").toString(), "***");
    EXPECT_EQ(device.value("ApiToken").toString(), "***");
    EXPECT_EQ(device.value("Name").toString(), "GRBL");
    // The value was the number 5: a masked value becomes text whatever its type was.
    EXPECT_EQ(out.value("nested").toObject().value("client_secret").toString(), "***");
    EXPECT_EQ(out.value("nested").toObject().value("Units").toInt(), 1);
}

class SupportViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousBoxes = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + ": " + call.text;
            // Read when the box appears and not when the responder is installed, so a test can
            // change the answer between two clicks.
            return answer;
        });
        // Returning true reports a successful start to the viewer; only the arguments are kept.
        previousStarter = SetInstanceStarter([this](const QString&, const QStringList& arguments) {
            started = arguments;
            return true;
        });
    }
    void TearDown() override
    {
        SetMessageBoxResponder(previousBoxes);
        SetInstanceStarter(previousStarter);
    }

    // Packs an object the way support data is packed, but with whatever keys a test chooses, so
    // that parts such as "build" can be left out.
    static QString Encode(const QJsonObject& o)
    {
        return QString::fromLatin1(qCompress(QJsonDocument(o).toJson(QJsonDocument::Compact)).toBase64());
    }

    MessageBoxResponder previousBoxes;
    InstanceStarter previousStarter;
    QStringList boxes;
    QStringList started;
    int answer = 0;
};

TEST_F(SupportViewer, LoadsTheClipboardOnFirstShowAndCopiesCells)
{
    const QString text = Encode(QJsonObject{{"build", QJsonObject{{"version", "1.2.03"}}}, {"prefs", QJsonObject{}}});
    QClipboard* clip = QGuiApplication::clipboard();
    // Has to be on the clipboard before the window is shown, since the first show reads it. The
    // added line breaks must be gone from the input field.
    clip->setText("\n" + text + "\r\n");
    HelpData viewer;
    viewer.show();
    EXPECT_EQ(viewer.textInput->toPlainText(), text);
    QAbstractItemModel* model = viewer.treeView->model();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "build");
    EXPECT_GE(viewer.treeView->columnWidth(0), 200);

    clip->setText("unchanged");
    viewer.onCopy();  // nothing selected
    EXPECT_EQ(clip->text(), "unchanged");
    // The first row below the first row: "version" under "build". Copying the selected row gives
    // name and value together, while a double click copies just the cell that was hit.
    const QModelIndex version = model->index(0, 0, model->index(0, 0));
    viewer.treeView->selectionModel()->select(version, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    viewer.onCopy();
    EXPECT_EQ(clip->text(), "version: 1.2.03");
    viewer.on_treeView_doubleClicked(version.sibling(version.row(), 1));
    EXPECT_EQ(clip->text(), "1.2.03");

    // The export goes to the clipboard, so it is parsed back from there.
    viewer.on_pbExportJson_clicked();
    EXPECT_EQ(QJsonDocument::fromJson(clip->text().toUtf8()).object().value("build").toObject().value("version"),
              "1.2.03");
}

TEST_F(SupportViewer, LaunchUsesAFolderOfItsOwnWithoutHoming)
{
    // One device asks for homing and the other has no such key at all, so both the changed and the
    // added value are covered.
    const QJsonObject prefs{{"DeviceList", QJsonArray{QJsonObject{{"Name", "GRBL"}, {"HomeOnStartup", true}},
                                                      QJsonObject{{"Name", "Ruida"}}}},
                            {"Units", 1}};
    HelpData viewer;
    // No "build": no version question, only the warning about the devices.
    viewer.textInput->setPlainText(Encode(QJsonObject{{"prefs", prefs}}));
    answer = 0;  // Yes
    viewer.on_pbLaunchWithPrefs_clicked();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join('\n'));
    EXPECT_TRUE(boxes[0].contains("Homing on start-up is switched off"));
    const QString folder = viewer.LaunchFolder();
    ASSERT_FALSE(folder.isEmpty());
    // The folder must directly follow its switch in the argument list. If it were missing at the
    // end, value() would give an empty string and the comparison would fail without a crash.
    const int at = started.indexOf("--prefsdir");
    ASSERT_GE(at, 0);
    EXPECT_EQ(started.value(at + 1), folder);
    EXPECT_TRUE(started.contains("--forcenew"));
    QFile written(folder + "/prefs.ini");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject back = QJsonDocument::fromJson(written.readAll()).object();
    EXPECT_EQ(back.value("Units").toInt(), 1);
    // A missing key gives an undefined value, which is not equal to false, so the second device
    // must have had the key written as well.
    for (const QJsonValue& d : back.value("DeviceList").toArray())
        EXPECT_EQ(d.toObject().value("HomeOnStartup"), QJsonValue(false));
    QDir(folder).removeRecursively();

    // Another version asks first; declining the launch starts nothing.
    boxes.clear();
    started.clear();
    viewer.textInput->setPlainText(Encode(QJsonObject{{"build", QJsonObject{{"version", "0.0.01"}}}, {"prefs", prefs}}));
    answer = 1;  // No (the version box has OK only: any answer goes on)
    viewer.on_pbLaunchWithPrefs_clicked();
    // One box for the differing version and one for the launch itself; only the second answer can
    // stop the start.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains("Support data is from v0.0.01"));
    EXPECT_TRUE(started.isEmpty());

    // Garbage launches nothing and asks nothing.
    boxes.clear();
    viewer.textInput->setPlainText("garbage");
    viewer.on_pbLaunchWithPrefs_clicked();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

}  // namespace
