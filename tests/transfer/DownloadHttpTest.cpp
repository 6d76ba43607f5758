// The HTTP file client: its exact requests, resumption, the 404 rule, the
// error texts with their retry, dispatch by kind and the proxy path, against
// the scripted server, each real server family and each proxy family; and
// the proxy tests the host asks for: the HTTP test's request and verdict, the
// CONNECT tunnel test, and the module's answer to 3517.
#include <cstring>
#include <memory>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

#include "net/Base64.h"
#include "net/ProxySocket.h"
#include "net/TestProxyHttp.h"
#include "net/TestSocketProxyConnect.h"
#include "protocol/HostMessages.h"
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

// The host's proxy settings, credentials in base64 as the host keeps them.
void useProxy(TestHost& host, quint16 port, const char* user, const char* password)
{
    host.proxy.state = 1;
    strcpy(host.proxy.host, "127.0.0.1");
    host.proxy.port = port;
    for (auto [field, plain] : {std::make_pair(host.proxy.user, user), std::make_pair(host.proxy.password, password)}) {
        char* encoded = nullptr;
        base64_encode(plain, unsigned(strlen(plain)), &encoded);
        strcpy(field, encoded);
        free(encoded);
    }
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

using Messages = QVector<QPair<QString, int>>;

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

    FaultServer unsized({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody ended by the close"}});
    CDownloadHttp second(&client, localBase(unsized.port()));
    second.getFileSize(QStringLiteral("/a.txt"));
    ASSERT_TRUE(waitFor([&] { return client.completions() > 1; }));
    ASSERT_EQ(2, client.completions());
    for (int i : {0, 1})
        EXPECT_EQ(QStringLiteral("getSizeFile"), client.calls[i].name);
    EXPECT_EQ(123456, client.calls[0].number);
    EXPECT_EQ(0, client.calls[1].number);
}

TEST_F(DownloadHttpTest, OffLineOrAbortedRequestsReportNothing)
{
    FaultServer server({silentReply()});
    CDownloadHttp http(&client, localBase(server.port()));
    EXPECT_EQ(-1, http.abort());  // nothing to abort yet
    client.offline = true;
    http.getFileSize(QStringLiteral("/a.txt"));
    http.getFile(QStringLiteral("/a.txt"), dir.path(), 0, 0, 0, false);
    waitFor([] { return false; }, 200);
    EXPECT_EQ(0, server.connections);
    EXPECT_FALSE(QFile::exists(local("a.txt")));

    client.offline = false;
    http.getFileSize(QStringLiteral("/a.txt"));
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 1; }));
    EXPECT_EQ(0, http.abort());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(0, client.completions());
    EXPECT_TRUE(client.statusMessages.isEmpty());
}

// Each kind's completion goes to its own call, found or not; only a module
// download is told that the file was not found, and a 404 leaves no file.
// The name is sent percent-encoded and decoded for the local file.
TEST_F(DownloadHttpTest, EachKindsCompletionGoesToItsCallWithTheNotFoundRule)
{
    QList<ScriptedReply> script;
    for (int i = 0; i < 7; ++i)
        script << okReply("list") << okReply("<html>gone</html>", 404);
    FaultServer server(script << okReply("list"));
    CDownloadHttp http(&client, localBase(server.port()));
    const struct {
        int kind;
        const char* call;
        long number;  // the param passed on, or the not-found flag
    } kinds[] = {{0, "parseFileTxt", 42},   {1, "parseFileTxt1", 42},     {2, "parseFileTxt2", 42},
                 {3, "downloadModule", 0},  {4, "getNewModule", 0},       {5, "autoDownloadConfig", 0},
                 {6, "autoDownloadConfigDescr", 42}};
    for (const auto& k : kinds) {
        for (bool found : {true, false}) {
            SCOPED_TRACE(std::string(k.call) + (found ? " found" : " not found"));
            QFile::remove(local("my l.txt"));
            ASSERT_TRUE(fetched(http, "\\docs\\my%20l.txt?v=2", k.kind, 42));
            EXPECT_EQ(QString::fromLatin1(k.call), client.calls.last().name);
            EXPECT_EQ(local("my l.txt"), client.calls.last().file);
            EXPECT_EQ(found || k.kind != CDownloadHttp::KindDownloadModule ? k.number : 1,
                      client.calls.last().number);
            if (found)
                EXPECT_EQ(QByteArray("list"), readFile(local("my l.txt")));
            else
                EXPECT_FALSE(QFile::exists(local("my l.txt")));
            EXPECT_FALSE(http.isBusy());
        }
    }
    EXPECT_TRUE(server.requests[0].startsWith("GET http://127.0.0.1:" + QByteArray::number(server.port())
                                              + "/Win32/docs/my%20l.txt?v=2 HTTP/1.1\r\n"))
        << server.requests[0].constData();
    // A kind beyond the table is fetched and reported to no one; no fetch
    // was reported twice.
    http.getFile(QStringLiteral("/other.txt"), dir.path(), 42, 7, 0, false);
    waitFor([&] { return !http.isBusy(); });
    waitFor([] { return false; }, 100);
    EXPECT_EQ(14, client.completions());
    EXPECT_EQ(15, server.requests.size());
}

struct FailedAttempt {
    const char* name;
    QByteArray reply;  // the first answer; the second completes the file
    const char* text;
    int resumeAt;      // the Range of the retry, 0 for none
};

class DownloadHttpRetry : public DownloadHttpTest, public ::testing::WithParamInterface<FailedAttempt> {};

// The failed attempt's text shows for the retry interval; the retry keeps
// all but the last 256 bytes on disk (through a copy that is then removed)
// and asks for the rest.
TEST_P(DownloadHttpRetry, ShowsTheTextForTheRetryIntervalAndRetriesFromWhatIsKept)
{
    const QByteArray body = patternBytes(20000, 3);
    const int at = GetParam().resumeAt;
    const QByteArray range = at ? "Content-Range: bytes " + QByteArray::number(at) + "-19999/20000\r\n" : QByteArray();
    const ScriptedReply rest{"HTTP/1.1 " + QByteArray(at ? "206" : "200") + " Status\r\n" + range
                             + "Content-Length: " + QByteArray::number(body.size() - at) + "\r\n\r\n" + body.mid(at)};
    FaultServer server({{GetParam().reply}, rest});
    CDownloadHttp http(&client, localBase(server.port()));
    http.setRetryIntervalForTest(20);
    ASSERT_TRUE(fetched(http, "\\sub\\big.gz", CDownloadHttp::KindDownloadModule, 0, true));

    EXPECT_EQ((Messages{{QString::fromLatin1(GetParam().text), 20}}), client.statusMessages);
    const QByteArray asked = at ? "Range: bytes=" + QByteArray::number(at) + "-\r\n" : QByteArray();
    EXPECT_EQ((QVector<QByteArray>{clientRequest(server.port(), "/sub/big.gz", "Accept-Encoding: \r\n"),
                                   clientRequest(server.port(), "/sub/big.gz", "Accept-Encoding: \r\n" + asked)}),
              server.requests);
    EXPECT_EQ(at ? QVector<long>{at} : QVector<long>(), client.bytesOnDisk);
    EXPECT_TRUE(readFile(local("big.gz")) == body);
    EXPECT_FALSE(QFile::exists(local("copy.txt")));
    ASSERT_FALSE(client.progress.isEmpty());
    EXPECT_EQ(body.size() - at, client.progress.last());
    ASSERT_EQ(1, client.completions());
    EXPECT_EQ(0, client.calls[0].number);
    EXPECT_FALSE(http.isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    ErrorTable, DownloadHttpRetry,
    ::testing::Values(
        FailedAttempt{"CloseBeforeAnswer", "", "Download: Error UnexpectedClose", 0},
        FailedAttempt{"InvalidStatusLine", "HTTQ/1.1 2x0 OK\r\nContent-Length: 5\r\n\r\nhello",
                      "Download: Error InvalidResponseHeader", 0},
        // 1000 of 20000 bytes arrive: 744 are kept.
        FailedAttempt{"DroppedMidBody", "HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n" + patternBytes(1000, 3),
                      "Download: Error WrongContentLength", 744}),
    [](const ::testing::TestParamInfo<FailedAttempt>& info) { return std::string(info.param.name); });

// A refused connection shows for the product's retry interval; an unknown
// host stays in the status bar (0) until something replaces it. Both are
// retried, and without a window nothing is shown.
TEST_F(DownloadHttpTest, UnreachableServersShowTheirTextsAndAreRetried)
{
    const quint16 closed = freeLoopbackPort();
    CDownloadHttp refused(&client, localBase(closed));
    refused.getFile(QStringLiteral("/r.txt"), dir.path(), 0, 0, 0, false);
    // An invalid name is refused before any lookup leaves the machine.
    CDownloadHttp unknown(&client, QStringLiteral("http://bad..name/Win32"));
    unknown.setRetryIntervalForTest(10);
    unknown.getFile(QStringLiteral("/u.txt"), dir.path(), 0, 0, 0, false);
    const auto shown = [&](const char* error) {
        QVector<int> timeouts;
        for (const auto& message : client.statusMessages)
            if (message.first == QLatin1String("Download: Error ") + QLatin1String(error))
                timeouts << message.second;
        return timeouts;
    };
    ASSERT_TRUE(waitFor([&] { return shown("HostNotFound").size() >= 2 && !shown("ConnectionRefused").isEmpty(); }));
    EXPECT_EQ(QVector<int>(shown("HostNotFound").size(), 0), shown("HostNotFound"));
    EXPECT_EQ(QVector<int>{20000}, shown("ConnectionRefused"));
    EXPECT_EQ(0, client.completions());
    EXPECT_TRUE(refused.isBusy());

    RecordingClient hidden;
    hidden.window = false;
    CDownloadHttp second(&hidden, localBase(closed));
    second.setRetryIntervalForTest(10);
    second.getFile(QStringLiteral("/r.txt"), dir.path(), 0, 0, 0, false);
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(hidden.statusMessages.isEmpty());
    EXPECT_EQ(0, hidden.completions());
    EXPECT_TRUE(second.isBusy());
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

// A real web server serving root/Win32.
class DownloadHttpServed : public DownloadHttpTest {
protected:
    void serve(const FileServerFamily& family)
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("Win32"));
        server = family.make(root.path(), QString(), 0);
        ASSERT_TRUE(server->started()) << family.name << " did not start:\n" << qPrintable(server->log());
    }
    QString base() const { return server->baseUrl() + QStringLiteral("/Win32"); }

    QTemporaryDir root;
    std::unique_ptr<FileServer> server;
};

class DownloadHttpOnEachServer : public DownloadHttpServed, public ::testing::WithParamInterface<FileServerFamily> {
protected:
    void SetUp() override { serve(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Servers, DownloadHttpOnEachServer, ::testing::ValuesIn(kFileServerFamilies),
                         [](const ::testing::TestParamInfo<FileServerFamily>& info) { return info.param.name; });

// A 20 MiB file arrives byte for byte whatever was on disk: up to 256 bytes
// are all dropped and fetched again, of 257 one is kept and the rest resumed.
// The probe's bare "Range: bytes" is no range to the server: it answers 200
// with the whole length; the resume is answered 206.
TEST_P(DownloadHttpOnEachServer, LargeFileArrivesWholeFromNothingOrFromWhatIsKept)
{
    const QByteArray body = patternBytes(20 * 1024 * 1024, 7);
    writeText(root.filePath(QStringLiteral("Win32/big.bin")), body);
    CDownloadHttp http(&client, base());
    http.getFileSize(QStringLiteral("/big.bin"));
    ASSERT_TRUE(waitFor([&] { return client.completions() > 0; }));
    EXPECT_EQ(body.size(), client.calls.last().number);
    // Wrong bytes everywhere except where they will be kept.
    const struct {
        const char* name;
        QByteArray onDisk;  // null: no file
        QVector<long> kept;
    } cases[] = {{"no file", QByteArray(), {}},
                 {"256 bytes", QByteArray(256, 'X'), {}},
                 {"257 bytes", body.left(1) + QByteArray(256, 'X'), {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(local("big.bin"));
        if (!c.onDisk.isNull())
            writeText(local("big.bin"), c.onDisk);
        client.bytesOnDisk.clear();
        ASSERT_TRUE(fetched(http, "/big.bin"));
        EXPECT_EQ(c.kept, client.bytesOnDisk);
        EXPECT_TRUE(readFile(local("big.bin")) == body);
    }
    EXPECT_TRUE(client.statusMessages.isEmpty());
    QStringList answers;
    for (const QString& line : server->accessLog())
        answers << line.section(QLatin1Char('|'), 1, 2);
    EXPECT_EQ(answers, QStringList({"200|bytes", "200|-", "200|-", "206|bytes=1-"}));
}

// A server whose port was taken while it was down does not start on it and
// says why, rather than passing off the other listener as itself.
TEST_P(DownloadHttpOnEachServer, ARestartOnATakenPortFailsWithTheServersLog)
{
    server->stop();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, server->port()));
    EXPECT_FALSE(server->start());
    EXPECT_TRUE(server->log().contains(QStringLiteral("Address already in use"))) << qPrintable(server->log());
    squatter.close();
    EXPECT_TRUE(server->start()) << qPrintable(server->log());
}

// Each proxy family with Basic authentication, passing requests on to nginx.
class DownloadHttpThroughEachProxy : public DownloadHttpServed,
                                     public ::testing::WithParamInterface<ForwardProxyFamily> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(serve(kFileServerFamilies[0]));
        proxy = GetParam().make("user", "secret", 0);
        ASSERT_TRUE(proxy->started()) << GetParam().name << " did not start:\n" << qPrintable(proxy->log());
    }
    std::unique_ptr<ForwardProxy> proxy;
};

INSTANTIATE_TEST_SUITE_P(Proxies, DownloadHttpThroughEachProxy, ::testing::ValuesIn(kForwardProxyFamilies),
                         [](const ::testing::TestParamInfo<ForwardProxyFamily>& info) { return info.param.name; });

// A fetch and the CONNECT tunnel test pass only with the right credentials
// (the tunnel only to a reachable target; the HTTP proxy test through it
// runs from module-host in tests/hostprog). Refused credentials are a
// complete answer to a fetch: the proxy's page lands in the file, and
// nothing is retried. A resume through the proxy gets the rest once, both
// before the proxy holds the file (squid then fetches it whole to answer
// the range) and after.
TEST_P(DownloadHttpThroughEachProxy, OnlyTheRightCredentialsPassAndAResumeGetsTheRestOnce)
{
    const QByteArray body = patternBytes(300000, 5);
    writeText(root.filePath(QStringLiteral("Win32/p.bin")), body);
    CDownloadHttp http(&client, base());
    enum Method { Fetch, Resume, OpenTunnel, ReachTarget };
    const long kept = 120000;
    const struct {
        Method method;
        quint16 target;
        const char* password;
        bool passes;
    } cases[] = {{Resume, server->port(), "secret", true},      {Fetch, server->port(), "secret", true},
                 {Fetch, server->port(), "wrong", false},       {Resume, server->port(), "secret", true},
                 {OpenTunnel, server->port(), "secret", true},  {ReachTarget, server->port(), "secret", true},
                 {OpenTunnel, server->port(), "guess", false},  {OpenTunnel, freeLoopbackPort(), "secret", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << ", target " << c.target << ", " << c.password);
        bool passed = false;
        if (c.method == Fetch || c.method == Resume) {
            QFile::remove(local("p.bin"));
            if (c.method == Resume)
                writeText(local("p.bin"), body.left(int(kept)) + QByteArray(256, 'X'));
            client.bytesOnDisk.clear();
            useProxy(host, proxy->port(), "user", c.password);
            ASSERT_TRUE(fetched(http, "/p.bin"));
            const QByteArray fetchedBytes = readFile(local("p.bin"));
            passed = fetchedBytes == body;
            EXPECT_FALSE(fetchedBytes.isEmpty());
            EXPECT_EQ(passed, fetchedBytes.contains(body.mid(int(kept), 64)));
            EXPECT_EQ(c.method == Resume ? QVector<long>{kept} : QVector<long>(), client.bytesOnDisk);
            EXPECT_EQ(0, client.calls.last().number);
        } else {
            CTestSocketProxyConnect test(30, "127.0.0.1", c.target, "127.0.0.1", proxy->port(), "user", c.password);
            passed = c.method == ReachTarget ? test.DoTest() : test.DoTestProxy();
        }
        EXPECT_EQ(c.passes, passed);
    }
    EXPECT_EQ(4, client.completions());
    EXPECT_TRUE(client.statusMessages.isEmpty());
}

struct ProxyAnswer {
    const char* name;
    ScriptedReply reply;  // null bytes: no proxy listens
    bool passes;
};

class ProxyHttpAnswers : public ::testing::TestWithParam<ProxyAnswer> {};

// The request names the host only and always carries credentials, empty
// ones too; only 200, 302 and 403 pass, and a refused proxy fails.
TEST_P(ProxyHttpAnswers, RequestNamesTheHostWithCredentialsAndOnly200302And403Pass)
{
    FaultServer proxy({GetParam().reply});
    const quint16 port = GetParam().reply.bytes.isNull() ? freeLoopbackPort() : proxy.port();
    CTestProxyHttp test(30, "http://example.invalid/a/b?c", 80, "127.0.0.1", port, "", "");
    EXPECT_EQ(GetParam().passes, test.doTest());
    const QVector<QByteArray> request{"HEAD http://example.invalid HTTP/1.0\r\n"
                                      "Proxy-Authorization: Basic Og==\r\n\r\n"};
    EXPECT_EQ(port == proxy.port() ? request : QVector<QByteArray>(), proxy.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProxyHttpAnswers,
    ::testing::Values(ProxyAnswer{"Status200", okReply("", 200), true},
                      ProxyAnswer{"Status302", okReply("", 302), true},
                      ProxyAnswer{"Status403", okReply("", 403), true},
                      ProxyAnswer{"Status407", okReply("", 407), false},
                      ProxyAnswer{"NoStatusLine", {"hello there\r\nno status\r\n"}, false},
                      ProxyAnswer{"Refused", {QByteArray()}, false}),
    [](const ::testing::TestParamInfo<ProxyAnswer>& info) { return std::string(info.param.name); });

TEST(ProxyTests, SilentProxiesFailOnceTheSecondsHavePassed)
{
    FaultServer proxy({silentReply()});
    CTestProxyHttp test(2, "target.invalid", 80, "127.0.0.1", proxy.port(), "u", "p");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(test.doTest());
    // Two whole seconds by the clock: more than one has certainly passed.
    EXPECT_GT(timer.elapsed(), 1000);

    CTestSocketProxyConnect tunnel(1, "127.0.0.1", 80, "127.0.0.1", proxy.port(), "", "");
    EXPECT_FALSE(tunnel.DoTestProxy());
    EXPECT_EQ((QVector<QByteArray>{test.requestText().toLatin1(), "CONNECT 127.0.0.1:80 HTTP/1.0\r\n\r\n"}),
              proxy.requests);
}

TEST(ProxySocket, ConnectRequestCarriesCp1251CredentialsOnlyWhenGiven)
{
    CProxySocket plain;
    plain.SetDataProxy(QStringLiteral("proxy"), 3128, QString(), QString());
    QString out;
    QString host = QStringLiteral("server.example");
    plain.CreateConnectStr(out, host, 443);
    EXPECT_EQ(QStringLiteral("CONNECT server.example:443 HTTP/1.0\r\n\r\n"), out);

    CProxySocket withLogin;
    // "юзер" is FE E7 E5 F0 in CP1251.
    withLogin.SetDataProxy(QStringLiteral("proxy"), 3128, QStringLiteral("\u044e\u0437\u0435\u0440"),
                           QStringLiteral("pw"));
    withLogin.CreateConnectStr(out, host, 8443);
    ASSERT_NE(nullptr, QTextCodec::codecForName("CP1251"));
    EXPECT_EQ("CONNECT server.example:8443 HTTP/1.0\r\nProxy-Authorization: Basic "
                  + QString::fromLatin1(QByteArray("\xfe\xe7\xe5\xf0:pw").toBase64()) + "\r\n\r\n",
              out);
}

TEST(ProxySocket, AnswerIsAcceptedOnlyFor200AsSecondWord)
{
    const struct {
        QByteArray answer;
        int result;
    } cases[] = {{"HTTP/1.0 200 Connection established", 0}, {"HTTP/1.0 407 Proxy Authentication Required", 1},
                 {"HTTP/1.0", 1}, {"", 1},
                 // Longer than the answer buffer: cut, still read.
                 {"HTTP/1.1 200 " + QByteArray(5000, 'x'), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.result, CProxySocket::GetAnswerServer(c.answer.constData(), c.answer.size()))
            << c.answer.left(40).constData();
}

// Code 3517 without settings: the module tests the default server through
// the given proxy and fills exactly one result entry. The settings' server
// is tested through module-host and tinyproxy in tests/hostprog.
TEST(DoProxyConnect, WithoutSettingsTestsTheDefaultServerAndFillsOneEntry)
{
    TestHost host;
    QTemporaryDir empty;
    host.folders[2] = empty.path();
    FaultServer refusing({okReply("", 407)});
    mwiTesProxy record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.proxy.host, "127.0.0.1");
    record.proxy.port = refusing.port();
    std::strcpy(record.proxy.user, "user");
    std::strcpy(record.proxy.password, "pw");
    record.proxyType = 30;  // the time limit in seconds
    record.resultCount = 7;
    EXPECT_EQ(0, host.deliver(HostMsg::TestProxy, reinterpret_cast<intptr_t>(&record)));
    EXPECT_EQ(0, host.deliver(HostMsg::TestProxy, 0));  // no record: nothing to do
    EXPECT_EQ(1, value(record.resultCount));
    EXPECT_STREQ("Download server", record.results[0].name);
    EXPECT_STREQ("update.velmora.org", record.results[0].host);
    EXPECT_EQ(80, value(record.results[0].port));
    EXPECT_EQ(1, value(record.results[0].failed));
    EXPECT_EQ(QVector<QByteArray>{"HEAD http://update.velmora.org HTTP/1.0\r\n"
                                  "Proxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n"},
              refusing.requests);
    EXPECT_FALSE(QFile::exists(empty.filePath(QStringLiteral("download.cfg"))));
}
