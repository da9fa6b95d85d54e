// Files dropped onto the window: which drags are taken, and what each kind
// of file does in what order, with broken files named and later ones kept.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/artbrowser.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

const QString kDropSvg = QStringLiteral(KX_SOURCE_DIR "/tests/translators/data/svg/dot.svg");
const QString kDropProject = QStringLiteral(KX_SOURCE_DIR "/tests/app/data/b.kstx2");

class Drops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(dir.isValid());
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.title + QStringLiteral(": ") + call.text;
            // Unsaved work is thrown away when a project replaces it.
            const int discard = call.buttons.indexOf(QStringLiteral("&Discard"));
            return discard >= 0 ? discard : call.defaultButton;
        });
        w = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        w.reset();
        SetMessageBoxResponder(previousBox);
    }

    // A copy of `source` in the test's folder under `name`.
    QString Copy(const QString& source, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path)) << name.toStdString();
        return path;
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Drops the files on the middle of the canvas; true when the drop was
    // taken.
    bool Drop(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        // As a real drag: the window takes it on entering, then the drop
        // goes to the widget that took it.
        QDragEnterEvent enter(QPoint(w->width() / 2, w->height() / 2), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(w->width() / 2, w->height() / 2), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(w.get(), &drop);
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    int Undos() const { return state.undoList->GetUndoCount(); }
    int Shapes() const { return state.document->CountShapes(); }

    AppState state;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    MessageBoxResponder previousBox;
    QStringList boxes;
};

} // namespace

TEST_F(Drops, TheDragsTakenAreFilesAndArtItemsFromTheArtBrowsersList)
{
    QListWidget otherList;
    ASSERT_TRUE(w->ArtBrowserPanel());
    // The panel's own graphics list.
    auto* artList = w->ArtBrowserPanel()->findChild<QListWidget*>(QStringLiteral("lwContent"));
    ASSERT_TRUE(artList);
    struct Case {
        const char* name;
        void (*fill)(QMimeData&);
        QObject* source;
        bool accepted;
    };
    auto urls = [](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.svg"))}); };
    auto art = [](QMimeData& d) { d.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), "x"); };
    auto text = [](QMimeData& d) { d.setText(QStringLiteral("hello")); };
    const Case cases[] = {
        {"files", urls, nullptr, true},
        {"files from another list", urls, &otherList, true},
        {"art item from the art browser's list", art, artList, true},
        {"art item from another list", art, &otherList, false},
        {"art item from outside the program", art, nullptr, false},
        {"plain text", text, nullptr, false},
    };
    for (const Case& c : cases) {
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(w->AcceptsDrag(&data, c.source), c.accepted) << c.name;
    }
    // The same through the window's own event, where the drag has no
    // source of this program.
    for (const Case& c : cases) {
        if (c.source)
            continue;
        QMimeData data;
        c.fill(data);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(w.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
        // The drag leaves again, so that no drop is waiting for the window.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(w.get(), &leave);
    }
}

TEST_F(Drops, ThreeDrawingsAreImportedEachWithItsOwnUndoStep)
{
    EXPECT_TRUE(Drop({Copy(kDropSvg, "a.svg")}));
    const int perFile = Shapes();
    ASSERT_GT(perFile, 0);
    EXPECT_EQ(Undos(), 1);
    EXPECT_TRUE(Drop({Copy(kDropSvg, "b.SVG"), Copy(kDropSvg, "c.svg")}));
    EXPECT_EQ(Undos(), 3);
    EXPECT_EQ(Shapes(), 3 * perFile);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(Drops, AProjectOpensAndEndsTheList)
{
    struct Case {
        const char* name;
        QStringList files;
        int undos;  // after the drop
    };
    const QString svg = Copy(kDropSvg, "a.svg");
    const QString project = Copy(kDropProject, "p.KSTX2");
    const Case cases[] = {
        // The drawing goes into the old document, which the project replaces.
        {"drawing then project", {svg, project}, 0},
        {"project first", {project, svg}, 0},
    };
    for (const Case& c : cases) {
        w.reset();
        w = std::make_unique<MainWindow>();
        boxes.clear();
        EXPECT_TRUE(Drop(c.files)) << c.name;
        EXPECT_EQ(state.document->projectPath, project) << c.name;
        EXPECT_EQ(Undos(), c.undos) << c.name;
        EXPECT_EQ(state.preferences->RecentFiles.value(0), project) << c.name;
        // The project's own shapes, nothing imported after it.
        Document reference;
        ASSERT_TRUE(reference.OpenProjectFile(kDropProject));
        EXPECT_EQ(Shapes(), reference.CountShapes()) << c.name;
    }
}

TEST_F(Drops, ADeviceProfileFileIsImportedWhateverTheCaseOfItsSuffix)
{
    const QJsonObject device{{"Name", "GRBL"}, {"Type", "Serial"}, {"DisplayName", "Dropped laser"}};
    const QString path =
        Write("X.KXDEV", QJsonDocument(QJsonObject{{"DeviceList", QJsonArray{device}}}).toJson());
    const QString svg = Copy(kDropSvg, "after.svg");
    EXPECT_TRUE(Drop({path, svg}));
    bool found = false;
    for (const auto& d : state.preferences->DeviceList)
        found = found || d->DisplayName == QLatin1String("Dropped laser");
    EXPECT_TRUE(found);
    EXPECT_TRUE(state.deviceProfile && state.deviceProfile->DisplayName == QLatin1String("Dropped laser"));
    EXPECT_TRUE(boxes.filter("Device Profile Imported").size() == 1) << boxes.join('\n').toStdString();
    // The device file ends the list.
    EXPECT_EQ(Shapes(), 0);
}

TEST_F(Drops, BrokenFilesAreNamedAndTheFilesAfterThemStillCome)
{
    struct Case {
        const char* name;
        QString path;
    };
    const QString good = Copy(kDropSvg, "good.svg");
    EXPECT_TRUE(Drop({good}));
    const int goodShapes = Shapes();
    const Case cases[] = {
        {"empty drawing", Write("empty.svg", QByteArray())},
        {"broken drawing", Write("broken.svg", "<svg><path d=\"M 0 0 L")},
        {"missing drawing", dir.filePath("missing.svg")},
        {"suffix nothing reads", Write("notes.qqq", "hello")},
    };
    for (const Case& c : cases) {
        w.reset();
        w = std::make_unique<MainWindow>();
        boxes.clear();
        EXPECT_TRUE(Drop({c.path, good})) << c.name;
        // The good drawing after the bad file still comes in.
        EXPECT_EQ(Shapes(), goodShapes) << c.name;
        if (QFileInfo(c.path).suffix() != QLatin1String("qqq"))
            EXPECT_FALSE(boxes.filter(QFileInfo(c.path).fileName()).isEmpty())
                << c.name << ": " << boxes.join('\n').toStdString();
        else
            EXPECT_TRUE(boxes.isEmpty()) << c.name << ": " << boxes.join('\n').toStdString();
    }
    // A device file that holds no device says so, naming the file, and
    // changes no device.
    const size_t devices = state.preferences->DeviceList.size();
    boxes.clear();
    const QString badDevice = Write("bad.kxdev", "{\"DeviceList\": [ ");
    EXPECT_TRUE(Drop({badDevice}));
    EXPECT_EQ(state.preferences->DeviceList.size(), devices);
    EXPECT_FALSE(boxes.filter("bad.kxdev").isEmpty()) << boxes.join('\n').toStdString();
}
