/*
 * Runs Connection_HTTP_Sync against HttpTestServer, a local peer on its own thread, and checks
 * both ends: the QNetworkReply handed back and the raw request the server recorded. A networked
 * test starts a server in one mode, makes sure its port is not 0, sets the address and then sends
 * a request, which blocks until the reply is finished, by answer, error, limit or abort. URL
 * building and the byte-stream calls are tested without a server. The multipart test also needs
 * python3 on the machine.
 */
#include "connections/connection_http_sync.h"
#include "connections/connection_http_sync_private.h"
#include "connections/httptestserver.h"
#include "connections/logcapture.h"
#include "support/testtime.h"

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QProcess>

#include <thread>

namespace {

// The request line of a recorded request.
QByteArray RequestLine(const QByteArray& request)
{
    return request.left(request.indexOf("\r\n"));
}

// Both sides are lower-cased, so the case of the header name does not matter, and the added colon
// keeps a name from matching a longer one that starts alike. Splitting at the line feed leaves a
// carriage return at the end of each line, which trimmed() removes. The first match wins; a
// missing header gives an empty value.
QByteArray HeaderValue(const QByteArray& request, const QByteArray& name)
{
    const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// The parts of a multipart body as Python's standard email parser sees them:
// one line "name|filename|content type|payload in hex" per part.
QStringList PartsByPython(const QByteArray& contentType, const QByteArray& body)
{
    // The boundary stands only in the Content-Type header, so the script puts that header back in
    // front of the body before parsing. The payload is printed in hex because its own line breaks
    // would otherwise split the one line per part.
    static const char* script = R"(
import sys, email.parser, email.policy
ctype = sys.argv[1]
data = sys.stdin.buffer.read()
msg = email.parser.BytesParser(policy=email.policy.default).parsebytes(
    b'Content-Type: ' + ctype.encode() + b'\r\n\r\n' + data)
for part in msg.iter_parts():
    print('%s|%s|%s|%s' % (part.get_param('name', header='content-disposition'), part.get_filename(),
                           part.get_content_type(), part.get_payload(decode=True).hex()))
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                             QString::fromLatin1(contentType)});
    python.write(body);
    // The script reads its input to the end, so it would not start parsing while this channel
    // stayed open.
    python.closeWriteChannel();
    const QString failure = FinishChild(python, 30000);
    // An EXPECT, because gtest's ASSERT macros only work in functions that return void. After a
    // failure the caller still gets whatever lines were printed.
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(HttpSync, UrlsAreTheBaseAPathAndAFullyEncodedQuery)
{
    Connection_HTTP_Sync http;
    EXPECT_EQ(http.GetTypeKey(), 7);
    EXPECT_EQ(http.BuildUrl("status").toString(), QStringLiteral("status")) << "no address: the path alone";
    http.SetAddress(QStringLiteral("192.168.4.1"));
    EXPECT_EQ(http.BaseUrl(), "http://192.168.4.1");

    using Query = QMap<QByteArray, QByteArray>;
    // A path that is already a full URL is used as it is. QMap sorts its keys, so b and a come out
    // as a=1&b=2. Reserved characters in names and values are escaped: "+" becomes %2B, "&"
    // becomes %26 and a space %20, while the two UTF-8 bytes of the accented letter become %C3%A9.
    // An empty value keeps its equals sign.
    const struct
    {
        const char* path;
        Query query;
        const char* url;
    } cases[] = {
        {"status", {}, "http://192.168.4.1/status"},
        {"http://192.168.4.1/cmd", {}, "http://192.168.4.1/cmd"},
        {"status", {{"b", "2"}, {"a", "1"}}, "http://192.168.4.1/status?a=1&b=2"},
        {"upload", {{"name", "a+b&c=d e/\xC3\xA9"}}, "http://192.168.4.1/upload?name=a%2Bb%26c%3Dd%20e%2F%C3%A9"},
        {"x", {{"k&ey", ""}}, "http://192.168.4.1/x?k%26ey="},
    };
    // The encoded form is compared because QUrl's toString() may show some escapes decoded.
    for (const auto& c : cases)
        EXPECT_EQ(http.BuildUrlWithQuery(c.path, c.query).toEncoded(), QByteArray(c.url)) << c.path;
}

TEST(HttpSync, GetSendsTheQueryInKeyOrderAndReturnsTheFinishedReply)
{
    HttpTestServer server(HttpTestServer::Mode::Answer, "{\"state\":\"idle\"}");
    ASSERT_NE(server.Port(), 0);
    Connection_HTTP_Sync http;
    http.SetAddress(QString::fromLatin1(server.Address()));

    QNetworkReply* reply = http.GetWithQuery("status", {{"b", "2"}, {"a", "1"}});
    ASSERT_NE(reply, nullptr);
    // The reply is complete on return, so its error and body can be read at once without running
    // an event loop.
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "{\"state\":\"idle\"}");
    EXPECT_EQ(RequestLine(server.LastRequest()), "GET /status?a=1&b=2 HTTP/1.1");

    reply = http.Get("info");
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(RequestLine(server.LastRequest()), "GET /info HTTP/1.1");
    EXPECT_EQ(server.Requests(), 2);
}

// The file part is checked by Python's email parser, not by our own reading.
TEST(HttpSync, AFilePostCarriesExactlyOnePartNamedData)
{
    HttpTestServer server(HttpTestServer::Mode::Answer);
    ASSERT_NE(server.Port(), 0);
    Connection_HTTP_Sync http;
    http.SetAddress(QString::fromLatin1(server.Address()));
    const QByteArray file = "G0 X0 Y0\nG1 X10 F600\n";

    // Line breaks are dropped from the name, while quotes and backslashes must come back from the
    // parser unchanged. The second name therefore arrives as one run of text, with "job" directly
    // followed by "X-Evil".
    const struct
    {
        QByteArray name;
        QByteArray seenAs; // by the parser
    } cases[] = {
        {"square & circle.gc", "square & circle.gc"},
        // A job name cannot end the header or add one.
        {"job\r\nX-Evil: 1\".gc", "jobX-Evil: 1\".gc"},
        {"back\\slash.gc", "back\\slash.gc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QNetworkReply* reply = http.PostFile("upload", c.name, file);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        const QByteArray request = server.LastRequest();
        EXPECT_EQ(RequestLine(request), "POST /upload HTTP/1.1");
        EXPECT_FALSE(request.contains("\r\nX-Evil"));
        // The 4 skips the blank line that ends the head, leaving just the multipart body.
        const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
        const QStringList parts = PartsByPython(HeaderValue(request, "Content-Type"), body);
        ASSERT_EQ(parts.size(), 1) << parts.join('\n').toStdString();
        // For the first case this is "data|square & circle.gc|text/plain|" followed by the file in
        // hex, which proves the content byte for byte.
        EXPECT_EQ(parts[0], QStringLiteral("data|%1|text/plain|%2")
                                .arg(QString::fromUtf8(c.seenAs), QString::fromLatin1(file.toHex())));
    }
}

TEST(HttpSync, ASilentDeviceEndsTheRequestInError)
{
    HttpTestServer server(HttpTestServer::Mode::Silent);
    ASSERT_NE(server.Port(), 0);
    Connection_HTTP_Sync http;
    http.SetAddress(QString::fromLatin1(server.Address()));
    // The server takes the request in but sends nothing back, so the wait has to be ended from the
    // client's side.
    QNetworkReply* reply = http.Get("status");
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isFinished());
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
}

// A byte now and then keeps the transfer time-out from firing; the request
// still ends at the limit of the whole wait.
TEST(HttpSync, ATricklingDeviceIsCutOffAtTheWaitLimit)
{
    HttpTestServer server(HttpTestServer::Mode::Trickle);
    ASSERT_NE(server.Port(), 0);
    Connection_HTTP_Sync http;
    http.SetAddress(QString::fromLatin1(server.Address()));
    // At one byte every 300 ms only about six of the 100000 announced bytes arrive within 2000 ms,
    // so the body cannot complete first.
    http.SetWaitLimit(2000);
    ConnectionLogCapture log;
    QNetworkReply* reply = http.Get("status");
    ASSERT_NE(reply, nullptr);
    EXPECT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    // An abort() ends in the same error code, so the log line is what shows that the wait limit
    // was the cause.
    EXPECT_TRUE(log.Has(QStringLiteral("took longer than 2000 ms"))) << log.Taken().join('\n').toStdString();
}

TEST(HttpSync, AReplyLargerThanTheLimitFails)
{
    // An announced length of 104857600 bytes can be refused from the head alone. Without a length,
    // only the bytes received can show the excess; the lower limit equals eight of the server's 64
    // KB blocks, so it is soon passed.
    for (auto mode : {HttpTestServer::Mode::Flood, HttpTestServer::Mode::FloodUnannounced}) {
        SCOPED_TRACE(int(mode));
        HttpTestServer server(mode);
        ASSERT_NE(server.Port(), 0);
        Connection_HTTP_Sync http;
        http.SetAddress(QString::fromLatin1(server.Address()));
        if (mode == HttpTestServer::Mode::FloodUnannounced)
            http.SetReplyLimit(512 * 1024); // the 100 MB announcement meets the default of 16 MB
        ConnectionLogCapture log;
        QNetworkReply* reply = http.Get("dump");
        ASSERT_NE(reply, nullptr);
        EXPECT_NE(reply->error(), QNetworkReply::NoError);
        EXPECT_TRUE(log.Has(QStringLiteral("is larger than"))) << log.Taken().join('\n').toStdString();
    }
}

// abort() from another thread ends the request that a caller waits for.
TEST(HttpSync, AbortEndsAPendingRequest)
{
    HttpTestServer server(HttpTestServer::Mode::Silent);
    ASSERT_NE(server.Port(), 0);
    Connection_HTTP_Sync http;
    http.SetAddress(QString::fromLatin1(server.Address()));
    // -1 means the thread has stored nothing yet and -2 that it got no reply; neither can be
    // mistaken for a QNetworkReply error, as those are not negative.
    std::atomic<int> error{-1};
    std::thread caller([&] {
        QNetworkReply* reply = http.Get("status");
        error.store(reply ? int(reply->error()) : -2);
    });
    // Aborting before the request is on its way might find nothing to end, so the test waits until
    // the server has recorded it.
    EXPECT_TRUE(WaitUntil([&] { return server.Requests() == 1; }, 10000));
    http.abort();
    // The join comes before the result is read, and before http, which the thread uses by
    // reference, goes out of scope.
    caller.join();
    EXPECT_EQ(error.load(), int(QNetworkReply::OperationCanceledError));
}

TEST(HttpSync, TheByteStreamSideIsInert)
{
    Connection_HTTP_Sync http;
    EXPECT_FALSE(http.OpenAndWait(1000));
    EXPECT_FALSE(http.IsOpen());
    EXPECT_TRUE(http.IsDevicePresent());
    EXPECT_EQ(http.Write("abc", 3), 0);
    QByteArray buffer = "kept";
    EXPECT_FALSE(http.Read(buffer));
    EXPECT_EQ(buffer, "kept");
    // Quotes and backslashes each gain a backslash, while the control characters 0x01, 0x7F and
    // tab are dropped, so "c" and "d" end up side by side.
    EXPECT_EQ(Connection_HTTP_Sync_Private::FileNameForHeader("a\"b\\c\x01\x7F\td"), "a\\\"b\\\\cd");
}
