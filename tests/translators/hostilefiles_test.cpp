// Crafted files that stand for gigabytes or billions of shapes in a few
// kilobytes (data/hostile, written by make_hostile.py), each through its
// reader's own entry: refused with a box naming the file and the reason, or
// read when it is only large.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include "document/groupshape.h"
#include "dxftestsupport.h"
#include "translators/ai/aitranslator.h"
#include "translators/dxf/dxftranslator.h"
#include "translatortestsupport.h"

namespace {

QString HostilePath(const char* name)
{
    return QStringLiteral(KX_TEST_DATA_DIR "/hostile/") + QLatin1String(name);
}

QByteArray HostileBytes(const char* name)
{
    QFile f(HostilePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(HostileFiles, EachReaderRefusesWithTheFileAndTheReason)
{
    ImportState env;
    struct Case {
        const char* file;
        std::function<Shape*(const QString& path, const QByteArray& bytes)> read;
        const char* reason;
    };
    auto ai = [](const QString& path, const QByteArray& bytes) {
        AITranslator t;
        t.SetSourcePath(path);
        return t.Import(bytes.constData(), bytes.size());
    };
    auto dxf = [](const QString& path, const QByteArray& bytes) {
        DXFTranslator t;
        t.SetSourcePath(path);
        Shape* result = t.Import(bytes.constData(), bytes.size());
        // Counted before a copy was made: each block of the bomb holds only
        // what it was read with (its inserts were never filled in).
        if (path.endsWith("dxf_insert_bomb.dxf")) {
            for (const auto& entry : t.blocks) {
                const int own = entry.first == "L0" ? 10 : 0;
                EXPECT_EQ(Leaves(entry.second->group.get()).size(), own) << entry.first.constData();
            }
        }
        return result;
    };
    const Case cases[] = {
        {"pdf_stream_bomb.pdf", ai, "its compressed data would make more than"},
        {"ai_zlib_bomb.ai", ai, "its compressed data would make more than"},
        {"ai_zstd_bomb.ai", ai, "its compressed data would make more than"},
        {"dxf_insert_bomb.dxf", dxf, "it would make more than 1000000 shapes"},
        {"dxf_drawing_inserts_past_the_cap.dxf", dxf, "it would make more than 1000000 shapes"},
        {"dxf_array_insert_past_the_cap.dxf", dxf, "it would make more than 1000000 shapes"},
    };
    for (const Case& c : cases) {
        env.boxes.clear();
        const QByteArray bytes = HostileBytes(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        ASSERT_LT(bytes.size(), 16 * 1024) << c.file << " stays small";
        std::unique_ptr<Shape> result(c.read(HostilePath(c.file), bytes));
        EXPECT_FALSE(result) << c.file;
        ASSERT_EQ(env.boxes.size(), 1) << c.file;
        EXPECT_TRUE(env.boxes[0].text.contains(c.file)) << env.boxes[0].text.toStdString();
        EXPECT_TRUE(env.boxes[0].text.contains(c.reason)) << env.boxes[0].text.toStdString();
    }
}

TEST(HostileFiles, ALargeDrawingOfNestedBlocksIsRead)
{
    ImportState env;
    const QByteArray bytes = HostileBytes("dxf_nested_blocks.dxf");
    DXFTranslator t;
    t.SetSourcePath(HostilePath("dxf_nested_blocks.dxf"));
    std::unique_ptr<Shape> result(t.Import(bytes.constData(), bytes.size()));
    ASSERT_TRUE(result);
    EXPECT_TRUE(env.boxes.isEmpty());
    EXPECT_EQ(Leaves(result.get()).size(), 10000);
    // The blocks' own shapes left the colour map; every copy is in it.
    for (const auto& entry : t.blocks)
        EXPECT_FALSE(t.colorMap.IsRegistered(entry.second->group->FirstChild())) << entry.first.constData();
    qint64 registered = 0;
    for (const ImportColorGroup& g : t.colorMap.Groups())
        registered += g.shapes.size();
    EXPECT_EQ(registered, 10000);
}
