// The one owner of a file descriptor in the program: closed through the
// syscall seam when it goes out of scope (errors of that implicit close are
// ignored; call Close to see them).
#pragma once

#include <utility>

namespace kelmora {

// close() through the syscall seam of FileIO.h.
int CloseThroughSeam(int fd);

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) { }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) { }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives up ownership without closing.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (quietly) and takes fd.
    void reset(int fd = -1)
    {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0)
            CloseThroughSeam(old);
    }
    // Closes now; false (errno set) when the close failed, which is where some
    // file systems report a late write error. The descriptor is gone either way.
    bool Close()
    {
        const int fd = release();
        return fd < 0 || CloseThroughSeam(fd) == 0;
    }

private:
    int m_fd = -1;
};

} // namespace kelmora
