#pragma once

#include "common/yielder.h"

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Runs one long piece of work (hashing a password takes a good part of a second) on a thread of
// its own while the calling thread keeps yielding, so the window stays responsive meanwhile.
//
// The work must not touch anything the window's thread uses. It is always waited for before this
// returns, even when a yield says that the program is closing: the work may refer to the caller's
// objects. Nothing comes back then, and the caller must touch no file.
template <typename Work>
auto runWhileYielding(Yielder& yielder, Work&& work) -> std::optional<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    std::packaged_task<Result()> task(std::forward<Work>(work));
    std::future<Result> done = task.get_future();
    std::thread worker(std::move(task));
    bool goOn = true;
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (goOn) {
            goOn = yielder.yieldToEvents();
        }
    }
    worker.join();
    if (!goOn) {
        return std::nullopt;
    }
    return done.get();
}
