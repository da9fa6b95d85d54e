// Plain SVG files are read by a reader of their own instead of Qt's stream
// reader. Whatever it reads must give the tree the stream reader gives;
// whatever it cannot read (anything outside plain XML, anything malformed)
// it must leave to the stream reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "translators/svg/svgelementtree.h"

namespace {

using Reader = SvgElementTree::Limits::Reader;

// Only the choice of reader departs from the default limits. Because the reader is pinned, a false
// result is that reader's own refusal and is not covered up by the other one stepping in.
bool Read(SvgElementTree& tree, const QByteArray& bytes, Reader reader)
{
    SvgElementTree::Limits limits;
    limits.reader = reader;
    return tree.Parse(bytes.constData(), bytes.size(), limits);
}

// Empty when the trees are the same, else where they first differ.
std::string Difference(const SvgElementTree& a, const SvgElementTree& b)
{
    // Sizes go first because the loop below uses one index for both trees; with unequal sizes it
    // would ask the second tree for elements it may not have.
    if (a.Size() != b.Size())
        return "sizes " + std::to_string(a.Size()) + " and " + std::to_string(b.Size());
    if (a.unresolvedEntities != b.unresolvedEntities)
        return "unresolved entities";
    for (int i = 0; i < a.Size(); ++i) {
        const SvgElement& x = a.At(i);
        const SvgElement& y = b.At(i);
        // The label takes the second tree's name, so a message about differing names shows both:
        // this one in the brackets, the first tree's after "name".
        const std::string at = "element " + std::to_string(i) + " (" + y.qualifiedName.toStdString() + "): ";
        if (x.qualifiedName != y.qualifiedName || x.localName != y.localName)
            return at + "name " + x.qualifiedName.toStdString();
        if (x.text != y.text)
            return at + "text \"" + x.text.toStdString() + "\" against \"" + y.text.toStdString() + "\"";
        // The links of two separate trees are compared directly, so they must be positions within
        // a tree; addresses would differ even between equal trees.
        if (x.parent != y.parent || x.firstChild != y.firstChild || x.lastChild != y.lastChild
            || x.nextSibling != y.nextSibling || x.anonymous != y.anonymous)
            return at + "links";
        if (x.attributes.size() != y.attributes.size())
            return at + "attribute count " + std::to_string(x.attributes.size()) + " against "
                + std::to_string(y.attributes.size());
        for (int k = 0; k < x.attributes.size(); ++k) {
            // Attributes are matched by position, so the same pairs in another order count as a
            // difference. The count check above keeps k valid for both lists.
            if (x.attributes[k].first != y.attributes[k].first || x.attributes[k].second != y.attributes[k].second)
                return at + "attribute " + x.attributes[k].first.toStdString() + "=\""
                    + x.attributes[k].second.toStdString() + "\" against " + y.attributes[k].first.toStdString()
                    + "=\"" + y.attributes[k].second.toStdString() + "\"";
        }
        // Attributes are known to be equal by now, so either element could supply the id. The two
        // lookups are compared with each other and not with i: where an id occurs twice, both
        // trees need only pick the same element.
        const QString id = y.Attribute(QLatin1String("id"));
        if (!id.isEmpty() && a.FindById(id) != b.FindById(id))
            return at + "id " + id.toStdString();
    }
    return {};
}

// True when the plain reader read the file; then the stream reader must have
// read it too, to the same tree.
bool SameWhenPlain(const QByteArray& bytes, const std::string& name)
{
    SvgElementTree plain;
    // A refusal returns before the stream reader is tried. False therefore covers both malformed
    // input and sound XML that the plain reader leaves alone, such as CDATA.
    if (!Read(plain, bytes, Reader::PlainOnly))
        return false;
    SvgElementTree stream;
    // An EXPECT is needed here, since gtest's ASSERT macros return without a value and this
    // function returns bool. After a failure it goes on, so the tree difference is reported as
    // well.
    EXPECT_TRUE(Read(stream, bytes, Reader::StreamOnly)) << name << ": read as plain, refused by the stream reader: "
                                                         << stream.error.toStdString();
    EXPECT_EQ(Difference(plain, stream), "") << name;
    return true;
}

// The root element is left open, so a document built on it must add its own closing tag. As a
// QByteArray it also lets the literals beside it be joined with +.
const QByteArray kRoot = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";

} // namespace

// Small documents, each with whether the plain reader takes it.
TEST(SvgPlainXml, ReadsPlainXmlAsTheStreamReaderDoes)
{
    // The flag is the result SameWhenPlain must give, and true also demands equal trees. Near
    // pairs mark the borders: a lone ">" in text is taken but "]]>" is not, and a comment may hold
    // " - " but not " -- ".
    const std::vector<std::tuple<const char*, QByteArray, bool>> cases = {
        {"paths", kRoot + "<g id=\"a\" transform=\"rotate(3)\"><path d=\"M0 0L1 1\"/></g></svg>", true},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n" + kRoot + "</svg>", true},
        {"declaration in lower case", "<?xml version='1.0' encoding='utf-8'?>" + kRoot + "</svg>", true},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kRoot + "</svg>", false},
        {"version 1.1", "<?xml version=\"1.1\"?>" + kRoot + "</svg>", false},
        {"comments everywhere", "<!-- a -->\n" + kRoot + "<!-- b - c --><g/><!---->\n</svg>\n<!-- d -->\n", true},
        {"single quotes, spaces", "<svg a = 'x\"y' b\t=\"2\" ><g ></g ></svg >", true},
        {"tabs and line feeds in values", "<svg d=\"M0\t0\nL1 1\n\" e=\"a&#10;b&#9;c\"/>", true},
        {"entities", "<svg t=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;&#x1F600;\"><style>.a{fill:red}&amp;</style></svg>",
         true},
        {"text runs", kRoot + "<text x=\"1\">A&amp;B <tspan>c</tspan> d<!-- e -->f\n</text><text/></svg>", true},
        {"style sheet in pieces", kRoot + "<style>.a{fill:red}<!-- x -->.b{fill:blue}</style></svg>", true},
        {"prefixed names", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:g svg:x=\"1\"/></svg:svg>", true},
        {"undeclared prefixes", "<svg><a:b c:d=\"1\"/></svg>", true},
        {"xml attributes", "<svg xml:space=\"preserve\" xml:lang=\"en\"><text xml:space=\"default\">a  b</text></svg>", true},
        {"names with dots and digits", "<svg><a.b-c_1 x.y-z=\"1\"/><_u/></svg>", true},
        {"empty root", "<svg/>", true},
        {"white space only text", kRoot + "\n  <text>  </text>\n</svg>", true},
        {"text with greater-than", kRoot + "<text>a > b</text></svg>", true},
        // Left to the stream reader.
        {"document type", "<!DOCTYPE svg [<!ENTITY e \"M0 0\">]>" + kRoot + "<path d=\"&e;\"/></svg>", false},
        {"CDATA", kRoot + "<style><![CDATA[.a{fill:red}]]></style></svg>", false},
        {"processing instruction", kRoot + "<?pi x?></svg>", false},
        {"byte order mark", "\xef\xbb\xbf" + kRoot + "</svg>", false},
        {"carriage returns", kRoot + "\r\n<g/>\r\n</svg>", false},
        {"beyond ASCII", kRoot + "<text>\xc3\xa9</text></svg>", false},
        {"control character", kRoot + "<text>\x01</text></svg>", false},
        {"unknown entity", kRoot + "<text>&nbsp;</text></svg>", false},
        {"character zero", "<svg a=\"&#0;\"/>", false},
        {"reference without end", "<svg a=\"&amp\"/>", false},
        {"less-than in a value", "<svg a=\"<\"/>", false},
        {"attribute twice", "<svg a=\"1\" a=\"2\"/>", false},
        {"attributes run together", "<svg a=\"1\"b=\"2\"/>", false},
        {"end tag of another", "<svg><g></svg></g>", false},
        {"unclosed", "<svg><g/>", false},
        {"nothing", "", false},
        {"text before the root", "x<svg/>", false},
        {"two roots", "<svg/><svg/>", false},
        {"text after the root", "<svg/>x", false},
        {"double hyphen in a comment", kRoot + "<!-- a -- b --></svg>", false},
        {"comment ending in a hyphen", kRoot + "<!-- a ---></svg>", false},
        {"CDATA end in text", kRoot + "<text>]]></text></svg>", false},
        {"two colons", "<a:b:c/>", false},
        {"colon first", "<:a/>", false},
        {"colon last", "<svg><a:/></svg>", false},
        {"digit after the colon", "<svg><a:1b/></svg>", false},
        {"hyphen after the colon", "<svg><a:-b/></svg>", false},
        {"attribute with a digit after the colon", "<svg a:1=\"1\"/>", false},
        {"value without quotes", "<svg a=1/>", false},
        {"declaration not first", " <?xml version=\"1.0\"?><svg/>", false},
    };
    for (const auto& [name, bytes, plain] : cases)
        EXPECT_EQ(SameWhenPlain(bytes, name), plain) << name;
}

// Long values are passed over in blocks: each byte that matters in a value
// (either quote, "<", "&", tab, line feed, control characters, DEL, bytes
// beyond ASCII) and an ordinary neighbour of each, at every place of the
// first blocks and at the value's end, is found where it lies.
TEST(SvgPlainXml, EveryByteThatMattersInALongValueIsFound)
{
    // The flag says whether a double-quoted value holding these bytes is still plain; the double
    // quote is false because it ends the value early. Ordinary neighbours catch a range test that
    // is off by one: "!" is 0x21 beside the quote's 0x22, "~" 0x7e beside DEL's 0x7f, "=" 0x3d
    // beside "<" at 0x3c.
    const std::vector<std::pair<QByteArray, bool>> bytes = {
        {"'", true},  {"\"", false}, {"<", false},    {"&amp;", true}, {"&#65;", true}, {"\t", true},
        {"\n", true}, {"\x01", false}, {"\x1f", false}, {"\x7f", false}, {"\x80", false}, {"\xff", false},
        {"\xc3\xa9", false}, {"\r", false}, {"!", true}, {"~", true}, {" ", true}, {"=", true}, {">", true},
    };
    const QByteArray filler = "M0 0L1.5 2.25 3 4.125C5 6 7 8 9 10Z";
    int plainOnes = 0;
    for (const auto& [byte, plain] : bytes) {
        // The filler has 35 bytes. Up to 32 at least three of them follow the tested byte, at 35
        // it comes last, and 36 to 40 repeat that document because left() and mid() stop at the
        // end.
        for (int at = 0; at <= 40; ++at) {
            QByteArray value = filler.left(at) + byte + filler.mid(at);
            // The cut brings the closing quote close behind the tested byte, so that one block can
            // hold both and the earlier must be found first.
            value = value.left(at + byte.size() + 3);  // ends 3 bytes after it
            // The id straight after the value shows that reading resumes just past the closing
            // quote. The second element puts the byte last, after the whole filler.
            const QByteArray svg = kRoot + "<path d=\"" + value + "\" id=\"p\"/><g d=\"" + filler + byte + "\"/></svg>";
            const std::string name = "byte " + byte.toHex().toStdString() + " at " + std::to_string(at);
            EXPECT_EQ(SameWhenPlain(svg, name), plain) << name;
            // This counts the table's flags, not the reader's answers: ten true entries at 41
            // places make 410.
            plainOnes += plain ? 1 : 0;
        }
    }
    EXPECT_GT(plainOnes, 0);
}

// Every SVG the tests and the fuzzer's seeds hold: what the plain reader
// reads, it reads as the stream reader does, and the plain fixtures are its.
TEST(SvgPlainXml, FixturesAndSeedsGiveTheStreamReadersTrees)
{
    QStringList files;
    for (const QString& folder : {QStringLiteral(KX_TEST_DATA_DIR "/svg"), QStringLiteral(KX_TEST_DATA_DIR "/hostile"),
                                  QStringLiteral(KX_TEST_DATA_DIR "/../../../fuzz/corpus/svgimport"),
                                  QStringLiteral(KX_TEST_DATA_DIR "/../../../fuzz/corpus/nestedsvg")}) {
        // Subfolders are not entered and names are not filtered. A folder that does not exist
        // gives an empty list, not an error.
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            files << info.filePath();
    }
    int plain = 0;
    int read = 0;
    for (const QString& path : files) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        SvgElementTree stream;
        // A refusal by the stream reader is no failure here, it only leaves the count as it was;
        // the seeds and hostile files need not be readable.
        read += Read(stream, bytes, Reader::StreamOnly);
        plain += SameWhenPlain(bytes, path.toStdString());
    }
    // These floors keep the test from passing on missing folders, where the loop would compare
    // nothing, or with a plain reader that refuses nearly everything.
    EXPECT_GT(read, 20);
    EXPECT_GT(plain, 10);
}
