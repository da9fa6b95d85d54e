/*
 * Checks the barcode code from three sides: the table of types, the SVG renderer and the handling
 * of content bytes. The table is not only compared with fixed values; its levels and length limits
 * are also run through the encoder, so the two cannot drift apart unnoticed. The tests mostly loop
 * over small tables of cases and print the failing one. The golden symbols are read from the
 * folder in KX_TEST_DATA_DIR, which the build has to define.
 */
#include <QFile>
#include <gtest/gtest.h>

#include <iterator>

#include "text/barcodecontent.h"
#include "text/barcoderenderer.h"
#include "text/barcodetypeinfo.h"

TEST(BarcodeTypes, TableRowsAndDefaults)
{
    const BarcodeTypeTable& t = BarcodeTypes();
    // A type added to the table changes this count and also needs a row in
    // EachLimitIsWhatTheEncoderTakes.
    EXPECT_EQ(t.size(), 23);
    EXPECT_EQ(t.value(9).name, QStringLiteral("Code 39"));
    EXPECT_EQ(t.value(73).name, QStringLiteral("VIN"));
    const BarcodeTypeInfo qr = LookupBarcodeType(58);
    EXPECT_EQ(qr.name, QStringLiteral("QR Code"));
    EXPECT_TRUE(qr.option1.enabled);
    EXPECT_FALSE(qr.option2.enabled);
    EXPECT_FALSE(qr.hasText);
    EXPECT_TRUE(LookupBarcodeType(20).hasText);
    EXPECT_TRUE(LookupBarcodeType(71).option3.enabled);

    // An unknown id gives an empty row with id 0 and everything switched off, so callers can use
    // the result without asking first whether the type exists.
    const BarcodeTypeInfo unknown = LookupBarcodeType(999);
    EXPECT_EQ(unknown.id, 0);
    EXPECT_TRUE(unknown.name.isEmpty());
    EXPECT_FALSE(unknown.hasText || unknown.option1.enabled || unknown.option2.enabled
                 || unknown.option3.enabled);
    for (auto it = t.begin(); it != t.end(); ++it) {
        EXPECT_EQ(it.key(), it.value().id);
        // The flags add up as 0 or 1 each, so the sum is the number of options in use; no type may
        // have more than one.
        const int enabled = it->option1.enabled + it->option2.enabled + it->option3.enabled;
        EXPECT_LE(enabled, 1) << it->name.toStdString();
    }
}

// A value with a name shows the name, one without shows its number: for type 55, 0 is Auto and 5
// is just 5. A negative value such as -1 falls back to its number too.
TEST(BarcodeTypes, ValueNames)
{
    EXPECT_EQ(LookupBarcodeType(55).option1.ValueName(0), QStringLiteral("Auto"));
    EXPECT_EQ(LookupBarcodeType(55).option1.ValueName(5), QStringLiteral("5"));
    EXPECT_EQ(LookupBarcodeType(142).option1.ValueName(3), QStringLiteral("30%"));
    EXPECT_EQ(LookupBarcodeType(58).option1.ValueName(-1), QStringLiteral("-1"));
}

TEST(BarcodeTypes, EncoderLevelsTheSymbolsAccept)
{
    // The rectangular Micro QR code takes only the levels M and H; the
    // slider offers those two, and older files' 1 and 3 go one level up.
    const BarcodeOption rmqr = LookupBarcodeType(145).option1;
    EXPECT_EQ(rmqr.values, QVector<int>({2, 4}));
    EXPECT_EQ(rmqr.ValueName(2), QStringLiteral("Medium"));
    EXPECT_EQ(rmqr.ValueName(4), QStringLiteral("High"));
    EXPECT_EQ(rmqr.defaultValue, 2);
    struct Case {
        int symbology, stored, handed;
    };
    // The same stored value means different things by type. A stored 0 is handed on as -1 for 55,
    // 56 and 84 but stays 0 for 58, and -1 passes unchanged for 145.
    for (const Case& c : {Case{145, 1, 2}, Case{145, 2, 2}, Case{145, 3, 4}, Case{145, 4, 4},
                          Case{145, -1, -1}, Case{55, 0, -1}, Case{56, 0, -1}, Case{84, 0, -1},
                          Case{55, 3, 3}, Case{58, 0, 0}, Case{58, 2, 2}}) {
        EXPECT_EQ(BarcodeRenderer::EncoderOption1(c.symbology, c.stored), c.handed)
            << c.symbology << " " << c.stored;
    }

    // Every level the sliders offer gives a symbol.
    for (const int symbology : {55, 145}) {
        const BarcodeOption option = LookupBarcodeType(symbology).option1;
        for (const int value : option.values) {
            BarcodeRenderer::Settings s;
            s.symbology = symbology;
            s.option1 = value;
            QString message;
            // An empty result means that the encoder refused, and `message` then says why.
            EXPECT_FALSE(BarcodeRenderer::WriteSvg(s, "KX 12345", message).isEmpty())
                << symbology << " level " << value << ": " << message.toStdString();
        }
    }
}

TEST(BarcodeRenderer, SvgTextFrame)
{
    // `family` is the font expected in the SVG; a null pointer skips that check.
    struct Case {
        int symbology;
        bool showText;
        const char* data;
        bool hasPath, hasText;
        const char* family;
    };
    // Type 58 shows no text although showText is on, since the type has none. Type 20 has text and
    // loses it when showText is off.
    for (const Case& c : {Case{58, true, "KX", true, false, nullptr},
                          Case{20, true, "A&B<\"C\">", true, true, "Arial, sans-serif"},
                          Case{20, false, "AB", true, false, nullptr},
                          Case{13, true, "501234567890", true, true, "monospace"}}) {
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        s.showText = c.showText;
        QString message;
        const QByteArray svg = BarcodeRenderer::WriteSvg(s, c.data, message);
        // An empty SVG ends the whole test here, as the checks below would only repeat the same
        // failure.
        ASSERT_FALSE(svg.isEmpty()) << message.toStdString();
        EXPECT_TRUE(svg.startsWith("<?xml version=\"1.0\" standalone=\"no\"?>\n<!DOCTYPE svg PUBLIC "))
            << svg.left(80).toStdString();
        EXPECT_TRUE(svg.endsWith("\n</g>\n</svg>\n"));
        EXPECT_EQ(svg.contains("<path d=\"M"), c.hasPath) << c.data;
        EXPECT_EQ(svg.contains("<text "), c.hasText) << c.data;
        if (c.family) {
            EXPECT_TRUE(svg.contains(QByteArray("font-family=\"") + c.family + "\"")) << c.data;
        }
        EXPECT_FALSE(svg.contains("\t")) << "no white space but the stated";
        if (c.symbology == 20 && c.showText) {
            // The text goes into XML, so the ampersand, both angle brackets and the quotes have to
            // arrive as entities; left raw, the ampersand or the opening bracket would break the
            // file.
            EXPECT_TRUE(svg.contains(">A&amp;B&lt;&quot;C&quot;&gt;</text>")) << svg.toStdString();
        }
    }
}

TEST(BarcodeRenderer, GoldenSymbols)
{
    struct Case {
        const char* file;
        int symbology;
        const char* data;
    };
    for (const Case& c : {Case{"qr-kestrelux.svg", 58, "Kestrelux"}, Case{"ean13-501234567890.svg", 13, "501234567890"}}) {
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        QString message;
        const QByteArray svg = BarcodeRenderer::WriteSvg(s, c.data, message);
        QFile golden(QStringLiteral(KX_TEST_DATA_DIR "/barcode/") + QLatin1String(c.file));
        // With KX_WRITE_GOLDENS set, the file is overwritten with the present output and then
        // compared with itself, so such a run proves nothing. It serves to renew the files, whose
        // changes then have to be looked at.
        if (qEnvironmentVariableIsSet("KX_WRITE_GOLDENS") && golden.open(QIODevice::WriteOnly))
            golden.write(svg);
        // An open QFile cannot be opened again, so it is closed between writing and reading; when
        // nothing was written the call does nothing.
        golden.close();
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << c.file;
        EXPECT_EQ(svg.toStdString(), golden.readAll().toStdString()) << c.file;
    }
}

TEST(BarcodeRenderer, RefusalsAndWarnings)
{
    struct Case {
        int symbology;
        int option1;
        const char* data;
        bool symbol;
    };
    // A letter in a digits-only code is refused, as are too many digits; an
    // Aztec level the encoder does not know only warns, and the symbol
    // stays.
    for (const Case& c : {Case{13, -1, "abc", false}, Case{34, -1, "12345678901234567890", false},
                          Case{92, 7, "KX", true}}) {
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        s.option1 = c.option1;
        QString message;
        const QByteArray svg = BarcodeRenderer::WriteSvg(s, c.data, message);
        // The symbol and the message are separate answers: a refusal gives a message and no
        // symbol, a warning gives both.
        EXPECT_EQ(!svg.isEmpty(), c.symbol) << c.symbology << " " << c.data;
        EXPECT_FALSE(message.isEmpty()) << c.symbology;
        // Messages are shown to the user, so the encoder's own prefix and the space after it must
        // be gone.
        EXPECT_FALSE(message.startsWith("Error") || message.startsWith("Warning")) << message.toStdString();
        EXPECT_FALSE(message.startsWith(' ')) << message.toStdString();
    }

    EXPECT_EQ(BarcodeRenderer::StripPrefix("Error 881: Invalid character in data"),
              QStringLiteral("Invalid character in data"));
    // Without a colon only the first character is dropped, so the x goes and the rest stays.
    EXPECT_EQ(BarcodeRenderer::StripPrefix("xNo colon here"), QStringLiteral("No colon here"));
}

// Each type's limit is the encoder's own: content of the limit's length (of
// the kind the limit is measured with) makes a symbol with the options a new
// barcode starts with, and one character more is refused as too long.
TEST(BarcodeTypes, EachLimitIsWhatTheEncoderTakes)
{
    struct Case {
        int symbology;
        char fill;           // repeated to the limit; 0 = `sample` is the content
        const char* sample = nullptr; // the fixed-form content of exactly the limit
        const char* ends = nullptr;   // wrapped around the repeated characters
    };
    const Case cases[] = {
        {2, '1'}, {4, '1'}, {7, '1'}, {86, '1'}, {9, 'A'}, {25, 'a'}, {20, 'a'},
        {18, '1', nullptr, "AB"}, {55, 'a'}, {56, 'a'}, {84, 'a'}, {71, 'a'}, {58, 'a'},
        {97, 'a'}, {145, 'a'}, {92, 'a'}, {116, 'a'}, {142, 'a'},
        {73, 0, "1M8GDM9AXKP042788"}, {13, 0, "1234567890128+12345"}, {69, 0, "9780306406157+12345"},
        {34, 0, "123456789012+12345"}, {37, 0, "01234565+12345"},
    };
    // The counts are compared so that a new type without a row here fails the test instead of
    // going unchecked.
    EXPECT_EQ(int(std::size(cases)), BarcodeTypes().size()) << "every type is checked";
    for (const Case& c : cases) {
        const BarcodeTypeInfo info = LookupBarcodeType(c.symbology);
        SCOPED_TRACE(info.name.toStdString());
        BarcodeRenderer::Settings s;
        s.symbology = c.symbology;
        // Only a check box takes its default from the table; for any other kind option3 is 0. The
        // other options keep the values that Settings starts with.
        s.option3 = info.option3.kind == BarcodeOption::CheckBox ? info.option3.defaultValue : 0;
        auto content = [&](int n) {
            // A fixed-form sample ignores `n`. The size check below then proves that the sample is
            // exactly as long as the table's limit.
            if (!c.fill)
                return QByteArray(c.sample);
            // The two end characters count towards the length: for n = 10, type 18 gets A, eight
            // digits and B.
            return c.ends ? c.ends[0] + QByteArray(n - 2, c.fill) + c.ends[1] : QByteArray(n, c.fill);
        };
        const QByteArray atLimit = content(info.maxLength);
        ASSERT_EQ(atLimit.size(), info.maxLength);
        QString message;
        EXPECT_FALSE(BarcodeRenderer::WriteSvg(s, atLimit, message).isEmpty()) << message.toStdString();
        // The message has to be empty too, so content at the limit may not even cause a warning.
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        // A fixed-form sample cannot be made one character longer, so the step past the limit is
        // tried for repeated characters only.
        if (c.fill) {
            EXPECT_TRUE(BarcodeRenderer::RefusesAsTooLong(s, content(info.maxLength + 1)));
        }
    }
}

TEST(BarcodeContent, Utf8IsToldFromOtherBytes)
{
    struct Case {
        QByteArray bytes;
        bool utf8;
    };
    // Among the refused rows are a lone lead byte and bytes above 0x7F outside any sequence. The
    // last row states its length because it begins with a zero byte; as a C string it would be
    // empty and count as UTF-8.
    const Case cases[] = {
        {"", true}, {"plain", true}, {"caf\xc3\xa9", true}, {"\xf0\x9f\x98\x80", true},
        {"caf\xe9", false}, {"\xc3", false}, {"\xc0\xaf", false} /* overlong */,
        {"\xed\xa0\x80", false} /* surrogate */, {"\xf4\x90\x80\x80", false} /* past U+10FFFF */,
        {QByteArray("\x00\x01\xff", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarcodeContent::IsUtf8(c.bytes), c.utf8) << c.bytes.toHex().toStdString();
        // Shown and turned back, the bytes stay the bytes.
        EXPECT_EQ(BarcodeContent::FromText(BarcodeContent::ToText(c.bytes), c.bytes), c.bytes);
    }
    // Bytes that are not UTF-8 are shown as Latin-1, where 0xE9 is é.
    EXPECT_EQ(BarcodeContent::ToText("caf\xe9"), QString::fromUtf8("caf\xc3\xa9"));
}

TEST(BarcodeContent, CutsFallBeforeACharacter)
{
    struct Case {
        QByteArray bytes;
        int limit;
        QByteArray cut;
    };
    // The limit counts bytes, not characters. In the second row three bytes would end after the
    // first half of é, so the cut falls back to two. In the fourth, a and the four-byte emoji fill
    // the five exactly and only the z goes.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"ab\xc3\xa9", 3, "ab"},                 // never half an é
        {"ab\xe2\x82\xac", 4, "ab"},             // nor part of a euro sign
        {"a\xf0\x9f\x98\x80z", 5, "a\xf0\x9f\x98\x80"},
        {"caf\xe9\xe9", 4, "caf\xe9"},           // Latin-1: each byte a character
        {QByteArray("\x80\x81\x82", 3), 2, QByteArray("\x80\x81", 2)},
        {"abc", 0, ""},
    };
    // Bytes that are not UTF-8 have no sequences to protect and are cut right at the limit, even
    // where they look like the inside of a character.
    for (const Case& c : cases)
        EXPECT_EQ(BarcodeContent::Cut(c.bytes, c.limit), c.cut) << c.bytes.toHex().toStdString();
}

TEST(BarcodeContent, FitEncoderKeepsTheLongestStartTheEncoderTakes)
{
    BarcodeRenderer::Settings qr;
    qr.symbology = 58;
    qr.option1 = 4; // the highest level holds far less than the table's limit
    const QByteArray full(2953, 'a');
    const QByteArray fit = BarcodeContent::FitEncoder(qr, full);
    // Makes sure that something was cut; otherwise the checks below would not show that the search
    // worked.
    ASSERT_LT(fit.size(), full.size());
    EXPECT_TRUE(full.startsWith(fit));
    EXPECT_FALSE(BarcodeRenderer::RefusesAsTooLong(qr, fit));
    // Together with the line above this pins the result from both sides: it fits, and one more
    // character does not.
    EXPECT_TRUE(BarcodeRenderer::RefusesAsTooLong(qr, fit + 'a'));

    // Two-byte characters are never split by the search.
    BarcodeRenderer::Settings code128;
    code128.symbology = 20;
    QByteArray accents;
    // Seventy characters of two bytes make 140 bytes, and any cut inside a character would leave
    // an odd length.
    for (int i = 0; i < 70; ++i)
        accents += "\xc3\xa9";
    const QByteArray fitted = BarcodeContent::FitEncoder(code128, accents);
    EXPECT_EQ(fitted.size() % 2, 0);
    EXPECT_TRUE(BarcodeContent::IsUtf8(fitted));
    EXPECT_FALSE(BarcodeRenderer::RefusesAsTooLong(code128, fitted));

    // Content the encoder takes, or refuses for another reason, is kept.
    EXPECT_EQ(BarcodeContent::FitEncoder(code128, "KX"), QByteArray("KX"));
    BarcodeRenderer::Settings ean;
    ean.symbology = 13;
    // The letters are refused for what they are, not for their number, and shortening would not
    // help. The content comes back whole, so the user still sees it along with the encoder's
    // message.
    EXPECT_EQ(BarcodeContent::FitEncoder(ean, "abc"), QByteArray("abc"));
}
