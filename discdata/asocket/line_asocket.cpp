#include "discdata/asocket/line_asocket.h"

#include "platform/window_message.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <sys/socket.h>

TCustomLineASocket::TCustomLineASocket(QObject* owner) : TCustomSocksASocket(owner) {}

void TCustomLineASocket::SetLineMode(bool value)
{
    if (value == m_lineMode)
        return;
    m_lineMode = value;
    if (!m_rcvBuf.isEmpty() || m_lineLength > 0)
        PostMessage(this, WM_TRIGGER_DATA_AVAILABLE, uintptr_t(Session()), 0);
}

void TCustomLineASocket::WndProc(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    if (msg != WM_TRIGGER_DATA_AVAILABLE) {
        TCustomSocksASocket::WndProc(msg, wParam, lParam);
        return;
    }
    if (wParam != Session() || m_rcvBuf.isEmpty() || m_delivering)
        return;
    // The held bytes may already hold lines: search them without waiting for new ones.
    if (m_lineMode && !LineEnd.isEmpty())
        DeliverLines();
    else
        TCustomSocksASocket::TriggerDataAvailable(0);
    UpdateReadNotifier();
}

int TCustomLineASocket::GetRcvdCount()
{
    if (m_lineMode && !LineEnd.isEmpty()) {
        // A line held but not yet offered is there for a reader all the same.
        if (m_lineLength == 0 && !m_holdLines && !m_rcvBuf.isEmpty())
            FindLine();
        return m_lineLength;
    }
    return int(m_rcvBuf.size()) + TCustomSocksASocket::GetRcvdCount();
}

bool TCustomLineASocket::HoldsWholeLine() const
{
    return m_lineLength > 0 || (!LineEnd.isEmpty() && m_rcvBuf.indexOf(LineEnd, m_searchFrom) >= 0);
}

bool TCustomLineASocket::HoldsUnreadData() const
{
    if (!m_rcvBuf.isEmpty() && (!m_lineMode || HoldsWholeLine()))
        return true;
    return TCustomSocksASocket::HoldsUnreadData();
}

bool TCustomLineASocket::FindLine()
{
    const qsizetype pos = m_rcvBuf.indexOf(LineEnd, m_searchFrom);
    if (pos < 0) {
        m_searchFrom = std::max<qsizetype>(0, m_rcvBuf.size() - LineEnd.size() + 1);
        return false;
    }
    m_lineLength = int(pos + LineEnd.size());
    m_lineOffered = false;
    return true;
}

void TCustomLineASocket::HeldBytesTaken(int n)
{
    m_rcvBuf.remove(0, n);
    m_lineLength = std::max(0, m_lineLength - n);
    m_searchFrom = std::max<qsizetype>(0, m_searchFrom - n);
    m_lineOffered = false;
}

void TCustomLineASocket::ClearHeld()
{
    m_rcvBuf.clear();
    m_lineLength = 0;
    m_searchFrom = 0;
    m_lineOffered = false;
}

int TCustomLineASocket::DoRecv(void* buffer, int len, int flags)
{
    if (len <= 0)
        return 0;
    int n;
    if (m_lineMode && m_lineLength > 0)
        n = std::min({len, m_lineLength, int(m_rcvBuf.size())});
    else if (!m_lineMode && !m_rcvBuf.isEmpty())
        n = std::min(len, int(m_rcvBuf.size()));
    else
        return TCustomSocksASocket::DoRecv(buffer, len, flags);
    std::memcpy(buffer, m_rcvBuf.constData(), size_t(n));
    // A peek leaves the held bytes where they are.
    if (!(flags & MSG_PEEK)) {
        HeldBytesTaken(n);
        ReadNoticeAnswered();
    }
    return n;
}

bool TCustomLineASocket::TriggerDataAvailable(int error)
{
    if (!m_lineMode || LineEnd.isEmpty() || SocksNegotiating())
        return TCustomSocksASocket::TriggerDataAvailable(error);
    if (m_delivering && m_lineLength > 0)
        return true; // a line is being offered; the new bytes wait in the system behind it
    // While a whole line waits to be taken, what follows it waits in the system.
    const int waiting = HoldsWholeLine() ? 0 : TCustomSocksASocket::GetRcvdCount();
    if (waiting > 0) {
        const qsizetype oldSize = m_rcvBuf.size();
        m_rcvBuf.resize(oldSize + waiting);
        const int got = TCustomSocksASocket::DoRecv(m_rcvBuf.data() + oldSize, waiting, 0);
        m_rcvBuf.resize(oldSize + std::max(got, 0));
        if (got > 0) {
            int count = got;
            if (LineEdit)
                EditLine(count);
            else if (LineEcho)
                Send(m_rcvBuf.constData() + oldSize, got);
        }
    }
    DeliverLines();
    return true;
}

void TCustomLineASocket::DeliverLines()
{
    QPointer<TCustomLineASocket> guard(this);
    const quint64 session = Session();
    // A handler that took its line may run the loop and take the lines after it from there.
    const bool outer = m_delivering;
    m_delivering = true;
    bool partial = false;
    while (!m_holdLines && m_lineMode && !LineEnd.isEmpty() && !m_rcvBuf.isEmpty()) {
        if (m_lineLength == 0 && !FindLine()) {
            partial = true;
            break;
        }
        if (m_lineOffered)
            break; // offered and not taken: it waits for a read
        OfferLine();
        if (!guard)
            return;
        if (session != Session() || State() != wsConnected)
            break;
    }
    m_delivering = outer;
    if (partial && m_rcvBuf.size() > MaxLineLength && State() == wsConnected) {
        // No line end in sight: the peer is not speaking in lines.
        ClearHeld();
        SetLastError(WSAEMSGSIZE);
        InternalClose(false, WSAEMSGSIZE);
        if (guard)
            RaiseException(QStringLiteral("Line too long: no line end within %1 bytes").arg(MaxLineLength));
    }
}

void TCustomLineASocket::OfferLine()
{
    QPointer<TCustomLineASocket> guard(this);
    while (m_lineMode && m_lineLength > 0 && !m_lineOffered) {
        m_lineOffered = true;
        m_lineReceived = true;
        TCustomSocksASocket::TriggerDataAvailable(0);
        if (!guard)
            return;
    }
}

void TCustomLineASocket::TriggerSessionClosed(int error)
{
    m_lineReceived = true;
    QPointer<TCustomLineASocket> guard(this);
    if (m_lineMode && !m_rcvBuf.isEmpty() && !(m_delivering && m_lineLength > 0)) {
        // What is held is offered a last time, line by line, the rest as the last line even
        // without its line end; what nobody takes goes with the session.
        const bool outer = m_delivering;
        m_delivering = true;
        while (m_lineMode && !m_rcvBuf.isEmpty()) {
            if (m_lineLength == 0 && (LineEnd.isEmpty() || !FindLine()))
                m_lineLength = int(m_rcvBuf.size());
            m_lineOffered = false;
            OfferLine();
            if (!guard)
                return;
            if (m_lineOffered && m_lineLength > 0)
                HeldBytesTaken(std::min(m_lineLength, int(m_rcvBuf.size())));
        }
        m_delivering = outer;
    }
    ClearHeld();
    TCustomSocksASocket::TriggerSessionClosed(error);
}

void TCustomLineASocket::EditLine(int& count)
{
    const qsizetype start = m_rcvBuf.size() - count;
    QByteArray edited = m_rcvBuf.left(start);
    qsizetype lowest = start;
    bool changed = false;
    for (qsizetype i = start; i < m_rcvBuf.size(); ++i) {
        const char c = m_rcvBuf.at(i);
        if (c == '\b') {
            changed = true;
            if (!edited.isEmpty()) {
                if (LineEcho)
                    Send("\b \b", 3);
                edited.chop(1);
                lowest = std::min(lowest, edited.size());
            }
        } else if (c == '\t') {
            changed = true;
            do {
                edited.append(' ');
                if (LineEcho)
                    Send(" ", 1);
            } while (edited.size() % 8 != 0);
        } else {
            if (LineEcho)
                Send(&c, 1);
            edited.append(c);
        }
    }
    if (!changed)
        return;
    m_rcvBuf = edited;
    count = int(edited.size() - lowest);
    m_searchFrom = std::min(m_searchFrom, std::max<qsizetype>(0, lowest - LineEnd.size() + 1));
}

// ---- blocking line read ----

TCustomSyncASocket::TCustomSyncASocket(QObject* owner) : TCustomLineASocket(owner) {}

void TCustomSyncASocket::ReadLine(int timeout, QByteArray& line)
{
    line.clear();
    if (State() != wsConnected) {
        RaiseException(QStringLiteral("ReadLine failed: not connected"));
        return;
    }
    m_timeout = timeout == 0 ? 60000 : timeout > 0 ? timeout * 1000 : -timeout;
    m_lineReceived = false;
    m_terminated = false;
    auto oldHandler = OnDataAvailable;
    const bool oldLineMode = LineMode();
    m_target = &line;
    m_holdLines = false;
    OnDataAvailable = [this](TCustomASocket* s, int e) { InternalDataAvailable(s, e); };
    SetLineMode(true);
    // A reader came: a line offered earlier and not taken is this read's, and what waits in
    // the system is announced again, also to a read a handler makes while it is at work.
    m_lineOffered = false;
    ReadNoticeAnswered();
    BeginBlockingRead();
    bool done = false;
    QPointer<TCustomSyncASocket> guard(this);
    // Lines that came with an earlier one, or before the read, are already here; so is the
    // line a handler that reads was offered.
    const int result = Synchronize(
        [this] {
            if (!m_rcvBuf.isEmpty())
                DeliverLines();
        },
        done);
    if (!guard)
        return;
    EndBlockingRead();
    m_target = nullptr;
    if (result == 12001 && !m_holdLines && !m_rcvBuf.isEmpty()) {
        line = m_rcvBuf;
        ClearHeld();
    }
    OnDataAvailable = oldHandler;
    m_holdLines = false;
    SetLineMode(oldLineMode);
    // What is still held goes to the handler from the event loop, or to the next read.
    if (oldLineMode && !m_rcvBuf.isEmpty())
        PostMessage(this, WM_TRIGGER_DATA_AVAILABLE, uintptr_t(Session()), 0);
    UpdateReadNotifier();
}

void TCustomSyncASocket::InternalDataAvailable(TCustomASocket*, int)
{
    if (m_holdLines)
        return; // this read has its line
    QByteArray text(LineLength(), '\0');
    const int got = Receive(text.data(), int(text.size()));
    text.truncate(std::max(got, 0));
    if (m_target)
        *m_target = text;
    m_holdLines = true;
}

int TCustomSyncASocket::Synchronize(const std::function<void()>& proc, bool& done)
{
    done = false;
    if (proc)
        proc();
    return WaitUntilReady(done);
}

int TCustomSyncASocket::WaitUntilReady(bool& done)
{
    QDeadlineTimer deadline(m_timeout > 0 ? qint64(m_timeout) : -1);
    QPointer<TCustomSyncASocket> guard(this);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (true) {
        if (!guard)
            return 12001;
        if (m_lineReceived) {
            done = true;
            return 0;
        }
        if (deadline.hasExpired() || m_terminated || QCoreApplication::closingDown())
            return 12001;
        loop.exec();
    }
}
