#pragma once
// How long a user action holds the window: the longest time the event loop (the program's own or
// a dialog's nested one) went without running a zero-interval timer while the action ran. An
// action is started from the event loop, as a click starts it, and the loop runs until the action
// says it is done. Each stall is measured twice: on the wall, and in the processor time of the
// window's thread, which other programs busy on the same core do not stretch (a wait for the disk
// is not in it either).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

// Best, median and worst of a step's runs: on a shared machine the best is the figure to compare,
// the worst may hold another program's turn on the core.
struct TRunFigures {
    double best, median, worst;
};
inline TRunFigures Figures(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return {runs.front(), runs[runs.size() / 2], runs.back()};
}

class TStallWatch {
public:
    TStallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    }

    // Runs start from the event loop, then the loop until done() is true (checked at every turn
    // of the loop), at most timeoutMs; returns the longest stall in milliseconds (LongestCpu: in
    // processor time).
    double Run(const std::function<void()>& start, const std::function<bool()>& done, int timeoutMs = 600000)
    {
        QElapsedTimer deadline;
        deadline.start();
        m_longest = 0;
        m_stepLongest = 0;
        m_longestCpu = 0;
        m_stepLongestCpu = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = CpuMs();
        m_timer.start();
        bool started = false;
        QTimer::singleShot(0, [&] {
            started = true;
            start();
        });
        // Turned by hand rather than by a nested loop of our own, so that a dialog's loop inside
        // start() is the one that runs while the dialog is open.
        while (!(started && done())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (deadline.elapsed() > timeoutMs) {
                std::fprintf(stderr, "stall watch: the action did not end within %d ms\n", timeoutMs);
                std::exit(1);
            }
        }
        Tick();
        m_timer.stop();
        return m_longest;
    }

    // Steps inside one Run: the longest stall since the last BeginStep (a step that starts in a
    // timer of the loop counts that timer's whole turn).
    void BeginStep()
    {
        m_stepLongest = 0;
        m_stepLongestCpu = 0;
    }
    double StepLongest() const { return m_stepLongest; }
    // Leaves out of the stalls the time since the last turn of the loop (a wait of the bench's
    // own between steps).
    void Resync()
    {
        m_last = double(m_clock.nsecsElapsed()) / 1e6;
        m_lastCpu = CpuMs();
    }
    double StepLongestCpu() const { return m_stepLongestCpu; }
    double LongestCpu() const { return m_longestCpu; }

private:
    void Tick()
    {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_stepLongest = std::max(m_stepLongest, now - m_last);
        m_last = now;
        const double cpu = CpuMs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_stepLongestCpu = std::max(m_stepLongestCpu, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }

    static double CpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
    double m_stepLongest = 0;
    double m_lastCpu = 0;
    double m_longestCpu = 0;
    double m_stepLongestCpu = 0;
};
