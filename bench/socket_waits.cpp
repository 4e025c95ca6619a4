// The socket component as a caller uses it, against a peer on loopback (a thread of this
// program): how long a queue of MB megabytes (100 and 400 by default) takes to drain to a peer
// that reads only once everything is queued, and the longest time the event loop was held
// meanwhile; the processor time WaitForClose takes while the peer is silent for two seconds and
// when the peer ends behind bytes the handler leaves for later; how often a send that can never
// go (after the socket's own Shutdown(1)) is reported in a second; and when a ReadLine made
// inside a data handler returns for a line that comes after 300 ms.
#include "bench/event_loop_stall.h"
#include "discdata/asocket/line_asocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A loopback peer on a thread: takes one connection and runs play on it.
class TPeer {
public:
    explicit TPeer(std::function<void(int fd)> play) : m_play(std::move(play))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_play(fd);
            ::close(fd);
        });
    }
    ~TPeer()
    {
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }

private:
    std::function<void(int)> m_play;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Runs the event loop, sleeping while nothing happens, until done() holds or ms pass.
bool WaitFor(const std::function<bool()>& done, int ms = 60000)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

void Connect(TASocket& s, int port)
{
    s.SetAddr(QStringLiteral("127.0.0.1"));
    s.SetPort(QString::number(port));
    bool connected = false;
    s.OnSessionConnected = [&](TCustomASocket*, int) { connected = true; };
    s.Connect();
    WaitFor([&] { return connected; });
    s.OnSessionConnected = nullptr;
}

void Drain(TStallWatch& watch, int megabytes)
{
    const qint64 total = qint64(megabytes) << 20;
    std::atomic<bool> read{false};
    std::atomic<qint64> got{0};
    TPeer peer([&](int fd) {
        while (!read)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<char> buffer(1 << 20);
        while (got < total) {
            const ssize_t r = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (r <= 0)
                break;
            got += r;
        }
    });
    TASocket s;
    Connect(s, peer.Port());
    const QByteArray block(64 << 20, 'd');
    for (qint64 queued = 0; queued < total; queued += block.size())
        s.SendStr(block.left(int(std::min<qint64>(block.size(), total - queued))));
    QElapsedTimer t;
    const double stall = watch.Run(
        [&] {
            t.start();
            read = true;
        },
        [&] { return got >= total; });
    std::printf("drain %4d MB: %8.0f ms, loop held at most %6.1f ms (%.1f ms processor time)\n", megabytes,
                double(t.nsecsElapsed()) / 1e6, stall, watch.LongestCpu());
    s.Close();
}

void WaitForCloseCpu()
{
    {
        // Silent for two seconds, then the end.
        TPeer peer([](int) { std::this_thread::sleep_for(std::chrono::seconds(2)); });
        TASocket s;
        Connect(s, peer.Port());
        QElapsedTimer t;
        t.start();
        const double cpu = ThreadCpuMs();
        s.WaitForClose();
        std::printf("WaitForClose, peer silent then ending: %6.0f ms, %6.1f ms processor time\n",
                    double(t.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu);
    }
    {
        // A line the handler leaves for later, then the end after a second.
        TPeer peer([](int fd) {
            ::send(fd, "one line\r\n", 10, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        TASocket s;
        int calls = 0;
        s.OnDataAvailable = [&](TCustomASocket*, int) { ++calls; };
        Connect(s, peer.Port());
        QElapsedTimer t;
        t.start();
        const double cpu = ThreadCpuMs();
        s.WaitForClose();
        std::printf("WaitForClose, bytes left for later, end after 1 s: %6.0f ms, %6.1f ms processor time, "
                    "handler told %d time(s)\n",
                    double(t.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu, calls);
    }
}

void SendAfterShutdown()
{
    TPeer peer([](int fd) {
        char c;
        pollfd p{fd, POLLIN, 0};
        // Until the socket's end of sending, then a second more.
        while (::poll(&p, 1, 5000) > 0 && ::recv(fd, &c, 1, 0) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
    });
    TASocket s;
    Connect(s, peer.Port());
    int errors = 0;
    s.OnError = [&](TCustomASocket*) { ++errors; };
    s.Shutdown(1);
    s.SendStr(QByteArray("x"));
    const double cpu = ThreadCpuMs();
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("send after Shutdown(1): reported %d time(s) in %.0f ms (error %d), %.1f ms processor time, "
                "state %d\n",
                errors, double(t.nsecsElapsed()) / 1e6, s.LastError(), ThreadCpuMs() - cpu, int(s.State()));
    s.Close();
}

void ReadLineInHandler()
{
    TPeer peer([](int fd) {
        ::send(fd, "first\r\n", 7, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::send(fd, "second\r\n", 8, MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    });
    TASocket s;
    QByteArray line;
    double took = -1;
    bool done = false;
    s.SetLineMode(true);
    s.OnDataAvailable = [&, label = QString(64, QLatin1Char('x'))](TCustomASocket* sender, int) {
        if (done)
            return;
        done = true;
        auto* sock = static_cast<TASocket*>(sender);
        sock->ReceiveStr();
        QElapsedTimer t;
        t.start();
        sock->ReadLine(-2000, line);
        took = double(t.nsecsElapsed()) / 1e6 + 0 * label.size();
    };
    Connect(s, peer.Port());
    WaitFor([&] { return took >= 0; });
    std::printf("ReadLine(-2000) inside the handler, line after 300 ms: returned after %.0f ms with \"%s\"\n",
                took, line.trimmed().constData());
    s.Close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100, 400};
    TStallWatch watch;
    for (const int mb : sizes)
        Drain(watch, mb);
    WaitForCloseCpu();
    SendAfterShutdown();
    ReadLineInHandler();
    return 0;
}
