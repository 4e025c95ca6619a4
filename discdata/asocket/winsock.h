#pragma once
// The socket library under the socket component: loading and start-up, the last error, name,
// port and protocol resolution, and the English texts of the error numbers. POSIX sockets stand
// in for the Windows library; system errors are reported under the Windows numbers.
#include "platform/message_box.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// Failures of the socket component.
class ESocketException : public EKorvaneError {
public:
    explicit ESocketException(const QString& message) : EKorvaneError(message) {}
};

// Windows Sockets error numbers the component reports.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The Windows number of a system error (errno) and of a resolver error (getaddrinfo).
int WinsockErrorOf(int errnoValue);
int WinsockResolverErrorOf(int gaiError);

// The calling thread's last socket error.
int ASocket_WSAGetLastError();
void ASocket_WSASetLastError(int error);

// Loads and starts the library on first use; an empty name only loads. Raises ESocketException
// when it cannot be loaded.
void ASocketGetProc(const char* name);
bool ASocketLoaded();
void ASocketUnloadWinsock();
// The component's sockets count themselves: the library is unloaded when the last one goes.
void ASocketSocketCreated();
void ASocketSocketDestroyed();

// What the socket layer says of itself, in the fields of the Windows start-up record.
struct TWSAData {
    uint16_t wVersion = 0;
    uint16_t wHighVersion = 0;
    QString szDescription;
    QString szSystemStatus;
    int iMaxSockets = 0; // descriptors this process may open
    int iMaxUdpDg = 0;   // the largest datagram payload
};
// Loads the library for the answer, and unloads it again when no socket lives.
TWSAData WinsockInfo();

bool ASocketIsDottedIP(const QString& text);
// IPv4 address in network order; blocking. Raises ESocketException.
uint32_t ASocketResolveHost(const QString& host);
// Port in host order: decimal text, or a service name from the service table.
int ASocketResolvePort(const QString& port, const QString& proto);
// Protocol number: decimal text, or a name from the protocol table.
int ASocketResolveProto(const QString& proto);
// Looks a host name up (blocking, any thread): 0 and its IPv4 addresses in network order, or
// the Windows error number. A dotted text is taken as it stands.
int ASocketLookupHost(const QString& host, std::vector<uint32_t>& addresses);
// Dotted text of an address in network order.
QString ASocketDotted(uint32_t address);

// Looks the names of an address in network order up (blocking, any thread): 0 and its names,
// the official one first, or the Windows error number.
int ASocketLookupAddress(uint32_t address, QStringList& names);

// A host as the name service knows it.
struct TASocketHostEntry {
    QString Name;
    QStringList Aliases;
    std::vector<uint32_t> Addresses; // network order
};
// Blocking; none when the host is unknown (the reason in the last error).
std::optional<TASocketHostEntry> ASocketGetHostByName(const QString& name);
std::optional<TASocketHostEntry> ASocketGetHostByAddr(const QString& dotted);
// The name of a dotted address, or an empty text.
QString ASocketResolveIp(const QString& dotted);

QString LocalHostName();
QStringList LocalIPList();

// English text of a Windows Sockets error number.
QString ASocketErrorDesc(int error);
