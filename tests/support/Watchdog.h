// Fails a test that hangs: a thread of its own that ends the whole test
// process, saying what hung, when the guarded code has not finished within
// the time given. A timer of the event loop cannot do this, as a call that
// blocks (an open of a pipe, a read of a device) stops the loop too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kelmora::test {

class Watchdog {
public:
    // Generous by default: the machines that run the tests are often loaded.
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_what(std::move(what)), m_thread([this, limit] { watch(limit); })
    { }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_wake.wait_for(lock, limit, [this] { return m_done; })) {
            std::fprintf(stderr, "FAIL!  : watchdog: %s hung for %lld s\n", m_what.c_str(), (long long)limit.count());
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread; // last: started once the rest exists
};

} // namespace kelmora::test
