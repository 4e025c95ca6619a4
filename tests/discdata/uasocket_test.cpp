// The socket with its inactivity watchdog: the timer's ticks and time-out, and a silent peer.
#include "asocket/script_server.h"
#include "asocket/socket_events.h"
#include "discdata/uasocket.h"

#include <gtest/gtest.h>

using namespace scriptserver;
using namespace socketevents;

TEST(WatchdogTest, CountsTicksAndStopsAtTheTimeOut)
{
    TUWait w;
    int timeouts = 0;
    w.OnTimeout = [&](QObject*) { ++timeouts; };
    w.SetInterval(5);
    w.SetTimeout(3);
    w.Start();
    ASSERT_TRUE(WaitFor([&] { return timeouts == 1; }));
    EXPECT_FALSE(w.TimerEnabled());
    EXPECT_EQ(w.GetIdleTime(), 0u);
    // A time-out of 0 stops the timer; started again it ticks on and never fires.
    w.SetTimeout(0);
    w.Start();
    unsigned ticks = 0;
    w.OnTimer = [&](QObject*, unsigned count) { ticks = count; };
    ASSERT_TRUE(WaitFor([&] { return ticks == 5; }));
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(w.TimerEnabled());
    w.Stop();
    w.UWaitTimer();
    w.ReStart();
    EXPECT_EQ(w.Running(), false);
}

TEST(WatchdogTest, SilentPeerEndsTheConnectionWithTimeOut)
{
    TScriptServer server({Silence()});
    ASSERT_TRUE(server.Ok());
    TUASocket s;
    Events ev;
    ev.Watch(&s, false);
    int timeouts = 0;
    s.OnWaitTimeout = [&](QObject*) { ++timeouts; };
    s.Wait()->SetInterval(10);
    s.SetTimeout(5);
    Aim(s, server);
    s.Connect();
    ASSERT_TRUE(WaitFor([&] { return ev.closed == 1; }));
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(ev.closeError, WSAETIMEDOUT);
    EXPECT_FALSE(s.Wait()->Running());
    EXPECT_TRUE(WaitFor([&] { return server.PeerClosed(); }));
}
