// Giving up a decode half-way. Work done ahead of the user (decoding the next
// pictures on a worker) is worth nothing once the user has moved elsewhere;
// while a TDecodeCancelScope lives on a thread, the decoders that can stop
// between rows check its flag and, once it is set, throw EDecodeCancelled.
// The picture is then left as if it had not been decoded yet: no error is
// remembered, and a later decode on any thread starts afresh.
#pragma once

#include <atomic>
#include <exception>

namespace kelmora {

class EDecodeCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "decode cancelled"; }
};

class TDecodeCancelScope {
public:
    explicit TDecodeCancelScope(const std::atomic<bool> &cancel);
    ~TDecodeCancelScope();
    TDecodeCancelScope(const TDecodeCancelScope &) = delete;
    TDecodeCancelScope &operator=(const TDecodeCancelScope &) = delete;

    // The flag of the innermost scope on this thread, or null outside any.
    static const std::atomic<bool> *Current();

private:
    const std::atomic<bool> *m_previous;
};

} // namespace kelmora
