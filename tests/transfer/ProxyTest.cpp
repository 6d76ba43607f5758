// Proxies: the file client's requests through one, the HTTP proxy test and
// the module's answer to 3517.
#include <cstring>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "net/Base64.h"
#include "net/TestProxyHttp.h"
#include "protocol/HostMessages.h"
#include "support/FileHelpers.h"
#include "support/RealServers.h"
#include "support/RecordingClient.h"

namespace {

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

}  // namespace

// The request goes to the proxy in its absolute form with the credentials
// last. Resumes and whole runs through real proxies are EachProxy's and the
// whole-run tests' business.
TEST(ProxyFetch, TheProxyGetsTheAbsoluteRequestWithCredentialsLast)
{
    ClientOn c({}, QStringLiteral("http://update.example.invalid/Win32_3.3.8"));
    FaultServer proxy({okReply("via proxy")});
    useProxy(c.host, proxy.port(), "user", "pass word");
    ASSERT_TRUE(c.fetch("/m.txt"));
    EXPECT_EQ(QVector<QByteArray>{"GET http://update.example.invalid/Win32_3.3.8/m.txt HTTP/1.1\r\n"
                                  "User-Agent: DownloadHttp1.0.0 (1.0.0)\r\nAccept: */*\r\nAccept-Encoding: \r\n"
                                  "Referer: http://update.example.invalid/Win32_3.3.8/\r\n"
                                  "Host: update.example.invalid\r\n"
                                  "Proxy-Authorization: Basic dXNlcjpwYXNzIHdvcmQ=\r\n\r\n"},
              proxy.requests);
    EXPECT_EQ(QByteArray("via proxy"), readFile(c.local("m.txt")));
}

struct ProxyAnswer {
    const char* name;
    ScriptedReply reply;  // null bytes: no proxy listens
    bool passes;
};

class ProxyHttpAnswers : public ::testing::TestWithParam<ProxyAnswer> {};

// The HTTP test's request names the host only and always carries
// credentials, empty ones too; only 200, 302 and 403 pass. A refused proxy
// fails, and so does a silent one.
TEST_P(ProxyHttpAnswers, OnlyTheirAnswersPass)
{
    FaultServer proxy({GetParam().reply});
    const quint16 port = GetParam().reply.bytes.isNull() && !GetParam().reply.silent ? freeLoopbackPort() : proxy.port();
    CTestProxyHttp test(2, "http://example.invalid/a/b?c", 80, "127.0.0.1", port, "", "");
    EXPECT_EQ(GetParam().passes, test.doTest());
    EXPECT_EQ(port == proxy.port() ? QVector<QByteArray>{"HEAD http://example.invalid HTTP/1.0\r\n"
                                                         "Proxy-Authorization: Basic Og==\r\n\r\n"}
                                   : QVector<QByteArray>(),
              proxy.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProxyHttpAnswers,
    ::testing::Values(ProxyAnswer{"Status200", okReply("", 200), true}, ProxyAnswer{"Status302", okReply("", 302), true},
                      ProxyAnswer{"Status403", okReply("", 403), true}, ProxyAnswer{"Status407", okReply("", 407), false},
                      ProxyAnswer{"NoStatusLine", {"hello there\r\nno status\r\n"}, false},
                      ProxyAnswer{"Silent", silentReply(), false}, ProxyAnswer{"Refused", {QByteArray()}, false}),
    [](const ::testing::TestParamInfo<ProxyAnswer>& info) { return std::string(info.param.name); });

// Code 3517 without settings: the module tests the default server through
// the given proxy (with the record's credentials) and fills exactly one
// result entry. The entry's name, port and verdict, and the settings'
// server, are checked through module-host and each proxy in tests/hostprog.
TEST(DoProxyConnect, WithoutSettingsTestsTheDefaultServerAndFillsOneEntry)
{
    TestHost host;
    QTemporaryDir empty;
    host.folders[2] = empty.path();
    FaultServer refusing({okReply("", 407)});
    mwiTesProxy record{};
    std::strcpy(record.proxy.host, "127.0.0.1");
    record.proxy.port = refusing.port();
    std::strcpy(record.proxy.user, "user");
    std::strcpy(record.proxy.password, "pw");
    record.proxyType = 30;  // the time limit in seconds
    record.resultCount = 7;
    EXPECT_EQ(0, host.deliver(HostMsg::TestProxy, reinterpret_cast<intptr_t>(&record)));
    EXPECT_EQ(0, host.deliver(HostMsg::TestProxy, 0));  // no record: nothing to do
    EXPECT_EQ(1, value(record.resultCount));
    EXPECT_STREQ("update.velmora.org", record.results[0].host);
    EXPECT_EQ(QVector<QByteArray>{"HEAD http://update.velmora.org HTTP/1.0\r\n"
                                  "Proxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n"},
              refusing.requests);
    EXPECT_FALSE(QFile::exists(empty.filePath(QStringLiteral("download.cfg"))));
}

// A server whose port was taken while it was down does not start on it and
// says why, rather than passing off the other listener as itself.
class EachServer : public ::testing::TestWithParam<FileServerFamily> {};

TEST_P(EachServer, ARestartOnATakenPortFailsWithTheServersLog)
{
    QTemporaryDir root;
    std::unique_ptr<FileServer> server = GetParam().make(root.path(), QString(), 0);
    ASSERT_TRUE(server->started()) << qPrintable(server->log());
    server->stop();
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, server->port()));
    EXPECT_FALSE(server->start());
    EXPECT_TRUE(server->log().contains(QStringLiteral("Address already in use"))) << qPrintable(server->log());
    squatter.close();
    EXPECT_TRUE(server->start()) << qPrintable(server->log());
}

INSTANTIATE_TEST_SUITE_P(Servers, EachServer, ::testing::ValuesIn(kFileServerFamilies), ByFamilyName());

// Each real proxy family with Basic authentication, in front of nginx. A
// resume through the proxy gets the rest once, both before the proxy holds
// the file (squid then fetches it whole to answer the range) and after.
// Refused credentials are the 407 in DownloadHttpTest.cpp and the whole-run
// proxy tests' business.
class EachProxy : public ::testing::TestWithParam<ForwardProxyFamily> {};

TEST_P(EachProxy, AResumeGetsTheRestOnce)
{
    QTemporaryDir root;
    std::unique_ptr<FileServer> server = kFileServerFamilies[0].make(root.path(), QString(), 0);
    ASSERT_TRUE(server->started()) << qPrintable(server->log());
    std::unique_ptr<ForwardProxy> proxy = GetParam().make(0);
    ASSERT_TRUE(proxy->started()) << GetParam().name << " did not start:\n" << qPrintable(proxy->log());
    const QByteArray body = patternBytes(300000, 5);
    writeText(root.filePath(QStringLiteral("Win32/p.bin")), body);
    ClientOn c({}, server->baseUrl() + QStringLiteral("/Win32"));
    useProxy(c.host, proxy->port(), "user", "secret");
    const long kept = 120000;
    for (const char* when : {"before the proxy holds the file", "after"}) {
        SCOPED_TRACE(when);
        writeText(c.local("p.bin"), body.left(int(kept)) + QByteArray(256, 'X'));
        c.client.bytesOnDisk.clear();
        ASSERT_TRUE(c.fetch("/p.bin"));
        EXPECT_TRUE(readFile(c.local("p.bin")) == body);
        EXPECT_EQ(QVector<long>{kept}, c.client.bytesOnDisk);
        EXPECT_EQ(0, c.client.calls.last().number);
    }
    EXPECT_EQ(2, c.client.completions());
}

INSTANTIATE_TEST_SUITE_P(Proxies, EachProxy, ::testing::ValuesIn(kForwardProxyFamilies), ByFamilyName());
