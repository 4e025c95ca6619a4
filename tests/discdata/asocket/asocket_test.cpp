// The socket component: send chunks, names and error texts, the connection's events against a
// peer on loopback, line mode and the blocking line read.
#include "discdata/asocket/asock_buf.h"
#include "discdata/asocket/line_asocket.h"
#include "discdata/asocket/winsock_testing.h"
#include "script_server.h"
#include "socket_events.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <future>
#include <netdb.h>
#include <sys/resource.h>

using namespace scriptserver;
using namespace socketevents;

namespace {

// Resolvers of the test's own: one that knows no name and keeps the names asked, one that
// answers loopback once the test opens its gate.
QStringList g_askedNames;
std::shared_future<void> g_lookupGate;

int UnknownNames(const QString& host, std::vector<uint32_t>&)
{
    g_askedNames << host;
    return 11001;
}

int GatedResolver(const QString&, std::vector<uint32_t>& addresses)
{
    g_lookupGate.wait();
    addresses.push_back(htonl(INADDR_LOOPBACK));
    return 0;
}

} // namespace

namespace {

// A loopback port that refuses connections: bound, never listening, held until the test ends
// so that no other program can take it meanwhile.
class TClosedPort {
public:
    TClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~TClosedPort() { ::close(m_fd); }
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

// ---- send chunks ----

TEST(SendChunkTest, WritesUpToItsSizeAndEmptiesToItsStart)
{
    TBuffer b(0);
    EXPECT_EQ(b.BufSize(), 1514);
    const QByteArray data(2000, 'x');
    EXPECT_EQ(b.Write(data.constData(), 2000), 1514);
    EXPECT_EQ(b.Write("y", 1), 0);
    char out[100];
    EXPECT_EQ(b.Read(out, 100), 100);
    int len = 0;
    EXPECT_NE(b.Peek(len), nullptr);
    EXPECT_EQ(len, 1414);
    EXPECT_EQ(b.Remove(5000), 1414);
    EXPECT_EQ(b.Peek(len), nullptr);
    EXPECT_EQ(len, 0);
    // Emptied, it fills from its start again.
    EXPECT_EQ(b.Write(data.constData(), 2000), 1514);
    EXPECT_EQ(b.Read(out, 0), 0);
}

TEST(SendChunkTest, ResizingKeepsPendingBytes)
{
    TBuffer b(4);
    b.Write("abc", 3);
    b.SetBufSize(10);
    char out[4] = {};
    EXPECT_EQ(b.Read(out, 4), 3);
    EXPECT_STREQ(out, "abc");
}

// ---- names and error texts ----

TEST(WinsockNamesTest, DottedAddresses)
{
    const struct {
        const char* text;
        bool dotted;
    } cases[] = {{" 10.0.0.1 ", true},  {"10.0.0.1", true},   {"255.255.255.255", true}, {"10.0.0", false},
                 {"10.0.0.256", false}, {"10.0.0.1.", false}, {".10.0.0.1", false},      {"1.2.3.4.5", false},
                 {"a.b.c.d", false},    {"", false},          {"1..2.3", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ASocketIsDottedIP(QString::fromLatin1(c.text)), c.dotted) << c.text;
}

TEST(WinsockNamesTest, PortsAndProtocols)
{
    EXPECT_EQ(ASocketResolvePort(QStringLiteral("8880"), QStringLiteral("tcp")), 8880);
    EXPECT_EQ(ASocketResolvePort(QStringLiteral("65535"), QStringLiteral("tcp")), 65535);
    EXPECT_EQ(ASocketResolvePort(QStringLiteral("ftp"), QStringLiteral("tcp")), 21);
    EXPECT_EQ(ASocketResolveProto(QStringLiteral("tcp")), 6);
    EXPECT_EQ(ASocketResolveProto(QStringLiteral("17")), 17);
    const struct {
        const char* port;
        const char* message;
    } bad[] = {
        {"65536", "ASocketResolvePort: Invalid Port."},
        {"4294975176", "ASocketResolvePort: Invalid Port."},
        {"", "ASocketResolvePort: Invalid Port."},
        {"0123456789012345678901234567890123", "ASocketResolvePort: Invalid Port."},
        {"no-such-service", "ASocketResolvePort: Cannot convert port 'no-such-service', Error #11004"}};
    for (const auto& c : bad) {
        try {
            ASocketResolvePort(QString::fromLatin1(c.port), QStringLiteral("tcp"));
            ADD_FAILURE() << c.port;
        } catch (const ESocketException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
        }
    }
    EXPECT_THROW(ASocketResolveProto(QStringLiteral("no-such-protocol")), ESocketException);
}

TEST(WinsockNamesTest, HostNamesUpTo256Characters)
{
    EXPECT_EQ(ASocketResolveHost(QStringLiteral(" 127.0.0.1 ")), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ASocketResolveHost(QStringLiteral("localhost")), htonl(INADDR_LOOPBACK));
    // The longest name goes to the resolver (the test's own, which knows no name); a longer one
    // is refused before.
    SetASocketResolver(UnknownNames);
    g_askedNames.clear();
    const QString long256 = QString(248, u'a') + QStringLiteral(".invalid");
    try {
        ASocketResolveHost(long256);
        ADD_FAILURE();
    } catch (const ESocketException& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("ASocketResolveHost: Cannot convert host address")));
    }
    EXPECT_EQ(g_askedNames, QStringList{long256});
    try {
        ASocketResolveHost(long256 + u'x');
        ADD_FAILURE();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("ASocketResolveHost: '%1' Invalid Hostname.").arg(long256 + u'x'));
    }
    EXPECT_EQ(g_askedNames, QStringList{long256});
    SetASocketResolver(nullptr);
}

TEST(WinsockNamesTest, ErrorNumbersAndTexts)
{
    EXPECT_EQ(WinsockErrorOf(ECONNRESET), 10054);
    EXPECT_EQ(WinsockErrorOf(ECONNREFUSED), 10061);
    EXPECT_EQ(WinsockErrorOf(EAGAIN), 10035);
    EXPECT_EQ(WinsockErrorOf(ENOTCONN), 10057);
    EXPECT_EQ(WinsockErrorOf(EPIPE), 10054);
    EXPECT_EQ(WinsockResolverErrorOf(EAI_NONAME), 11001);
    EXPECT_EQ(WinsockResolverErrorOf(EAI_AGAIN), 11002);
    EXPECT_EQ(ASocketErrorDesc(0), QStringLiteral("No Error"));
    EXPECT_EQ(ASocketErrorDesc(10061), QStringLiteral("Connection refused"));
    EXPECT_EQ(ASocketErrorDesc(11001), QStringLiteral("Host not found"));
    EXPECT_EQ(ASocketErrorDesc(12345), QStringLiteral("Not a WinSock error"));
}

TEST(WinsockNamesTest, LibraryThatCannotLoad)
{
    ASocketUnloadWinsock();
    SetWinsockLoadFailure(126);
    try {
        ASocketResolvePort(QStringLiteral("80"), QString());
        ADD_FAILURE();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to load wsock32.dll Error #126"));
    }
    SetWinsockLoadFailure(0);
    EXPECT_EQ(ASocketResolvePort(QStringLiteral("80"), QString()), 80);
}

TEST(WinsockNamesTest, HostEntriesAndNamesOfAddresses)
{
    {
        const TTestResolver resolver(EveryNameIsLoopback, LoopbackNames);
        const std::optional<TASocketHostEntry> byName = ASocketGetHostByName(QStringLiteral("cddb.test"));
        ASSERT_TRUE(byName);
        EXPECT_EQ(byName->Name, QStringLiteral("cddb.test"));
        EXPECT_EQ(byName->Addresses, std::vector<uint32_t>{htonl(INADDR_LOOPBACK)});
        const std::optional<TASocketHostEntry> byAddr = ASocketGetHostByAddr(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(byAddr);
        EXPECT_EQ(byAddr->Name, QStringLiteral("korvane.test"));
        EXPECT_EQ(byAddr->Aliases, QStringList{QStringLiteral("alias.test")});
        EXPECT_EQ(byAddr->Addresses, std::vector<uint32_t>{htonl(INADDR_LOOPBACK)});
        EXPECT_EQ(ASocketResolveIp(QStringLiteral(" 127.0.0.1 ")), QStringLiteral("korvane.test"));
        // What the name service does not know, with the reason in the last error.
        const struct {
            const char* address;
            int error;
        } unknown[] = {
            {"10.9.8.7", WSAHOST_NOT_FOUND}, {"korvane.test", WSAEINVAL}, {"10.0.0.256", WSAEINVAL}};
        for (const auto& u : unknown) {
            EXPECT_FALSE(ASocketGetHostByAddr(QString::fromLatin1(u.address))) << u.address;
            EXPECT_EQ(ASocket_WSAGetLastError(), u.error) << u.address;
            EXPECT_TRUE(ASocketResolveIp(QString::fromLatin1(u.address)).isEmpty()) << u.address;
        }
    }
    {
        const TTestResolver resolver(NoSuchHost);
        EXPECT_FALSE(ASocketGetHostByName(QStringLiteral("no-such-host.test")));
        EXPECT_EQ(ASocket_WSAGetLastError(), WSAHOST_NOT_FOUND);
    }
    // The system's name service, for the name every machine knows.
    const std::optional<TASocketHostEntry> local = ASocketGetHostByName(QStringLiteral("localhost"));
    ASSERT_TRUE(local);
    EXPECT_NE(std::find(local->Addresses.begin(), local->Addresses.end(), htonl(INADDR_LOOPBACK)),
              local->Addresses.end());
}

TEST(WinsockNamesTest, WinsockInfoTellsWhatTheSystemAllows)
{
    ASocketUnloadWinsock();
    const TWSAData info = WinsockInfo();
    EXPECT_EQ(info.wVersion, 0x0101);
    EXPECT_FALSE(info.szDescription.isEmpty());
    // Asked with no socket alive, the library is not kept loaded.
    EXPECT_FALSE(ASocketLoaded());
    {
        TASocket s;
        ASocketGetProc("");
        WinsockInfo();
        EXPECT_TRUE(ASocketLoaded());
    }
    EXPECT_FALSE(ASocketLoaded());
    // The largest datagram goes through loopback; one byte more is refused.
    TASocket receiver, sender;
    receiver.SetProto(QStringLiteral("udp"));
    receiver.SetAddr(QStringLiteral("127.0.0.1"));
    receiver.SetPort(QStringLiteral("0"));
    receiver.Listen();
    sender.SetProto(QStringLiteral("udp"));
    sender.SetAddr(QStringLiteral("127.0.0.1"));
    sender.SetPort(receiver.GetXPort());
    sender.Connect();
    sockaddr_in to{};
    ASSERT_EQ(receiver.GetSockName(to), 0);
    const QByteArray largest(info.iMaxUdpDg, 'd');
    EXPECT_EQ(sender.SendTo(to, largest.constData(), int(largest.size())), info.iMaxUdpDg);
    const QByteArray tooLarge(info.iMaxUdpDg + 1, 'd');
    EXPECT_EQ(sender.SendTo(to, tooLarge.constData(), int(tooLarge.size())), -1);
    EXPECT_EQ(sender.LastError(), WSAEMSGSIZE);
    QByteArray got;
    receiver.OnDataAvailable = [&](TCustomASocket* s, int) { got = s->ReceiveStr(); };
    ASSERT_TRUE(WaitFor([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got.size(), largest.size());
}

// The number of sockets is the number of descriptors the process may open.
TEST(WinsockNamesDeathTest, MaxSocketsFollowsTheDescriptorLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto maxSocketsUnder = [](rlim_t limit) {
        const rlimit files{limit, limit};
        setrlimit(RLIMIT_NOFILE, &files);
        std::_Exit(WinsockInfo().iMaxSockets == int(limit) ? 0 : 1);
    };
    EXPECT_EXIT(maxSocketsUnder(50), ::testing::ExitedWithCode(0), "");
}

// ---- the connection ----

TEST(ASocketTest, ExchangesDataAndReportsThePeersCloseOnce)
{
    TScriptServer server({ReadBytes(3), Send("hello"), Close()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    EXPECT_EQ(s.State(), wsConnected);
    EXPECT_EQ(s.SendStr(QByteArray("abc")), 3);
    ASSERT_TRUE(WaitFor([&] { return ev.closed == 1; }));
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.All(), QByteArray("hello"));
    EXPECT_EQ(server.Received(), QByteArray("abc"));
    EXPECT_GE(ev.sent, 1);
    EXPECT_EQ(ev.closed, 1);
    EXPECT_EQ(ev.closeError, 0);
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.HSocket(), -1);
    // Address and port are needed again for the next connection.
    s.Connect();
    EXPECT_EQ(ev.errors, 1);
    EXPECT_EQ(s.State(), wsClosed);
}

TEST(ASocketTest, RefusedConnectionEndsTheSessionOnce)
{
    const TClosedPort closedPort;
    TASocket s;
    Events ev;
    ev.Watch(&s);
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(closedPort.Port()));
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.closed > 0; }));
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.closed, 1);
    EXPECT_EQ(ev.closeError, 10061);
    EXPECT_EQ(s.LastError(), 10061);
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.HSocket(), -1);
    EXPECT_GE(ev.errors + ev.connected, 1);
}

TEST(ASocketTest, ConnectThatFailsAtOnceEndsTheSessionOnce)
{
    // A local address this machine does not have: the bind before the connect fails at once.
    const TClosedPort closedPort;
    TASocket s;
    Events ev;
    ev.Watch(&s);
    s.SetLocalAddr(QStringLiteral("192.0.2.1"));
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(closedPort.Port()));
    s.Connect();
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(s.HSocket(), -1);
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.log, (QStringList{QStringLiteral("closed 10049"), QStringLiteral("error 10049")}));
}

TEST(ASocketTest, UnresolvableHostIsReportedWithoutBlocking)
{
    g_askedNames.clear();
    const TTestResolver resolver(UnknownNames);
    TASocket s;
    Events ev;
    ev.Watch(&s);
    s.SetAddr(QStringLiteral("no-such-host.invalid"));
    s.SetPort(QStringLiteral("8880"));
    s.Connect();
    // The lookup runs elsewhere; the call came back at once.
    EXPECT_EQ(s.State(), wsOpened);
    ASSERT_TRUE(WaitFor([&] { return ev.closed > 0 && ev.errors > 0; }));
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.closed, 1);
    EXPECT_EQ(s.LastError(), 11001);
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(g_askedNames, QStringList{QStringLiteral("no-such-host.invalid")});
}

// A lookup cannot be interrupted: the socket may go while it runs; its thread ends on its own
// state, posts nothing, and is joined.
TEST(ASocketTest, LookupOutlivingItsSocketIsJoinedAndPostsNothing)
{
    std::promise<void> gate;
    g_lookupGate = gate.get_future().share();
    SetASocketResolver(GatedResolver);
    int closed = 0;
    {
        TASocket s;
        s.OnSessionClosed = [&](TCustomASocket*, int) { ++closed; };
        s.SetAddr(QStringLiteral("held.invalid"));
        s.SetPort(QStringLiteral("8880"));
        s.Connect();
        EXPECT_EQ(s.State(), wsOpened);
        EXPECT_EQ(ASocketRunningLookups(), 1);
    }
    gate.set_value();
    ASocketJoinLookups();
    EXPECT_EQ(ASocketRunningLookups(), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(closed, 0);
    SetASocketResolver(nullptr);
}

TEST(ASocketTest, UnresolvableHostWithoutErrorHandlerRaisesFromTheLoopNotTheCaller)
{
    const TTestResolver resolver(NoSuchHost);
    TASocket s;
    int closed = 0;
    s.OnSessionClosed = [&](TCustomASocket*, int) { ++closed; };
    s.SetAddr(QStringLiteral("no-such-host.invalid"));
    s.SetPort(QStringLiteral("8880"));
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return closed > 0; }));
    EXPECT_EQ(s.State(), wsClosed);
}

TEST(ASocketTest, ResetByPeerClosesAndReportsOnce)
{
    TScriptServer server({ReadBytes(2), Reset()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    s.SendStr(QByteArray("hi"));
    ASSERT_TRUE(WaitFor([&] { return ev.closed > 0; }));
    // Writing into the reset connection must not report the end a second time.
    s.SendStr(QByteArray("more"));
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.closed, 1);
    EXPECT_EQ(ev.closeError, 10054);
    EXPECT_EQ(s.HSocket(), -1);
}

TEST(ASocketTest, AbortEndsTheConnectionNormallyForThePeer)
{
    TScriptServer server({ReadBytes(2), Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    s.SendStr(QByteArray("hi"));
    ASSERT_TRUE(WaitFor([&] { return server.Received() == "hi"; }));
    s.Abort();
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(ev.closed, 1);
    ASSERT_TRUE(WaitFor([&] { return server.PeerClosed(); }));
    EXPECT_FALSE(server.PeerReset());
}

// A host name is looked up before the socket opens; the states run as with a dotted address.
TEST(ASocketTest, StatesRunTheSameWithAHostName)
{
    const TTestResolver resolver(EveryNameIsLoopback);
    for (const char* host : {"127.0.0.1", "cddb.test"}) {
        TScriptServer server({Silence()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        ev.Watch(&s);
        QList<TSocketState> states;
        s.OnChangeState = [&](TCustomASocket*, TSocketState from, TSocketState to) {
            if (states.isEmpty())
                states << from;
            states << to;
        };
        Aim(s, server, host);
        s.Connect();
        ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; })) << host;
        s.Close();
        EXPECT_EQ(states, (QList<TSocketState>{wsClosed, wsOpened, wsConnecting, wsConnected, wsClosed}))
            << host;
    }
}

TEST(ASocketTest, SendBeforeConnectedReportsNotConnected)
{
    TASocket s;
    Events ev;
    ev.Watch(&s);
    EXPECT_EQ(s.SendStr(QByteArray("x")), -1);
    EXPECT_EQ(s.LastError(), 10057);
    EXPECT_EQ(ev.errors, 1);
    TASocket bare;
    EXPECT_THROW(bare.SendStr(QByteArray("x")), ESocketException);
}

TEST(ASocketTest, NoticesOfAnEarlierSessionAreIgnored)
{
    TScriptServer first({Silence()});
    TScriptServer second({Silence()});
    ASSERT_TRUE(first.Ok() && second.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, first);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    // The data-sent notice of this send is still queued when the session ends.
    s.SendStr(QByteArray("x"));
    s.CloseDelayed();
    s.Close();
    Aim(s, second);
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 2; }));
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.sent, 0);
    // The delayed close of the first session must not end the second.
    EXPECT_EQ(s.State(), wsConnected);
    EXPECT_EQ(ev.closed, 1);
}

// ---- line mode ----

class LineModeTest : public ::testing::TestWithParam<int> {};

TEST_P(LineModeTest, OneEventPerLineAndTheLastLineAtTheEnd)
{
    TScriptServer server({Send("first\r\nsec", GetParam()), Send("ond\r", GetParam()),
                          Send("\nthird\r\nlast", GetParam()), Close()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server, true);
    ASSERT_TRUE(WaitFor([&] { return ev.closed == 1; }));
    EXPECT_EQ(ev.lines, (QList<QByteArray>{"first\r\n", "second\r\n", "third\r\n", "last"}));
}

INSTANTIATE_TEST_SUITE_P(PerWrite, LineModeTest, ::testing::Values(0, 1, 3));

TEST(LineModeLimitsTest, LineWithoutEndIsCappedAndEndsTheConnection)
{
    TScriptServer server({Send(QByteArray(70 * 1024, 'x'))});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server, true);
    ASSERT_TRUE(WaitFor([&] { return ev.closed == 1; }));
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(ev.closeError, WSAEMSGSIZE);
    EXPECT_EQ(ev.errors, 1);
    EXPECT_TRUE(ev.lines.isEmpty());
    EXPECT_EQ(s.RcvdCnt(), 0);
}

TEST(LineModeLimitsTest, SwitchingOnDeliversHeldBytes)
{
    TScriptServer server({Send("a\r\nb\r\n"), Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server, true, false);
    QList<QByteArray> got;
    bool first = true;
    // The first block is taken in line mode, which is then switched off and on again with the
    // second line still held.
    s.OnDataAvailable = [&](TCustomASocket* sock, int) {
        got << sock->ReceiveStr();
        if (first) {
            first = false;
            s.SetLineMode(false);
            s.SetLineMode(true);
        }
    };
    ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (QList<QByteArray>{"a\r\n", "b\r\n"}));
}

// ---- blocking line read ----

// A socket read line by line from a scripted peer, with no handler of its own.
class ReadLineTest : public ::testing::Test {
protected:
    // Connects to server, sends the byte that asks for the first reply and reads one line.
    QByteArray FirstLine(const TScriptServer& server)
    {
        Start(s, ev, server, false, false);
        if (!WaitFor([&] { return ev.connected == 1; }))
            return "<not connected>";
        s.SendStr(QByteArray("!"));
        s.ReadLine(5, line);
        return line;
    }
    TASocket s;
    Events ev;
    QByteArray line;
};

TEST_F(ReadLineTest, LineInPiecesComesWholeAndHalfLineAtTheEndOfTheWait)
{
    TScriptServer server({ReadBytes(1), Send("hello\r\n", 1), ReadBytes(1), Send("half", 1), Silence()});
    ASSERT_TRUE(server.Ok());
    EXPECT_EQ(FirstLine(server), QByteArray("hello\r\n"));
    // The wait for the next line ends, as its time-out would, once the half line is all here.
    QTimer end;
    end.setInterval(5);
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (s.RcvdCnt() == 4)
            s.Terminate();
    });
    end.start();
    s.SendStr(QByteArray("!"));
    s.ReadLine(-10000, line);
    end.stop();
    EXPECT_EQ(line, QByteArray("half"));
    // Nothing more comes: the time-out ends the wait with an empty line.
    s.ReadLine(-20, line);
    EXPECT_TRUE(line.isEmpty());
    s.Close();
    s.ReadLine(1, line);
    EXPECT_EQ(ev.errors, 1);
    EXPECT_TRUE(line.isEmpty());
}

// Lines that arrive together come one a read, in order; what the reads leave held goes to the
// socket's own line handler from the event loop.
TEST_F(ReadLineTest, LinesArrivingTogetherComeOneARead)
{
    TScriptServer server(
        {ReadBytes(1), Send("one\r\ntwo\r\nthree\r\n"), ReadBytes(1), Send("four\r\nfive\r\n"), Silence()});
    ASSERT_TRUE(server.Ok());
    EXPECT_EQ(FirstLine(server), QByteArray("one\r\n"));
    EXPECT_EQ(s.RcvdCnt(), 12);
    s.ReadLine(5, line);
    EXPECT_EQ(line, QByteArray("two\r\n"));
    ev.Watch(&s);
    s.SetLineMode(true);
    ASSERT_TRUE(WaitFor([&] { return ev.lines.size() == 1; }));
    EXPECT_EQ(ev.lines, QList<QByteArray>{"three\r\n"});
    s.SendStr(QByteArray("!"));
    s.ReadLine(5, line);
    EXPECT_EQ(line, QByteArray("four\r\n"));
    ASSERT_TRUE(WaitFor([&] { return ev.lines.size() == 2; }));
    EXPECT_EQ(ev.lines, (QList<QByteArray>{"three\r\n", "five\r\n"}));
    EXPECT_EQ(s.RcvdCnt(), 0);
}

namespace {

// A handler of plain functions that reads its next line itself (as one with captures does below).
QByteArray g_lineReadInHandler;
int g_plainHandlerCalls = 0;

void ReadNextLineInHandler(TCustomASocket* sender, int)
{
    if (++g_plainHandlerCalls > 1)
        return;
    auto* s = static_cast<TASocket*>(sender);
    s->ReceiveStr();
    s->SendStr(QByteArray("!"));
    s->ReadLine(-10000, g_lineReadInHandler);
}

} // namespace

// A handler that, offered a line, asks for the next one with ReadLine: the read swaps the data
// handler out while it runs, and is served while the handler is at work. The line comes back
// as soon as it arrives (at the time-out the read would give back an empty line), and the
// handler, a lambda using what it captured after the read, runs on to its end.
TEST(ReadLineInHandlerTest, TheNextLineComesToAReadInsideTheHandler)
{
    for (const bool plainFunction : {false, true}) {
        SCOPED_TRACE(plainFunction ? "a plain function" : "a lambda with captures");
        TScriptServer server({Send("first\r\n"), ReadBytes(1), Send("second\r\n"), Silence()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        ev.Watch(&s, false);
        QByteArray line;
        QString usedAfter;
        int calls = 0;
        g_lineReadInHandler.clear();
        g_plainHandlerCalls = 0;
        if (plainFunction) {
            s.OnDataAvailable = ReadNextLineInHandler;
        } else {
            const QString first = QStringLiteral("captured "), second = QStringLiteral("after the read");
            s.OnDataAvailable = [&, first, second, padding = QByteArray(512, 'p')](TCustomASocket* sender,
                                                                                   int) {
                if (++calls > 1)
                    return;
                auto* sock = static_cast<TASocket*>(sender);
                sock->ReceiveStr();
                sock->SendStr(QByteArray("!"));
                sock->ReadLine(-10000, line);
                usedAfter = first + second + QString::number(padding.size());
            };
        }
        s.SetLineMode(true);
        Aim(s, server);
        s.Connect();
        ASSERT_TRUE(WaitFor([&] { return calls + g_plainHandlerCalls >= 1 && server.ReceivedSize() == 1; }));
        ASSERT_TRUE(WaitFor([&] { return !line.isEmpty() || !g_lineReadInHandler.isEmpty(); }, 15000));
        EXPECT_EQ(plainFunction ? g_lineReadInHandler : line, QByteArray("second\r\n"));
        if (!plainFunction) {
            EXPECT_EQ(usedAfter, QStringLiteral("captured after the read512"));
        }
        EXPECT_EQ(ev.errors, 0);
        EXPECT_EQ(s.State(), wsConnected);
    }
    g_lineReadInHandler.clear();
}

// ---- bytes read later ----

// Bytes that arrive while nobody reads stay in the socket for the next read. Each test has its
// peer send, waits until the bytes are in the socket and the socket has heard of them, then
// reads.

TEST(UnreadBytesTest, GreetingBeforeTheFirstReadIsKept)
{
    const QByteArray greeting("201 ready\r\n");
    for (const bool byReadLine : {true, false}) {
        TScriptServer server({Deliver(greeting), Silence()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        Start(s, ev, server, false, false);
        ASSERT_TRUE(WaitFor([&] { return ev.connected == 1 && server.Delivered() == greeting.size(); }));
        ASSERT_TRUE(RunPendingEvents());
        QByteArray got;
        if (byReadLine)
            s.ReadLine(5, got);
        else
            got = s.ReceiveStr();
        EXPECT_EQ(got, greeting) << byReadLine;
        EXPECT_EQ(ev.errors, 0) << byReadLine;
    }
}

TEST(UnreadBytesTest, LineBetweenTwoReadLinesIsKept)
{
    TScriptServer server({ReadBytes(1), Send("one\r\n"), ReadBytes(1), Deliver("two\r\n"), Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server, false, false);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    QByteArray line;
    s.SendStr(QByteArray("!"));
    s.ReadLine(5, line);
    EXPECT_EQ(line, QByteArray("one\r\n"));
    s.SendStr(QByteArray("!"));
    ASSERT_TRUE(WaitFor([&] { return server.Delivered() == 5; }));
    ASSERT_TRUE(RunPendingEvents());
    s.ReadLine(5, line);
    EXPECT_EQ(line, QByteArray("two\r\n"));
}

// The peer's end comes behind its last bytes: it is heard of once they are read, in line mode
// or out of it.
TEST(UnreadBytesTest, LinesBeforeThePeersEndAreReadFirst)
{
    for (const bool lineMode : {false, true}) {
        TScriptServer server({Deliver("one\r\ntwo\r\n"), Close()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        Start(s, ev, server, lineMode, false);
        ASSERT_TRUE(WaitFor([&] { return ev.connected == 1 && server.Finished(); })) << lineMode;
        ASSERT_TRUE(RunPendingEvents()) << lineMode;
        EXPECT_EQ(ev.closed, 0) << lineMode;
        QList<QByteArray> lines;
        for (int i = 0; i < 2; ++i) {
            QByteArray line;
            if (lineMode)
                line = s.ReceiveStr();
            else
                s.ReadLine(5, line);
            lines << line;
        }
        EXPECT_EQ(lines, (QList<QByteArray>{"one\r\n", "two\r\n"})) << lineMode;
        ASSERT_TRUE(WaitFor([&] { return ev.closed == 1; })) << lineMode;
        EXPECT_EQ(ev.errors, 0) << lineMode;
    }
}

// A handler that leaves the bytes for later is told once, and again only after it read them,
// however long the loop runs meanwhile.
TEST(UnreadBytesTest, HandlerThatReadsLaterIsToldOnce)
{
    for (const bool lineMode : {false, true}) {
        TScriptServer server({Deliver("abc\r\n"), ReadBytes(1), Send("def\r\n"), Silence()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        int calls = 0;
        AimCounting(s, ev, calls, server, lineMode);
        s.Connect();
        ASSERT_TRUE(WaitFor([&] { return calls >= 1; })) << lineMode;
        RunLoopFor(200);
        EXPECT_EQ(calls, 1) << lineMode;
        EXPECT_EQ(s.ReceiveStr(), QByteArray("abc\r\n")) << lineMode;
        s.SendStr(QByteArray("!"));
        ASSERT_TRUE(WaitFor([&] { return calls >= 2; })) << lineMode;
        RunLoopFor(20);
        EXPECT_EQ(calls, 2) << lineMode;
        EXPECT_EQ(s.ReceiveStr(), QByteArray("def\r\n")) << lineMode;
    }
}
