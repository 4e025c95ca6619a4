#pragma once
// What a socket under test reported, and the steps that aim it at a scripted peer.
#include "discdata/asocket/line_asocket.h"
#include "script_server.h"

#include <QList>
#include <QStringList>

namespace socketevents {

// What a socket reported, in order.
struct Events {
    QStringList log;
    QList<QByteArray> lines;
    int closed = 0, connected = 0, errors = 0, sent = 0;
    int closeError = -1, connectError = -1;

    void Watch(TCustomASocket* s, bool read = true)
    {
        s->OnSessionConnected = [this](TCustomASocket*, int e) {
            ++connected;
            connectError = e;
            log << QStringLiteral("connected %1").arg(e);
        };
        s->OnSessionClosed = [this](TCustomASocket*, int e) {
            ++closed;
            closeError = e;
            log << QStringLiteral("closed %1").arg(e);
        };
        s->OnError = [this](TCustomASocket* s) {
            ++errors;
            log << QStringLiteral("error %1").arg(s->LastError());
        };
        s->OnDataSent = [this](TCustomASocket*, int) { ++sent; };
        if (read)
            s->OnDataAvailable = [this](TCustomASocket* s, int) { lines << s->ReceiveStr(); };
    }
    QByteArray All() const
    {
        QByteArray all;
        for (const QByteArray& l : lines)
            all += l;
        return all;
    }
};

inline void Aim(TCustomASocket& s, const scriptserver::TScriptServer& server, const char* host = "127.0.0.1")
{
    s.SetAddr(QString::fromLatin1(host));
    s.SetPort(QString::number(server.Port()));
}

// Watches s without reading, counting its notices of data in calls, and aims it at server, in
// line mode when asked (not yet connected).
inline void AimCounting(TASocket& s, Events& ev, int& calls, const scriptserver::TScriptServer& server,
                        bool lineMode)
{
    ev.Watch(&s, false);
    s.OnDataAvailable = [&calls](TCustomASocket*, int) { ++calls; };
    s.SetLineMode(lineMode);
    Aim(s, server);
}

// Watches s (reading every block when read is set), aims it at server and connects, in line
// mode when asked.
inline void Start(TASocket& s, Events& ev, const scriptserver::TScriptServer& server, bool lineMode = false,
                  bool read = true)
{
    ev.Watch(&s, read);
    s.SetLineMode(lineMode);
    Aim(s, server);
    s.Connect();
}

} // namespace socketevents
