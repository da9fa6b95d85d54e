#include <gtest/gtest.h>

#include "aitestsupport.h"
#include "document/pathshape.h"

namespace aitest {

// Parses one direct object from text; `after` receives what follows it.
std::unique_ptr<PDFObject> ParseText(AITranslator& t, const QByteArray& text, QByteArray* after = nullptr)
{
    t.data = text.constData();
    t.size = quint64(text.size());
    t.position = 0;
    auto o = t.ParseObject();
    if (after)
        *after = text.mid(int(t.position));
    return o;
}

QByteArray StringOf(const PDFObject* o)
{
    return o && o->tag == PDFObject::String ? static_cast<const PDFObject_String*>(o)->bytes : QByteArray("<none>");
}

} // namespace aitest

using namespace aitest;

TEST(AiObjects, DirectObjectsParseAsWritten)
{
    struct Case {
        QByteArray text;
        QByteArray expected; // the string bytes
    };
    const Case strings[] = {
        {"<48656C6C6F> ", "Hello"},
        {"<48 65 6C 6C 6F> ", "Hello"},
        {"<ABC> ", QByteArray("\xAB\xC0", 2)},
        {"(a(b)c) ", "a(b)c"},
        {"(\\101) ", "A"},
        {"(\\q) ", ""},
        {"(\\0) ", QByteArray(1, '\0')},
        {"(\\05x) ", QByteArray("\x05x", 2)},
        {"(\\n\\(\\)) ", "\n()"},
    };
    for (const Case& c : strings) {
        AITranslator t;
        QByteArray after;
        auto o = ParseText(t, c.text, &after);
        EXPECT_EQ(StringOf(o.get()), c.expected) << c.text.constData();
        // one to three octal digits: the closing parenthesis stays the end
        EXPECT_EQ(after, " ") << c.text.constData();
    }

    AITranslator t;
    auto refs = ParseText(t, "[1 0 R 2 0 R]");
    ASSERT_TRUE(refs && refs->tag == PDFObject::Array);
    auto* a = static_cast<PDFObject_Array*>(refs.get());
    ASSERT_EQ(a->elements.size(), 2u);
    EXPECT_EQ(a->elements[0]->tag, PDFObject::Reference);
    EXPECT_EQ(a->elements[1]->tag, PDFObject::Reference);

    auto mixed = ParseText(t, "[1 2 0 R]");
    auto* m = static_cast<PDFObject_Array*>(mixed.get());
    ASSERT_EQ(m->elements.size(), 2u);
    EXPECT_EQ(m->elements[0]->tag, PDFObject::Int);
    ASSERT_EQ(m->elements[1]->tag, PDFObject::Reference);
    EXPECT_EQ(static_cast<PDFObject_Reference*>(m->elements[1].get())->objectNumber, 2);

    for (const char* text : {"-12 ", "1-2/"}) {
        auto n = ParseText(t, text);
        ASSERT_TRUE(n && n->tag == PDFObject::Int) << text;
        EXPECT_EQ(static_cast<PDFObject_Int*>(n.get())->value, -12) << text;
    }
    auto real = ParseText(t, "595.5]");
    ASSERT_TRUE(real && real->tag == PDFObject::Real);
    EXPECT_FLOAT_EQ(static_cast<PDFObject_Real*>(real.get())->value, 595.5f);

    // Past 32 bits: no integer, no wrapped value.
    EXPECT_EQ(ParseText(t, "4294967297 ").get(), nullptr);
    EXPECT_EQ(ParseText(t, "2147483648 0 R ").get(), nullptr);

    auto dict = ParseText(t, "<< /A 1 /A 2 >>");
    ASSERT_TRUE(dict && dict->tag == PDFObject::Dictionary);
    const PDFObject* av = static_cast<PDFObject_Dictionary*>(dict.get())->Get("A");
    ASSERT_TRUE(av && av->tag == PDFObject::Int);
    EXPECT_EQ(static_cast<const PDFObject_Int*>(av)->value, 2);
}

TEST(AiObjects, DeepNestingIsRefusedWithoutRecursingAway)
{
    for (const char* open : {"[", "<< /K "}) {
        QByteArray text;
        for (int i = 0; i < 200000; ++i)
            text += open;
        AITranslator t;
        EXPECT_EQ(ParseText(t, text).get(), nullptr) << open;
        EXPECT_FALSE(t.refusal.isEmpty()) << open;
    }
}

TEST(AiObjects, FileLevelRulesAndBrokenFiles)
{
    ImportState app;
    {
        // Two definitions of one number: the later one is kept.
        AITranslator t;
        const QByteArray pdf = MakePdf({"<< /Type /Catalog >>", "1"}) + "2 0 obj\n(later)\nendobj\n7 0 obj\nendobj\n";
        t.data = pdf.constData();
        t.size = quint64(pdf.size());
        ASSERT_TRUE(t.ParseObjects());
        EXPECT_EQ(StringOf(t.objects.at(2).get()), "later");
        ASSERT_EQ(t.objects.at(7)->tag, PDFObject::Int); // an empty object is the integer 0
    }
    {
        // A wrong Length is read up to "endstream".
        AITranslator t;
        const QByteArray pdf = "%PDF-1.4\n4 0 obj\n<< /Length 3 >>\nstream\n0 0 m 1 1 l S\nendstream\nendobj\n";
        t.data = pdf.constData();
        t.size = quint64(pdf.size());
        ASSERT_TRUE(t.ParseObjects());
        ASSERT_EQ(t.objects.at(4)->tag, PDFObject::Stream);
        EXPECT_EQ(static_cast<PDFObject_Stream*>(t.objects.at(4).get())->data, "0 0 m 1 1 l S");
    }
    // Files that are cut off or lie about themselves: nothing imported, no
    // read past the end (the sanitizer tree would stop on one).
    const QByteArray good = OnePage("0 0 m 72 0 l S");
    const QList<QByteArray> broken = {
        good.left(good.indexOf("endobj", good.indexOf("4 0 obj"))),                     // obj without endobj
        good.left(good.indexOf("stream") + 10),                                         // cut inside a stream
        MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                 "<< /Type /Page /Contents 4 0 R >>", "<< /Length 999999 >>\nstream\n0 0 m"}), // Length past the end
        "%PDF-1.4\n2147483648 0 obj\n<< /Type /Catalog >>\nendobj\n",                   // number of 2^31
        MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 99999999999 /Kids [3 0 R] >>"}),
        MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 2000000000 /Kids [2 0 R] >>"}),
        MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [2 0 R 3 0 R] >>",
                 "<< /Type /Pages /Kids [2 0 R 3 0 R] >>"}), // Kids that contain themselves
        "%PDF-1.4\n1 0 obj\nnull\nendobj\n",
        "%PDF-",
    };
    // Answer the page prompt with the last page: a huge Count asks for it.
    const NumericEntryResponder before = SetNumericEntryResponder([](const NumericEntryCall& c, int& v) {
        v = c.maximum;
        return true;
    });
    for (const QByteArray& bytes : broken) {
        QByteArray copy = bytes; // exactly its own size: nothing behind it to read by mistake
        AITranslator t;
        auto result = ImportAi(copy, &t);
        EXPECT_FALSE(result) << bytes.left(60).constData();
    }
    SetNumericEntryResponder(before);
}

// A refused file says why in a box, or in the log when the import is quiet
// (what the fuzz target and other callers without a user ask for); either
// way the caller learns that the user was told.
TEST(AiObjects, EncryptedPdfIsRefusedSayingSo)
{
    ImportState app;
    const QByteArray bytes = Fixture("encrypted.pdf");
    ASSERT_FALSE(bytes.isEmpty());
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"encrypted", bytes, "encrypted"},
        {"no Illustrator file", "GIF89a and more bytes", "does not appear to be an Adobe Illustrator file"},
        {"EPS without a version", "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto\n", "Embedded PostScript"},
    };
    for (const auto& c : cases) {
        for (const bool quiet : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
            app.boxes.clear();
            CapturedLog log;
            AITranslator t;
            t.quiet = quiet;
            t.SetSourcePath("/home/user/secret.pdf");
            EXPECT_FALSE(ImportAi(c.bytes, &t));
            EXPECT_TRUE(t.ToldUser());
            if (quiet) {
                EXPECT_TRUE(app.boxes.isEmpty());
                EXPECT_TRUE(log.Contains(c.says)) << log.lines.join('\n').toStdString();
            } else {
                ASSERT_EQ(app.boxes.size(), 1);
                EXPECT_TRUE(app.boxes[0].text.contains(c.says)) << app.boxes[0].text.toStdString();
            }
        }
    }
    AITranslator t;
    t.SetSourcePath("/home/user/secret.pdf");
    app.boxes.clear();
    EXPECT_FALSE(ImportAi(bytes, &t));
    ASSERT_EQ(app.boxes.size(), 1);
    EXPECT_TRUE(app.boxes[0].text.contains("secret.pdf"));
}

TEST(AiObjects, DecodedStreamsEqualQpdfs)
{
    // qpdf decodes every stream of the file on its own; ours must give the
    // same bytes.
    ImportState app;
    for (const char* name : {"matplotlib.pdf", "asciihex.pdf", "ps2pdf.pdf", "objectstreams.pdf"}) {
        const QByteArray bytes = Fixture(name);
        AITranslator t;
        t.data = bytes.constData();
        t.size = quint64(bytes.size());
        QByteArray first;
        t.ReadLine(first);
        ASSERT_TRUE(t.ParseObjects()) << name;
        int compared = 0;
        for (const auto& [number, object] : t.objects) {
            if (!object || object->tag != PDFObject::Stream)
                continue;
            auto* s = static_cast<PDFObject_Stream*>(object.get());
            if (s->dictionary->HasName("Type", "ObjStm") || s->dictionary->HasName("Type", "XRef")
                || s->dictionary->HasName("Subtype", "Image"))
                continue;
            const QByteArray theirs = RunTool("qpdf", {QStringLiteral("--show-object=%1").arg(number),
                                                       "--filtered-stream-data", FixturePath(name)});
            EXPECT_EQ(s->data, theirs) << name << " object " << number;
            ++compared;
        }
        EXPECT_GT(compared, 0) << name;
    }
}

TEST(AiObjects, ProducersAgreeOnTheSameDrawing)
{
    // One drawing written by cairo, then rewritten by qpdf (uncompressed, in
    // object streams) and mutool (ASCIIHex): the same shapes each time.
    ImportState app;
    auto boxes = [](const char* name) {
        auto result = ImportAi(Fixture(name));
        QVector<Rect2> out;
        for (Shape* s : Leaves(result.get()))
            out.append(s->GetBounds());
        return out;
    };
    const QVector<Rect2> reference = boxes("matplotlib.pdf");
    ASSERT_FALSE(reference.isEmpty());
    for (const char* name : {"qdf_uncompressed.pdf", "objectstreams.pdf", "asciihex.pdf"}) {
        const QVector<Rect2> other = boxes(name);
        ASSERT_EQ(other.size(), reference.size()) << name;
        for (int i = 0; i < other.size(); ++i) {
            EXPECT_NEAR(other[i].x, reference[i].x, 1e-3) << name;
            EXPECT_NEAR(other[i].w, reference[i].w, 1e-3) << name;
        }
    }
}
