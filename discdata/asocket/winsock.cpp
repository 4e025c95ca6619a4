/*
 * Presents POSIX sockets and the system name service through a Windows-socket style API. Errors
 * from errno, getaddrinfo and the name service become Windows numbers, which are kept per thread
 * as the last error. A mutex-guarded flag stands for the library being loaded: ASocketGetProc sets
 * it on first use, or throws once SetWinsockLoadFailure has recorded an error. A count of live
 * sockets clears the flag when the last socket goes. Lookups use the replaceable resolver hooks
 * when they are set, and otherwise getaddrinfo or the reentrant host calls; the resolve helpers
 * throw ESocketException when a lookup fails.
 */
#include "discdata/asocket/winsock_testing.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Each thread has its own last error, so one thread's failure never overwrites what another thread
// is about to read.
thread_local int t_lastError = 0;
// Guards g_loaded and g_loadFailure; the resolver hooks and the socket count are atomics and are
// not covered by it.
std::mutex g_loadMutex;
bool g_loaded = false;
int g_loadFailure = 0;
// Null means the system name service answers; a non-null hook replaces it for every name that is
// not a dotted address.
std::atomic<TASocketResolver> g_resolver{nullptr};
std::atomic<TASocketAddressResolver> g_addressResolver{nullptr};
std::atomic<int> g_liveSockets{0};

// Host names longer than this are refused before any lookup is made.
constexpr int kMaxHostLength = 256;

} // namespace

// Several errno values share one Windows number, for example EACCES and EPERM, or ECONNRESET and
// EPIPE. Any errno not listed falls to 10045, the same number EOPNOTSUPP gets, which
// ASocketErrorDesc reports as "Operation not supported on socket".
int WinsockErrorOf(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return 10052;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return 10045;
    }
}

// Maps getaddrinfo return codes to Windows numbers. For EAI_SYSTEM the real cause is in errno, so
// this must run straight after the failing call, before anything else can change errno.
int WinsockResolverErrorOf(int g)
{
    switch (g) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_ADDRFAMILY: return WSANO_DATA;
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return WinsockErrorOf(errno);
    default: return WSANO_RECOVERY;
    }
}

int ASocket_WSAGetLastError()
{
    return t_lastError;
}

void ASocket_WSASetLastError(int error)
{
    t_lastError = error;
}

// The name is ignored. Once the flag is set, a failure recorded later does not throw until
// ASocketUnloadWinsock clears the flag again.
void ASocketGetProc(const char* name)
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (g_loaded)
        return;
    if (g_loadFailure)
        throw ESocketException(QStringLiteral("Unable to load wsock32.dll Error #%1").arg(g_loadFailure));
    g_loaded = true;
}

bool ASocketLoaded()
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    return g_loaded;
}

// Only clears the flag: the next ASocketGetProc sets it again, or throws if a load failure is
// recorded.
void ASocketUnloadWinsock()
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    g_loaded = false;
}

void ASocketSocketCreated()
{
    ++g_liveSockets;
}

// When the count drops to zero the flag is cleared, so the next call that needs the library passes
// through ASocketGetProc's checks again.
void ASocketSocketDestroyed()
{
    if (--g_liveSockets == 0)
        ASocketUnloadWinsock();
}

// Fills the record from uname and the open-file limit rather than a real library. If no socket is
// alive, the flag that ASocketGetProc set is cleared again, so a query on its own does not leave
// the library marked loaded.
TWSAData WinsockInfo()
{
    ASocketGetProc("");
    TWSAData data;
    data.wVersion = 0x0101;
    data.wHighVersion = 0x0101;
    utsname system{};
    uname(&system);
    data.szDescription =
        QStringLiteral("POSIX sockets on %1 %2")
            .arg(QString::fromLocal8Bit(system.sysname), QString::fromLocal8Bit(system.release));
    data.szSystemStatus = QStringLiteral("Running");
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // The record's field is 16 bits wide.
    data.iMaxSockets = int(std::min<rlim_t>(files.rlim_cur, 65535));
    // An IPv4 datagram of 65535 bytes less the IP and UDP headers.
    data.iMaxUdpDg = 65535 - 20 - 8;
    if (g_liveSockets == 0)
        ASocketUnloadWinsock();
    return data;
}

void SetWinsockLoadFailure(int error)
{
    std::lock_guard<std::mutex> lock(g_loadMutex);
    g_loadFailure = error;
}

bool ASocketIsDottedIP(const QString& text)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    int parts = 0;
    while (true) {
        int value = 0, digits = 0;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            value = value * 10 + (text[i].unicode() - '0');
            if (value > 255)
                return false;
            ++digits;
            ++i;
        }
        if (digits == 0)
            return false;
        ++parts;
        if (i < n && text[i] == u'.') {
            if (parts == 4)
                return false;
            ++i;
            continue;
        }
        break;
    }
    while (i < n && text[i] == u' ')
        ++i;
    return i == n && parts == 4;
}

// The address is in network byte order, as it is stored in s_addr.
QString ASocketDotted(uint32_t address)
{
    in_addr a;
    a.s_addr = address;
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

// Clears the output first, so a failure never leaves old addresses behind. A dotted address never
// reaches the hook or DNS. Because ASocketIsDottedIP allows forms that inet_pton may refuse, such
// as leading zeros, that case returns WSAEINVAL.
int ASocketLookupHost(const QString& host, std::vector<uint32_t>& addresses)
{
    addresses.clear();
    const QString t = host.trimmed();
    if (ASocketIsDottedIP(t)) {
        in_addr a;
        if (inet_pton(AF_INET, t.toLatin1().constData(), &a) != 1)
            return WSAEINVAL;
        addresses.push_back(a.s_addr);
        return 0;
    }
    // The hook receives the trimmed text and its return value is passed through unchanged.
    if (const TASocketResolver resolver = g_resolver.load())
        return resolver(t, addresses);
    // Only IPv4 results are asked for; a successful answer with no IPv4 entry returns WSANO_DATA.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(t.toUtf8().constData(), nullptr, &hints, &res);
    if (rc != 0)
        return WinsockResolverErrorOf(rc);
    for (addrinfo* p = res; p; p = p->ai_next)
        if (p->ai_family == AF_INET)
            addresses.push_back(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return addresses.empty() ? WSANO_DATA : 0;
}

void SetASocketResolver(TASocketResolver resolver)
{
    g_resolver = resolver;
}

namespace {

// The Windows number of a name-service error (h_errno).
int WinsockHostErrorOf(int hostError)
{
    switch (hostError) {
    case HOST_NOT_FOUND: return WSAHOST_NOT_FOUND;
    case TRY_AGAIN: return WSATRY_AGAIN;
    case NO_DATA: return WSANO_DATA;
    default: return WSANO_RECOVERY;
    }
}

// A host entry of the name service in our own record.
TASocketHostEntry EntryOf(const hostent& h)
{
    TASocketHostEntry entry;
    entry.Name = QString::fromLocal8Bit(h.h_name);
    for (char** a = h.h_aliases; a && *a; ++a)
        entry.Aliases << QString::fromLocal8Bit(*a);
    if (h.h_addrtype == AF_INET && h.h_length == 4)
        for (char** a = h.h_addr_list; a && *a; ++a) {
            uint32_t address;
            std::memcpy(&address, *a, 4);
            entry.Addresses.push_back(address);
        }
    return entry;
}

// Runs a reentrant name-service call, growing its work space while it asks for more: 0 and the
// entry, or the Windows error number.
template <typename Call>
int HostEntryCall(Call call, TASocketHostEntry& entry)
{
    std::vector<char> work(1024);
    while (true) {
        hostent h{};
        hostent* found = nullptr;
        int hostError = 0;
        const int rc = call(&h, work.data(), work.size(), &found, &hostError);
        if (rc == ERANGE && work.size() < 1024 * 1024) {
            work.resize(work.size() * 2);
            continue;
        }
        if (rc != 0 || !found)
            return rc != 0 && rc != ENOENT ? WinsockErrorOf(rc) : WinsockHostErrorOf(hostError);
        entry = EntryOf(h);
        return 0;
    }
}

} // namespace

// A hook, when set, answers alone. Otherwise the list holds the canonical name first and then the
// aliases.
int ASocketLookupAddress(uint32_t address, QStringList& names)
{
    names.clear();
    if (const TASocketAddressResolver resolver = g_addressResolver.load())
        return resolver(address, names);
    TASocketHostEntry entry;
    const int error = HostEntryCall(
        [address](hostent* h, char* work, size_t size, hostent** found, int* hostError) {
            return gethostbyaddr_r(&address, sizeof address, AF_INET, h, work, size, found, hostError);
        },
        entry);
    if (error)
        return error;
    names << entry.Name << entry.Aliases;
    return 0;
}

void SetASocketAddressResolver(TASocketAddressResolver resolver)
{
    g_addressResolver = resolver;
}

// On failure the reason is stored as the last error and nullopt is returned. Empty names and names
// over 256 characters count as not found.
std::optional<TASocketHostEntry> ASocketGetHostByName(const QString& name)
{
    ASocketGetProc("");
    const QString t = name.trimmed();
    TASocketHostEntry entry;
    int error;
    if (t.isEmpty() || t.size() > kMaxHostLength) {
        error = WSAHOST_NOT_FOUND;
    } else if (g_resolver.load() || ASocketIsDottedIP(t)) {
        // The test's resolver, or an address that needs no name service, answers addresses only.
        error = ASocketLookupHost(t, entry.Addresses);
        entry.Name = t;
    } else {
        const QByteArray text = t.toUtf8();
        error = HostEntryCall(
            [&text](hostent* h, char* work, size_t size, hostent** found, int* hostError) {
                return gethostbyname_r(text.constData(), h, work, size, found, hostError);
            },
            entry);
    }
    // A lookup that succeeds but yields no address is still a failure.
    if (!error && entry.Addresses.empty())
        error = WSANO_DATA;
    if (error) {
        ASocket_WSASetLastError(error);
        return std::nullopt;
    }
    return entry;
}

// ASocketIsDottedIP allows surrounding spaces, so the text is trimmed before inet_pton sees it.
// The first name found becomes Name and the rest become Aliases.
std::optional<TASocketHostEntry> ASocketGetHostByAddr(const QString& dotted)
{
    ASocketGetProc("");
    in_addr a{};
    if (!ASocketIsDottedIP(dotted) || inet_pton(AF_INET, dotted.trimmed().toLatin1().constData(), &a) != 1) {
        ASocket_WSASetLastError(WSAEINVAL);
        return std::nullopt;
    }
    QStringList names;
    const int error = ASocketLookupAddress(a.s_addr, names);
    if (error || names.isEmpty()) {
        ASocket_WSASetLastError(error ? error : WSANO_DATA);
        return std::nullopt;
    }
    TASocketHostEntry entry;
    entry.Name = names.takeFirst();
    entry.Aliases = names;
    entry.Addresses.push_back(a.s_addr);
    return entry;
}

// Returns an empty string on any failure; the last error holds the reason.
QString ASocketResolveIp(const QString& dotted)
{
    const std::optional<TASocketHostEntry> entry = ASocketGetHostByAddr(dotted);
    return entry ? entry->Name : QString();
}

// The length check is made on the untrimmed text. The result is in network byte order, and only
// the first address is returned when a name has several.
uint32_t ASocketResolveHost(const QString& host)
{
    ASocketGetProc("");
    if (host.isEmpty() || host.size() > kMaxHostLength)
        throw ESocketException(QStringLiteral("ASocketResolveHost: '%1' Invalid Hostname.").arg(host));
    if (ASocketIsDottedIP(host)) {
        const QString t = host.trimmed();
        if (t == QLatin1String("255.255.255.255"))
            return INADDR_BROADCAST;
        in_addr a;
        if (inet_pton(AF_INET, t.toLatin1().constData(), &a) != 1)
            throw ESocketException(QStringLiteral("ASocketResolveHost: '%1' Invalid IP address.").arg(host));
        return a.s_addr;
    }
    std::vector<uint32_t> addresses;
    const int err = ASocketLookupHost(host, addresses);
    if (err) {
        ASocket_WSASetLastError(err);
        throw ESocketException(
            QStringLiteral("ASocketResolveHost: Cannot convert host address '%1', Error #%2")
                .arg(host)
                .arg(err));
    }
    return addresses.front();
}

// Returns the port in host byte order. Digits are read only up to the first non-digit, so "80abc"
// gives 80, while "70000" throws. Text that does not start with a digit is looked up as a service
// name.
int ASocketResolvePort(const QString& port, const QString& proto)
{
    ASocketGetProc("");
    if (port.isEmpty() || port.size() >= 32)
        throw ESocketException(QStringLiteral("ASocketResolvePort: Invalid Port."));
    int i = 0;
    while (i < port.size() && port[i] == u' ')
        ++i;
    if (port[0].isDigit() && port[0].unicode() < 128) {
        long value = 0;
        for (; i < port.size() && port[i].unicode() >= '0' && port[i].unicode() <= '9'; ++i) {
            value = value * 10 + (port[i].unicode() - '0');
            // A port is 16 bits: a larger number would wrap to another port.
            if (value > 65535)
                throw ESocketException(QStringLiteral("ASocketResolvePort: Invalid Port."));
        }
        return int(value);
    }
    const QByteArray name = port.toLatin1();
    const QByteArray protoName = proto.toLatin1();
    servent result{};
    servent* found = nullptr;
    char buf[1024];
    // An empty protocol is passed as null, so the service matches under any protocol.
    getservbyname_r(name.constData(), proto.isEmpty() ? nullptr : protoName.constData(), &result, buf,
                    sizeof buf, &found);
    if (!found) {
        ASocket_WSASetLastError(WSANO_DATA);
        throw ESocketException(QStringLiteral("ASocketResolvePort: Cannot convert port '%1', Error #%2")
                                   .arg(port)
                                   .arg(WSANO_DATA));
    }
    return ntohs(uint16_t(found->s_port));
}

// Numeric text is read up to the first non-digit and clamped, so "999999999" gives 1000000.
// Anything else is looked up by protocol name.
int ASocketResolveProto(const QString& proto)
{
    ASocketGetProc("");
    if (proto.isEmpty() || proto.size() >= 32)
        throw ESocketException(QStringLiteral("ASocketResolveProto: Invalid Protocol."));
    if (proto[0].isDigit() && proto[0].unicode() < 128) {
        long value = 0;
        for (int i = 0; i < proto.size() && proto[i].unicode() >= '0' && proto[i].unicode() <= '9'; ++i)
            value = std::min(value * 10 + (proto[i].unicode() - '0'), 1000000L);
        return int(value);
    }
    const QByteArray name = proto.toLatin1();
    protoent result{};
    protoent* found = nullptr;
    char buf[1024];
    getprotobyname_r(name.constData(), &result, buf, sizeof buf, &found);
    if (!found) {
        ASocket_WSASetLastError(WSANO_DATA);
        throw ESocketException(QStringLiteral("ASocketResolveProto: Cannot convert protocol '%1', Error #%2")
                                   .arg(proto)
                                   .arg(WSANO_DATA));
    }
    return found->p_proto;
}

// The last byte of the buffer is never handed to gethostname, so the text stays terminated even
// when the name is cut short.
QString LocalHostName()
{
    ASocketGetProc("");
    char buf[64] = {};
    if (gethostname(buf, sizeof buf - 1) != 0)
        throw ESocketException(QStringLiteral("Winsock.GetHostName failed"));
    return QString::fromLatin1(buf);
}

// A failed lookup gives an empty list, but a failure of LocalHostName still throws.
QStringList LocalIPList()
{
    QStringList list;
    std::vector<uint32_t> addresses;
    if (ASocketLookupHost(LocalHostName(), addresses) == 0)
        for (uint32_t a : addresses)
            list << ASocketDotted(a);
    return list;
}

// Searches the table linearly. Unlisted codes, such as kSocksInternalError (20013), are reported
// as "Not a WinSock error".
QString ASocketErrorDesc(int error)
{
    struct Entry {
        int code;
        const char* text;
    };
    static const Entry kTexts[] = {
        {0, "No Error"},
        {10004, "Interrupted system call"},
        {10009, "Bad file number"},
        {10013, "Permission denied"},
        {10014, "Bad address"},
        {10022, "Invalid argument"},
        {10024, "Too many open files"},
        {10035, "Operation would block"},
        {10036, "Operation now in progress"},
        {10037, "Operation already in progress"},
        {10038, "Socket operation on non-socket"},
        {10039, "Destination address required"},
        {10040, "Message too long"},
        {10041, "Protocol wrong type for socket"},
        {10042, "Protocol not available"},
        {10043, "Protocol not supported"},
        {10044, "Socket type not supported"},
        {10045, "Operation not supported on socket"},
        {10046, "Protocol family not supported"},
        {10047, "Address family not supported by protocol family"},
        {10048, "Address already in use"},
        {10049, "Address not available"},
        {10050, "Network is down"},
        {10051, "Network is unreachable"},
        {10052, "Network dropped connection on reset"},
        {10053, "Connection aborted"},
        {10054, "Connection reset by peer"},
        {10055, "No buffer space available"},
        {10056, "Socket is already connected"},
        {10057, "Socket is not connected"},
        {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: can't splice"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10062, "Too many levels of symbolic links"},
        {10063, "File name too long"},
        {10064, "Host is down"},
        {10065, "No route to host"},
        {10066, "Directory not empty"},
        {10067, "Too many processes"},
        {10068, "Too many users"},
        {10069, "Disc quota exceeded"},
        {10070, "Stale NFS file handle"},
        {10071, "Too many levels of remote in path"},
        {10091, "Network sub-system is unusable"},
        {10092, "WinSock DLL cannot support this application"},
        {10093, "WinSock not initialized"},
        {11001, "Host not found"},
        {11002, "Non-authoritative host not found"},
        {11003, "Non-recoverable error"},
        {11004, "No Data"},
    };
    for (const Entry& e : kTexts)
        if (e.code == error)
            return QString::fromLatin1(e.text);
    return QStringLiteral("Not a WinSock error");
}
