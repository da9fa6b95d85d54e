/*
 * Checks the format registry against a fixed table, then the KSTX reader that one of its formats
 * uses. The table is first turned into a list of its own to pin the filter strings, and the
 * program's registry is then walked beside it, so both are held to the same rows. Lookup by
 * extension, image detection and import tests go through the public functions. The import tests
 * first need an ImportState, which builds the layers and swaps the message box responder, and they
 * read their projects from memory rather than from disk.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <memory>
#include <vector>

#include "document/document.h"
#include "foundation/minlist.h"
#include "foundation/widgets/messagebox.h"
#include "translators/kstxtranslator.h"
#include "translators/svg/svgtranslator.h"
#include "translators/translatordescriptor.h"
#include "translators/translatorregistry.h"
#include "translatortestsupport.h"

namespace {

struct Row {
    const char* name;
    QStringList extensions;
    bool canImport;
    bool canExport;
};

// Every format of the registry, in its order. Formats join the program's
// registry as their readers are built; until then the table stands here.
const std::vector<Row>& FullTable()
{
    static const std::vector<Row> rows = {
        {"Illustrator", {"ai"}, true, true},
        {"PDF", {"pdf", "eps"}, true, false},
        {"SignCut", {"sc"}, true, false},
        {"AutoCAD DXF", {"dxf"}, true, true},
        {"GCode File", {"gc", "gcode", "nc"}, true, false},
        {"HPGL Plot", {"hpgl", "plt"}, true, false},
        {"Ruida UFile", {"rd"}, true, false},
        {"SignCut Pro", {"scpro2"}, true, false},
        {"SVG", {"svg"}, true, true},
        {"KSTX", {"kstx", "kstx2", "halv"}, true, false},
    };
    return rows;
}

} // namespace

TEST(TranslatorRegistry, FiltersOfTheFullTableReadAsSpecified)
{
    // The vector owns the descriptors and the list merely links them, which is why the list is
    // made with false. It is declared after the vector, so it is also destroyed first.
    std::vector<std::unique_ptr<TranslatorDescriptor>> owned;
    MinList list(false);
    for (const Row& r : FullTable()) {
        owned.push_back(std::make_unique<TranslatorDescriptor>(QString::fromLatin1(r.name), r.extensions,
                                                               r.canImport, r.canExport, nullptr));
        list.Append(owned.back().get());
    }
    // Patterns follow the row order and, within a row, the extension order: the second row gives
    // "*.pdf *.eps". All ten rows can import, so all 16 extensions show up.
    EXPECT_EQ(GetVectorImportPatterns(list),
              "*.ai *.pdf *.eps *.sc *.dxf *.gc *.gcode *.nc *.hpgl *.plt *.rd *.scpro2 *.svg *.kstx *.kstx2 *.halv");
    EXPECT_EQ(GetImageImportPatterns(), "*.bmp *.jpg *.jpeg *.png *.gif *.tif *.tiff *.tga *.webp");
    // One entry for each row with canExport set, built as the name, " Files" and the patterns.
    // Seven of the ten rows are import only and leave no entry.
    EXPECT_EQ(BuildExportFileFilters(list),
              QStringList({"Illustrator Files (*.ai)", "AutoCAD DXF Files (*.dxf)", "SVG Files (*.svg)"}));
    const QStringList imports = BuildImportFileFilters(list);
    // The import filters are three fixed groups, not one per format. The size is asserted because
    // the next lines index the list.
    ASSERT_EQ(imports.size(), 3);
    EXPECT_EQ(imports[0], "All supported (" + GetVectorImportPatterns(list) + " " + GetImageImportPatterns() + ")");
    EXPECT_EQ(imports[1], "Image files (" + GetImageImportPatterns() + ")");
    EXPECT_EQ(imports[2], "Vector files (" + GetVectorImportPatterns(list) + ")");
    // Unlinks the nodes while their descriptors are still alive, as the vector frees them at the
    // end of the test.
    while (list.head)
        list.Remove(list.head);
}

TEST(TranslatorRegistry, RegisteredFormatsFollowTheTableInOrder)
{
    size_t row = 0;
    int registered = 0;
    for (TranslatorDescriptor* d = GetFirstTranslatorDescriptor(); d; d = d->Next(), ++registered) {
        // The row index moves forward only. A descriptor that comes too early in the table, say
        // PDF after SVG, sends the search from row 8 to the end at 10, and the assertion then
        // stops the test before the table is indexed out of range.
        while (row < FullTable().size() && d->name != QLatin1String(FullTable()[row].name))
            ++row;
        ASSERT_LT(row, FullTable().size()) << "not in the table, or out of order: " << d->name.toStdString();
        const Row& r = FullTable()[row];
        EXPECT_EQ(d->extensions, r.extensions);
        EXPECT_EQ(d->canImport, r.canImport);
        EXPECT_EQ(d->canExport, r.canExport) << d->name.toStdString();
        EXPECT_NE(d->factory, nullptr);
    }
    // The search above skips table rows without a descriptor, so a missing format would go
    // unnoticed there; the count catches it.
    EXPECT_EQ(registered, 10) << "every format of the registry";
    EXPECT_FALSE(GetTranslatorList().ownsNodes);
    EXPECT_EQ(GetVectorImportPatterns(),
              "*.ai *.pdf *.eps *.sc *.dxf *.gc *.gcode *.nc *.hpgl *.plt *.rd *.scpro2 *.svg *.kstx *.kstx2 *.halv");
}

TEST(TranslatorRegistry, LookupByExtensionAndMode)
{
    // Mode 1 asks for a reader and mode 0 for a writer; 2 and 255 find nothing. Case does not
    // matter, but a leading dot does. The name is the translator's own, which can differ from the
    // table's: "pdf", "eps" and "sc" all yield "Illustrator", and "PLT" yields "HPGL" from the row
    // "HPGL Plot".
    struct Case {
        const char* ext;
        int mode;
        const char* name; // null: no translator
    } cases[] = {
        {"DXF", 1, "AutoCAD DXF"}, {"dxf", 0, "AutoCAD DXF"},
        {"SVG", 1, "SVG"},   {"svg", 1, "SVG"},     {".svg", 1, nullptr}, {"svg", 2, nullptr},
        {"svg", 255, nullptr}, {"kstx", 1, "KSTX"}, {"Halv", 1, "KSTX"},  {"kstx", 0, nullptr},
        {"png", 1, nullptr}, {"", 1, nullptr},
        {"svg", 0, "SVG"}, {"SVG", 0, "SVG"},
        {"PLT", 1, "HPGL"}, {"hpgl", 0, nullptr}, {"nc", 1, "GCode File"}, {"gcode", 0, nullptr},
        {"rd", 1, "Ruida UFile"}, {"rd", 0, nullptr}, {"scpro2", 1, "SignCut Pro"}, {"scpro2", 0, nullptr},
        {"ai", 1, "Illustrator"}, {"AI", 0, "Illustrator"}, {"pdf", 1, "Illustrator"}, {"pdf", 0, nullptr},
        {"eps", 1, "Illustrator"}, {"EPS", 1, "Illustrator"}, {"eps", 0, nullptr},
        {"SC", 1, "Illustrator"}, {"sc", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The caller owns the translator it gets. The mode stays an int in the case so that
        // failure messages print a number; a quint8 would be streamed as a character.
        std::unique_ptr<Translator> t(FindTranslatorByExtension(QString::fromLatin1(c.ext), quint8(c.mode)));
        if (!c.name) {
            EXPECT_EQ(t, nullptr) << c.ext << " mode " << c.mode;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.ext << " mode " << c.mode;
        EXPECT_EQ(t->GetName(), QLatin1String(c.name));
    }
    // A name match alone would not prove which class was made, so the concrete type is checked
    // once.
    std::unique_ptr<Translator> svg(FindTranslatorByExtension("SVG", 1));
    EXPECT_NE(dynamic_cast<SVGTranslator*>(svg.get()), nullptr);
}

TEST(TranslatorRegistry, ImageAndImportableExtensions)
{
    // Takes a file name or a bare extension, in any case, and judges by the last suffix:
    // "photo.png.zip" counts as zip.
    EXPECT_TRUE(IsImageFile("photo.JPG"));
    EXPECT_TRUE(IsImageFile("png"));
    EXPECT_FALSE(IsImageFile("photo.png.zip"));
    EXPECT_FALSE(IsImageFile("drawing.svg"));
    EXPECT_TRUE(IsImportableExtension("SVG"));
    EXPECT_TRUE(IsImportableExtension("TIFF"));
    EXPECT_TRUE(IsImportableExtension("kstx2"));
    EXPECT_FALSE(IsImportableExtension("zip"));
    EXPECT_EQ(GetImageExtensions().size(), 9);
}

TEST(KstxTranslator, ProjectShapesComeAsOneGroup)
{
    // Must come before the import: it builds the 32 layers that LayerIndexOf searches, so CutIndex
    // 2 can be found again as 2 and not as -1. Declared first, it also outlives the imported
    // shapes.
    ImportState app;
    const QByteArray project =
        "<KestreluxProject FormatVersion=\"1\">"
        "<Notes ShowOnLoad=\"0\" Notes=\"hello\"/>"
        "<Shape Type=\"Rect\" CutIndex=\"2\" W=\"10\" H=\"20\" Cr=\"0\"><XForm>1 0 0 1 5 5</XForm></Shape>"
        "<Shape Type=\"Rect\" CutIndex=\"0\" W=\"3\" H=\"3\"><XForm>1 0 0 1 0 0</XForm></Shape>"
        "</KestreluxProject>";
    KSTXTranslator t;
    std::unique_ptr<Shape> result(t.Import(project.constData(), project.size()));
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetType(), ShapeType::Group);
    auto* group = static_cast<GroupShape*>(result.get());
    ASSERT_EQ(group->ChildCount(), 2);
    EXPECT_EQ(group->FirstChild()->GetType(), ShapeType::Rect);
    EXPECT_EQ(group->FirstChild()->parent, group);
    EXPECT_EQ(LayerIndexOf(group->FirstChild()), 2);

    const QByteArray notesOnly =
        "<KestreluxProject FormatVersion=\"1\"><Notes ShowOnLoad=\"0\" Notes=\"x\"/></KestreluxProject>";
    // Notes without shapes give null, not an empty group. The temporary unique_ptr frees the
    // result should one come back after all.
    EXPECT_EQ(std::unique_ptr<Shape>(t.Import(notesOnly.constData(), notesOnly.size())), nullptr);
    const QByteArray garbage = "not xml at all";
    EXPECT_EQ(std::unique_ptr<Shape>(t.Import(garbage.constData(), garbage.size())), nullptr);
}

// What the reader has to say reaches the user, as opening the file says it:
// a project cut short imports in part with a warning that names the file,
// and a file the reader refuses imports nothing and says why.
TEST(KstxTranslator, ImportSaysWhatOpeningSays)
{
    ImportState app;
    QList<MessageBoxCall> boxes;
    // Replaces the responder that app installed and keeps it in previous. If an assertion leaves
    // the test early, app's destructor still puts back the one from before the test.
    const MessageBoxResponder previous = SetMessageBoxResponder([&](const MessageBoxCall& call) {
        boxes << call;
        return 0;
    });
    const QByteArray whole =
        "<KestreluxProject FormatVersion=\"1\">\n"
        "<Shape Type=\"Rect\" CutIndex=\"0\" W=\"10\" H=\"20\"><XForm>1 0 0 1 5 5</XForm></Shape>\n"
        "<Shape Type=\"Rect\" CutIndex=\"0\" W=\"3\" H=\"3\"><XForm>1 0 0 1 0 0</XForm></Shape>\n"
        "</KestreluxProject>\n";
    // 300 open groups pass the limit of 256 named in the expected text, so the missing end tags
    // are not what gets reported.
    QByteArray deep = "<KestreluxProject>\n";
    for (int i = 0; i < 300; ++i)
        deep += "<Shape Type=\"Group\"><Children>\n";
    const struct {
        const char* name;
        QByteArray bytes;
        int shapes; // -1: nothing imported
        const char* title;
        const char* text;
    } cases[] = {
        {"whole", whole, 2, nullptr, nullptr},
        {"cut short", whole.left(whole.lastIndexOf("<Shape") + 10), 1, "Project file warnings:",
         "/w/p.kstx2 is damaged at line 3"},
        {"nested too deep", deep, -1, "Project not opened",
         "/w/p.kstx2 was not loaded: shapes are nested more than 256 deep"},
        {"no project", "<svg/>", -1, "Project not opened", "The file '/w/p.kstx2' is not a Kestrelux project."},
    };
    // A quiet import (a caller without a user) says the same in the log.
    for (const auto& c : cases) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
            boxes.clear();
            // A new log for each pass, so that lines from one case cannot satisfy the next. One
            // may live at a time, since its destructor clears the shared current pointer.
            CapturedLog log;
            KSTXTranslator t;
            t.quiet = quiet;
            // The bytes come from memory; the path is there for the messages, which must name it.
            t.SetSourcePath("/w/p.kstx2");
            std::unique_ptr<Shape> result(t.Import(c.bytes.constData(), c.bytes.size()));
            if (c.shapes < 0) {
                EXPECT_EQ(result, nullptr);
            } else {
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(static_cast<GroupShape*>(result.get())->ChildCount(), c.shapes);
            }
            // True for quiet imports as well: a message that went to the log counts as told.
            EXPECT_EQ(t.ToldUser(), c.title != nullptr);
            if (!c.title) {
                EXPECT_TRUE(boxes.isEmpty());
                continue;
            }
            if (quiet) {
                EXPECT_TRUE(boxes.isEmpty());
                // The trailing space pins that more text follows the title on the same log line.
                EXPECT_TRUE(log.Contains(QString(c.title) + ' ')) << log.lines.join('\n').toStdString();
                EXPECT_TRUE(log.Contains(c.text)) << log.lines.join('\n').toStdString();
                continue;
            }
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].title, c.title);
            EXPECT_TRUE(boxes[0].text.contains(c.text)) << boxes[0].text.toStdString();
        }
    }
    // The responder refers to the local boxes, so it has to go before they do.
    SetMessageBoxResponder(previous);
}
