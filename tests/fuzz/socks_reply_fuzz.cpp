// SOCKS replies: any bytes give a need-more, a reply length within the bytes, or an error; read
// as a bind reply is, a reply decides with no byte read behind it.
#include "fuzz_target.h"

#include "discdata/asocket/socks_asocket.h"

#include <cstddef>
#include <cstdint>

KORVANE_FUZZ_TARGET(socks_reply)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    using namespace socksreply;
    for (auto parse : {MethodReply, AuthReply, Socks5ConnectReply, Socks4ConnectReply}) {
        // Fed whole and as it grows, as a reply arriving in pieces is.
        for (qsizetype n = 0; n <= bytes.size(); n += 1 + n / 4) {
            const TReply r = parse(bytes.left(n));
            if (r.Step == Done && (r.Consumed <= 0 || r.Consumed > n))
                __builtin_trap();
            if (r.Step == Failed && (r.ErrorCode < 20001 || r.ErrorText.isEmpty()))
                __builtin_trap();
        }
    }
    // Read as a bind reply is, a wanted count at a time: the reply decides with nothing read
    // behind it.
    for (const bool level5 : {true, false}) {
        QByteArray held;
        int want;
        while ((want = ReplyBytesWanted(held, level5)) > 0 && held.size() < bytes.size())
            held += bytes.mid(held.size(), want);
        const TReply r = level5 ? Socks5ConnectReply(held) : Socks4ConnectReply(held);
        if (want == 0 && r.Step == NeedMore)
            __builtin_trap();
        if (r.Step == Done && r.Consumed != held.size())
            __builtin_trap();
        uint32_t address;
        uint16_t port;
        ReplyAddress(held, level5, address, port);
    }
    return 0;
}
