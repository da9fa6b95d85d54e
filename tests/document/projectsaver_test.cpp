// Saving a project to a path: the previous file survives every failure, and
// nothing but a regular file is ever replaced.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "document/io/projectsaver.h"
#include "foundation/productinfo.h"
#include "projectfiletestsupport.h"

namespace {

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class ProjectSave : public ::testing::Test
{
protected:
    ProjectFileState app;
    QTemporaryDir dir;
    Document doc;
    const QByteArray oldBytes = "<?xml version=\"1.0\"?>\n<KestreluxProject>the previous save</KestreluxProject>\n";

    ProjectSave()
    {
        doc.SetPathDataSharing(true);
        auto rect = std::make_unique<RectShape>(5.0f, 3.0f);
        rect->layer = GetCutSetting(0, false);
        doc.AddShape(std::move(rect), true);
    }
    QString Path(const char* name) const { return dir.filePath(name); }
    void PutOldFile(const QString& path) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(oldBytes), oldBytes.size());
    }
    // Only the named files, no temporary left beside them.
    QStringList FolderEntries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }
};

} // namespace

TEST_F(ProjectSave, WritesTheProjectInTheFormatOfItsExtension)
{
    for (const char* name : {"a.kstx2", "b.KSTX2", "c.kstx"}) {
        SCOPED_TRACE(name);
        const QString path = Path(name);
        PutOldFile(path);
        QString error;
        ASSERT_TRUE(doc.SaveProjectFile(path, "Laser", &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        const qint32 version = ProjectSaver::FormatVersionFor(path);
        EXPECT_EQ(Contents(path), WriteProjectBytes(doc, version, "Laser"));
        auto again = ReadProjectBytes(Contents(path));
        EXPECT_EQ(again->CountShapes(), 1);
    }
    EXPECT_EQ(ProjectSaver::FormatVersionFor("x/y.KsTx2"), 1);
    EXPECT_EQ(ProjectSaver::FormatVersionFor("y.kstx"), 0);
    EXPECT_EQ(FolderEntries(), (QStringList{"a.kstx2", "b.KSTX2", "c.kstx"}));
}

// A rename over a device node or a FIFO would replace the node (as root
// even in /dev), and writing into a FIFO would wait for a reader.
TEST_F(ProjectSave, NothingButARegularFileIsReplaced)
{
    const QString fifo = Path("fifo.kstx2");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << std::strerror(errno);
    const QString folder = Path("folder.kstx2");
    ASSERT_TRUE(QDir().mkdir(folder));
    QStringList targets{fifo, folder};
    // A character device like /dev/null, made here: only root may.
    const QString device = Path("device.kstx2");
    const bool haveDevice = mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (haveDevice)
        targets.append(device);
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        struct stat before {};
        ASSERT_EQ(lstat(QFile::encodeName(target).constData(), &before), 0);
        QString error;
        EXPECT_FALSE(doc.SaveProjectFile(target, "Laser", &error));
        EXPECT_EQ(error, "Could not save " + target + (target == folder ? ": it is a folder" : ": it is not a regular file"));
        struct stat after {};
        ASSERT_EQ(lstat(QFile::encodeName(target).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(FolderEntries().size(), targets.size()) << FolderEntries().join(' ').toStdString();
    if (!haveDevice)
        GTEST_SKIP() << "device node case needs root (CI runs as root)";
}

// A write cut short (a size limit here, as a full disk would) fails the
// save with the system's reason; run in a child, whose limit is its own.
TEST_F(ProjectSave, WriteCutShortKeepsTheOldFile)
{
    const QString path = Path("project.kstx2");
    PutOldFile(path);
    for (int i = 0; i < 200; ++i)
        doc.AddShape(std::make_unique<RectShape>(float(i), 3.0f), true);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool saved = doc.SaveProjectFile(path, "Laser", &error);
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
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_TRUE(message.startsWith("Could not save " + QFile::encodeName(path) + ": ")) << message.constData();
    EXPECT_TRUE(message.contains(std::strerror(EFBIG))) << message.constData();
    EXPECT_EQ(Contents(path), oldBytes);
    EXPECT_EQ(FolderEntries(), QStringList{"project.kstx2"});
}

TEST_F(ProjectSave, FailedCommitKeepsTheOldFile)
{
    const QString path = Path("project.kstx2");
    PutOldFile(path);
    ProjectSaver saver;
    // The commit fails as a rename that the system refuses would.
    saver.Commit = [](QSaveFile& file) {
        file.cancelWriting();
        return file.commit();
    };
    QString error;
    EXPECT_FALSE(saver.Save(doc, path, 1, "Laser", &error));
    EXPECT_TRUE(error.startsWith("Could not save " + path + ": ")) << error.toStdString();
    EXPECT_GT(error.size(), QString("Could not save " + path + ": ").size());
    EXPECT_EQ(Contents(path), oldBytes);
    EXPECT_EQ(FolderEntries(), QStringList{"project.kstx2"});
}

// Shapes nested deeper than a read accepts would make a file that cannot
// be opened again: the save refuses before writing.
TEST_F(ProjectSave, NestingDeeperThanAReadAcceptsIsNotSaved)
{
    const QString path = Path("project.kstx2");
    PutOldFile(path);
    std::unique_ptr<Shape> inner = std::make_unique<RectShape>(1.0f, 1.0f);
    for (int i = 0; i < doc.readLimits.maxDepth; ++i) {
        auto group = std::make_unique<GroupShape>();
        group->AddChild(std::move(inner), false);
        inner = std::move(group);
    }
    doc.AddShape(std::move(inner), true);
    EXPECT_EQ(doc.NestingDepth(), doc.readLimits.maxDepth + 1);
    QString error;
    EXPECT_FALSE(doc.SaveProjectFile(path, "Laser", &error));
    EXPECT_EQ(error, "Could not save " + path + ": shapes are nested more than 256 deep; such a file could not be opened");
    EXPECT_EQ(Contents(path), oldBytes);
    // One level less is saved and reads back whole.
    doc.readLimits.maxDepth += 1;
    ASSERT_TRUE(doc.SaveProjectFile(path, "Laser", &error)) << error.toStdString();
    Document again;
    again.readLimits.maxDepth = doc.readLimits.maxDepth;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.ReadProject(&file));
    EXPECT_EQ(again.CountShapes(), doc.CountShapes());
    EXPECT_EQ(again.NestingDepth(), doc.readLimits.maxDepth);
}

namespace {

// A fixed pseudo-random document: paths with lines and curves, some sharing
// their lists, numbers of every size a file meets, and outlines moved by
// transforms.
void FillGeneratedDocument(Document& doc)
{
    quint32 s = 4711u;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    const float scales[] = {600.0f, 1.0f, 1e-6f, 3e7f, -250.0f};
    QVector<PathVertex> shared;
    for (int p = 0; p < 40; ++p) {
        auto path = std::make_unique<PathShape>();
        const int n = 3 + p % 7;
        QVector<PathVertex> verts;
        for (int v = 0; v < n; ++v) {
            const float scale = scales[(p + v) % 5];
            PathVertex vert = PathVertex::Line(next() * scale, next() * scale);
            if ((p + v) % 3 == 0) {
                vert.c0x = next() * 10.0f;
                vert.c0y = -next();
                vert.c1x = next();
                vert.c1y = next() * 1e-3f;
                vert.sm = 1;
            }
            verts.append(vert);
        }
        if (p % 10 == 0)
            shared = verts;
        else if (p % 10 == 5)
            verts = shared; // the same list in several paths
        QVector<PathPrim> prims;
        for (int v = 0; v + 1 < verts.size(); ++v)
            prims.append(PathPrim{(p + v) % 3 == 0 ? PathPrim::BezierType : PathPrim::LineType, v, v + 1});
        path->verts.Replace(verts);
        path->prims.Replace(prims);
        path->SetTransform(Matrix2x3(1.0f, next(), -next(), 1.0f, next() * 100.0f, next() * -1e-5f));
        path->MarkGeometryDirty();
        path->layer = GetCutSetting(p % 4, false);
        doc.AddShape(std::move(path), true);
    }
    for (int i = 0; i < 5; ++i) {
        auto rect = std::make_unique<RectShape>(next() * 90.0f, next() * 1e-3f);
        rect->layer = GetCutSetting(1, false);
        doc.AddShape(std::move(rect), true);
        auto ellipse = std::make_unique<EllipseShape>(next() * 1e5f, next());
        ellipse->layer = GetCutSetting(2, false);
        doc.AddShape(std::move(ellipse), true);
    }
}

} // namespace

// The file a generated document saves to, in both formats, is byte for byte
// what the writer has always produced (the MD5 digests below were taken
// before the writer was made faster, with the program's version left out),
// so that speed work never changes a file.
TEST_F(ProjectSave, GeneratedDocumentSavesToTheSameBytesAsBefore)
{
    FillGeneratedDocument(doc);
    struct Case {
        const char* name;
        const char* md5;
    };
    for (const Case c : {Case{"generated.kstx2", "6e7bec8c5f86dcd0b239da94b417aaa9"},
                         Case{"generated.kstx", "bb3759c21303d4464d6f157351ab837e"}}) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        QString error;
        ASSERT_TRUE(doc.SaveProjectFile(path, "Laser", &error)) << error.toStdString();
        // The program's version is left out: it changes with every release.
        QByteArray bytes = Contents(path);
        const QByteArray version = "AppVersion=\"" + ProductInfo::Version().toUtf8() + "\"";
        ASSERT_TRUE(bytes.contains(version));
        bytes.replace(version, "AppVersion=\"\"");
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString(), c.md5);
    }
}

// Lists that only shapes outside the document still hold (what an undone
// creation leaves in its undo record) take no number: the shapes written
// keep theirs, so undoing back to a saved design saves the same bytes.
TEST_F(ProjectSave, ListsHeldOutsideTheDocumentDoNotShiftTheNumbers)
{
    auto square = [](float x, float size) {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : {Point2(x, 0), Point2(x + size, 0), Point2(x + size, size), Point2(x, size)})
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < 4; ++i)
            path->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
        return path;
    };
    // Two paths of one outline share their lists: the file numbers them.
    for (float x : {0.0f, 0.0f})
        doc.AddShape(square(x, 10.0f), true);
    const QString path = Path("shared.kstx2");
    QString error;
    ASSERT_TRUE(doc.SaveProjectFile(path, "Laser", &error)) << error.toStdString();
    const QByteArray before = Contents(path);
    ASSERT_TRUE(before.contains("PrimID=\"0\""));

    std::vector<std::unique_ptr<Shape>> held;
    for (int i = 1; i <= 8; ++i) {
        PathShape* added = square(float(i) * 20.0f, float(i)).release();
        doc.AddShape(std::unique_ptr<Shape>(added), true);
        held.push_back(doc.RemoveShape(added, true));
    }
    ASSERT_TRUE(doc.SaveProjectFile(path, "Laser", &error)) << error.toStdString();
    EXPECT_EQ(Contents(path), before);
}

namespace {

// Takes writes into memory; refuses the first one larger than `refuseOver`
// bytes (once, or every write from then on when `sticky`).
class RefusingDevice : public QIODevice
{
public:
    RefusingDevice(qint64 refuseOver, bool sticky) : refuseOver_(refuseOver), sticky_(sticky) {}
    QByteArray bytes;
    int refused = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if ((sticky_ && refused > 0) || (refused == 0 && size > refuseOver_)) {
            ++refused;
            return -1;
        }
        bytes.append(data, int(size));
        return size;
    }

private:
    qint64 refuseOver_;
    bool sticky_;
};

} // namespace

// The vertex lists go to the device directly, not through the XML writer; a
// write that fails there is still the save's failure, and one that the
// device takes on a second try leaves the same bytes as an undisturbed save.
TEST_F(ProjectSave, FailedVertexListWriteIsTheSavesFailure)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < 400; ++i)
        path->AddVertex(PathVertex::Line(Point2(float(i) * 0.37f, float(i % 7) * 1.3f)));
    for (int i = 0; i + 1 < 400; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    path->layer = GetCutSetting(0, false);
    doc.AddShape(std::move(path), true);
    const QByteArray expected = WriteProjectBytes(doc, 1, "Laser");
    ASSERT_GT(expected.size(), 4000);

    RefusingDevice sticky(2000, true);
    ASSERT_TRUE(sticky.open(QIODevice::WriteOnly));
    EXPECT_FALSE(doc.WriteProject(&sticky, 1, "Laser"));
    EXPECT_GE(sticky.refused, 2) << "the vertex list, then the writer's retry";

    RefusingDevice once(2000, false);
    ASSERT_TRUE(once.open(QIODevice::WriteOnly));
    EXPECT_TRUE(doc.WriteProject(&once, 1, "Laser"));
    EXPECT_EQ(once.refused, 1);
    EXPECT_EQ(once.bytes, expected);
}
