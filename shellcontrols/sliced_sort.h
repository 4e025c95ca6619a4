#pragma once
// A stable sort that stops between merges when its caller's time is up and goes on at the next
// call, so that a list of many thousand items is sorted over several turns of the event loop.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class T, class Less>
class TSlicedSort {
public:
    explicit TSlicedSort(Less less) : m_less(std::move(less)) {}

    // Sorts items (which the caller leaves alone until this returns true); stop() is asked
    // after each step, and true from it ends the call. True when items are sorted.
    template <class Stop>
    bool Run(std::vector<T>& items, Stop&& stop)
    {
        const size_t n = items.size();
        // Short runs first, each sorted in one step; then runs twice as long from two of them.
        while (m_width == 0 && m_at < n) {
            const size_t end = std::min(n, m_at + kRun);
            std::stable_sort(items.begin() + ptrdiff_t(m_at), items.begin() + ptrdiff_t(end), m_less);
            m_at = end;
            if (m_at >= n) {
                m_width = kRun;
                m_at = 0;
            }
            if (stop())
                return m_width >= n && done(items);
        }
        if (m_width == 0)
            m_width = kRun;
        while (m_width < n) {
            std::vector<T>& from = m_inBuffer ? m_buffer : items;
            std::vector<T>& to = m_inBuffer ? items : m_buffer;
            if (to.size() != n)
                to.resize(n);
            while (m_at < n) {
                // Two runs merged a piece at a time: the last runs are as long as the list.
                if (!m_inPair) {
                    m_mid = std::min(n, m_at + m_width);
                    m_end = std::min(n, m_at + 2 * m_width);
                    m_left = m_at;
                    m_right = m_mid;
                    m_out = m_at;
                    m_inPair = true;
                }
                for (size_t moved = 0; m_out < m_end && moved < kPiece; ++moved) {
                    // Equal items: the left run's first, so the sort stays stable.
                    if (m_right >= m_end || (m_left < m_mid && !m_less(from[m_right], from[m_left])))
                        to[m_out++] = std::move(from[m_left++]);
                    else
                        to[m_out++] = std::move(from[m_right++]);
                }
                if (m_out == m_end) {
                    m_inPair = false;
                    m_at = m_end;
                }
                if (m_at < n && stop())
                    return false;
            }
            m_at = 0;
            m_width *= 2;
            m_inBuffer = !m_inBuffer;
            if (m_width < n && stop())
                return false;
        }
        return done(items);
    }

private:
    static constexpr size_t kRun = 64;
    static constexpr size_t kPiece = 4096; // items merged between two looks at stop()

    bool done(std::vector<T>& items)
    {
        if (m_inBuffer) {
            items.swap(m_buffer);
            m_inBuffer = false;
        }
        m_buffer = std::vector<T>();
        return true;
    }

    Less m_less;
    std::vector<T> m_buffer;
    size_t m_width = 0; // 0 while the short runs are sorted
    size_t m_at = 0;
    bool m_inBuffer = false; // the latest pass is in m_buffer
    // The pair of runs being merged: [m_at, m_mid) and [m_mid, m_end), taken up to m_left and
    // m_right, put up to m_out.
    bool m_inPair = false;
    size_t m_mid = 0, m_end = 0, m_left = 0, m_right = 0, m_out = 0;
};
