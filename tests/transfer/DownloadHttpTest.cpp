// The HTTP file client: its exact requests, resumption, the 404 rule, the
// error table with its retry, dispatch by kind and the proxy path, against
// the scripted server, nginx and tinyproxy.
#include <cstring>
#include <memory>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "net/Base64.h"
#include "support/FaultServer.h"
#include "support/FileHelpers.h"
#include "support/RealServers.h"
#include "support/RecordingClient.h"
#include "support/WaitFor.h"
#include "tests/support/TestHost.h"
#include "transfer/DownloadHttp.h"

namespace {

QString localBase(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/Win32").arg(port);
}

void copyBase64(char* field, const char* plain)
{
    char* encoded = nullptr;
    base64_encode(plain, unsigned(strlen(plain)), &encoded);
    strcpy(field, encoded);
    free(encoded);
}

void useProxy(TestHost& host, quint16 port, const char* user, const char* password)
{
    host.proxy.state = 1;
    strcpy(host.proxy.host, "127.0.0.1");
    host.proxy.port = port;
    copyBase64(host.proxy.user, user);
    copyBase64(host.proxy.password, password);
}

// The request the client sends for path under localBase(port).
QByteArray clientRequest(quint16 port, const QByteArray& path, const QByteArray& encodingAndRange)
{
    const QByteArray hostPort = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray url = "http://" + hostPort + "/Win32" + path;
    return "GET " + url + " HTTP/1.1\r\n"
           "User-Agent: DownloadHttp1.0.0 (1.0.0)\r\n"
           "Accept: */*\r\n"
           + encodingAndRange +
           "Referer: " + url.left(url.lastIndexOf('/') + 1) + "\r\n"
           "Host: " + hostPort + "\r\n\r\n";
}

}  // namespace

class DownloadHttpTest : public ::testing::Test {
protected:
    // Fetches name into the temporary folder and waits for its completion.
    bool fetched(CDownloadHttp& http, const char* name, int kind = CDownloadHttp::KindDownloadModule,
                 int param = 0, bool showProgress = false)
    {
        const int before = client.completions();
        http.getFile(QString::fromLatin1(name), dir.path(), param, kind, 0, showProgress);
        return waitFor([&] { return client.completions() > before; });
    }
    QString local(const char* name) const { return dir.filePath(QLatin1String(name)); }

    TestHost host;
    RecordingClient client;
    QTemporaryDir dir;
};

// The probe is a GET aborted once the header is in; its length (0 without
// one) goes to getSizeFile.
TEST_F(DownloadHttpTest, SizeProbeSendsItsHeaderExactlyAndReportsTheLength)
{
    FaultServer server({okReply(QByteArray(123456, 'z'))});
    CDownloadHttp http(&client, localBase(server.port()));
    http.getFileSize(QStringLiteral("\\lists\\mod.txt"));
    ASSERT_TRUE(waitFor([&] { return client.completions() > 0; }));
    waitFor([] { return false; }, 100);

    // The misspelt field and the bare "Range: bytes" go out as they are.
    EXPECT_EQ(QVector<QByteArray>{clientRequest(server.port(), "/lists/mod.txt",
                                                "Accept-Encodinlg: \r\nRange: bytes\r\n")},
              server.requests);
    ASSERT_EQ(1, client.completions());
    EXPECT_EQ(QStringLiteral("getSizeFile"), client.calls[0].name);
    EXPECT_EQ(123456, client.calls[0].number);

    FaultServer unsized({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody ended by the close"}});
    CDownloadHttp second(&client, localBase(unsized.port()));
    second.getFileSize(QStringLiteral("/a.txt"));
    ASSERT_TRUE(waitFor([&] { return client.completions() > 1; }));
    EXPECT_EQ(QStringLiteral("getSizeFile"), client.calls[1].name);
    EXPECT_EQ(0, client.calls[1].number);
}

TEST_F(DownloadHttpTest, AbortedSizeProbeReportsNothing)
{
    FaultServer server({silentReply()});
    CDownloadHttp http(&client, localBase(server.port()));
    EXPECT_EQ(-1, http.abort());
    http.getFileSize(QStringLiteral("/a.txt"));
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(0, http.abort());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(0, client.completions());
    EXPECT_TRUE(client.statusMessages.isEmpty());
}

TEST_F(DownloadHttpTest, OffLineSendsNothing)
{
    FaultServer server({okReply("x")});
    client.offline = true;
    CDownloadHttp http(&client, localBase(server.port()));
    http.getFileSize(QStringLiteral("/a.txt"));
    http.getFile(QStringLiteral("/a.txt"), dir.path(), 0, 0, 0, false);
    waitFor([] { return false; }, 200);
    EXPECT_EQ(0, server.connections);
    EXPECT_EQ(0, client.completions());
    EXPECT_FALSE(QFile::exists(local("a.txt")));
}

TEST_F(DownloadHttpTest, ResumedFetchDropsTheTailAndAsksForTheRest)
{
    const QByteArray body = patternBytes(5000);
    FaultServer server({{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 44-4999/5000\r\n"
                         "Content-Length: " + QByteArray::number(body.size() - 44) + "\r\n\r\n" + body.mid(44)}});
    // 300 bytes on disk: the last 256 are not trusted, 44 are kept.
    writeText(local("mod.gz"), body.left(300));

    CDownloadHttp http(&client, localBase(server.port()));
    ASSERT_TRUE(fetched(http, "\\sub\\mod.gz", CDownloadHttp::KindDownloadModule, 9, true));

    EXPECT_EQ(QVector<QByteArray>{clientRequest(server.port(), "/sub/mod.gz",
                                                "Accept-Encoding: \r\nRange: bytes=44-\r\n")},
              server.requests);
    EXPECT_EQ(QVector<long>{44}, client.bytesOnDisk);
    EXPECT_TRUE(readFile(local("mod.gz")) == body);
    // The kept bytes went through a copy, which is gone.
    EXPECT_FALSE(QFile::exists(local("copy.txt")));
    ASSERT_FALSE(client.progress.isEmpty());
    EXPECT_EQ(body.size() - 44, client.progress.last());
    EXPECT_FALSE(http.isBusy());
}

TEST_F(DownloadHttpTest, EachKindsCompletionGoesToItsCall)
{
    FaultServer server({okReply("list")});
    CDownloadHttp http(&client, localBase(server.port()));
    const struct {
        int kind;
        const char* call;
        long number;  // the param passed on, or the not-found flag
    } kinds[] = {{0, "parseFileTxt", 42},   {1, "parseFileTxt1", 42},     {2, "parseFileTxt2", 42},
                 {3, "downloadModule", 0},  {4, "getNewModule", 0},       {5, "autoDownloadConfig", 0},
                 {6, "autoDownloadConfigDescr", 42}};
    for (const auto& k : kinds) {
        QFile::remove(local("l.txt"));
        ASSERT_TRUE(fetched(http, "/l.txt", k.kind, 42)) << k.call;
        EXPECT_EQ(QString::fromLatin1(k.call), client.calls.last().name);
        EXPECT_EQ(local("l.txt"), client.calls.last().file) << k.call;
        EXPECT_EQ(k.number, client.calls.last().number) << k.call;
        EXPECT_EQ(QByteArray("list"), readFile(local("l.txt"))) << k.call;
    }
    // A kind beyond the table is fetched and reported to no one; no fetch
    // was reported twice.
    http.getFile(QStringLiteral("/l.txt"), dir.path(), 42, 7, 0, false);
    waitFor([&] { return !http.isBusy(); });
    waitFor([] { return false; }, 100);
    EXPECT_EQ(7, client.completions());
    EXPECT_EQ(8, server.requests.size());
}

TEST_F(DownloadHttpTest, InterruptedFetchIsRetriedAndResumed)
{
    const QByteArray body = patternBytes(20000, 3);
    const ScriptedReply dropped{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                + "\r\n\r\n" + body.left(1000)};
    const ScriptedReply rest{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 744-19999/20000\r\n"
                             "Content-Length: " + QByteArray::number(body.size() - 744) + "\r\n\r\n" + body.mid(744)};
    FaultServer server({dropped, rest});

    CDownloadHttp http(&client, localBase(server.port()));
    http.setRetryIntervalForTest(30);
    ASSERT_TRUE(fetched(http, "/big.bin"));

    EXPECT_EQ((QVector<QPair<QString, int>>{{QStringLiteral("Download: Error WrongContentLength"), 30}}),
              client.statusMessages);
    ASSERT_EQ(2, server.requests.size());
    EXPECT_FALSE(server.requests[0].contains("Range:"));
    EXPECT_TRUE(server.requests[1].contains("\r\nRange: bytes=744-\r\n"));
    EXPECT_TRUE(readFile(local("big.bin")) == body);
    ASSERT_EQ(1, client.completions());
    EXPECT_EQ(0, client.calls[0].number);
}

struct ErrorCase {
    const char* name;
    ScriptedReply reply;
    const char* text;
};

class DownloadHttpErrors : public DownloadHttpTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DownloadHttpErrors, ShowsTheTextForTheRetryIntervalAndRetries)
{
    FaultServer server({GetParam().reply, okReply("good")});
    CDownloadHttp http(&client, localBase(server.port()));
    http.setRetryIntervalForTest(20);
    ASSERT_TRUE(fetched(http, "/r.txt", CDownloadHttp::KindParseFileTxt));
    EXPECT_EQ((QVector<QPair<QString, int>>{{QString::fromLatin1(GetParam().text), 20}}),
              client.statusMessages);
    EXPECT_EQ(QByteArray("good"), readFile(local("r.txt")));
}

// WrongContentLength's text is checked by the interrupted fetch above.
INSTANTIATE_TEST_SUITE_P(
    ErrorTable, DownloadHttpErrors,
    ::testing::Values(ErrorCase{"CloseBeforeAnswer", {""}, "Download: Error UnexpectedClose"},
                      ErrorCase{"InvalidStatusLine", {"HTTQ/1.1 2x0 OK\r\nContent-Length: 5\r\n\r\nhello"},
                                "Download: Error InvalidResponseHeader"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(DownloadHttpTest, RefusedConnectionKeepsTheProductIntervalAndNoWindowNoText)
{
    const quint16 closed = freeLoopbackPort();
    CDownloadHttp http(&client, localBase(closed));
    http.getFile(QStringLiteral("/r.txt"), dir.path(), 0, 0, 0, false);
    ASSERT_TRUE(waitFor([&] { return !client.statusMessages.isEmpty(); }));
    EXPECT_EQ(qMakePair(QStringLiteral("Download: Error ConnectionRefused"), 20000),
              client.statusMessages[0]);
    EXPECT_TRUE(http.isBusy());

    RecordingClient hidden;
    hidden.window = false;
    CDownloadHttp second(&hidden, localBase(closed));
    second.setRetryIntervalForTest(10);
    second.getFile(QStringLiteral("/r.txt"), dir.path(), 0, 0, 0, false);
    // Without a window no text is shown, but the retries go on.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(hidden.statusMessages.isEmpty());
    EXPECT_EQ(0, hidden.completions());
    EXPECT_TRUE(second.isBusy());
}

TEST_F(DownloadHttpTest, HostNotFoundStaysInTheStatusBarAndIsRetried)
{
    // An invalid name is refused before any lookup leaves the machine.
    CDownloadHttp http(&client, QStringLiteral("http://bad..name/Win32"));
    http.setRetryIntervalForTest(10);
    http.getFile(QStringLiteral("/r.txt"), dir.path(), 0, 0, 0, false);
    ASSERT_TRUE(waitFor([&] { return client.statusMessages.size() >= 2; }));
    EXPECT_EQ(qMakePair(QStringLiteral("Download: Error HostNotFound"), 0), client.statusMessages[0]);
    EXPECT_EQ(0, client.completions());
}

TEST_F(DownloadHttpTest, ProxyGetsTheAbsoluteRequestWithCredentialsLast)
{
    FaultServer proxy({okReply("via proxy")});
    useProxy(host, proxy.port(), "user", "pass word");
    CDownloadHttp http(&client, QStringLiteral("http://update.example.invalid/Win32_3.3.8"));
    ASSERT_TRUE(fetched(http, "/m.txt", CDownloadHttp::KindParseFileTxt));
    EXPECT_EQ(QVector<QByteArray>{"GET http://update.example.invalid/Win32_3.3.8/m.txt HTTP/1.1\r\n"
                                  "User-Agent: DownloadHttp1.0.0 (1.0.0)\r\n"
                                  "Accept: */*\r\n"
                                  "Accept-Encoding: \r\n"
                                  "Referer: http://update.example.invalid/Win32_3.3.8/\r\n"
                                  "Host: update.example.invalid\r\n"
                                  "Proxy-Authorization: Basic dXNlcjpwYXNzIHdvcmQ=\r\n\r\n"},
              proxy.requests);
    EXPECT_EQ(QByteArray("via proxy"), readFile(local("m.txt")));
}

class DownloadHttpNginx : public DownloadHttpTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("Win32"));
        nginx = std::make_unique<NginxServer>(root.path());
        ASSERT_TRUE(nginx->started()) << nginx->errorLog().toStdString();
    }
    // Puts a file on the server.
    void serve(const char* name, const QByteArray& bytes)
    {
        writeText(root.filePath(QStringLiteral("Win32/") + QLatin1String(name)), bytes);
    }
    QTemporaryDir root;
    std::unique_ptr<NginxServer> nginx;
};

TEST_F(DownloadHttpNginx, LargeFileArrivesByteForByte)
{
    const QByteArray body = patternBytes(20 * 1024 * 1024, 7);
    serve("big.bin", body);
    CDownloadHttp http(&client, nginx->baseUrl() + QStringLiteral("/Win32"));
    ASSERT_TRUE(fetched(http, "/big.bin"));
    EXPECT_TRUE(readFile(local("big.bin")) == body);
    EXPECT_TRUE(client.statusMessages.isEmpty());
}

TEST_F(DownloadHttpNginx, PartialOf256IsRefetchedAndOf257ResumedAtOne)
{
    const QByteArray body = patternBytes(70000, 11);
    serve("a.bin", body);
    serve("b.bin", body);
    // Wrong bytes everywhere except where they will be kept.
    writeText(local("a.bin"), QByteArray(256, 'X'));
    writeText(local("b.bin"), body.left(1) + QByteArray(256, 'X'));

    CDownloadHttp http(&client, nginx->baseUrl() + QStringLiteral("/Win32"));
    ASSERT_TRUE(fetched(http, "/a.bin"));
    EXPECT_TRUE(client.bytesOnDisk.isEmpty());
    EXPECT_TRUE(readFile(local("a.bin")) == body);

    ASSERT_TRUE(fetched(http, "/b.bin"));
    EXPECT_EQ(QVector<long>{1}, client.bytesOnDisk);
    EXPECT_TRUE(readFile(local("b.bin")) == body);
}

TEST_F(DownloadHttpNginx, NotFoundLeavesNoFileAndSaysSo)
{
    CDownloadHttp http(&client, nginx->baseUrl() + QStringLiteral("/Win32"));
    ASSERT_TRUE(fetched(http, "/missing.gz"));
    EXPECT_EQ(QStringLiteral("downloadModule"), client.calls[0].name);
    EXPECT_EQ(1, client.calls[0].number);
    EXPECT_FALSE(QFile::exists(local("missing.gz")));
    EXPECT_FALSE(http.isBusy());

    // Other kinds get their call with the file missing.
    ASSERT_TRUE(fetched(http, "/missing.txt", CDownloadHttp::KindParseFileTxt, 3));
    EXPECT_EQ(QStringLiteral("parseFileTxt"), client.calls[1].name);
    EXPECT_FALSE(QFile::exists(local("missing.txt")));
}

TEST_F(DownloadHttpNginx, ThroughTinyproxyWithRightAndWrongCredentials)
{
    TinyProxy proxy("user", "secret");
    ASSERT_TRUE(proxy.started());
    const QByteArray body = patternBytes(300000, 5);
    serve("p.bin", body);

    useProxy(host, proxy.port(), "user", "secret");
    CDownloadHttp http(&client, nginx->baseUrl() + QStringLiteral("/Win32"));
    ASSERT_TRUE(fetched(http, "/p.bin"));
    EXPECT_TRUE(readFile(local("p.bin")) == body);

    // Refused credentials are a complete answer: the proxy's page is what
    // lands in the file, and nothing is retried.
    QFile::remove(local("p.bin"));
    useProxy(host, proxy.port(), "user", "wrong");
    ASSERT_TRUE(fetched(http, "/p.bin"));
    const QByteArray refused = readFile(local("p.bin"));
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_FALSE(refused.contains(body.left(64)));
    EXPECT_TRUE(client.statusMessages.isEmpty());
    EXPECT_EQ(0, client.calls[1].number);
}
