// The socket's calls beside connecting and reading against peers on loopback: reverse lookups,
// peeking, flushing, waiting for the end, the event-loop helpers, line-limited sending, the
// time-value helpers, the texts of failures in setting up and closing, and what layers above
// may override.
#include "discdata/asocket/line_asocket.h"
#include "discdata/asocket/winsock.h"
#include "script_server.h"
#include "socket_events.h"

#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <memory>
#include <thread>

using namespace scriptserver;
using namespace socketevents;

// ---- reverse lookups ----

TEST(ASocketReverseLookupTest, NamesOfAnAddressComeFromTheLoop)
{
    const TTestResolver resolver(EveryNameIsLoopback, LoopbackNames);
    struct Case {
        const char* address;
        int error;
        QStringList names;
    };
    const Case cases[] = {
        {" 127.0.0.1 ", 0, {QStringLiteral("korvane.test"), QStringLiteral("alias.test")}},
        {"10.1.2.3", WSAHOST_NOT_FOUND, {}},
    };
    for (const Case& c : cases) {
        TASocket s;
        QList<int> done;
        s.OnDnsLookupDone = [&](TCustomASocket*, int error) { done << error; };
        s.ReverseDnsLookup(QString::fromLatin1(c.address));
        // The answer is a message of its own, never a call back from inside the request.
        EXPECT_TRUE(done.isEmpty()) << c.address;
        ASSERT_TRUE(WaitFor([&] { return !done.isEmpty(); })) << c.address;
        EXPECT_EQ(done, QList<int>{c.error}) << c.address;
        EXPECT_EQ(s.DnsResultList, c.names) << c.address;
        EXPECT_EQ(s.DnsResult(), c.names.value(0)) << c.address;
        EXPECT_EQ(s.LastError(), c.error) << c.address;
    }
    TASocket s;
    try {
        s.ReverseDnsLookup(QStringLiteral("korvane.test"));
        ADD_FAILURE();
    } catch (const ESocketException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ReverseDnsLookup: can't start DNS lookup, error #10022"));
    }
}

// A lookup cancelled, or overtaken by another, reports nothing of its own.
TEST(ASocketReverseLookupTest, CancelledLookupReportsNothing)
{
    const TTestResolver resolver(EveryNameIsLoopback, LoopbackNames);
    TASocket s;
    QList<int> done;
    s.OnDnsLookupDone = [&](TCustomASocket*, int error) { done << error; };
    s.ReverseDnsLookup(QStringLiteral("127.0.0.1"));
    s.CancelDnsLookup();
    s.DnsLookup(QStringLiteral("cddb.test"));
    ASSERT_TRUE(WaitFor([&] { return !done.isEmpty(); }));
    ASocketJoinLookups();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(done, QList<int>{0});
    EXPECT_EQ(s.DnsResultList, QStringList{QStringLiteral("127.0.0.1")});
}

// The socket's own lookup of the host it connects to is not given up for a lookup asked of it
// meanwhile: that one is refused, and the connection goes on.
TEST(ASocketReverseLookupTest, LookupWhileConnectingToAHostNameIsRefused)
{
    const TTestResolver resolver(EveryNameIsLoopback, LoopbackNames);
    TScriptServer server({Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    ev.Watch(&s);
    QList<int> done;
    s.OnDnsLookupDone = [&](TCustomASocket*, int error) { done << error; };
    Aim(s, server, "cddb.test");
    s.Connect();
    s.DnsLookup(QStringLiteral("other.test"));
    s.ReverseDnsLookup(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ev.log, (QStringList{QStringLiteral("error 10036"), QStringLiteral("error 10036")}));
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    EXPECT_EQ(ev.connectError, 0);
    s.Close();
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_TRUE(done.isEmpty());
}

// ---- receiving ----

// A peek shows what waits and takes nothing: the read after it gets the same bytes, in line
// mode the same line.
TEST(ASocketPeekTest, PeekLeavesTheBytesForTheRead)
{
    for (const bool lineMode : {false, true}) {
        TScriptServer server({Send("first\r\n"), ReadLine(), Send("second\r\n"), Silence()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        ev.Watch(&s, false);
        QList<QByteArray> peeked, read;
        s.OnDataAvailable = [&](TCustomASocket* sock, int) {
            QByteArray buffer(100, '\0');
            const int n = sock->PeekData(buffer.data(), int(buffer.size()));
            peeked << buffer.left(std::max(n, 0));
            read << sock->ReceiveStr();
            if (read.size() == 1)
                sock->SendText(QStringLiteral("next\r\n"));
        };
        s.SetLineMode(lineMode);
        Aim(s, server);
        s.Connect();
        ASSERT_TRUE(WaitFor([&] { return read.size() == 2; })) << lineMode;
        EXPECT_EQ(read, (QList<QByteArray>{"first\r\n", "second\r\n"})) << lineMode;
        EXPECT_EQ(peeked, read) << lineMode;
        EXPECT_EQ(s.ReadCount(), 15) << lineMode;
    }
}

// ---- sending ----

// More than the system holds at once: Flush returns with everything handed over.
TEST(ASocketSendTest, FlushSendsEverythingBeforeItReturns)
{
    const QByteArray data(16 * 1024 * 1024, 'f');
    TScriptServer server({ReadBytes(int(data.size())), Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    s.SendStr(data);
    s.Flush();
    EXPECT_TRUE(s.AllSent());
    EXPECT_EQ(s.State(), wsConnected);
    ASSERT_TRUE(WaitFor([&] { return server.ReceivedSize() == data.size(); }));
    EXPECT_EQ(server.Received(), data);
    ASSERT_TRUE(WaitFor([&] { return ev.sent == 1; }));
}

// In line-limited mode the socket sends LineLimit lines, then holds the rest until the count
// is reset; a close switches the mode off.
TEST(ASocketSendTest, LineLimitedSendStopsAtTheLimit)
{
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + QByteArray::number(i) + '\n';
    const int cut = int(lines.indexOf("line 24"));
    TScriptServer server({ReadBytes(cut), Send("held\r\n"), ReadBytes(int(lines.size()) - cut), Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    s.SetLineLimitedSend(true);
    EXPECT_EQ(s.LineLimit, 24);
    s.SendStr(lines);
    EXPECT_EQ(s.LineLimitCount(), 24);
    EXPECT_FALSE(s.AllSent());
    // The peer answers once it has the 24 lines; by then the socket had every chance to send.
    ASSERT_TRUE(WaitFor([&] { return ev.lines.size() == 1; }));
    EXPECT_EQ(server.Received(), lines.left(cut));
    EXPECT_EQ(ev.sent, 0);
    s.ResetLineLimitCount();
    ASSERT_TRUE(WaitFor([&] { return server.Received() == lines; }));
    ASSERT_TRUE(WaitFor([&] { return ev.sent == 1; }));
    EXPECT_EQ(s.LineLimitCount(), 6);
    s.Close();
    EXPECT_FALSE(s.LineLimitedSend());
    EXPECT_EQ(s.LineLimit, 24);
}

// A long queue goes out a slice a turn of the loop, so that the window's other work runs while
// it drains; every byte arrives, in order.
TEST(ASocketSendTest, ALongQueueGoesOutASliceATurnOfTheLoop)
{
    const QByteArray data = [] {
        QByteArray d(16 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < d.size(); ++i)
            d[i] = char(i * 7 + (i >> 16));
        return d;
    }();
    TScriptServer server({ReadBytes(int(data.size())), Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    qint64 sinceTurn = 0, longest = 0;
    int turns = 0;
    s.OnSendData = [&](TCustomASocket*, int n) {
        sinceTurn += n;
        longest = std::max(longest, sinceTurn);
    };
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        sinceTurn = 0;
        ++turns;
    });
    turn.start();
    EXPECT_EQ(s.SendStr(data), data.size());
    // The first slice went from the call; the loop takes over from here.
    sinceTurn = 0;
    ASSERT_TRUE(WaitFor([&] { return server.ReceivedSize() == data.size(); }, 60000));
    EXPECT_LE(longest, TCustomASocket::SendSlice + 1514);
    EXPECT_GE(turns, int(data.size() / TCustomASocket::SendSlice) - 1);
    EXPECT_TRUE(server.Received() == data);
    ASSERT_TRUE(WaitFor([&] { return ev.sent == 1; }));
    EXPECT_EQ(ev.errors, 0);
}

// Sending after the socket's own Shutdown(1) is refused for good: told once as what it is (not
// a reset by the peer), with or without an error handler, and the session goes on receiving
// until the peer ends it; nothing keeps trying in the background.
TEST(ASocketSendTest, SendAfterOwnShutdownIsToldOnceAndTheSessionGoesOn)
{
    for (const bool handler : {true, false}) {
        SCOPED_TRACE(handler ? "with OnError" : "without OnError");
        TScriptServer server({ReadLine(), Send("still here\r\n"), Silence()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        Start(s, ev, server, true);
        if (!handler)
            s.OnError = nullptr;
        ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
        s.SendStr(QByteArray("hello\r\n"));
        ASSERT_TRUE(WaitFor([&] { return server.Received() == "hello\r\n"; }));
        s.Shutdown(1);
        QString message;
        try {
            s.SendStr(QByteArray("more"));
        } catch (const ESocketException& e) {
            message = e.Message();
        }
        EXPECT_EQ(s.LastError(), 10058);
        EXPECT_EQ(s.State(), wsConnected);
        EXPECT_TRUE(s.AllSent());
        // The peer's line still comes, then its end (it ends once it saw the socket's).
        ASSERT_TRUE(WaitFor([&] { return ev.closed == 1; }));
        RunLoopFor(100);
        EXPECT_EQ(ev.lines, QList<QByteArray>{"still here\r\n"});
        EXPECT_EQ(ev.errors, handler ? 1 : 0);
        EXPECT_EQ(message, handler ? QString()
                                   : QStringLiteral("Error 10058 in function TryToSend failed\r\n"
                                                    "Can't send after socket shutdown"));
        EXPECT_EQ(ev.closed, 1);
        EXPECT_EQ(ev.closeError, 0);
        EXPECT_EQ(server.Received(), QByteArray("hello\r\n"));
    }
}

// ---- waiting ----

// WaitForClose returns once the peer has ended the session, its last bytes read, whether it is
// called from the loop or from a handler still at work on earlier data.
TEST(ASocketWaitTest, WaitForCloseReturnsAtThePeersEnd)
{
    for (const bool fromHandler : {false, true}) {
        TScriptServer server({Send("first\r\n"), ReadLine(), Send("last words\r\n", 1), Close()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        ev.Watch(&s, false);
        bool returned = false;
        s.OnDataAvailable = [&](TCustomASocket* sock, int) {
            ev.lines << sock->ReceiveStr();
            if (ev.lines.size() == 1) {
                sock->SendText(QStringLiteral("go\r\n"));
                if (fromHandler) {
                    sock->WaitForClose();
                    returned = true;
                }
            }
        };
        s.SetLineMode(true);
        Aim(s, server);
        // Turns a wait that never ends into a failure.
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [&] { s.Abort(); });
        failsafe.start(10000);
        s.Connect();
        if (!fromHandler) {
            ASSERT_TRUE(WaitFor([&] { return ev.lines.size() == 1; }));
            s.WaitForClose();
            returned = true;
        }
        ASSERT_TRUE(WaitFor([&] { return returned; })) << fromHandler;
        EXPECT_EQ(ev.lines, (QList<QByteArray>{"first\r\n", "last words\r\n"})) << fromHandler;
        EXPECT_EQ(ev.closed, 1) << fromHandler;
        EXPECT_EQ(ev.closeError, 0) << fromHandler;
        EXPECT_TRUE(failsafe.isActive()) << fromHandler;
        EXPECT_EQ(s.State(), wsClosed) << fromHandler;
    }
}

// A handler that leaves its bytes for later is told once; WaitForClose still sees the peer's end
// behind them and returns (the bytes go with the session) instead of waiting on. In line mode
// the line held is offered a last time as the session ends.
TEST(ASocketWaitTest, WaitForCloseSeesTheEndBehindBytesLeftForLater)
{
    for (const bool lineMode : {false, true}) {
        SCOPED_TRACE(lineMode ? "line mode" : "bytes");
        TScriptServer server({Deliver("one line\r\n"), Close()});
        ASSERT_TRUE(server.Ok());
        TASocket s;
        Events ev;
        int calls = 0;
        AimCounting(s, ev, calls, server, lineMode);
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [&] { s.Abort(); });
        failsafe.start(10000);
        s.Connect();
        ASSERT_TRUE(WaitFor([&] { return calls == 1 && server.Finished(); }));
        s.WaitForClose();
        EXPECT_TRUE(failsafe.isActive());
        EXPECT_EQ(calls, lineMode ? 2 : 1);
        EXPECT_EQ(ev.closed, 1);
        EXPECT_EQ(ev.closeError, 0);
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_EQ(ev.errors, 0);
    }
}

TEST(ASocketWaitTest, ProcessMessagesRunsWhatIsPending)
{
    TScriptServer server({Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    // The data-sent notice and the delayed close are messages the socket posted itself.
    s.SendStr(QByteArray("x"));
    s.CloseDelayed();
    EXPECT_EQ(ev.sent, 0);
    s.ProcessMessages();
    EXPECT_EQ(ev.sent, 1);
    EXPECT_EQ(ev.closed, 1);
    EXPECT_EQ(s.State(), wsClosed);
}

// A socket made on a thread of its own runs there on that thread's loop, which MessageLoop
// runs until the thread is told to quit.
TEST(ASocketWaitTest, MessageLoopRunsASocketOnItsOwnThread)
{
    TScriptServer server({Send("hello\r\n"), ReadLine(), Close()});
    ASSERT_TRUE(server.Ok());
    QList<QByteArray> lines;
    int closed = 0;
    bool sameThread = true;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        TASocket s;
        s.SetLineMode(true);
        s.OnDataAvailable = [&](TCustomASocket* sock, int) {
            sameThread = sameThread && QThread::currentThread() == sock->thread();
            lines << sock->ReceiveStr();
            sock->SendText(QStringLiteral("bye\r\n"));
        };
        s.OnSessionClosed = [&](TCustomASocket*, int) {
            ++closed;
            QThread::currentThread()->quit();
        };
        Aim(s, server);
        s.Connect();
        s.MessageLoop();
    }));
    thread->start();
    const bool finished = WaitFor([&] { return thread->isFinished(); });
    if (!finished) {
        thread->quit();
        thread->wait();
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(lines, QList<QByteArray>{"hello\r\n"});
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(sameThread);
    EXPECT_EQ(server.Received(), QByteArray("bye\r\n"));
}

// ---- time values ----

TEST(ASocketTimerTest, SetComparedAndCleared)
{
    TASocket s;
    const struct {
        timeval a, b;
        bool set, equal;
    } cases[] = {
        {{0, 0}, {0, 0}, false, true},
        {{0, 1}, {0, 1}, true, true},
        {{1, 0}, {1, 1}, true, false},
        {{2, 5}, {3, 5}, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.TimerIsSet(c.a), c.set);
        EXPECT_EQ(s.TimerCmp(c.a, c.b, false), c.equal);
        EXPECT_EQ(s.TimerCmp(c.a, c.b, true), !c.equal);
        timeval t = c.a;
        s.TimerClear(t);
        EXPECT_FALSE(s.TimerIsSet(t));
    }
}

// ---- failures in setting up and closing ----

namespace {

// A datagram socket bound to a free loopback port.
void ListenForDatagrams(TASocket& s)
{
    s.SetProto(QStringLiteral("udp"));
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QStringLiteral("0"));
    s.Listen();
}

} // namespace

TEST(ASocketFailureTextTest, EachSaysWhereItFailed)
{
    TASocket holder;
    ListenForDatagrams(holder);
    const QString taken = holder.GetXPort();
    int spare = -1;
    const struct {
        const char* name;
        std::function<void(TASocket&)> act;
        QString message;
    } cases[] = {
        {"LingerWithoutASocket",
         [](TASocket& s) {
             s.LingerTimeout = 5;
             s.SetLingerOption();
         },
         QStringLiteral("Cannot set linger option at this time")},
        {"BindToAnAddressNotHere",
         [](TASocket& s) {
             s.SetLocalAddr(QStringLiteral("192.0.2.1"));
             s.SetAddr(QStringLiteral("127.0.0.1"));
             s.SetPort(QStringLiteral("9"));
             s.Connect();
         },
         QStringLiteral("winsock.bind failed, error #10049")},
        {"DatagramsFromAPortTaken",
         [&](TASocket& s) {
             s.SetProto(QStringLiteral("udp"));
             s.SetLocalAddr(QStringLiteral("127.0.0.1"));
             s.SetLocalPort(taken);
             s.SetAddr(QStringLiteral("127.0.0.1"));
             s.SetPort(QStringLiteral("9"));
             s.Connect();
         },
         QStringLiteral("winsock.bind failed, error #10048")},
        // A descriptor closed behind the socket's back: the session still ends.
        {"CloseOfADescriptorGone",
         [](TASocket& s) {
             ListenForDatagrams(s);
             ::close(s.HSocket());
             s.Close();
         },
         QStringLiteral("Error 10009 in function Disconnect (closesocket)\r\nBad file number")},
        {"DupOverADescriptorGone",
         [&](TASocket& s) {
             ListenForDatagrams(s);
             spare = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
             ::close(s.HSocket());
             s.Dup(spare);
         },
         QStringLiteral("Error 10009 in function Dup (closesocket)\r\nBad file number")},
    };
    for (const auto& c : cases) {
        TASocket s;
        int closed = 0;
        s.OnSessionClosed = [&](TCustomASocket*, int) { ++closed; };
        try {
            c.act(s);
            ADD_FAILURE() << c.name;
        } catch (const ESocketException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
        EXPECT_EQ(s.State(), wsClosed) << c.name;
        EXPECT_EQ(s.HSocket(), -1) << c.name;
        EXPECT_LE(closed, 1) << c.name;
    }
    // The handle Dup refused is still its caller's.
    ASSERT_GE(spare, 0);
    EXPECT_EQ(::close(spare), 0);
}

// Set on an open connection, the linger option reaches the system.
TEST(ASocketFailureTextTest, LingerOptionOfAnOpenConnection)
{
    TScriptServer server({Silence()});
    ASSERT_TRUE(server.Ok());
    TASocket s;
    Events ev;
    Start(s, ev, server);
    ASSERT_TRUE(WaitFor([&] { return ev.connected == 1; }));
    s.LingerTimeout = 7;
    s.SetLingerOption();
    linger l{};
    socklen_t len = sizeof l;
    ASSERT_EQ(::getsockopt(s.HSocket(), SOL_SOCKET, SO_LINGER, &l, &len), 0);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_EQ(l.l_linger, 7);
    EXPECT_EQ(ev.errors, 0);
}

// A socket would never hear of its descriptor on a thread without an event loop: it refuses to
// start there, and nothing stays open.
TEST(ASocketFailureTextTest, ThreadWithoutEventLoopIsRefused)
{
    // The handle Dup is refused stays the caller's.
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct Case {
        const char* name;
        const char* proto;
        enum { Connect, Listen, Dup } call;
        const char* function;
    };
    const Case cases[] = {
        {"Connect", "tcp", Case::Connect, "WSAAsyncSelect"},
        {"Datagrams", "udp", Case::Connect, "WSAAsyncSelect"},
        {"Listen", "tcp", Case::Listen, "WSAASyncSelect"},
        {"Dup", "tcp", Case::Dup, "WSAAsyncSelect"},
    };
    for (const auto& c : cases) {
        QString message;
        TSocketState state = wsInvalidState;
        int held = 0;
        std::thread([&] {
            TASocket s;
            s.SetProto(QString::fromLatin1(c.proto));
            s.SetAddr(QStringLiteral("127.0.0.1"));
            s.SetPort(QStringLiteral("0"));
            try {
                if (c.call == Case::Connect)
                    s.Connect();
                else if (c.call == Case::Listen)
                    s.Listen();
                else
                    s.Dup(handle);
            } catch (const ESocketException& e) {
                message = e.Message();
            }
            state = s.State();
            held = s.HSocket();
        }).join();
        EXPECT_EQ(message, QStringLiteral("Error 10022 in function %1\r\nInvalid argument")
                               .arg(QString::fromLatin1(c.function)))
            << c.name;
        EXPECT_EQ(state, wsClosed) << c.name;
        EXPECT_EQ(held, -1) << c.name;
    }
    EXPECT_EQ(::close(handle), 0);
}

// ---- what layers above override ----

namespace {

// Records each overridable call that reaches it.
class TRecordingSocket : public TASocket {
public:
    mutable QStringList calls;
    void SetRemotePort(const QString& value) override
    {
        calls << QStringLiteral("SetRemotePort ") + value;
        TASocket::SetRemotePort(value);
    }
    void SetProto(const QString& value) override
    {
        calls << QStringLiteral("SetProto ") + value;
        TASocket::SetProto(value);
    }
    QString GetPeerAddr() override { return Called(QStringLiteral("GetPeerAddr")); }
    QString GetPeerPort() override { return Called(QStringLiteral("GetPeerPort")); }
    QString GetXPort() override { return Called(QStringLiteral("GetXPort")); }
    bool TimerIsSet(const timeval&) const override
    {
        calls << QStringLiteral("TimerIsSet");
        return true;
    }
    bool TimerCmp(const timeval&, const timeval&, bool) const override
    {
        calls << QStringLiteral("TimerCmp");
        return true;
    }
    void TimerClear(timeval&) const override { calls << QStringLiteral("TimerClear"); }
    int SendStr(const TASocketText& text) override
    {
        calls << QStringLiteral("SendStr ") + QString::fromLatin1(text);
        return int(text.size());
    }

private:
    QString Called(const QString& name)
    {
        calls << name;
        return name;
    }
};

} // namespace

TEST(ASocketOverrideTest, CallsThroughTheBaseReachTheOverride)
{
    TRecordingSocket recording;
    TCustomASocket& s = recording;
    s.SetPort(QStringLiteral("8880"));
    s.SetProto(QStringLiteral("udp"));
    EXPECT_EQ(s.GetPeerAddr(), QStringLiteral("GetPeerAddr"));
    EXPECT_EQ(s.GetPeerPort(), QStringLiteral("GetPeerPort"));
    EXPECT_EQ(s.GetXPort(), QStringLiteral("GetXPort"));
    timeval t{1, 2};
    s.TimerIsSet(t);
    s.TimerCmp(t, t, false);
    s.TimerClear(t);
    EXPECT_EQ(s.SendText(QStringLiteral("text")), 4);
    EXPECT_EQ(s.SendStr(QStringLiteral("latin")), 5);
    // The layer's own override hides no way of calling it: text and bytes alike.
    EXPECT_EQ(recording.SendStr(QStringLiteral("text")), 4);
    EXPECT_EQ(recording.SendStr(QByteArray("bytes")), 5);
    EXPECT_EQ(
        recording.calls,
        (QStringList{QStringLiteral("SetRemotePort 8880"), QStringLiteral("SetProto udp"),
                     QStringLiteral("GetPeerAddr"), QStringLiteral("GetPeerPort"), QStringLiteral("GetXPort"),
                     QStringLiteral("TimerIsSet"), QStringLiteral("TimerCmp"), QStringLiteral("TimerClear"),
                     QStringLiteral("SendStr text"), QStringLiteral("SendStr latin"),
                     QStringLiteral("SendStr text"), QStringLiteral("SendStr bytes")}));
    EXPECT_EQ(s.Port(), QStringLiteral("8880"));
    EXPECT_EQ(s.Proto(), QStringLiteral("udp"));
}
