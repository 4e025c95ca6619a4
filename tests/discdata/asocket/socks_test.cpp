// The SOCKS layer: requests byte for byte and the odd replies against a scripted proxy, and
// real negotiations (SOCKS 5 with and without user name and password, SOCKS 4) through Dante.
#include "discdata/asocket/line_asocket.h"
#include "script_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// Declared so the spawned danted can get a copy of this process's environment with its LD_PRELOAD
// entry replaced.
extern char** environ;

using namespace scriptserver;

namespace {

// Appends each value as one byte through char(), so only 0 to 255 are meant: Bytes({5, 1, 0})
// gives the three bytes 05 01 00.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Gives a port as two bytes, high byte first (network order): Port(8880) gives 0x22 0xB0, since
// 8880 = 34 * 256 + 176.
QByteArray Port(int port)
{
    return Bytes({port >> 8, port & 0xFF});
}

// A line-mode client through a proxy, with everything it reports.
struct SocksClient {
    TASocket s;
    // Each list keeps one callback's arguments in arrival order, so a test can compare the whole
    // sequence and catch a duplicate or missing notice.
    QList<int> connected, socksErrors, closed;
    QStringList messages;
    QList<TSocksAuthState> auth;
    QList<QByteArray> lines;

    SocksClient(int proxyPort, const QString& level, const QString& host = QStringLiteral("cddb.example"),
                int port = 8880)
    {
        s.SetSocksServer(QStringLiteral(" 127.0.0.1 "));
        s.SetSocksPort(QString::number(proxyPort));
        s.SetSocksLevel(level);
        s.SetAddr(host);
        s.SetPort(QString::number(port));
        // Line mode makes each ReceiveStr in OnDataAvailable return one whole line, which the
        // tests' expected lists of lines depend on.
        s.SetLineMode(true);
        s.OnSessionConnected = [this](TCustomASocket*, int e) { connected << e; };
        s.OnSessionClosed = [this](TCustomASocket*, int e) { closed << e; };
        s.OnSocksError = [this](TCustomASocket*, int e, const QString& m) {
            socksErrors << e;
            messages << m;
        };
        s.OnSocksAuthState = [this](TCustomASocket*, TSocksAuthState a) { auth << a; };
        // This default reader only collects lines; tests that must answer the peer replace it.
        s.OnDataAvailable = [this](TCustomASocket* sock, int) { lines << sock->ReceiveStr(); };
    }
};

// SOCKS 5 greetings: version 5, one method offered, and that method is 0 (no authentication) here
// or 2 (user name and password) in kMethodsUser.
const QByteArray kMethodsNone = Bytes({5, 1, 0});
const QByteArray kMethodsUser = Bytes({5, 1, 2});
// SOCKS 5 CONNECT with address type 3 (domain name): a length byte, the name, then the port, so
// "cddb.example" and 8880 give 5 + 12 + 2 = 19 bytes; the name must fit the single length byte.
QByteArray Socks5Connect(const QByteArray& host, int port)
{
    return Bytes({5, 1, 0, 3, int(host.size())}) + host + Port(port);
}
const QByteArray kGranted5 = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x22, 0xB0});

} // namespace

TEST(SocksLevelTest, LevelsAndSettingsThatSurviveAClose)
{
    TASocket s;
    // The level is stored upper-cased, so "4a" reads back as "4A", while an unknown level such as
    // "6" throws.
    s.SetSocksLevel(QStringLiteral("4a"));
    EXPECT_EQ(s.SocksLevel(), QStringLiteral("4A"));
    EXPECT_THROW(s.SetSocksLevel(QStringLiteral("6")), ESocketException);
    s.SetSocksServer(QStringLiteral(" proxy "));
    EXPECT_EQ(s.SocksServer(), QStringLiteral("proxy"));
    s.SetSocksUsercode(QStringLiteral("me"));
    // Close drops the connection but keeps the proxy server, level and user code for the next
    // Connect.
    s.Close();
    EXPECT_EQ(s.SocksServer(), QStringLiteral("proxy"));
    EXPECT_EQ(s.SocksLevel(), QStringLiteral("4A"));
    EXPECT_EQ(s.SocksUsercode(), QStringLiteral("me"));
}

TEST(SocksLevelTest, NamesLongerThan255BytesAreRefused)
{
    // 256 bytes is one more than the single length byte of a SOCKS name field can express.
    const QString longName(256, u'n');
    {
        SocksClient c(1080, QStringLiteral("5"), longName);
        // With OnError set, the too-long destination name is counted once there instead of thrown,
        // and Connect leaves the socket closed.
        int errors = 0;
        c.s.OnError = [&](TCustomASocket*) { ++errors; };
        c.s.Connect();
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(c.s.State(), wsClosed);
    }
    {
        SocksClient c(1080, QStringLiteral("5"));
        c.s.SocksAuthentication = socksAuthenticateUsercode;
        c.s.SetSocksUsercode(QStringLiteral("u"));
        // Without an OnError handler the user name and password limits, each one length byte as in
        // RFC 1929, are enforced by a throw from Connect.
        c.s.SetSocksPassword(longName);
        EXPECT_THROW(c.s.Connect(), ESocketException);
        EXPECT_EQ(c.s.State(), wsClosed);
        // The password is made valid again so that only the too-long user name can cause the
        // second throw.
        c.s.SetSocksPassword(QStringLiteral("p"));
        c.s.SetSocksUsercode(longName);
        EXPECT_THROW(c.s.Connect(), ESocketException);
    }
}

// With a proxy set the socket only connects: Listen is refused, raised or reported to OnError,
// and opens nothing; once the proxy is cleared the same socket listens.
TEST(SocksListenTest, RefusedWhileAProxyIsSet)
{
    const struct {
        const char* name;
        const char* proto;
        bool onError;
    } cases[] = {{"Raised", "tcp", false}, {"ToOnError", "tcp", true}, {"Datagrams", "udp", false}};
    for (const auto& c : cases) {
        TASocket s;
        QList<TSocketState> states;
        int errors = 0;
        // Every state change is recorded, so an empty list afterwards proves the refused Listen
        // never left wsClosed.
        s.OnChangeState = [&](TCustomASocket*, TSocketState, TSocketState to) { states << to; };
        if (c.onError)
            s.OnError = [&](TCustomASocket*) { ++errors; };
        s.SetSocksServer(QStringLiteral("127.0.0.1"));
        s.SetProto(QString::fromLatin1(c.proto));
        s.SetAddr(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system choose, which is why the listening check below only demands a
        // port other than "0".
        s.SetPort(QStringLiteral("0"));
        if (c.onError) {
            s.Listen();
            EXPECT_EQ(errors, 1) << c.name;
        } else {
            try {
                s.Listen();
                ADD_FAILURE() << c.name;
            } catch (const ESocketException& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("listen: not supported thru socks server")) << c.name;
            }
        }
        EXPECT_TRUE(states.isEmpty()) << c.name;
        EXPECT_EQ(s.State(), wsClosed) << c.name;
        EXPECT_EQ(s.HSocket(), -1) << c.name;

        // An empty server clears the proxy, and the same object may then listen without any other
        // reset.
        s.SetSocksServer(QString());
        s.Listen();
        EXPECT_EQ(errors, c.onError ? 1 : 0) << c.name;
        // A UDP socket reaches wsConnected rather than wsListening once bound.
        EXPECT_EQ(s.State(), c.proto == QByteArray("udp") ? wsConnected : wsListening) << c.name;
        EXPECT_NE(s.GetXPort(), QStringLiteral("0")) << c.name;
    }
}

TEST(SocksScriptedTest, Socks4AGrantedThenLinesFollowTheReply)
{
    const QByteArray request =
        Bytes({4, 1}) + Port(8880) + Bytes({0, 0, 0, 1}) + "kv" + Bytes({0}) + "cddb.example" + Bytes({0});
    // The 8-byte grant (code 90) and the first line arrive in the same write, so the client must
    // split the reply from the data that follows it.
    TScriptServer proxy({ReadBytes(int(request.size())),
                         Send(Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + "201 ready\r\n"), ReadLine(),
                         Send("bye\r\n"), Close()});
    ASSERT_TRUE(proxy.Ok());
    SocksClient c(proxy.Port(), QStringLiteral("4A"));
    c.s.SetSocksUsercode(QStringLiteral("kv"));
    // Answering only after the first line lets the proxy's ReadLine step receive "hello" before it
    // sends "bye".
    c.s.OnDataAvailable = [&](TCustomASocket* sock, int) {
        c.lines << sock->ReceiveStr();
        if (c.lines.size() == 1)
            sock->SendStr(QByteArray("hello\r\n"));
    };
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); }));
    EXPECT_EQ(c.connected, QList<int>{0});
    EXPECT_EQ(c.lines, (QList<QByteArray>{"201 ready\r\n", "bye\r\n"}));
    // The proxy sees the request and the application's line byte for byte, with nothing added
    // between them.
    EXPECT_EQ(proxy.Received(), request + "hello\r\n");
    // The proxy stays set for the next connection.
    EXPECT_EQ(c.s.SocksServer(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.s.SocksLevel(), QStringLiteral("4A"));
}

TEST(SocksScriptedTest, Socks5SplitRepliesWithUserAndPassword)
{
    // RFC 1929 sub-negotiation: version 1, length 2 and "kv", length 3 and "pw!".
    const QByteArray auth = Bytes({1, 2}) + "kv" + Bytes({3}) + "pw!";
    const QByteArray connect = Socks5Connect("cddb.example", 8880);
    // The connect reply uses address type 3 with the 4-byte name "host", so the client must read 5
    // + 4 + 2 = 11 bytes of variable length before "201 split".
    TScriptServer proxy({ReadBytes(3), Send(Bytes({5, 2}), 1), ReadBytes(int(auth.size())),
                         Send(Bytes({1, 0}), 1), ReadBytes(int(connect.size())),
                         Send(Bytes({5, 0, 0, 3, 4}) + "host" + Port(8880) + "201 split\r\n", 1), Close()});
    ASSERT_TRUE(proxy.Ok());
    SocksClient c(proxy.Port(), QStringLiteral("5"));
    c.s.SocksAuthentication = socksAuthenticateUsercode;
    c.s.SetSocksUsercode(QStringLiteral("kv"));
    c.s.SetSocksPassword(QStringLiteral("pw!"));
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); }));
    EXPECT_EQ(c.connected, QList<int>{0});
    // Authentication is reported once when it starts and once when the proxy grants it.
    EXPECT_EQ(c.auth, (QList<TSocksAuthState>{socksAuthStart, socksAuthSuccess}));
    EXPECT_EQ(c.lines, QList<QByteArray>{"201 split\r\n"});
    EXPECT_EQ(proxy.Received(), kMethodsUser + auth + connect);
}

TEST(SocksScriptedTest, NextConnectionGoesToTheSameDestination)
{
    const QByteArray request = Socks5Connect("cddb.example", 8880);
    // Each call builds a fresh script, so both proxies run the same steps independently.
    auto script = [&] {
        return std::vector<Step>{ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(int(request.size())),
                                 Send(kGranted5), Close()};
    };
    TScriptServer first(script()), second(script());
    ASSERT_TRUE(first.Ok() && second.Ok());
    SocksClient c(first.Port(), QStringLiteral("5"));
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.closed.size() == 1; }));
    // Addr and Port show the destination, not the proxy, yet are given again before the next
    // connection, as for any socket.
    EXPECT_EQ(c.s.Addr(), QStringLiteral("cddb.example"));
    EXPECT_EQ(c.s.Port(), QStringLiteral("8880"));
    // After a close, Connect throws until Addr and Port are given again, even with unchanged
    // values.
    EXPECT_THROW(c.s.Connect(), ESocketException);
    EXPECT_EQ(c.s.State(), wsClosed);
    // Only the proxy port moves to the second server; the destination is set again from the old
    // values.
    c.s.SetSocksPort(QString::number(second.Port()));
    c.s.SetAddr(c.s.Addr());
    c.s.SetPort(c.s.Port());
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return c.closed.size() == 2; }));
    EXPECT_EQ(c.connected, (QList<int>{0, 0}));
    // Both proxies receive the same greeting and request, showing the destination survived the
    // close.
    EXPECT_EQ(first.Received(), kMethodsNone + request);
    EXPECT_EQ(second.Received(), kMethodsNone + request);
}

// Replies that end the negotiation: what the proxy sends, and the error it gives.
struct OddReply {
    const char* name;
    const char* level;
    std::vector<Step> script;
    int code;
    const char* message;
};

class SocksOddReplyTest : public ::testing::TestWithParam<int> {};

static std::vector<OddReply> OddReplies()
{
    const QByteArray connect5 = Socks5Connect("cddb.example", 8880);
    // The 4A request without a user id: 8 header bytes, an empty id's zero, 12 bytes of
    // "cddb.example" and its zero, 22 bytes.
    const int request4a = 8 + 1 + 12 + 1;
    return {
        {"Socks4Refused92",
         "4A",
         {ReadBytes(request4a), Send(Bytes({0, 92, 0, 0, 0, 0, 0, 0}))},
         20008,
         "connection refused"},
        {"Socks4Auth93",
         "4A",
         {ReadBytes(request4a), Send(Bytes({0, 93, 0, 0, 0, 0, 0, 0}), 1)},
         20015,
         "authentification failed"},
        {"Socks4Unassigned",
         "4A",
         {ReadBytes(request4a), Send(Bytes({0, 17, 0, 0, 0, 0, 0, 0}))},
         20012,
         "unassigned error #17"},
        {"Socks5BadVersion", "5", {ReadBytes(3), Send(Bytes({4, 0}))}, 20002, "socks version error"},
        {"Socks5NoMethod",
         "5",
         {ReadBytes(3), Send(Bytes({5, 0xFF}))},
         20003,
         "authentification method not acceptable"},
        {"Socks5Refused",
         "5",
         {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(int(connect5.size())), Send(Bytes({5, 5, 0, 1}))},
         20008,
         "connection refused"},
        {"Socks5Unassigned",
         "5",
         {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(int(connect5.size())), Send(Bytes({5, 42, 0, 1}))},
         20012,
         "unassigned error #42"},
        {"Socks5AddressType4",
         "5",
         {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(int(connect5.size())),
          Send(Bytes({5, 0, 0, 4}) + QByteArray(16, '\1') + Port(1), 2)},
         20011,
         "address type not supported"},
        // The proxy ends the connection before it answers.
        {"Socks5ClosedBeforeTheMethodReply", "5", {ReadBytes(3), Close()}, 20013, "internal error"},
        {"Socks4ResetBeforeTheReply", "4A", {ReadBytes(request4a), Reset()}, 20013, "internal error"},
        {"Socks5ReplyVersion",
         "5",
         {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(int(connect5.size())), Send(Bytes({1, 0, 0, 1}))},
         20002,
         "socks version error"},
    };
}

// Each case runs against its own proxy and must end in exactly one error, one close and no data.
TEST_P(SocksOddReplyTest, EndsWithItsError)
{
    const OddReply r = OddReplies()[GetParam()];
    std::vector<Step> script = r.script;
    // Silence is appended after every script, so a case's own steps decide whether the proxy ends
    // the connection.
    script.push_back(Silence());
    TScriptServer proxy(script);
    ASSERT_TRUE(proxy.Ok());
    SocksClient c(proxy.Port(), QString::fromLatin1(r.level));
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); })) << r.name;
    // Events still queued after the close are run, so a late second error or close would show in
    // the counts below.
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(c.socksErrors, QList<int>{r.code}) << r.name;
    EXPECT_EQ(c.messages, QStringList{QString::fromLatin1(r.message)}) << r.name;
    // A failed negotiation also reaches OnSessionConnected, with the same nonzero code that
    // OnSocksError got.
    EXPECT_EQ(c.connected, QList<int>{r.code}) << r.name;
    EXPECT_EQ(c.closed.size(), 1) << r.name;
    EXPECT_TRUE(c.lines.isEmpty()) << r.name;
    EXPECT_EQ(c.s.State(), wsClosed);
}

// Cases are indexed by position; the name lambda gives each instance its case's name.
INSTANTIATE_TEST_SUITE_P(Replies, SocksOddReplyTest, ::testing::Range(0, int(OddReplies().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(OddReplies()[i.param].name);
                         });

// The application's own close during the negotiation is no failure of the proxy's.
TEST(SocksScriptedTest, ClosingDuringTheNegotiationReportsOnlyTheClose)
{
    TScriptServer proxy({ReadBytes(3), Silence()});
    ASSERT_TRUE(proxy.Ok());
    SocksClient c(proxy.Port(), QStringLiteral("5"));
    c.s.Connect();
    // Waiting for the 3-byte greeting makes the close below fall in the middle of the negotiation.
    ASSERT_TRUE(WaitFor([&] { return proxy.ReceivedSize() == 3; }));
    c.s.Close();
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_TRUE(c.socksErrors.isEmpty());
    EXPECT_TRUE(c.connected.isEmpty());
    // Only the close is reported, with 0, and neither a SOCKS error nor a connect notice.
    EXPECT_EQ(c.closed, QList<int>{0});
}

TEST(SocksScriptedTest, Socks5AuthenticationRefused)
{
    // The password "x" has length 1, so the sub-negotiation is 1 + 1 + 2 + 1 + 1 = 6 bytes.
    const QByteArray auth = Bytes({1, 2}) + "kv" + Bytes({1}) + "x";
    TScriptServer proxy(
        {ReadBytes(3), Send(Bytes({5, 2})), ReadBytes(int(auth.size())), Send(Bytes({1, 1})), Silence()});
    ASSERT_TRUE(proxy.Ok());
    SocksClient c(proxy.Port(), QStringLiteral("5"));
    c.s.SocksAuthentication = socksAuthenticateUsercode;
    c.s.SetSocksUsercode(QStringLiteral("kv"));
    c.s.SetSocksPassword(QStringLiteral("x"));
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); }));
    // A refused login gives the same code as the SOCKS 4 refusal with reply 93.
    EXPECT_EQ(c.socksErrors, QList<int>{20015});
    EXPECT_EQ(c.auth, (QList<TSocksAuthState>{socksAuthStart, socksAuthFailure}));
    EXPECT_EQ(c.closed.size(), 1);
}

// ---- through Dante ----

class DanteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString danted = QStringLiteral("/usr/sbin/danted");
        if (!QFile::exists(danted))
            GTEST_SKIP() << "danted is not installed (scripts/setup-deps.sh installs dante-server)";
        ASSERT_TRUE(m_dir.isValid());
        // A free loopback port for the proxy.
        {
            // The probe binds port 0 to learn a free port and releases it when the block ends, so
            // danted can bind that port.
            TScriptServer probe({}, "127.0.0.1", 0);
            m_port = probe.Port();
        }
        const QString log = m_dir.filePath(QStringLiteral("danted.log"));
        QFile conf(m_dir.filePath(QStringLiteral("danted.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("logoutput: %1\n"
                                  "internal: 127.0.0.1 port = %2\n"
                                  "external: 127.0.0.1\n"
                                  "clientmethod: none\n"
                                  "socksmethod: username none\n"
                                  "client %3 { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                                  "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n")
                       .arg(log)
                       .arg(m_port)
                       .arg(QString::fromLatin1(m_clientRule))
                       .toUtf8());
        conf.close();
        const QByteArray confPath = conf.fileName().toLocal8Bit();
        const QByteArray pidPath = m_dir.filePath(QStringLiteral("danted.pid")).toLocal8Bit();
        // The account library is built beside the test executables.
        const QByteArray preload =
            "LD_PRELOAD=" + QFile::encodeName(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/libkorvane_dante_accounts.so"));
        // Every variable is copied except any LD_PRELOAD, so danted gets only the account
        // library's entry.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "LD_PRELOAD=", 11) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(preload.constData()));
        env.push_back(nullptr);
        const char* argv[] = {"danted", "-f",   confPath.constData(), "-p", pidPath.constData(), "-N",
                              "1",      nullptr};
        if (posix_spawn(&m_pid, "/usr/sbin/danted", nullptr, nullptr, const_cast<char**>(argv), env.data()) !=
            0)
            GTEST_SKIP() << "danted could not be started";
        // Ready once it listens.
        const bool listening = WaitFor(
            [&] {
                int status;
                // If danted has already exited, m_pid is cleared and true ends the wait early; the
                // check after it tells this apart from success.
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    m_pid = 0;
                    return true;
                }
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(uint16_t(m_port));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                // A plain TCP connect to the proxy port succeeds once danted listens; the
                // descriptor is closed each try.
                const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                ::close(fd);
                return ok;
            },
            5000);
        // Not listening in time or an exit both skip the test, with danted's own log attached.
        if (!listening || m_pid == 0) {
            QFile l(log);
            l.open(QIODevice::ReadOnly);
            GTEST_SKIP() << "danted does not run here (as uid " << getuid()
                         << "): " << l.readAll().toStdString();
        }
    }
    void TearDown() override
    {
        // Only a danted still running is stopped and reaped; m_pid is 0 after an exit seen during
        // SetUp.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            waitpid(m_pid, &status, 0);
        }
    }

    // Greets through the proxy and answers; true when the server got the answer.
    void Exchange(SocksClient& c, TScriptServer& server)
    {
        // Each line the server sends is answered with "hello", and the server then reads one line
        // and closes.
        c.s.OnDataAvailable = [&](TCustomASocket* sock, int) {
            c.lines << sock->ReceiveStr();
            sock->SendStr(QByteArray("hello\r\n"));
        };
        c.s.Connect();
        ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); }));
        EXPECT_EQ(c.connected, QList<int>{0});
        // Any SOCKS message is joined into the failure text to show why the negotiation failed.
        EXPECT_TRUE(c.socksErrors.isEmpty()) << c.messages.join(u',').toStdString();
        EXPECT_EQ(c.lines, QList<QByteArray>{"201 through\r\n"});
        EXPECT_EQ(server.Received(), QByteArray("hello\r\n"));
    }

    QTemporaryDir m_dir;
    // The proxy port chosen in SetUp, which each test passes to its SocksClient.
    int m_port = 0;
    pid_t m_pid = 0;
    // What Dante does with a client that connects: "pass" or "block".
    const char* m_clientRule = "pass";
};

TEST_F(DanteTest, Socks5WithoutAuthentication)
{
    TScriptServer server({Send("201 through\r\n"), ReadLine(), Close()}, "127.0.0.1");
    SocksClient c(m_port, QStringLiteral("5"), QStringLiteral("127.0.0.1"), server.Port());
    Exchange(c, server);
    // With no credentials asked for, the client reports only that no authentication was required.
    EXPECT_EQ(c.auth, QList<TSocksAuthState>{socksAuthNotRequired});
}

TEST_F(DanteTest, Socks5WithUserAndPassword)
{
    TScriptServer server({Send("201 through\r\n"), ReadLine(), Close()}, "127.0.0.1");
    SocksClient c(m_port, QStringLiteral("5"), QStringLiteral("127.0.0.1"), server.Port());
    c.s.SocksAuthentication = socksAuthenticateUsercode;
    c.s.SetSocksUsercode(QStringLiteral("korvane"));
    c.s.SetSocksPassword(QStringLiteral("s3cret pass"));
    Exchange(c, server);
    EXPECT_EQ(c.auth, (QList<TSocksAuthState>{socksAuthStart, socksAuthSuccess}));
}

TEST_F(DanteTest, Socks5WrongPasswordIsRefused)
{
    // Port 9 is never reached, since the wrong password ends the negotiation first.
    SocksClient c(m_port, QStringLiteral("5"), QStringLiteral("127.0.0.1"), 9);
    c.s.SocksAuthentication = socksAuthenticateUsercode;
    c.s.SetSocksUsercode(QStringLiteral("korvane"));
    c.s.SetSocksPassword(QStringLiteral("wrong"));
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); }));
    EXPECT_FALSE(c.connected.isEmpty());
    // The refusal is only required to carry a nonzero code, whatever the exact value.
    EXPECT_NE(c.connected.value(0), 0);
    EXPECT_TRUE(c.auth.contains(socksAuthFailure));
}

TEST_F(DanteTest, Socks4)
{
    TScriptServer server({Send("201 through\r\n"), ReadLine(), Close()}, "127.0.0.1");
    // SOCKS 4 carries only a numeric address, so the destination is given as 127.0.0.1.
    SocksClient c(m_port, QStringLiteral("4"), QStringLiteral("127.0.0.1"), server.Port());
    Exchange(c, server);
}

// A Dante that turns its clients away ends their connection before any answer.
class DanteBlockingTest : public DanteTest {
protected:
    // The fixture's constructor runs before SetUp, so setting the rule here changes the
    // configuration danted is started with.
    DanteBlockingTest() { m_clientRule = "block"; }
};

TEST_F(DanteBlockingTest, ConnectionEndedByTheProxyIsAFailedNegotiation)
{
    SocksClient c(m_port, QStringLiteral("5"), QStringLiteral("127.0.0.1"), 9);
    c.s.Connect();
    ASSERT_TRUE(WaitFor([&] { return !c.closed.isEmpty(); }));
    ASSERT_TRUE(RunPendingEvents());
    // A proxy ending the connection is reported like the scripted close: code 20013 and "internal
    // error", once each.
    EXPECT_EQ(c.socksErrors, QList<int>{20013});
    EXPECT_EQ(c.messages, QStringList{QStringLiteral("internal error")});
    EXPECT_EQ(c.connected, QList<int>{20013});
    EXPECT_EQ(c.closed.size(), 1);
    EXPECT_EQ(c.s.State(), wsClosed);
}
