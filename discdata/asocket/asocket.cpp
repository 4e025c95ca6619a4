/*
 * TCustomASocket drives a non-blocking IPv4 descriptor from its thread's event loop: two
 * QSocketNotifiers report readability and writability, and messages posted to the object (select
 * notices, lookup results, delayed close, release) come back through event and WndProc. Connect,
 * Listen or Dup start a session by raising m_session through NewSession, and posted notices carry
 * that number, so notices from an ended session are ignored. InternalClose and EndSession end a
 * session, report SessionClosed at most once and reset the properties through AssignDefaultValue.
 * Host names are resolved on worker threads kept by TLookupThreads, with a TASocketLookup shared
 * between worker and socket. Outgoing bytes wait in a queue of TBuffer chunks that drains in
 * limited slices, while incoming bytes are offered through OnDataAvailable until a handler reads
 * them.
 */
#include "discdata/asocket/asocket.h"

#include "platform/window_message.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

// A host-name lookup in flight. The worker posts its result only while the socket still
// wants it; the socket clears target under the lock before it goes.
struct TASocketLookup {
    // Guards target, error, addresses and names between the worker thread and the socket's thread.
    std::mutex lock;
    QObject* target = nullptr;
    // Sent back as the WParam of the posted result, so a result from a lookup that was cancelled
    // or replaced no longer matches m_lookup and is ignored.
    quint64 id = 0;
    int error = 0;
    std::vector<uint32_t> addresses;
    QStringList names;
    QString host;
    // Set by the worker as its last step, after posting, so Start can join finished threads
    // without waiting long.
    std::atomic<bool> done{false};
};

namespace {

// Raised before use, so the first id is 1 and ids are never 0.
std::atomic<quint64> g_nextLookupId{0};

// A resolver call cannot be interrupted: a lookup whose socket has gone runs to its end on its
// own state, and its thread is joined later, never waited for by the window. The finished ones
// are joined whenever a lookup starts, the rest when the application ends.
class TLookupThreads {
public:
    // Joins whatever lookups are left when the static object is destroyed.
    ~TLookupThreads() { JoinAll(); }

    void Start(const std::shared_ptr<TASocketLookup>& lookup, std::function<void()> work)
    {
        std::vector<std::thread> finished;
        std::lock_guard<std::mutex> guard(m_lock);
        // Registers the exit join once, and only after an application object exists, so threads
        // are joined when the application ends.
        if (!m_joinAtExit && QCoreApplication::instance()) {
            m_joinAtExit = true;
            qAddPostRoutine([] { ASocketJoinLookups(); });
        }
        // Only threads whose lookup is done are joined; a thread still inside the resolver is left
        // running.
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->first->done) {
                it->second.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        // The worker holds its own shared_ptr to the lookup, so its state outlives a socket that
        // has gone.
        m_threads.emplace_back(lookup, std::thread(std::move(work)));
    }
    void JoinAll()
    {
        // The threads are swapped out under the lock and joined outside it, so Start and Running
        // on another thread are not held up while the joins wait.
        std::vector<std::pair<std::shared_ptr<TASocketLookup>, std::thread>> threads;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            threads.swap(m_threads);
        }
        for (auto& t : threads)
            t.second.join();
    }
    int Running()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return int(
            std::count_if(m_threads.begin(), m_threads.end(), [](const auto& t) { return !t.first->done; }));
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<std::shared_ptr<TASocketLookup>, std::thread>> m_threads;
    bool m_joinAtExit = false;
};

TLookupThreads g_lookupThreads;

// Converts the current errno with WinsockErrorOf.
int ErrnoError()
{
    return WinsockErrorOf(errno);
}

// A send refused with EPIPE: after the socket's own end of sending (Shutdown, or the connection
// still standing with its sending shut down behind the component's back) it is that; otherwise
// the peer reset the connection.
int SendErrorOf(int fd, int err, bool sendingShut)
{
    // Errors other than EPIPE are converted unchanged.
    if (err != EPIPE)
        return WinsockErrorOf(err);
    tcp_info info{};
    socklen_t len = sizeof info;
    // A TCP state other than TCP_CLOSE means the connection still stands, so only sending was shut
    // down.
    if (sendingShut ||
        (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state != TCP_CLOSE))
        return WSAESHUTDOWN;
    return WSAECONNRESET;
}

} // namespace

TCustomASocket::TCustomASocket(QObject* owner) : QObject(owner)
{
    AssignDefaultValue();
    ASocketSocketCreated();
}

TCustomASocket::~TCustomASocket()
{
    // While this is set, InternalClose and EndSession report neither SessionClosed nor a close
    // error.
    m_destroying = true;
    // What is left of this object is the base: no handler may see it go.
    OnChangeState = nullptr;
    // Cancelled first, so the worker never posts to an object that is being destroyed.
    CancelLookup();
    if (m_state != wsClosed || m_hSocket >= 0)
        InternalClose(false, 0);
    // Deletes notifiers left when no close ran; afterwards both pointers are null.
    DropNotifiers();
    ASocketSocketDestroyed();
}

// Runs at construction and again from EndSession after each session. Addr and Port lose their
// assigned flags, so the next Connect needs SetAddr and SetRemotePort again; the setters accept
// the same text because their early return needs the flag set.
void TCustomASocket::AssignDefaultValue()
{
    m_remoteAddress = 0;
    m_remotePort = 0;
    m_proto = QStringLiteral("tcp");
    m_protoNumber = 6;
    m_protoAssigned = true;
    m_protoResolved = false;
    m_localPort = QStringLiteral("0");
    m_localAddr = QStringLiteral("0.0.0.0");
    m_hSocket = -1;
    m_state = wsClosed;
    LingerOnOff = wsLingerOn;
    LingerTimeout = 0;
    FlushTimeout = 60;
    m_allSent = true;
    m_addrAssigned = m_addrResolved = false;
    m_portAssigned = m_portResolved = false;
    m_datagram = false;
    m_lineLimited = false;
    m_lineCount = 0;
    LineLimit = 24;
}

void TCustomASocket::SetAddr(const QString& value)
{
    // Returns early only when the text is unchanged and already assigned.
    if (value == m_addr && m_addrAssigned)
        return;
    if (m_state != wsClosed) {
        RaiseException(QStringLiteral("Cannot change Addr if not closed"));
        return;
    }
    m_addr = value.trimmed();
    // An empty or blank address stays unassigned, which ReadyFor then reports.
    m_addrAssigned = !m_addr.isEmpty();
    // The address is resolved again on the next Connect or Listen.
    m_addrResolved = false;
}

void TCustomASocket::SetRemotePort(const QString& value)
{
    if (value == m_port && m_portAssigned)
        return;
    if (m_state != wsClosed) {
        RaiseException(QStringLiteral("Cannot change Port if not closed"));
        return;
    }
    m_port = value.trimmed();
    m_portAssigned = !m_port.isEmpty();
    m_portResolved = false;
}

void TCustomASocket::SetProto(const QString& value)
{
    if (value == m_proto && m_protoAssigned)
        return;
    if (m_state != wsClosed) {
        RaiseException(QStringLiteral("Cannot change Proto if not closed"));
        return;
    }
    m_proto = value.trimmed();
    m_protoAssigned = !m_proto.isEmpty();
    m_protoResolved = false;
}

void TCustomASocket::SetLocalAddr(const QString& value)
{
    if (m_state != wsClosed) {
        RaiseException(QStringLiteral("Cannot change LocalAddr if not closed"));
        return;
    }
    // An empty text means any local address.
    m_localAddr = value.isEmpty() ? QStringLiteral("0.0.0.0") : value;
}

void TCustomASocket::SetLocalPort(const QString& value)
{
    if (m_state != wsClosed) {
        RaiseException(QStringLiteral("Cannot change LocalPort if not closed"));
        return;
    }
    m_localPort = value;
}

void TCustomASocket::SetSendFlags(int flags)
{
    if (flags == wsSendNormal || flags == wsSendUrgent)
        m_sendFlags = TSocketSendFlags(flags);
    else
        RaiseException(QStringLiteral("Invalid SendFlags"));
}

// ---- connecting ----

bool TCustomASocket::ReadyFor(const char* inUse, const char* noPort, const char* noAddr, const char* noProto)
{
    // Checked in this order and only the first problem is raised: a closed socket with neither
    // port nor address reports the missing port.
    const char* problem = m_state != wsClosed ? inUse
                          : !m_portAssigned   ? noPort
                          : !m_addrAssigned   ? noAddr
                          : !m_protoAssigned  ? noProto
                                              : nullptr;
    if (!problem)
        return true;
    // RaiseException throws unless OnError is set; in that case it returns after the handler and
    // the caller gets false.
    RaiseException(QString::fromLatin1(problem));
    return false;
}

bool TCustomASocket::ReadyToConnect()
{
    return ReadyFor("Connect: Socket already in use", "Connect: No Port Specified",
                    "Connect: No IP Address Specified", "Connect: No Protocol Specified");
}

bool TCustomASocket::ReadyToListen()
{
    return ReadyFor("listen: socket is already in use", "listen: port not assigned",
                    "listen: address not assigned", "listen: protocol not assigned");
}

void TCustomASocket::ResolveProtoAndPort()
{
    ASocketGetProc("");
    if (!m_protoResolved) {
        // The protocol is resolved once per assignment. UDP selects datagram mode, and any other
        // protocol number is handled as a stream.
        m_protoNumber = ASocketResolveProto(m_proto);
        m_protoResolved = true;
    }
    m_datagram = m_protoNumber == IPPROTO_UDP;
    if (!m_portResolved) {
        // The port is resolved by name together with the protocol name, once per assignment.
        m_remotePort = ASocketResolvePort(m_port, m_proto);
        m_portResolved = true;
    }
}

void TCustomASocket::Connect()
{
    if (!ReadyToConnect())
        return;
    ResolveProtoAndPort();
    // The new session number makes notices still queued from an earlier session stale.
    NewSession();
    if (m_addrResolved) {
        ConnectTo(m_remoteAddress);
        return;
    }
    if (m_addr.size() > 256) {
        // The same limit the blocking resolver keeps.
        ASocketResolveHost(m_addr);
    }
    // A dotted address is resolved at once on this thread, without a lookup thread.
    if (ASocketIsDottedIP(m_addr)) {
        m_remoteAddress = ASocketResolveHost(m_addr);
        m_addrResolved = true;
        ConnectTo(m_remoteAddress);
        return;
    }
    // The session runs from here: a lookup that fails ends it like a failed connect.
    ChangeState(wsOpened);
    // LookupDone carries on with ConnectTo when the result arrives.
    StartLookup(m_addr, LookupConnect);
}

void TCustomASocket::NewSession()
{
    ++m_session;
    // Every per-session flag and counter starts again here, and so does the send queue.
    m_closeReported = false;
    m_readCount = 0;
    m_sendQueue.clear();
    m_allSent = true;
    m_lineCount = 0;
    m_awaitingReader = false;
    m_readDeferred = false;
    m_sendingShut = false;
}

void TCustomASocket::FailSession(const char* function, int error)
{
    m_lastError = error;
    // The session is closed first, so it reports SessionClosed with the error and the error
    // handler then sees a closed socket.
    InternalClose(false, error);
    SocketError(QString::fromLatin1(function), error);
}

void TCustomASocket::FailSessionWith(int error, const QString& message)
{
    m_lastError = error;
    InternalClose(false, error);
    // Set again because the SessionClosed handler run by InternalClose may have changed it.
    m_lastError = error;
    RaiseException(message);
}

bool TCustomASocket::BindTo(uint32_t address, int port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Only the port is converted to network order; the address goes in as sin_addr holds it.
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = address;
    if (::bind(m_hSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        return true;
    FailSession("Bind", ErrnoError());
    return false;
}

bool TCustomASocket::BindSocket()
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // Resolving may throw ESocketException; the catch below closes the socket before the exception
    // goes on.
    try {
        local.sin_port = htons(uint16_t(ASocketResolvePort(m_localPort, m_proto)));
        local.sin_addr.s_addr = ASocketResolveHost(m_localAddr);
    } catch (const ESocketException&) {
        // The socket is open already: the session ends before the error goes on.
        InternalClose(false, 0);
        throw;
    }
    if (::bind(m_hSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = ErrnoError();
        FailSessionWith(error, QStringLiteral("winsock.bind failed, error #%1").arg(error));
        return false;
    }
    socklen_t len = sizeof local;
    if (::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        const int error = ErrnoError();
        FailSessionWith(error, QStringLiteral("winsock.getsockname failed, error #%1").arg(error));
        return false;
    }
    // Records the port actually bound, so "0" becomes the port the system picked.
    m_localPort = QString::number(ntohs(local.sin_port));
    return true;
}

int TCustomASocket::ApplyLinger()
{
    // Linger with a zero time-out would reset the connection and drop data still queued in
    // the system; only a real time-out is set.
    if (LingerOnOff == wsLingerNoSet || (LingerOnOff == wsLingerOn && LingerTimeout == 0))
        return 0;
    linger l{};
    // wsLingerOff gives l_onoff 0, which turns lingering off explicitly.
    l.l_onoff = LingerOnOff == wsLingerOn;
    l.l_linger = LingerTimeout;
    return ::setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : ErrnoError();
}

void TCustomASocket::SetLingerOption()
{
    if (LingerOnOff == wsLingerNoSet)
        return;
    if (m_hSocket < 0) {
        RaiseException(QStringLiteral("Cannot set linger option at this time"));
        return;
    }
    if (const int error = ApplyLinger())
        SocketError(QStringLiteral("setsockopt(SO_LINGER)"), error);
}

bool TCustomASocket::SetBroadcast(uint32_t address)
{
    // Only the limited broadcast address needs SO_BROADCAST; any other address passes untouched.
    if (address != INADDR_BROADCAST)
        return true;
    const int one = 1;
    if (::setsockopt(m_hSocket, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) == 0)
        return true;
    FailSession("setsockopt(SO_BROADCAST)", ErrnoError());
    return false;
}

bool TCustomASocket::CanWatch(const char* function)
{
    // The socket is heard of through the event loop of its thread; a thread without one would
    // never hear of it.
    if (QAbstractEventDispatcher::instance(thread()))
        return true;
    // Also set as the last error, so callers that read ASocket_WSAGetLastError see it.
    ASocket_WSASetLastError(WSAEINVAL);
    FailSession(function, WSAEINVAL);
    return false;
}

void TCustomASocket::WatchSocket(bool readNow)
{
    // Both notifiers are children of this object. The read notifier starts off for a stream that
    // is still connecting and is switched on by UpdateReadNotifier once connected.
    m_readNotifier = new QSocketNotifier(m_hSocket, QSocketNotifier::Read, this);
    m_writeNotifier = new QSocketNotifier(m_hSocket, QSocketNotifier::Write, this);
    m_readNotifier->setEnabled(readNow && !m_paused);
    // Notifier callbacks run through Guarded, so an exception in a handler goes to OnBgException
    // and does not escape into the event loop.
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { Guarded([this] { ReadReady(); }); });
    connect(m_writeNotifier, &QSocketNotifier::activated, this,
            [this] { Guarded([this] { WriteReady(); }); });
    // Turns writability on only while connecting or while bytes wait to be sent.
    UpdateWriteNotifier();
}

void TCustomASocket::ConnectTo(uint32_t address)
{
    const int type = m_datagram ? SOCK_DGRAM : SOCK_STREAM;
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, m_protoNumber);
    if (fd < 0) {
        SocketError(QStringLiteral("Connect (socket)"), ErrnoError());
        return;
    }
    m_hSocket = fd;
    // The connect lookup path has already set wsOpened, so it is not reported a second time.
    if (m_state != wsOpened)
        ChangeState(wsOpened);
    if (m_datagram) {
        // Datagrams go out from the local address and port, which also receive the answers.
        if (!BindSocket() || !SetBroadcast(address) || !CanWatch("WSAAsyncSelect"))
            return;
        m_remoteAddress = address;
        WatchSocket(true);
        ChangeState(wsConnected);
        // A ChangeState handler may have closed the socket, so SessionConnected is reported only
        // if it is still connected.
        if (m_state == wsConnected)
            TriggerSessionConnected(0);
        return;
    }
    // A failure from here on ends the session (reported once), then raises the error.
    const int one = 1;
    // Binding happens only when LocalPort or LocalAddr differ from their defaults.
    if (m_localPort != QLatin1String("0") || m_localAddr != QLatin1String("0.0.0.0")) {
        if (!BindSocket())
            return;
    }
    if (const int error = ApplyLinger()) {
        FailSession("setsockopt(SO_LINGER)", error);
        return;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) {
        FailSession("setsockopt(SO_KEEPALIVE)", ErrnoError());
        return;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        FailSession("setsockopt(SO_REUSEADDR)", ErrnoError());
        return;
    }
    if (!CanWatch("WSAAsyncSelect"))
        return;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(uint16_t(m_remotePort));
    remote.sin_addr.s_addr = address;
    // On a non-blocking socket EINPROGRESS is the usual result; completion later shows as
    // writability and is handled in WriteReady.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS) {
        FailSession("Connect", ErrnoError());
        return;
    }
    WatchSocket(false);
    ChangeState(wsConnecting);
    // Called again because the call inside WatchSocket saw wsOpened, and writability is watched
    // only from wsConnecting on.
    UpdateWriteNotifier();
}

// ---- listening ----

void TCustomASocket::Listen()
{
    if (!ReadyToListen())
        return;
    ResolveProtoAndPort();
    if (!m_addrResolved) {
        // Unlike Connect, Listen resolves Addr on the calling thread and blocks while doing so.
        m_remoteAddress = ASocketResolveHost(m_addr);
        m_addrResolved = true;
    }
    NewSession();
    const int type = m_datagram ? SOCK_DGRAM : SOCK_STREAM;
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, m_protoNumber);
    if (fd < 0) {
        SocketError(QStringLiteral("socket"), ErrnoError());
        return;
    }
    m_hSocket = fd;
    ChangeState(wsOpened);
    const int one = 1;
    // A listener started again takes its port back while old connections still wait out
    // their end.
    if (!m_datagram && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        FailSession("setsockopt(SO_REUSEADDR)", ErrnoError());
        return;
    }
    // A listener binds to Addr and Port, not to LocalAddr and LocalPort.
    if (!BindTo(m_remoteAddress, m_remotePort))
        return;
    ChangeState(wsBound);
    // A datagram socket is ready to use as soon as it is bound, with no listen step.
    if (m_datagram) {
        if (!SetBroadcast(m_remoteAddress) || !CanWatch("WSAASyncSelect"))
            return;
        WatchSocket(true);
        ChangeState(wsConnected);
        return;
    }
    // Backlog of 5 pending connections.
    if (::listen(fd, 5) != 0) {
        FailSession("Listen", ErrnoError());
        return;
    }
    if (!CanWatch("WSAASyncSelect"))
        return;
    WatchSocket(true);
    ChangeState(wsListening);
}

int TCustomASocket::Accept()
{
    if (m_state != wsListening || m_hSocket < 0) {
        RaiseException(QStringLiteral("not a listening socket"));
        return -1;
    }
    // The accepted descriptor is returned to the caller, already non-blocking and close-on-exec.
    const int fd = ::accept4(m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int error = fd < 0 ? ErrnoError() : 0;
    // The next connection is announced anew.
    if (m_readNotifier)
        m_readNotifier->setEnabled(!m_paused);
    if (fd < 0) {
        SocketError(QStringLiteral("Accept"), error);
        return -1;
    }
    return fd;
}

void TCustomASocket::Dup(int handle)
{
    int type = 0;
    socklen_t len = sizeof type;
    // An unusable handle is refused before anything about this socket changes.
    if (handle < 0 || ::getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
        const int error = handle < 0 ? WSAEINVAL : ErrnoError();
        ASocket_WSASetLastError(error);
        SocketError(QStringLiteral("Dup"), error);
        return;
    }
    if (!QAbstractEventDispatcher::instance(thread())) {
        // Refused before anything changes: the handle stays the caller's.
        ASocket_WSASetLastError(WSAEINVAL);
        SocketError(QStringLiteral("WSAAsyncSelect"), WSAEINVAL);
        return;
    }
    // The session this socket was in ends first.
    CancelLookup();
    if (m_state != wsClosed || m_hSocket >= 0) {
        // The destructor puts kDisconnectFunction back when the scope ends, even through an
        // exception, so the "Dup (closesocket)" name applies only to this close.
        struct Restore {
            const char*& function;
            ~Restore() { function = kDisconnectFunction; }
        } restore{m_closeFunction};
        m_closeFunction = "Dup (closesocket)";
        InternalClose(false, 0);
    }
    NewSession();
    // If making the handle non-blocking fails, the handle is not taken and the socket stays closed
    // in its new session.
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0 || ::fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        SocketError(QStringLiteral("Dup"), ErrnoError());
        return;
    }
    m_hSocket = handle;
    // The socket type comes from SO_TYPE of the handle and not from Proto.
    m_datagram = type == SOCK_DGRAM;
    if (!m_datagram) {
        if (const int error = ApplyLinger()) {
            FailSession("setsockopt(SO_LINGER)", error);
            return;
        }
    }
    // A duplicated handle goes straight to connected, with reading watched at once.
    WatchSocket(true);
    ChangeState(wsConnected);
}

void TCustomASocket::StartLookup(const QString& text, TLookupKind kind)
{
    CancelLookup();
    // A new shared state for each lookup. The socket's m_lookup and the worker's copy keep it
    // alive, so the worker can finish after the socket has gone.
    auto lookup = std::make_shared<TASocketLookup>();
    lookup->target = this;
    lookup->id = ++g_nextLookupId;
    lookup->host = text;
    m_lookup = lookup;
    m_lookupKind = kind;
    const bool byAddress = kind == LookupAddress;
    g_lookupThreads.Start(lookup, [lookup, byAddress] {
        std::vector<uint32_t> addresses;
        QStringList names;
        int error;
        // A reverse lookup first turns the text into an address and then asks for the names of
        // that address; a forward lookup returns addresses only.
        if (byAddress) {
            std::vector<uint32_t> address;
            error = ASocketLookupHost(lookup->host, address);
            if (!error)
                error = ASocketLookupAddress(address.front(), names);
        } else {
            error = ASocketLookupHost(lookup->host, addresses);
        }
        {
            std::lock_guard<std::mutex> guard(lookup->lock);
            // The check and the post happen under the same lock that CancelLookup takes, so no
            // result is posted once CancelLookup has returned.
            if (lookup->target) {
                lookup->error = error;
                lookup->addresses = std::move(addresses);
                lookup->names = std::move(names);
                PostMessage(lookup->target, byAddress ? WM_ASYNCGETHOSTBYADDR : WM_ASYNCGETHOSTBYNAME,
                            uintptr_t(lookup->id), 0);
            }
        }
        // Set after the lock is released, so joining a thread that is done waits only for its
        // return.
        lookup->done = true;
    });
}

void ASocketJoinLookups()
{
    g_lookupThreads.JoinAll();
}

int ASocketRunningLookups()
{
    return g_lookupThreads.Running();
}

void TCustomASocket::CancelLookup()
{
    if (!m_lookup)
        return;
    std::lock_guard<std::mutex> guard(m_lookup->lock);
    // A result already posted before this point is dropped by the id check in WndProc, because
    // m_lookup is now empty.
    m_lookup->target = nullptr;
    m_lookup.reset();
}

void TCustomASocket::DnsLookup(const QString& hostName)
{
    ASocketGetProc("");
    DnsResultList.clear();
    if (hostName.isEmpty()) {
        RaiseException(QStringLiteral("DNS lookup: invalid host name."));
        return;
    }
    if (!LookupAllowed("DnsLookup"))
        return;
    // A dotted address is answered at once, without a thread, with its trimmed text as the only
    // result.
    if (ASocketIsDottedIP(hostName)) {
        DnsResultList << hostName.trimmed();
        TriggerDNSLookupDone(0);
        return;
    }
    StartLookup(hostName, LookupName);
}

bool TCustomASocket::LookupAllowed(const char* function)
{
    // The lookup of the host being connected to is the session's own: never given up for
    // another.
    if (!m_lookup || m_lookupKind != LookupConnect)
        return true;
    m_lastError = WSAEINPROGRESS;
    RaiseException(QStringLiteral("%1: can't start DNS lookup, error #%2")
                       .arg(QString::fromLatin1(function))
                       .arg(WSAEINPROGRESS));
    return false;
}

void TCustomASocket::ReverseDnsLookup(const QString& address)
{
    ASocketGetProc("");
    DnsResultList.clear();
    if (!LookupAllowed("ReverseDnsLookup"))
        return;
    if (!ASocketIsDottedIP(address)) {
        RaiseException(QStringLiteral("%1: can't start DNS lookup, error #%2")
                           .arg(QStringLiteral("ReverseDnsLookup"))
                           .arg(WSAEINVAL));
        return;
    }
    StartLookup(address.trimmed(), LookupAddress);
}

void TCustomASocket::CancelDnsLookup()
{
    // The host lookup of a connect is not cancelled here; it ends with the session.
    if (m_lookupKind != LookupConnect)
        CancelLookup();
}

void TCustomASocket::LookupDone()
{
    // The lookup is moved out of m_lookup before any handler runs, so a handler may start a new
    // lookup.
    std::shared_ptr<TASocketLookup> lookup = std::move(m_lookup);
    int error;
    std::vector<uint32_t> addresses;
    QStringList names;
    {
        // The results are copied out under the lock and target is cleared, so the worker cannot
        // post again.
        std::lock_guard<std::mutex> guard(lookup->lock);
        lookup->target = nullptr;
        error = lookup->error;
        addresses = lookup->addresses;
        names = lookup->names;
    }
    if (m_lookupKind != LookupConnect) {
        // DnsResultList gets the dotted addresses first, then the names; an error is passed on
        // with whatever arrived.
        for (uint32_t a : addresses)
            DnsResultList << ASocketDotted(a);
        DnsResultList << names;
        m_lastError = error;
        TriggerDNSLookupDone(error);
        return;
    }
    // A failed connect lookup ends the session (SessionClosed with the error) and then raises.
    if (error) {
        m_lastError = error;
        InternalClose(false, error);
        RaiseException(QStringLiteral("ASocketResolveHost: Cannot convert host address '%1', Error #%2")
                           .arg(lookup->host)
                           .arg(error));
        return;
    }
    // Of several addresses, only the first is tried.
    m_remoteAddress = addresses.front();
    m_addrResolved = true;
    ConnectTo(m_remoteAddress);
}

// ---- notifications ----

bool TCustomASocket::event(QEvent* e)
{
    if (const TMessageEvent* m = AsMessageEvent(e)) {
        const unsigned msg = m->Msg;
        const uintptr_t w = m->WParam;
        const intptr_t l = m->LParam;
        // Posted messages are unpacked and run through Guarded; other events go to QObject.
        Guarded([&] { WndProc(msg, w, l); });
        return true;
    }
    return QObject::event(e);
}

void TCustomASocket::WndProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    switch (msg) {
    case WM_ASYNCSELECT:
        // Posted notices belong to the session they were posted in: that data was sent, or that
        // bytes a layer holds wait for a reader.
        if (wParam != m_session || m_hSocket < 0)
            break;
        // lParam carries the notice in its low 16 bits and an error in its high 16 bits: FD_READ
        // with no error is just FD_READ.
        if ((lParam & 0xFFFF) == FD_WRITE && m_allSent)
            TriggerDataSent(int(lParam >> 16));
        else if ((lParam & 0xFFFF) == FD_READ && m_receiveDepth == 0 && !m_awaitingReader && !m_paused)
            ASyncReceive(int(lParam >> 16));
        break;
    case WM_ASYNCGETHOSTBYNAME:
    case WM_ASYNCGETHOSTBYADDR:
        if (m_lookup && wParam == m_lookup->id)
            LookupDone();
        break;
    case WM_CLOSE_DELAYED:
        // Matching the session keeps a CloseDelayed from closing a session started after it was
        // posted.
        if (wParam == m_session)
            Close();
        break;
    case WM_ASOCKET_RELEASE: deleteLater(); break;
    // The throw goes back through Guarded in event, so it takes the OnBgException path as a
    // handler's exception would.
    case WM_TRIGGER_EXCEPTION: throw ESocketException(QStringLiteral("Test exception in ASocket"));
    default: break;
    }
}

void TCustomASocket::ReadReady()
{
    if (m_hSocket < 0 || m_paused)
        return;
    if (m_state == wsListening) {
        // Announced once; Accept asks for the next announcement.
        m_readNotifier->setEnabled(false);
        TriggerSessionAvailable(0);
        return;
    }
    if (m_receiveDepth > 0 && m_blockingReads == 0) {
        // A handler is still at work on earlier data (a nested event loop): wait for it. A
        // blocking read it started is served all the same.
        m_readNotifier->setEnabled(false);
        m_readDeferred = true;
        return;
    }
    int waiting = 0;
    // A datagram socket has no end, and an empty datagram is still one to offer.
    if (m_datagram || (::ioctl(m_hSocket, FIONREAD, &waiting) == 0 && waiting > 0)) {
        ASyncReceive(0);
        return;
    }
    char c;
    const ssize_t r = ::recv(m_hSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    // A peek of 0 bytes is the peer's orderly end; any error other than EAGAIN or EINTR ends the
    // session with that error.
    if (r == 0)
        SessionEnded(0);
    else if (r < 0 && errno != EAGAIN && errno != EINTR)
        SessionEnded(ErrnoError());
}

void TCustomASocket::WriteReady()
{
    if (m_hSocket < 0 || m_paused)
        return;
    if (m_state == wsConnecting) {
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &soError, &len);
        const int error = WinsockErrorOf(soError);
        // The state goes to connected even on failure, so the SessionConnected handler sees the
        // error on a connected socket.
        ChangeState(wsConnected);
        UpdateReadNotifier();
        UpdateWriteNotifier();
        m_lastError = error;
        const quint64 session = m_session;
        TriggerSessionConnected(error);
        // If the connect failed and the handler neither closed the socket nor started a new
        // session, the session is closed here.
        if (error && session == m_session && m_state != wsClosed)
            InternalClose(false, error);
        return;
    }
    QPointer<TCustomASocket> guard(this);
    const quint64 session = m_session;
    // TryToSend gives false when the session ended or a failure was reported; the guard catches
    // deletion by a handler.
    if (!TryToSend(true) || !guard || session != m_session)
        return;
    if (m_hSocket >= 0 && m_allSent) {
        // With the queue empty, writability is no longer watched and DataSent is reported.
        UpdateWriteNotifier();
        TriggerDataSent(0);
    }
}

void TCustomASocket::ASyncReceive(int error)
{
    QPointer<TCustomASocket> guard(this);
    // m_receiveDepth counts nested offers. Leave undoes the count on every exit, including an
    // exception, and only the outermost offer clears the deferral and updates the notifier.
    ++m_receiveDepth;
    struct Leave {
        QPointer<TCustomASocket>& g;
        ~Leave()
        {
            if (!g || --g->m_receiveDepth > 0)
                return;
            g->m_readDeferred = false;
            g->UpdateReadNotifier();
        }
    } leave{guard};
    while (true) {
        m_lastError = 0;
        // m_reads is raised by ReadNoticeAnswered, so an unchanged count means the handler did not
        // read.
        const quint64 reads = m_reads;
        TriggerDataAvailable(error);
        if (!guard || m_hSocket < 0)
            return;
        // Bytes offered and not read stay for the next read, and nothing more is announced
        // before it. A handler that read goes round again while more waits.
        if (m_awaitingReader || m_reads == reads)
            return;
        int waiting = 0;
        // The loop goes round again only while HoldsUnreadData or FIONREAD shows more bytes.
        if (!HoldsUnreadData() && (::ioctl(m_hSocket, FIONREAD, &waiting) != 0 || waiting == 0))
            return;
    }
}

void TCustomASocket::ReadNoticeAnswered()
{
    // Each read that is not a peek counts as an answer to the current notice.
    ++m_reads;
    const bool answered = m_awaitingReader;
    m_awaitingReader = false;
    // An offer at work looks again once its handler returns.
    if (m_receiveDepth > 0 || m_hSocket < 0)
        return;
    // Outside an offer, held data gets a posted FD_READ, because the notifier stays off while
    // HoldsUnreadData is true.
    if (answered && HoldsUnreadData())
        PostMessage(this, WM_ASYNCSELECT, uintptr_t(m_session), FD_READ);
    UpdateReadNotifier();
}

void TCustomASocket::UpdateReadNotifier()
{
    // Only for a connected socket; a listener's notifier is switched in ReadReady, Accept and
    // Resume.
    if (m_readNotifier && m_state == wsConnected)
        m_readNotifier->setEnabled(!m_paused && (!m_readDeferred || m_blockingReads > 0) &&
                                   !m_awaitingReader && !HoldsUnreadData());
}

void TCustomASocket::BeginBlockingRead()
{
    // A counter, so blocking reads may nest. Clearing the notice and the deferral lets the
    // notifier wake the read that is waiting.
    ++m_blockingReads;
    m_awaitingReader = false;
    m_readDeferred = false;
    UpdateReadNotifier();
}

void TCustomASocket::EndBlockingRead()
{
    if (m_blockingReads > 0)
        --m_blockingReads;
    UpdateReadNotifier();
}

void TCustomASocket::SessionEnded(int error)
{
    // While connecting, WriteReady reports the outcome, so an end seen here is ignored.
    if (m_state == wsConnecting)
        return;
    QPointer<TCustomASocket> guard(this);
    int waiting = 0;
    // Bytes that arrived before the end are offered before SessionClosed is reported.
    if (m_hSocket >= 0 && ::ioctl(m_hSocket, FIONREAD, &waiting) == 0 && waiting > 0)
        ASyncReceive(0);
    if (!guard)
        return;
    if (!m_closeReported) {
        m_closeReported = true;
        TriggerSessionClosed(error);
    }
    // The SessionClosed handler may have closed or deleted the socket, so both are checked.
    if (guard && m_state != wsClosed)
        Close();
}

// ---- receiving ----

int TCustomASocket::GetRcvdCount()
{
    if (m_hSocket < 0)
        return 0;
    int waiting = 0;
    // Gives 0 when there is no socket or the ioctl fails.
    if (::ioctl(m_hSocket, FIONREAD, &waiting) != 0)
        return 0;
    return waiting;
}

int TCustomASocket::DoRecv(void* buffer, int len, int flags)
{
    if (m_hSocket < 0) {
        ASocket_WSASetLastError(WSAENOTCONN);
        return -1;
    }
    // A negative length reads as 0; MSG_DONTWAIT means the read never blocks.
    const ssize_t r = ::recv(m_hSocket, buffer, size_t(std::max(len, 0)), flags | MSG_DONTWAIT);
    // The error is taken before ReadNoticeAnswered runs, since that call could change errno.
    const int error = r < 0 ? ErrnoError() : 0;
    // A peek does not answer the notice, so the notice stays until a real read.
    if (!(flags & MSG_PEEK))
        ReadNoticeAnswered();
    if (r < 0) {
        ASocket_WSASetLastError(error);
        return -1;
    }
    return int(r);
}

int TCustomASocket::DoRecvFrom(void* buffer, int len, sockaddr_in& from, int flags)
{
    if (m_hSocket < 0) {
        ASocket_WSASetLastError(WSAENOTCONN);
        return -1;
    }
    socklen_t fromLen = sizeof from;
    from = sockaddr_in{};
    const ssize_t r = ::recvfrom(m_hSocket, buffer, size_t(std::max(len, 0)), flags | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    const int error = r < 0 ? ErrnoError() : 0;
    if (!(flags & MSG_PEEK))
        ReadNoticeAnswered();
    if (r < 0) {
        ASocket_WSASetLastError(error);
        return -1;
    }
    return int(r);
}

int TCustomASocket::ReceiveFrom(void* buffer, int len, sockaddr_in& from)
{
    const int n = DoRecvFrom(buffer, len, from, 0);
    if (n < 0)
        m_lastError = ASocket_WSAGetLastError();
    else
        m_readCount += n;
    return n;
}

int TCustomASocket::PeekData(void* buffer, int len)
{
    const int n = DoRecv(buffer, len, MSG_PEEK);
    if (n < 0)
        m_lastError = ASocket_WSAGetLastError();
    return n;
}

int TCustomASocket::Receive(void* buffer, int len)
{
    const int n = DoRecv(buffer, len, 0);
    if (n < 0)
        m_lastError = ASocket_WSAGetLastError();
    else
        m_readCount += n;
    return n;
}

QByteArray TCustomASocket::ReceiveStr()
{
    // For a datagram socket FIONREAD gives the size of the next datagram, so one Receive reads
    // exactly one datagram.
    const int n = GetRcvdCount();
    // An empty datagram is read too: left waiting it would hold back the ones behind it.
    if (n <= 0 && !m_datagram)
        return QByteArray();
    // A buffer of at least 1 byte: for an empty datagram, recv takes it from the queue, returns 0
    // and the result is empty.
    QByteArray text(std::max(n, 1), '\0');
    const int got = Receive(text.data(), int(text.size()));
    if (got <= 0)
        return QByteArray();
    text.truncate(got);
    return text;
}

// ---- sending ----

int TCustomASocket::Send(const void* data, int len)
{
    if (m_state != wsConnected) {
        ASocket_WSASetLastError(WSAENOTCONN);
        SocketError(QStringLiteral("Send"), WSAENOTCONN);
        return -1;
    }
    if (len <= 0)
        return 0;
    // Send returns len whatever part has gone out; the rest waits in the queue.
    m_allSent = false;
    const auto* p = static_cast<const uint8_t*>(data);
    int left = len;
    if (m_datagram) {
        // A datagram keeps its bounds: a chunk of its own, sent whole.
        m_sendQueue.push_back(std::make_unique<TBuffer>(len));
        m_sendQueue.back()->Write(p, len);
        left = 0;
    }
    while (left > 0) {
        if (m_sendQueue.empty())
            m_sendQueue.push_back(std::make_unique<TBuffer>(m_bufSize));
        const int n = m_sendQueue.back()->Write(p, left);
        if (n == 0) {
            m_sendQueue.push_back(std::make_unique<TBuffer>(m_bufSize));
            continue;
        }
        p += n;
        left -= n;
    }
    QPointer<TCustomASocket> guard(this);
    const quint64 session = m_session;
    const bool sent = TryToSend(true);
    // A handler run during TryToSend (OnSendData) may have closed the socket, started a new
    // session or deleted it.
    if (guard && session == m_session && m_hSocket >= 0) {
        if (sent && m_allSent)
            PostMessage(this, WM_ASYNCSELECT, uintptr_t(m_session), FD_WRITE);
        UpdateWriteNotifier();
    }
    return len;
}

int TCustomASocket::SendTo(const sockaddr_in& dest, const void* data, int len)
{
    if (m_hSocket < 0 || !m_datagram) {
        ASocket_WSASetLastError(m_hSocket < 0 ? WSAENOTCONN : WSAEOPNOTSUPP);
        m_lastError = ASocket_WSAGetLastError();
        return -1;
    }
    // SendTo bypasses the queue and sends once; a datagram the system cannot take now fails with
    // -1.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (m_sendFlags == wsSendUrgent ? MSG_OOB : 0);
    const ssize_t r = ::sendto(m_hSocket, data, size_t(std::max(len, 0)), flags,
                               reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
    if (r < 0) {
        m_lastError = ErrnoError();
        ASocket_WSASetLastError(m_lastError);
        return -1;
    }
    if (r > 0)
        CallEvent(OnSendData, this, int(r));
    return int(r);
}

int TCustomASocket::SendStr(const TASocketText& text)
{
    return Send(text.constData(), int(text.size()));
}

int TCustomASocket::RealSend(const uint8_t* data, int len)
{
    // MSG_NOSIGNAL keeps a send on a closed connection from raising SIGPIPE.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (m_sendFlags == wsSendUrgent ? MSG_OOB : 0);
    ssize_t r;
    // Each datagram goes to the remote address and port of the session.
    if (m_datagram) {
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(uint16_t(m_remotePort));
        remote.sin_addr.s_addr = m_remoteAddress;
        r = ::sendto(m_hSocket, data, size_t(len), flags, reinterpret_cast<const sockaddr*>(&remote),
                     sizeof remote);
    } else {
        r = ::send(m_hSocket, data, size_t(len), flags);
    }
    if (r < 0) {
        // errno is read straight after the call, before any handler can run.
        ASocket_WSASetLastError(SendErrorOf(m_hSocket, errno, m_sendingShut));
        return -1;
    }
    if (r > 0)
        CallEvent(OnSendData, this, int(r));
    return int(r);
}

// Chunks are sent front first. Sending stops on the line limit, a used-up slice, a partial send or
// EWOULDBLOCK; false is returned only when the session ended or a failure was reported.
bool TCustomASocket::TryToSend(bool sliced)
{
    if (m_hSocket < 0 || m_sendQueue.empty())
        return true;
    QPointer<TCustomASocket> guard(this);
    const quint64 session = m_session;
    qint64 budget = sliced ? SendSlice : std::numeric_limits<qint64>::max();
    // Each small send costs the system its whole way to the peer (on loopback, the peer's side
    // too): a slice also ends after a few milliseconds.
    const auto sliceEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
    while (!m_sendQueue.empty()) {
        if (LineLimitReached())
            return true; // the rest waits until the count is reset
        int len = 0;
        const uint8_t* p = m_sendQueue.front()->Peek(len);
        if (len == 0) {
            // Emptied chunks are dropped, but the last one is kept; a queue that has only an empty
            // chunk left counts as all sent and is cleared.
            if (m_sendQueue.size() > 1) {
                m_sendQueue.pop_front();
                continue;
            }
            m_allSent = true;
            m_sendQueue.clear();
            return true;
        }
        if (budget <= 0)
            return true; // the next slice on the next turn of the loop
        bool endsLine = false;
        if (m_lineLimited && !m_datagram) {
            if (const void* lf = std::memchr(p, '\n', size_t(len))) {
                // With line limiting on, a send ends after the first newline: from "ab\ncd",
                // "ab\n" (3 bytes) goes, and a line is counted only when all 3 went.
                len = int(static_cast<const uint8_t*>(lf) - p) + 1;
                endsLine = true;
            }
        }
        const int n = RealSend(p, len);
        // A handler of what was sent may have closed the session, or freed the socket.
        if (!guard || session != m_session || m_hSocket < 0)
            return true;
        if (n < 0) {
            const int error = ASocket_WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                return true;
            m_lastError = error;
            // These errors mean the connection is gone, so the session is closed.
            if (error == WSAECONNRESET || error == WSAENOTSOCK || error == WSAENOTCONN ||
                error == WSAEINVAL || error == WSAECONNABORTED) {
                InternalClose(false, error);
                return false;
            }
            if (m_datagram) {
                // The system refuses this datagram (too large, a broadcast address without
                // broadcast) and would refuse it again: it goes, reported once, and the ones
                // behind it are still sent.
                m_sendQueue.pop_front();
                m_allSent = m_sendQueue.empty();
                UpdateWriteNotifier();
                SocketError(QStringLiteral("TryToSend failed"), error);
                if (!guard || session != m_session || m_hSocket < 0)
                    return false;
                continue;
            }
            SendFailed(error);
            return false;
        }
        m_sendQueue.front()->Remove(n);
        budget -= n;
        // When 4 ms have passed, the budget drops to 0, and the next pass returns if more remains.
        if (sliced && budget > 0 && std::chrono::steady_clock::now() >= sliceEnd)
            budget = 0;
        // A partial send means the system is full; writability resumes sending later.
        if (n < len)
            return true; // the rest waits until the system takes more
        if (endsLine)
            ++m_lineCount;
    }
    m_allSent = true;
    return true;
}

void TCustomASocket::SendFailed(int error)
{
    // A connection refuses the bytes for good (sending shut down, the path gone): the queued
    // ones can never go. They are dropped and the failure reported once; the session goes on
    // as far as it can, and a later Send is tried anew.
    m_sendQueue.clear();
    m_allSent = true;
    UpdateWriteNotifier();
    SocketError(QStringLiteral("TryToSend failed"), error);
}

void TCustomASocket::UpdateWriteNotifier()
{
    // Writability is watched while connecting, for the connect result, and while bytes wait and
    // the line limit still allows sending.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_paused &&
                                    (m_state == wsConnecting || (!m_allSent && !LineLimitReached())));
}

void TCustomASocket::SetLineLimitedSend(bool on)
{
    m_lineLimited = on;
    ResetLineLimitCount();
}

void TCustomASocket::ResetLineLimitCount()
{
    m_lineCount = 0;
    // With nothing queued or no connected socket, resetting the count is all there is to do.
    if (m_hSocket < 0 || m_state != wsConnected || m_allSent)
        return;
    QPointer<TCustomASocket> guard(this);
    const bool sent = TryToSend(true);
    if (!guard || m_hSocket < 0)
        return;
    UpdateWriteNotifier();
    // Posted so that DataSent for a queue emptied here arrives from the event loop.
    if (sent && m_allSent)
        PostMessage(this, WM_ASYNCSELECT, uintptr_t(m_session), FD_WRITE);
}

void TCustomASocket::Flush()
{
    QPointer<TCustomASocket> guard(this);
    const quint64 session = m_session;
    // FlushTimeout is in seconds and a negative value counts as 0: 60 gives 60000 ms.
    const QDeadlineTimer deadline(qint64(std::max(FlushTimeout, 0)) * 1000);
    while (true) {
        TryToSend();
        if (!guard || session != m_session || m_hSocket < 0 || m_allSent || LineLimitReached() ||
            deadline.hasExpired())
            return;
        // Until the system takes more, or the thread has events to run.
        pollfd p{m_hSocket, POLLOUT, 0};
        ::poll(&p, 1, 10);
        // Runs all pending events, this socket's handlers included, so the guard is checked again.
        MessagePump();
        if (!guard)
            return;
    }
}

void TCustomASocket::WaitForClose()
{
    QPointer<TCustomASocket> guard(this);
    const quint64 session = m_session;
    // Loops until the session ends: readable bytes are offered, and the peer's end found through
    // POLLRDHUP drains the socket and ends the session. It returns early if the socket is deleted
    // or a new session starts.
    while (guard && session == m_session && m_hSocket >= 0 && m_state != wsClosed) {
        int waiting = 0;
        if (::ioctl(m_hSocket, FIONREAD, &waiting) != 0)
            waiting = 0;
        if (!m_awaitingReader && (waiting > 0 || HoldsUnreadData())) {
            ASyncReceive(0);
        } else if (!m_datagram) {
            // The peer's end, seen also behind bytes left unread.
            pollfd end{m_hSocket, POLLRDHUP, 0};
            if (::poll(&end, 1, 0) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                // What a handler leaves for later, or nobody hears of, nobody reads now: the
                // bytes go with the session, which is what the caller waits for.
                char buf[4096];
                while (::recv(m_hSocket, buf, sizeof buf, MSG_DONTWAIT) > 0) {
                }
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &soError, &len);
                // SO_ERROR separates a reset from an orderly end.
                SessionEnded(soError ? WinsockErrorOf(soError) : 0);
                return;
            }
            if (m_awaitingReader && waiting > 0 && !OnDataAvailable) {
                // Offered with nobody to hear: nothing will read it, and the end lies behind it.
                char buf[4096];
                while (::recv(m_hSocket, buf, sizeof buf, MSG_DONTWAIT) > 0) {
                }
            }
        }
        if (!guard || session != m_session || m_hSocket < 0)
            return;
        // Sleeps until bytes nobody was told of yet, or the end, or 10 ms for the thread's own
        // events: bytes a handler leaves for later wake nothing.
        pollfd p{m_hSocket, short(POLLRDHUP | (m_awaitingReader ? 0 : POLLIN)), 0};
        ::poll(&p, 1, 10);
        MessagePump();
    }
}

// ---- closing ----

void TCustomASocket::Close()
{
    // Sending is shut down before the close, but bytes still in m_sendQueue are dropped by
    // InternalClose, not sent.
    InternalClose(true, 0);
}

void TCustomASocket::CloseDelayed()
{
    // The session number goes with the message, so the close applies only to the session it was
    // asked for.
    PostMessage(this, WM_CLOSE_DELAYED, uintptr_t(m_session), 0);
}

void TCustomASocket::Release()
{
    // The object is deleted on a later turn of the event loop, after the current handlers return.
    PostMessage(this, WM_ASOCKET_RELEASE, 0, 0);
}

void TCustomASocket::Abort()
{
    // Abort drops the queue and closes without shutting down sending first.
    CancelLookup();
    m_sendQueue.clear();
    m_allSent = true;
    if (m_hSocket >= 0 && m_state == wsConnected) {
        // Linger off: what the system already holds still goes, and the peer sees a normal
        // end rather than a reset.
        linger l{0, 0};
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    InternalClose(false, 0);
}

void TCustomASocket::DropNotifiers()
{
    delete m_readNotifier;
    delete m_writeNotifier;
    m_readNotifier = m_writeNotifier = nullptr;
}

void TCustomASocket::InternalClose(bool shut, int error)
{
    if (m_hSocket < 0) {
        // No descriptor and already closed: nothing to do. No descriptor but still open: the
        // session is waiting for its connect lookup.
        if (m_state == wsClosed)
            return;
        // A session still looking its host up.
        CancelLookup();
        EndSession(error);
        return;
    }
    // This closes the descriptor without reporting SessionClosed.
    if (m_state == wsClosed) {
        // A descriptor taken on (Dup) that failed before its session began: only closed.
        DropNotifiers();
        CloseDescriptor();
        return;
    }
    if (shut)
        ::shutdown(m_hSocket, SHUT_WR);
    DropNotifiers();
    // CloseDescriptor sets m_hSocket to -1 before closing, so handlers that run after it see no
    // descriptor.
    const int closeError = CloseDescriptor();
    m_sendQueue.clear();
    EndSession(error);
    // The session is over either way; a descriptor that was no longer there (closed behind
    // the socket's back) is told.
    if (closeError && !m_destroying)
        SocketError(QString::fromLatin1(m_closeFunction), closeError);
}

int TCustomASocket::CloseDescriptor()
{
    const int fd = std::exchange(m_hSocket, -1);
    // The descriptor is released even when close reports an interruption.
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return ErrnoError();
}

void TCustomASocket::EndSession(int error)
{
    // ChangeState handlers run before SessionClosed. AssignDefaultValue runs last, so handlers
    // still see the session's settings.
    ChangeState(wsClosed);
    if (!m_destroying && !m_closeReported) {
        m_closeReported = true;
        TriggerSessionClosed(error);
    }
    AssignDefaultValue();
}

void TCustomASocket::Shutdown(int how)
{
    if (m_hSocket < 0)
        return;
    // how 0 shuts reading, 1 sending, any other value both; the shut sending is recorded only when
    // the call succeeds.
    if (::shutdown(m_hSocket, how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR) == 0 && how != 0)
        m_sendingShut = true;
}

void TCustomASocket::Pause()
{
    m_paused = true;
    if (m_readNotifier)
        m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void TCustomASocket::Resume()
{
    m_paused = false;
    // A listener's notifier is switched on here, because UpdateReadNotifier handles only connected
    // sockets.
    if (m_readNotifier && m_state == wsListening)
        m_readNotifier->setEnabled(true);
    UpdateReadNotifier();
    UpdateWriteNotifier();
}

void TCustomASocket::MessagePump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TCustomASocket::ProcessMessage()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    // Handles one batch of events and returns true while events were handled; ProcessMessages
    // repeats until none are left.
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

void TCustomASocket::ProcessMessages()
{
    while (ProcessMessage()) {
    }
}

void TCustomASocket::MessageLoop()
{
    QEventLoop loop;
    loop.exec();
}

// ---- events and errors ----

void TCustomASocket::ChangeState(TSocketState newState)
{
    const TSocketState old = m_state;
    // The state changes before the handler runs, so the handler sees the new state.
    m_state = newState;
    TriggerChangeState(old, newState);
}

bool TCustomASocket::TriggerDataAvailable(int error)
{
    // The notice stands until a read; nobody to hear it, it stands all the same.
    m_awaitingReader = true;
    // Inside an offer, the outermost ASyncReceive updates the notifier when it leaves.
    if (m_receiveDepth == 0)
        UpdateReadNotifier();
    return CallEvent(OnDataAvailable, this, error);
}

void TCustomASocket::TriggerSessionAvailable(int error)
{
    CallEvent(OnSessionAvailable, this, error);
}

void TCustomASocket::TriggerDisplay(const QString& text)
{
    CallEvent(OnDisplay, this, text);
}

void TCustomASocket::TriggerSessionConnected(int error)
{
    CallEvent(OnSessionConnected, this, error);
}

void TCustomASocket::TriggerSessionClosed(int error)
{
    CallEvent(OnSessionClosed, this, error);
}

void TCustomASocket::TriggerDataSent(int error)
{
    CallEvent(OnDataSent, this, error);
}

void TCustomASocket::TriggerChangeState(TSocketState oldState, TSocketState newState)
{
    CallEvent(OnChangeState, this, oldState, newState);
}

void TCustomASocket::TriggerDNSLookupDone(int error)
{
    CallEvent(OnDnsLookupDone, this, error);
}

void TCustomASocket::TriggerError()
{
    CallEvent(OnError, this);
}

void TCustomASocket::SocketError(const QString& function, int error)
{
    m_lastError = error;
    const QString message =
        QStringLiteral("Error %1 in function %2\r\n%3").arg(error).arg(function).arg(ASocketErrorDesc(error));
    // The connection is gone, so the socket is closed before the error is raised; m_lastError is
    // set again after the close because handlers may have changed it.
    if (error == WSAECONNRESET || error == WSAENOTCONN) {
        // The connection is gone: close the descriptor now and report the end once.
        if (m_hSocket >= 0)
            InternalClose(false, error);
        m_lastError = error;
    }
    RaiseException(message);
}

void TCustomASocket::RaiseException(const QString& message)
{
    // With OnError set, the handler is called instead of throwing; the message is not passed to
    // it, and m_lastError keeps the code set before.
    if (OnError) {
        TriggerError();
        return;
    }
    throw ESocketException(message);
}

void TCustomASocket::HandleBackGroundException(const std::exception& e)
{
    bool canClose = true;
    // The handler may set canClose to false to keep the socket open; otherwise the socket is
    // aborted.
    CallEvent(OnBgException, this, e, canClose);
    if (canClose)
        Abort();
}

void TCustomASocket::Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        HandleBackGroundException(e);
    }
}

// ---- names ----

QString TCustomASocket::GetPeerAddr()
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // The text "error" is returned when there is no socket or no peer.
    if (m_hSocket < 0 || ::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return QStringLiteral("error");
    return ASocketDotted(a.sin_addr.s_addr);
}

QString TCustomASocket::GetPeerPort()
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (m_hSocket < 0 || ::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return QStringLiteral("error");
    return QString::number(ntohs(a.sin_port));
}

QString TCustomASocket::GetXPort()
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // The local port is given only while bound, connected or listening.
    if (m_hSocket < 0 || (m_state != wsBound && m_state != wsConnected && m_state != wsListening) ||
        ::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return QStringLiteral("error");
    return QString::number(ntohs(a.sin_port));
}

int TCustomASocket::GetPeerName(sockaddr_in& name)
{
    return NameOf(::getpeername, WSAENOTCONN, name);
}

int TCustomASocket::GetSockName(sockaddr_in& name)
{
    return NameOf(::getsockname, WSAENOTSOCK, name);
}

int TCustomASocket::NameOf(int (*query)(int, sockaddr*, socklen_t*), int noSocket, sockaddr_in& name)
{
    socklen_t len = sizeof name;
    name = sockaddr_in{};
    // Errors go only into m_lastError and not into ASocket_WSASetLastError; the result is -1 on
    // failure and 0 on success.
    if (m_hSocket < 0) {
        m_lastError = noSocket;
        return -1;
    }
    if (query(m_hSocket, reinterpret_cast<sockaddr*>(&name), &len) != 0) {
        m_lastError = ErrnoError();
        return -1;
    }
    return 0;
}
