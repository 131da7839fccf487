#pragma once

#include "common/yielder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

// Runs one long piece of work (a file's final sync, a group's syncfs) on a thread of its own
// while the calling thread keeps yielding, so the window stays responsive meanwhile. This is the
// program's one way of waiting for work that the caller's objects take part in.
//
// The work must not touch anything the window's thread uses. It is always waited for before this
// returns, even when a yield says that the program is closing: the work may refer to the caller's
// objects. Nothing comes back then, and the caller must touch no file it has not made durable.
// When no thread can be had, the work runs on the calling thread, which then waits without
// yielding. A throw from the work is thrown to the caller, unless a yield said stop.
template <typename Work>
auto runWhileYielding(Yielder& yielder, Work&& work) -> std::optional<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    // Shared with the thread, so that the work is still at hand when the thread can't be started.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
    std::future<Result> done = task->get_future();
    std::thread worker;
    try {
        worker = std::thread([task] { (*task)(); });
    } catch (const std::system_error&) {
        (*task)();
    }
    bool goOn = true;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (goOn) {
            goOn = yielder.yieldToEvents();
        }
    }
    if (worker.joinable()) {
        worker.join();
    }
    if (!goOn) {
        return std::nullopt;
    }
    return done.get();
}

// How many pieces of work started by runUnlessStopped have not yet finished and dropped what they
// held, abandoned ones included.
inline std::atomic<int> g_unfinishedWork{0};

inline int unfinishedWork()
{
    return g_unfinishedWork.load();
}

// Like runWhileYielding, but a yield that says stop abandons the work instead of waiting for it:
// nothing comes back, at once, and the work goes on to its end on its own thread, which then
// destroys the work and its result itself. So the work must own everything it uses (copies of
// the caller's data, secrets among them in guarded memory) and touch nothing of the caller's, and
// the result must clean up after itself when destroyed (a key wipes itself). The process may
// also end while abandoned work still runs. A throw from the work is thrown to the caller.
template <typename Work>
auto runUnlessStopped(Yielder& yielder, Work work) -> std::optional<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    struct Shared
    {
        explicit Shared(Work&& ownWork)
            : work(std::move(ownWork))
        {
        }
        Work work;
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result> result;
        std::exception_ptr failure;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>(std::move(work));
    ++g_unfinishedWork;
    try {
        std::thread([shared]() mutable {
            {
                std::optional<Result> result;
                std::exception_ptr failure;
                try {
                    result.emplace(shared->work());
                } catch (...) {
                    failure = std::current_exception();
                }
                std::lock_guard lock(shared->mutex);
                if (result) {
                    shared->result.emplace(std::move(*result));
                }
                shared->failure = std::move(failure);
                shared->done = true;
            }
            shared->finished.notify_all();
            // When the caller has gone, the work and its result are destroyed here.
            shared.reset();
            --g_unfinishedWork;
        }).detach();
    } catch (...) {
        --g_unfinishedWork;
        throw;
    }
    while (true) {
        {
            std::unique_lock lock(shared->mutex);
            if (shared->finished.wait_for(lock, std::chrono::milliseconds(10), [&] { return shared->done; })) {
                if (shared->failure) {
                    std::rethrow_exception(shared->failure);
                }
                return std::move(shared->result);
            }
        }
        if (!yielder.yieldToEvents()) {
            return std::nullopt;
        }
    }
}
