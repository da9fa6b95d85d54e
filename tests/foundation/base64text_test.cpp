#include "foundation/base64text.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

// The bytes must be those the Latin-1 copy and QByteArray::fromBase64 gave
// before, for well-formed text and for whatever a damaged file holds.
TEST(DecodeBase64Text, GivesWhatTheLatin1CopyAndQtGive)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("QQ=="),
        QStringLiteral("QUI="),
        QStringLiteral("QUJD"),
        QStringLiteral("QUJDRA"),                       // no padding
        QStringLiteral("QU JD\nRE\tVG"),                // white space inside groups
        QStringLiteral("QUJD=RE=VG"),                   // padding in the middle
        QStringLiteral("Q"),                            // one character: no byte
        QStringLiteral("!!!!QUJD****"),                 // garbage around
        QStringLiteral("QU\u00e9JD"),                   // Latin-1 letter outside the alphabet
        QStringLiteral("QU\u4e2dJD\u0141"),             // beyond Latin-1
        QStringLiteral("-_-_QUJD"),                     // the URL alphabet is not base64 here
        QStringLiteral("////++++AAAA"),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DecodeBase64Text(text), QByteArray::fromBase64(text.toLatin1()));
    }
    // Random bytes encoded, with line breaks as some writers add, and
    // random text.
    QRandomGenerator rng(7);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(rng.bounded(300)), Qt::Uninitialized);
        for (char& c : bytes)
            c = char(rng.bounded(256));
        QString text = QString::fromLatin1(bytes.toBase64());
        if (round % 2)
            for (int at = text.size() - 1; at > 0; at -= 1 + int(rng.bounded(80)))
                text.insert(at, QLatin1Char('\n'));
        ASSERT_EQ(DecodeBase64Text(text), bytes) << round;
        QString noise;
        for (int i = 0; i < int(rng.bounded(40)); ++i)
            noise += QChar(ushort(rng.bounded(0x180)));
        ASSERT_EQ(DecodeBase64Text(noise), QByteArray::fromBase64(noise.toLatin1())) << round;
    }
}
