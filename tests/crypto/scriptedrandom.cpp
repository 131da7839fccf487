/*
 * Replaces libsodium's random source with one that answers each draw with the oldest queued block,
 * taken under a mutex, and passes the draw to the system source once the queue is empty. A block
 * whose size differs from the draw aborts the process rather than feeding a vector the wrong
 * bytes. random32 draws through buffer too, so it consumes a queued block, which must then be four
 * bytes long.
 */
#include "scriptedrandom.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace ScriptedRandom {

namespace {

std::mutex g_mutex;
std::deque<QByteArray> g_queue;

const char* name()
{
    return "scripted";
}

void buffer(void* const out, const size_t size)
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_queue.empty()) {
            const QByteArray next = g_queue.front();
            g_queue.pop_front();
            if (static_cast<size_t>(next.size()) != size) {
                std::fprintf(stderr, "scripted random: %zu bytes drawn, %lld queued\n", size,
                             static_cast<long long>(next.size()));
                std::abort();
            }
            std::memcpy(out, next.constData(), size);
            return;
        }
    }
    randombytes_sysrandom_implementation.buf(out, size);
}

uint32_t random32()
{
    uint32_t value = 0;
    buffer(&value, sizeof value);
    return value;
}

randombytes_implementation g_implementation = {name, random32, nullptr, nullptr, buffer, nullptr};

} // namespace

void install()
{
    randombytes_set_implementation(&g_implementation);
}

void queue(const QByteArray& bytes)
{
    std::lock_guard lock(g_mutex);
    g_queue.push_back(bytes);
}

bool drained()
{
    std::lock_guard lock(g_mutex);
    return g_queue.empty();
}

} // namespace ScriptedRandom
