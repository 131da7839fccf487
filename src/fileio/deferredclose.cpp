/*
 * DeferredClose::close hands a descriptor to one process-wide Closer only when it is a regular
 * file with no name left and with blocks allocated; any other descriptor, and any fstat failure,
 * is closed at once. The Closer starts its thread on the first descriptor it gets and records the
 * starting process. The thread pops the descriptors one by one, sleeping m_pause before each
 * close. drain() waits until the queue is empty and no close is under way, and the static
 * instance's destructor joins the thread once the queue is empty.
 */
#include "fileio/deferredclose.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class Closer
{
public:
    Closer() = default;
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

    // Closes what is still queued, then lets the thread end.
    ~Closer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void close(int fd)
    {
        std::unique_lock lock(m_mutex);
        // A child made by fork() has no copy of the thread: it closes for itself.
        if (m_stopping || (m_thread.joinable() && m_owner != ::getpid()) || !startLocked()) {
            // When stopping, in a forked child, or when the thread could not start, the descriptor
            // is closed here, outside the lock.
            lock.unlock();
            ::close(fd);
            return;
        }
        m_queue.push_back(fd);
        lock.unlock();
        m_wake.notify_all();
    }

    void setPause(std::chrono::milliseconds pause)
    {
        std::lock_guard lock(m_mutex);
        m_pause = pause;
    }

    void drain()
    {
        std::unique_lock lock(m_mutex);
        // This also returns at once when no thread ever started (m_owner is 0), since then nothing
        // was queued.
        if (m_owner != ::getpid()) {
            return;
        }
        // m_closing covers a descriptor taken off the queue but not yet closed, so an empty queue
        // alone does not end the wait.
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_closing; });
    }

private:
    bool startLocked()
    {
        if (m_thread.joinable()) {
            return true;
        }
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        m_owner = ::getpid();
        return true;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return; // stopping, and nothing left
            }
            const int fd = m_queue.front();
            m_queue.pop_front();
            m_closing = true;
            const std::chrono::milliseconds pause = m_pause;
            // The lock is released for the sleep and the close, so callers can queue more
            // descriptors meanwhile.
            lock.unlock();
            if (pause.count() > 0) {
                std::this_thread::sleep_for(pause);
            }
            ::close(fd);
            lock.lock();
            m_closing = false;
            if (m_queue.empty()) {
                m_idle.notify_all();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<int> m_queue;
    std::chrono::milliseconds m_pause{0};
    bool m_closing = false;
    bool m_stopping = false;
    pid_t m_owner = 0;
    std::thread m_thread;
};

Closer& closer()
{
    static Closer instance;
    return instance;
}

} // namespace

namespace DeferredClose {

void close(int fd)
{
    if (fd < 0) {
        return;
    }
    struct stat st = {};
    // st_nlink 0 marks a file that no name refers to, and st_blocks 0 means freeing it costs
    // nothing, so only the remaining case is deferred.
    if (::fstat(fd, &st) != 0 || st.st_nlink > 0 || !S_ISREG(st.st_mode) || st.st_blocks == 0) {
        ::close(fd);
        return;
    }
    closer().close(fd);
}

void drain()
{
    closer().drain();
}

void setPauseBeforeEachClose(std::chrono::milliseconds pause)
{
    closer().setPause(pause);
}

} // namespace DeferredClose
