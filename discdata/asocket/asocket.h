#pragma once
// Unit ASocket: a non-blocking TCP or UDP socket that works on the thread that made it (the UI
// thread in the program) and reports through events (connected, connection waiting, data
// available, data sent, closed, error). The descriptor is watched by socket notifiers; the
// component's own messages are posted to itself and carry the number of the session they
// belong to, so that a message of an earlier connection is never taken for the current one.
// Host names and addresses are looked up on a worker thread.
#include "discdata/asocket/asock_buf.h"
#include "discdata/asocket/winsock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/time.h>
#include <vector>

class QSocketNotifier;

enum TSocketState {
    wsInvalidState = 0,
    wsOpened = 1,
    wsBound = 2,
    wsConnecting = 3,
    wsConnected = 4,
    wsAccepting = 5,
    wsListening = 6,
    wsClosed = 7,
};
enum TSocketSendFlags { wsSendNormal, wsSendUrgent };
enum TSocketLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };

// Messages of the component to itself.
constexpr unsigned WM_ASYNCSELECT = 1025;
constexpr unsigned WM_ASYNCGETHOSTBYNAME = 1026;
constexpr unsigned WM_ASYNCGETHOSTBYADDR = 1027;
constexpr unsigned WM_CLOSE_DELAYED = 1028;
constexpr unsigned WM_ASOCKET_RELEASE = 1029;
constexpr unsigned WM_TRIGGER_EXCEPTION = 1030;
constexpr unsigned WM_TRIGGER_DATA_AVAILABLE = 1044;

// Network events carried by WM_ASYNCSELECT.
constexpr int FD_READ = 1;
constexpr int FD_WRITE = 2;
constexpr int FD_ACCEPT = 8;
constexpr int FD_CONNECT = 16;
constexpr int FD_CLOSE = 32;

struct TASocketLookup;

// The text a socket sends: bytes, or a text sent as Latin-1. One type for both, so that a layer
// that overrides SendStr hides no other way of calling it.
class TASocketText : public QByteArray {
public:
    TASocketText(const QByteArray& bytes) : QByteArray(bytes) {}
    TASocketText(const QString& text) : QByteArray(text.toLatin1()) {}
    TASocketText(const char* text) : QByteArray(text) {}
};

// Calls an event through a copy of it: a handler that assigns its event anew (a blocking read
// swaps the data handler) or frees its socket still runs on what it captured. False when the
// event is not assigned.
template <class... Params, class... Args>
bool CallEvent(const std::function<void(Params...)>& event, Args&&... args)
{
    if (!event)
        return false;
    const std::function<void(Params...)> running = event;
    running(std::forward<Args>(args)...);
    return true;
}

// Waits for every host-name lookup thread, abandoned ones included, to end; the application's
// end does it too.
void ASocketJoinLookups();
// Lookup threads still resolving.
int ASocketRunningLookups();

class TCustomASocket : public QObject {
    Q_OBJECT
public:
    explicit TCustomASocket(QObject* owner = nullptr);
    ~TCustomASocket() override;

    QString Addr() const { return m_addr; }
    void SetAddr(const QString& value);
    QString Port() const { return m_port; }
    void SetPort(const QString& value) { SetRemotePort(value); }
    virtual void SetRemotePort(const QString& value);
    QString Proto() const { return m_proto; }
    virtual void SetProto(const QString& value);
    QString LocalAddr() const { return m_localAddr; }
    void SetLocalAddr(const QString& value);
    QString LocalPort() const { return m_localPort; }
    void SetLocalPort(const QString& value);

    TSocketState State() const { return m_state; }
    int LastError() const { return m_lastError; }
    int HSocket() const { return m_hSocket; }
    // Bytes received through Receive since the last connect.
    qint64 ReadCount() const { return m_readCount; }
    bool AllSent() const { return m_allSent; }
    // What one turn of the thread's event loop hands the system at most from the send queue (a
    // turn also ends after a few milliseconds), so that the window keeps answering while
    // megabytes go out.
    static constexpr qint64 SendSlice = qint64(1) << 20;
    TSocketSendFlags SendFlags() const { return m_sendFlags; }
    void SetSendFlags(int flags);
    TSocketLingerOnOff LingerOnOff = wsLingerOn;
    int LingerTimeout = 0;
    // Gives the open socket LingerOnOff and LingerTimeout (every connection takes them when it
    // opens).
    void SetLingerOption();
    int FlushTimeout = 60;
    // The session this socket is in (raised by every Connect); posted messages carry it.
    quint64 Session() const { return m_session; }

    QStringList DnsResultList;
    QString DnsResult() const { return DnsResultList.value(0); }

    // TCP: connects to Addr:Port. UDP (protocol 17): binds LocalAddr:LocalPort and sends its
    // datagrams to Addr:Port.
    virtual void Connect();
    // Binds Addr:Port. TCP: waits for connections, each announced by OnSessionAvailable. UDP:
    // receives datagrams.
    virtual void Listen();
    // The descriptor of the connection announced, for another socket's Dup; -1 on failure.
    virtual int Accept();
    // Takes a connected descriptor (from Accept) over as this socket's session.
    virtual void Dup(int handle);
    virtual void Close();
    virtual void CloseDelayed();
    virtual void Release();
    virtual void Abort();
    virtual int Receive(void* buffer, int len);
    // All pending bytes (in line mode: exactly one line with its line end).
    virtual QByteArray ReceiveStr();
    // The pending bytes, left in place; the count or -1.
    virtual int PeekData(void* buffer, int len);
    // One datagram and its sender; the count or -1.
    virtual int ReceiveFrom(void* buffer, int len, sockaddr_in& from);
    // Queues the bytes (on a UDP socket: one datagram to Addr:Port); len, or -1.
    virtual int Send(const void* data, int len);
    // One datagram to dest, sent at once; the count or -1.
    virtual int SendTo(const sockaddr_in& dest, const void* data, int len);
    virtual int SendStr(const TASocketText& text);
    int SendText(const QString& text) { return SendStr(text); }
    // Sends what is queued before it returns (at most FlushTimeout seconds), running the
    // thread's events meanwhile.
    virtual void Flush();
    // Runs the thread's events, offering what arrives to OnDataAvailable, until the session
    // ends.
    virtual void WaitForClose();
    virtual int GetRcvdCount();
    virtual void DnsLookup(const QString& hostName);
    // Looks the name of a dotted address up; DnsResultList gets its names, then
    // OnDnsLookupDone fires.
    virtual void ReverseDnsLookup(const QString& address);
    virtual void CancelDnsLookup();
    // Ends receiving (0), sending (1) or both (2); a later Send reports WSAESHUTDOWN.
    virtual void Shutdown(int how);
    virtual void Pause();
    virtual void Resume();
    virtual void MessagePump();
    // One round of the calling thread's pending events; false when there were none.
    static bool ProcessMessage();
    // The calling thread's events until none is pending.
    static void ProcessMessages();
    // The calling thread's event loop, until the thread (or the application) is told to quit.
    static void MessageLoop();
    virtual QString GetPeerAddr();
    virtual QString GetPeerPort();
    virtual QString GetXPort();
    // 0, or -1 with LastError set.
    virtual int GetPeerName(sockaddr_in& name);
    virtual int GetSockName(sockaddr_in& name);

    virtual bool TimerIsSet(const timeval& tv) const { return tv.tv_sec != 0 || tv.tv_usec != 0; }
    // Equality, or inequality when notEqual is set.
    virtual bool TimerCmp(const timeval& a, const timeval& b, bool notEqual) const
    {
        return (a.tv_sec == b.tv_sec && a.tv_usec == b.tv_usec) != notEqual;
    }
    virtual void TimerClear(timeval& tv) const { tv.tv_sec = tv.tv_usec = 0; }

    // Line-limited sending: each write ends after a line feed, and once LineLimit lines went
    // out the rest waits until the count is reset. Switching resets the count; every close
    // switches it off.
    bool LineLimitedSend() const { return m_lineLimited; }
    void SetLineLimitedSend(bool on);
    int LineLimit = 24;
    int LineLimitCount() const { return m_lineCount; }
    void ResetLineLimitCount();

    // Events; each fires only when assigned. The sender comes first.
    std::function<void(TCustomASocket*, int error)> OnDataAvailable;
    std::function<void(TCustomASocket*, int error)> OnDataSent;
    std::function<void(TCustomASocket*, int bytes)> OnSendData;
    std::function<void(TCustomASocket*, int error)> OnSessionClosed;
    std::function<void(TCustomASocket*, int error)> OnSessionAvailable;
    std::function<void(TCustomASocket*, int error)> OnSessionConnected;
    std::function<void(TCustomASocket*, int error)> OnDnsLookupDone;
    std::function<void(TCustomASocket*, TSocketState oldState, TSocketState newState)> OnChangeState;
    std::function<void(TCustomASocket*)> OnError;
    std::function<void(TCustomASocket*, const std::exception&, bool& canClose)> OnBgException;
    std::function<void(TCustomASocket*, const QString& text)> OnDisplay;

protected:
    bool event(QEvent* e) override;
    virtual void WndProc(unsigned msg, uintptr_t wParam, intptr_t lParam);
    virtual void AssignDefaultValue();
    virtual void InternalClose(bool shut, int error);
    // Binds the socket to LocalAddr:LocalPort and takes the port the system gave into
    // LocalPort; false, with the session ended and the error raised, on failure.
    virtual bool BindSocket();
    virtual int RealSend(const uint8_t* data, int len);
    // Raises ESocketException, or reports through OnError when it is assigned.
    virtual void RaiseException(const QString& message);
    virtual void HandleBackGroundException(const std::exception& e);
    // Fires OnDataAvailable; false when nobody handles it. Like the system's notice it is not
    // given again until the data is read: bytes nobody reads stay for the next read.
    virtual bool TriggerDataAvailable(int error);
    virtual void TriggerSessionAvailable(int error);
    virtual void TriggerSessionConnected(int error);
    virtual void TriggerSessionClosed(int error);
    virtual void TriggerDataSent(int error);
    virtual void TriggerChangeState(TSocketState oldState, TSocketState newState);
    virtual void TriggerDNSLookupDone(int error);
    virtual void TriggerError();
    virtual int DoRecv(void* buffer, int len, int flags);
    virtual int DoRecvFrom(void* buffer, int len, sockaddr_in& from, int flags);
    void TriggerDisplay(const QString& text);

    // "Error N in function F" with the error's text; closes the socket for a reset or a lost
    // connection, then raises.
    void SocketError(const QString& function, int error);
    void ChangeState(TSocketState newState);
    // Runs f and hands an escaping exception to HandleBackGroundException.
    void Guarded(const std::function<void()>& f);
    void SetLastError(int error) { m_lastError = error; }
    // What every Connect checks first: a closed socket with a port, an address and a protocol.
    // Raises and returns false otherwise.
    bool ReadyToConnect();
    // Sets the address and port texts without assigning them: what a layer that connects
    // elsewhere (a proxy) shows again once its session is over.
    void ShowAddrAndPort(const QString& addr, const QString& port)
    {
        m_addr = addr;
        m_port = port;
    }
    bool Destroying() const { return m_destroying; }
    bool CloseReported() const { return m_closeReported; }
    // Bytes a layer took from the system that no reader has had yet: while it holds them the
    // system's bytes, and its end, are not announced.
    virtual bool HoldsUnreadData() const { return false; }
    // A read of the bytes announced: what waits is announced again.
    void ReadNoticeAnswered();
    // Announces the system's bytes unless a notice waits for its read, a handler is still at
    // work, the socket is paused or a layer holds unread bytes.
    void UpdateReadNotifier();
    // A blocking read waits (ReadLine, from a handler too): what arrives meanwhile is read even
    // while a handler is at work, and a notice already given counts as answered.
    void BeginBlockingRead();
    void EndBlockingRead();

private:
    // What Listen checks first, as ReadyToConnect does for Connect.
    bool ReadyToListen();
    // Ends the session with error and raises it for function.
    void FailSession(const char* function, int error);
    // Ends the session with error and raises message.
    void FailSessionWith(int error, const QString& message);
    // Watches the descriptor: reads from the start when readNow, writes while data waits.
    void WatchSocket(bool readNow);
    // False, with the session ended and function's error raised, where the thread has no event
    // loop to hear of the socket.
    bool CanWatch(const char* function);

    bool LineLimitReached() const { return m_lineLimited && m_lineCount >= LineLimit; }
    // Raises the first text that applies to a socket about to start a session, if any.
    bool ReadyFor(const char* inUse, const char* noPort, const char* noAddr, const char* noProto);
    void ResolveProtoAndPort();
    // 0, or the error that kept the linger option from the socket.
    int ApplyLinger();
    // Closes the descriptor; the system's error, or 0.
    int CloseDescriptor();
    // The peer's or the socket's own address through query; noSocket is the error without one.
    int NameOf(int (*query)(int, sockaddr*, socklen_t*), int noSocket, sockaddr_in& name);
    // The socket closed: the state, the end reported once, the defaults.
    void EndSession(int error);
    enum TLookupKind { LookupConnect, LookupName, LookupAddress };

    // A fresh session: messages, lookups and data of the earlier one no longer count.
    void NewSession();
    void ConnectTo(uint32_t address);
    bool BindTo(uint32_t address, int port);
    bool SetBroadcast(uint32_t address);
    void StartLookup(const QString& text, TLookupKind kind);
    // False, with the error raised, while the socket looks up the host it connects to.
    bool LookupAllowed(const char* function);
    void LookupDone();
    void CancelLookup();
    void ReadReady();
    void WriteReady();
    void ASyncReceive(int error);
    void SessionEnded(int error);
    // Hands queued bytes to the system until it takes no more, the queue is empty or, when
    // sliced, a slice has gone: the rest waits for the next turn of the loop. False when the
    // bytes failed (the session closed, or they were dropped and the failure reported).
    bool TryToSend(bool sliced = false);
    // The queued bytes can never go (a send error of a connection): dropped, and reported.
    void SendFailed(int error);
    void UpdateWriteNotifier();
    void DropNotifiers();

    QString m_addr, m_port, m_proto, m_localAddr, m_localPort;
    bool m_addrAssigned = false, m_portAssigned = false, m_protoAssigned = false;
    bool m_addrResolved = false, m_portResolved = false, m_protoResolved = false;
    uint32_t m_remoteAddress = 0; // network order
    int m_remotePort = 0;         // host order
    int m_protoNumber = 6;
    int m_hSocket = -1;
    TSocketState m_state = wsClosed;
    TSocketSendFlags m_sendFlags = wsSendNormal;
    int m_lastError = 0;
    qint64 m_readCount = 0;
    bool m_allSent = true;
    bool m_closeReported = false;
    bool m_paused = false;
    bool m_destroying = false;
    // What a failed close of the descriptor is reported as.
    static constexpr const char* kDisconnectFunction = "Disconnect (closesocket)";
    const char* m_closeFunction = kDisconnectFunction;
    TLookupKind m_lookupKind = LookupName;
    bool m_datagram = false;
    bool m_lineLimited = false;
    int m_lineCount = 0;
    quint64 m_session = 0;
    int m_receiveDepth = 0;
    bool m_readDeferred = false;
    int m_blockingReads = 0;
    bool m_sendingShut = false; // Shutdown ended this session's sending
    // A notice of waiting data went out and nothing was read since.
    bool m_awaitingReader = false;
    quint64 m_reads = 0;
    std::deque<std::unique_ptr<TBuffer>> m_sendQueue;
    int m_bufSize = 1514;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    std::shared_ptr<TASocketLookup> m_lookup;
};
