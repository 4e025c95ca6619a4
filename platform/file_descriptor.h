/*
 * Owns one descriptor and closes it on destruction, reset or move-assignment. Copies are deleted,
 * so it is closed only once, and -1 means none.
 */
#pragma once
// An open file descriptor that closes itself.
#include <cerrno>
#include <unistd.h>
#include <utility>

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            // Saved because close may overwrite errno, which a caller may still read after a
            // failed call.
            const int e = errno;
            ::close(m_fd);
            errno = e;
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};
