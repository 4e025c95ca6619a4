// The socket's server side against clients on loopback: a listener announcing connections that
// other sockets take over, and datagram sockets with their senders, broadcasts included.
#include "discdata/asocket/line_asocket.h"
#include "discdata/asocket/winsock.h"
#include "script_server.h"
#include "socket_events.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <vector>

using namespace scriptserver;
using namespace socketevents;

namespace {

// A listener on a free loopback port whose connections are taken over by sessions that answer
// every line with "echo: " and the line.
struct EchoServer {
    TASocket listener;
    std::vector<std::unique_ptr<TASocket>> sessions;
    QList<TSocketState> states;
    int announced = 0, sessionsClosed = 0;
    bool accept = true;

    explicit EchoServer(const QString& proto = QStringLiteral("tcp"))
    {
        listener.OnChangeState = [this](TCustomASocket*, TSocketState, TSocketState to) { states << to; };
        listener.OnSessionAvailable = [this](TCustomASocket*, int) {
            ++announced;
            if (accept)
                TakeOne();
        };
        listener.SetProto(proto);
        listener.SetAddr(QStringLiteral("127.0.0.1"));
        listener.SetPort(QStringLiteral("0"));
    }
    void TakeOne()
    {
        auto session = std::make_unique<TASocket>();
        session->SetLineMode(true);
        session->OnDataAvailable = [](TCustomASocket* s, int) { s->SendStr("echo: " + s->ReceiveStr()); };
        session->OnSessionClosed = [this](TCustomASocket*, int) { ++sessionsClosed; };
        session->Dup(listener.Accept());
        sessions.push_back(std::move(session));
    }
    QString Port() { return listener.GetXPort(); }
};

// A client of the echo server.
struct EchoClient {
    TASocket s;
    Events ev;

    EchoClient(const QString& port)
    {
        ev.Watch(&s);
        s.SetLineMode(true);
        s.SetAddr(QStringLiteral("127.0.0.1"));
        s.SetPort(port);
        s.Connect();
    }
};

QString PortOf(const sockaddr_in& a)
{
    return QString::number(ntohs(a.sin_port));
}

} // namespace

TEST(ASocketListenTest, ListenerAnnouncesEachConnectionAndDupTakesItOver)
{
    EchoServer server;
    server.listener.Listen();
    ASSERT_EQ(server.listener.State(), wsListening);
    EXPECT_EQ(server.states, (QList<TSocketState>{wsOpened, wsBound, wsListening}));
    const QString port = server.Port();
    ASSERT_NE(port, QStringLiteral("0"));
    EchoClient first(port), second(port);
    ASSERT_TRUE(WaitFor([&] { return first.ev.connected == 1 && second.ev.connected == 1; }));
    first.s.SendText(QStringLiteral("one\r\n"));
    second.s.SendText(QStringLiteral("two\r\n"));
    ASSERT_TRUE(WaitFor([&] { return first.ev.lines.size() == 1 && second.ev.lines.size() == 1; }));
    EXPECT_EQ(first.ev.lines, QList<QByteArray>{"echo: one\r\n"});
    EXPECT_EQ(second.ev.lines, QList<QByteArray>{"echo: two\r\n"});
    EXPECT_EQ(server.announced, 2);
    ASSERT_EQ(server.sessions.size(), 2u);
    // Each session is the other end of its client.
    for (const auto& session : server.sessions) {
        EXPECT_EQ(session->State(), wsConnected);
        sockaddr_in peer{}, local{};
        ASSERT_EQ(session->GetPeerName(peer), 0);
        ASSERT_EQ(session->GetSockName(local), 0);
        EXPECT_EQ(PortOf(local), port);
        EXPECT_TRUE(PortOf(peer) == first.s.GetXPort() || PortOf(peer) == second.s.GetXPort());
    }
    first.s.Close();
    ASSERT_TRUE(WaitFor([&] { return server.sessionsClosed == 1; }));
    // The listener goes on listening while its sessions come and go.
    EchoClient third(port);
    ASSERT_TRUE(WaitFor([&] { return third.ev.connected == 1; }));
    third.s.SendText(QStringLiteral("three\r\n"));
    ASSERT_TRUE(WaitFor([&] { return third.ev.lines.size() == 1; }));
    EXPECT_EQ(third.ev.lines, QList<QByteArray>{"echo: three\r\n"});
    EXPECT_EQ(server.announced, 3);
    server.listener.Close();
    EXPECT_EQ(server.listener.State(), wsClosed);
    EXPECT_EQ(second.s.State(), wsConnected);
}

// Like the system's notice, an announcement comes once per connection: a connection nobody
// accepts is not announced again, and the next one waits for the Accept of the first.
TEST(ASocketListenTest, ConnectionIsAnnouncedOnceUntilAccepted)
{
    EchoServer server;
    server.accept = false;
    server.listener.Listen();
    const QString port = server.Port();
    EchoClient first(port);
    ASSERT_TRUE(WaitFor([&] { return server.announced == 1; }));
    EchoClient second(port);
    ASSERT_TRUE(WaitFor([&] { return second.ev.connected == 1; }));
    // The second client's handshake took rounds of the event loop; the listener kept still.
    EXPECT_EQ(server.announced, 1);
    server.TakeOne();
    ASSERT_TRUE(WaitFor([&] { return server.announced == 2; }));
    server.TakeOne();
    first.s.SendText(QStringLiteral("a\r\n"));
    second.s.SendText(QStringLiteral("b\r\n"));
    ASSERT_TRUE(WaitFor([&] { return first.ev.lines.size() == 1 && second.ev.lines.size() == 1; }));
    EXPECT_EQ(first.ev.lines, QList<QByteArray>{"echo: a\r\n"});
    EXPECT_EQ(second.ev.lines, QList<QByteArray>{"echo: b\r\n"});
    EXPECT_EQ(server.announced, 2);
}

TEST(ASocketListenTest, MisuseIsReported)
{
    struct Case {
        const char* name;
        std::function<void(TASocket&)> act;
        const char* message;
    };
    TASocket holder;
    holder.SetAddr(QStringLiteral("127.0.0.1"));
    holder.SetPort(QStringLiteral("0"));
    holder.Listen();
    const QString taken = holder.GetXPort();
    const Case cases[] = {
        {"NoPort",
         [](TASocket& s) {
             s.SetAddr(QStringLiteral("127.0.0.1"));
             s.Listen();
         },
         "listen: port not assigned"},
        {"NoAddress",
         [](TASocket& s) {
             s.SetPort(QStringLiteral("0"));
             s.Listen();
         },
         "listen: address not assigned"},
        {"NoProtocol",
         [](TASocket& s) {
             s.SetAddr(QStringLiteral("127.0.0.1"));
             s.SetPort(QStringLiteral("0"));
             s.SetProto(QString());
             s.Listen();
         },
         "listen: protocol not assigned"},
        {"PortTaken",
         [&](TASocket& s) {
             s.SetAddr(QStringLiteral("127.0.0.1"));
             s.SetPort(taken);
             s.Listen();
         },
         "Error 10048 in function Bind\r\nAddress already in use"},
        {"AcceptWithoutListening", [](TASocket& s) { s.Accept(); }, "not a listening socket"},
        {"DupOfNoSocket", [](TASocket& s) { s.Dup(-1); }, "Error 10022 in function Dup\r\nInvalid argument"},
    };
    for (const Case& c : cases) {
        TASocket s;
        try {
            c.act(s);
            ADD_FAILURE() << c.name;
        } catch (const ESocketException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message)) << c.name;
        }
        EXPECT_EQ(s.State(), wsClosed) << c.name;
        EXPECT_EQ(s.HSocket(), -1) << c.name;
    }
    EXPECT_EQ(holder.State(), wsListening);
}

// ---- datagrams ----

namespace {

// A datagram listener that keeps every datagram with its sender and answers each.
struct DatagramPeer {
    TASocket s;
    QList<QByteArray> datagrams;
    QStringList senders;

    explicit DatagramPeer(const QString& address)
    {
        s.SetProto(QStringLiteral("udp"));
        s.SetAddr(address);
        s.SetPort(QStringLiteral("0"));
        s.OnDataAvailable = [this](TCustomASocket* sock, int) {
            QByteArray data(65536, '\0');
            sockaddr_in from{};
            const int n = sock->ReceiveFrom(data.data(), int(data.size()), from);
            if (n < 0)
                return;
            data.truncate(n);
            datagrams << data;
            senders << ASocketDotted(from.sin_addr.s_addr) + u':' + QString::number(ntohs(from.sin_port));
            const QByteArray answer = "got " + QByteArray::number(n);
            sock->SendTo(from, answer.constData(), int(answer.size()));
        };
    }
};

// A datagram socket sending from the loopback address to address:port, watched by ev.
void StartDatagrams(TASocket& s, Events& ev, const QString& proto, const QString& address,
                    const QString& port)
{
    ev.Watch(&s);
    s.SetProto(proto);
    s.SetLocalAddr(QStringLiteral("127.0.0.1"));
    s.SetAddr(address);
    s.SetPort(port);
    s.Connect();
}

} // namespace

TEST(ASocketDatagramTest, DatagramsKeepTheirBoundsAndTheirSender)
{
    DatagramPeer peer(QStringLiteral("127.0.0.1"));
    peer.s.Listen();
    ASSERT_EQ(peer.s.State(), wsConnected);
    TASocket s;
    Events ev;
    StartDatagrams(s, ev, QStringLiteral("17"), QStringLiteral("127.0.0.1"), peer.s.GetXPort());
    // Nothing to wait for: the socket is ready at once.
    EXPECT_EQ(ev.connected, 1);
    EXPECT_EQ(s.State(), wsConnected);
    const QByteArray large(3000, 'b');
    s.SendStr(QByteArray("one"));
    s.SendStr(large);
    s.SendText(QStringLiteral("three"));
    ASSERT_TRUE(WaitFor([&] { return ev.lines.size() == 3; }));
    EXPECT_EQ(peer.datagrams, (QList<QByteArray>{"one", large, "three"}));
    const QString me = QStringLiteral("127.0.0.1:") + s.GetXPort();
    // The port the system gave the sending end shows as its local port.
    EXPECT_EQ(s.LocalPort(), s.GetXPort());
    EXPECT_EQ(peer.senders, (QStringList{me, me, me}));
    EXPECT_EQ(ev.lines, (QList<QByteArray>{"got 3", "got 3000", "got 5"}));
    EXPECT_GE(ev.sent, 1);
    s.Close();
    EXPECT_EQ(ev.closed, 1);
    EXPECT_EQ(peer.s.State(), wsConnected);
}

// A datagram to the broadcast address, sent from the loopback address, reaches a listener on
// the broadcast address without leaving the machine.
TEST(ASocketDatagramTest, BroadcastReachesAListener)
{
    DatagramPeer peer(QStringLiteral("255.255.255.255"));
    peer.s.Listen();
    TASocket s;
    Events ev;
    StartDatagrams(s, ev, QStringLiteral("udp"), QStringLiteral("255.255.255.255"), peer.s.GetXPort());
    s.SendStr(QByteArray("to all"));
    ASSERT_TRUE(WaitFor([&] { return peer.datagrams.size() == 1; }));
    EXPECT_EQ(peer.datagrams, QList<QByteArray>{"to all"});
    EXPECT_EQ(ev.errors, 0);
}

// An empty datagram is one to read like any other: read by ReceiveStr, it lets the next come.
TEST(ASocketDatagramTest, EmptyDatagramIsReadAndTheNextComes)
{
    DatagramPeer peer(QStringLiteral("127.0.0.1"));
    peer.s.Listen();
    TASocket s;
    Events ev;
    StartDatagrams(s, ev, QStringLiteral("udp"), QStringLiteral("127.0.0.1"), peer.s.GetXPort());
    sockaddr_in me{};
    ASSERT_EQ(s.GetSockName(me), 0);
    EXPECT_EQ(peer.s.SendTo(me, "", 0), 0);
    EXPECT_EQ(peer.s.SendTo(me, "after", 5), 5);
    ASSERT_TRUE(WaitFor([&] { return ev.lines.contains("after"); }));
    EXPECT_EQ(ev.lines, (QList<QByteArray>{"", "after"}));
}

// A datagram the system refuses is reported once and dropped: it is not tried again, and the
// ones behind it still go.
TEST(ASocketDatagramTest, RefusedDatagramIsReportedOnceAndDropped)
{
    const struct {
        const char* name;
        const char* address;
        int size;
        int error;
        bool onError;
    } cases[] = {
        {"TooLarge", "127.0.0.1", 70000, WSAEMSGSIZE, true},
        {"TooLargeRaised", "127.0.0.1", 70000, WSAEMSGSIZE, false},
        {"BroadcastWithoutBroadcast", "127.255.255.255", 5, WSAEACCES, true},
    };
    for (const auto& c : cases) {
        DatagramPeer peer(QStringLiteral("127.0.0.1"));
        peer.s.Listen();
        TASocket s;
        Events ev;
        StartDatagrams(s, ev, QStringLiteral("udp"), QString::fromLatin1(c.address), peer.s.GetXPort());
        if (!c.onError)
            s.OnError = nullptr;
        const QByteArray refused(c.size, 'r');
        for (int i = 1; i <= 2; ++i) {
            try {
                s.SendStr(refused);
                EXPECT_TRUE(c.onError) << c.name;
            } catch (const ESocketException& e) {
                EXPECT_FALSE(c.onError) << c.name;
                EXPECT_EQ(e.Message(), QStringLiteral("Error %1 in function TryToSend failed\r\n%2")
                                           .arg(c.error)
                                           .arg(ASocketErrorDesc(c.error)))
                    << c.name;
            }
            EXPECT_EQ(s.LastError(), c.error) << c.name;
            RunLoopFor(100);
            EXPECT_EQ(ev.errors, c.onError ? i : 0) << c.name;
        }
        EXPECT_EQ(s.State(), wsConnected) << c.name;
        if (c.address == QByteArray("127.0.0.1")) {
            s.SendStr(QByteArray("good"));
            ASSERT_TRUE(WaitFor([&] { return peer.datagrams.size() == 1; })) << c.name;
            EXPECT_EQ(peer.datagrams, QList<QByteArray>{"good"}) << c.name;
        }
    }
}
