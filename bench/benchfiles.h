#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// What the file benchmarks share: their input files, their size arguments and the programs they time.

// Pseudo-random bytes (xorshift64*), synced so that their write-back doesn't fall into a step.
inline bool makeFile(const std::string& path, std::int64_t size, std::uint64_t seed = 0)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    std::vector<std::uint64_t> block(1 << 17); // 1 MiB
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (std::int64_t written = 0; written < size;) {
        for (std::uint64_t& word : block) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            word = state * 0x2545F4914F6CDD1Dull;
        }
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        if (written == 0) {
            bytes[0] = 'p'; // never "ENC"
        }
        const std::int64_t count = std::min<std::int64_t>(size - written, static_cast<std::int64_t>(block.size() * 8));
        if (std::fwrite(bytes, 1, static_cast<std::size_t>(count), file) != static_cast<std::size_t>(count)) {
            std::fclose(file);
            return false;
        }
        written += count;
    }
    const bool ok = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

inline std::int64_t parseSize(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    std::int64_t unit = 1;
    if (end && (*end == 'K' || *end == 'k')) {
        unit = 1 << 10;
    } else if (end && (*end == 'M' || *end == 'm')) {
        unit = 1 << 20;
    } else if (end && (*end == 'G' || *end == 'g')) {
        unit = 1 << 30;
    }
    return static_cast<std::int64_t>(value * static_cast<double>(unit));
}

// A child process run to its end: its wall time, CPU time (user + system) and peak memory, and
// whether it exited with 0.
struct ChildRun
{
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Waits for a child started at start: its wall time, CPU time and peak memory, and whether it
// exited with 0.
inline ChildRun waitForChild(pid_t pid, std::chrono::steady_clock::time_point start, const std::string& shownName)
{
    ChildRun run;
    int status = 0;
    rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return run;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        std::fprintf(stderr, "%s failed (status %d)\n", shownName.c_str(), status);
    }
    return run;
}

// Runs work in a child process of its own (so that its peak memory is its own); the child exits
// with 0 when work answers true.
template <typename Work>
ChildRun runInChild(Work&& work, const std::string& shownName)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return {};
    }
    if (pid == 0) {
        ::_exit(work() ? 0 : 1);
    }
    return waitForChild(pid, start, shownName);
}

// Runs a program (found on the PATH when the name has no "/") with its standard output thrown away.
inline ChildRun runProgram(const std::vector<std::string>& arguments, const std::string& shownName)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return runInChild(
        [&argv] {
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, STDOUT_FILENO);
            }
            ::execvp(argv[0], argv.data());
            std::perror(argv[0]);
            ::_exit(127);
            return false;
        },
        shownName);
}

// The middle value (the mean of the two middle ones for an even count); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
