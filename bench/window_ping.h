#pragma once
// How long a window is held as its window manager sees it: a probe on an X connection of its own
// sends the window _NET_WM_PING every few milliseconds and times each answer, which the toolkit
// gives from the window's thread, whatever loop (the program's, a dialog's) turns there. The probe
// also tells when that thread has gone idle: it samples the thread's processor time.
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <vector>

inline double MonotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class TWindowPing {
public:
    // Probes window from now on; the thread that makes the probe is the window's thread.
    explicit TWindowPing(uint32_t window, int intervalMs = 5) : m_window(window), m_intervalMs(intervalMs)
    {
        pthread_getcpuclockid(pthread_self(), &m_windowThreadClock);
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr,
                         "window ping: no X display (set DISPLAY to a server with a window manager)\n");
            std::exit(2);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = Atom("WM_PROTOCOLS");
        m_ping = Atom("_NET_WM_PING");
        // The answers go to the root window, to those listening for its changes or its children's
        // (toolkits differ in which they name).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_thread = std::thread([this] { Probe(); });
    }
    ~TWindowPing()
    {
        Stop();
        xcb_disconnect(m_connection);
    }

    // The longest wait for an answer since the last Reset, a ping still unanswered counting as
    // long as it has waited; and how many pings were answered.
    double Longest() const
    {
        std::lock_guard lock(m_lock);
        const double open =
            m_sentAt > 0 ? (m_stop ? m_stoppedAt : MonotonicMs()) - std::max(m_sentAt, m_countFrom) : 0;
        return std::max(m_longest, open);
    }
    int Answered() const
    {
        std::lock_guard lock(m_lock);
        return m_answered;
    }
    // Ends the probe: what it measured stays.
    void Stop()
    {
        {
            std::lock_guard lock(m_lock);
            m_stoppedAt = MonotonicMs();
        }
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Counts from now on: a ping waiting now counts only its wait from here.
    void Reset()
    {
        std::lock_guard lock(m_lock);
        m_countFrom = MonotonicMs();
        m_longest = 0;
        m_answered = 0;
    }
    // The window's thread used less than a twentieth of a core over the last forMs.
    bool Idle(double forMs) const
    {
        std::lock_guard lock(m_lock);
        if (m_samples.empty() || m_samples.back().wall - m_samples.front().wall < forMs)
            return false;
        const TSample& last = m_samples.back();
        auto from = std::find_if(m_samples.rbegin(), m_samples.rend(),
                                 [&](const TSample& s) { return last.wall - s.wall >= forMs; });
        return from != m_samples.rend() && last.cpu - from->cpu < (last.wall - from->wall) / 20;
    }

private:
    struct TSample {
        double wall, cpu;
    };

    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    double WindowThreadCpuMs() const
    {
        timespec t{};
        clock_gettime(m_windowThreadClock, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    void Probe()
    {
        uint32_t serial = 0;
        while (!m_stop) {
            const double sent = MonotonicMs();
            xcb_client_message_event_t ping{};
            ping.response_type = XCB_CLIENT_MESSAGE;
            ping.format = 32;
            ping.window = m_window;
            ping.type = m_protocols;
            ping.data.data32[0] = m_ping;
            ping.data.data32[1] = ++serial;
            ping.data.data32[2] = m_window;
            xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&ping));
            xcb_flush(m_connection);
            {
                std::lock_guard lock(m_lock);
                m_sentAt = sent;
            }
            // The answer, or the end of the probe.
            bool answered = false;
            while (!answered && !m_stop) {
                xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
                if (!event) {
                    if (xcb_connection_has_error(m_connection))
                        return;
                    timespec pause{0, 200000};
                    nanosleep(&pause, nullptr);
                    continue;
                }
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                    answered = m->data.data32[0] == m_ping && m->data.data32[1] == serial &&
                               m->data.data32[2] == m_window;
                }
                std::free(event);
            }
            // Stopped while a ping waits: its wait so far stays counted.
            if (!answered)
                return;
            const double now = MonotonicMs();
            {
                std::lock_guard lock(m_lock);
                m_sentAt = 0;
                m_longest = std::max(m_longest, now - std::max(sent, m_countFrom));
                ++m_answered;
                m_samples.push_back({now, WindowThreadCpuMs()});
                while (m_samples.size() > 2 && now - m_samples[1].wall > 5000)
                    m_samples.pop_front();
            }
            const double next = sent + m_intervalMs;
            if (next > now) {
                const double wait = next - now;
                timespec pause{0, long(wait * 1e6)};
                nanosleep(&pause, nullptr);
            }
        }
    }

    uint32_t m_window;
    int m_intervalMs;
    clockid_t m_windowThreadClock{};
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    double m_sentAt = 0;
    double m_stoppedAt = 0;
    double m_countFrom = 0;
    double m_longest = 0;
    int m_answered = 0;
    std::deque<TSample> m_samples;
};
