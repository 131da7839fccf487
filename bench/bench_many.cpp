// Many small files: quorrix-cli encrypting a tree with its names hidden and decrypting it again,
// in the classic format and in the strong one (--strong), against copying the same tree with
// cp -r followed by sync (the floor: the bytes must be written and made durable anyway), each step
// on a fresh copy in the same invocation. Each step runs as a child process; its peak memory comes
// from wait4. The strong format's times include its one password hash per run.
//
//     bench_many [--files N] [--size BYTES] [--runs R] [--dir FOLDER] [--compare CLI]
//
// A second floor is the least any program must do to rewrite a file in place without ever losing
// it: read it, write the new bytes to a temporary file beside it, rename that over the file, rename
// the file to its new name, and sync the file system once at the end (done here in process, with
// the same bytes). Unlike cp -r it replaces and frees every file's old inode, which on an ext4
// mounted with discard is most of the cost. The strong format's one password hash (Argon2id, the
// same for 1 file or 10,000) is measured on its own, as a strong run over one file less a classic
// one, and the strong times are shown with and without it.
//
// Defaults: 10,000 files of 4 KiB in folders of 1,000, 3 runs. SIZE accepts a K, M or G suffix.
// The work goes to a new folder under FOLDER (the system's temporary folder by default; give one
// on a real disk, as a tmpfs has nothing to sync), removed at the end. --compare names another
// quorrix-cli (an older build) that does the same work in every run, for a before/after in one
// invocation. Targets (printed, never asserted): encrypt and decrypt each within 5 x cp -r + sync
// (stretch 3 x), and the strong format's each within 1.5 x the classic one.
//
// A second part times the ways of making a group of freshly written small files durable: an fsync
// of each file in turn, one syncfs of the file system, and the same fsyncs issued from 2, 4 and 8
// threads at once, so that the journal can commit them together.

#include "benchfiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char* const Password = "bench password";
constexpr int FilesPerFolder = 1000;

using Step = ChildRun;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the program to its end with its output thrown away.
Step runChild(const std::vector<std::string>& arguments)
{
    return runProgram(arguments, arguments.front());
}

// Whether the program's --help names the option: an older build compared against may lack it.
bool offersOption(const std::string& program, const char* option)
{
    FILE* help = ::popen(("'" + program + "' --help 2>/dev/null").c_str(), "r");
    if (!help) {
        return false;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), help)) > 0;) {
        text.append(buffer, got);
    }
    ::pclose(help);
    return text.find(option) != std::string::npos;
}

// A file's name in the tree (makeTree), and the name the rewrite floor gives it.
std::string treeName(int i)
{
    return std::string("file").append(std::to_string(i)).append(".dat");
}

std::string rewrittenName(int i)
{
    return std::string("r").append(std::to_string(i));
}

// Pseudo-random bytes of their own in every file, synced once at the end.
bool makeTree(const std::string& root, int files, std::int64_t size)
{
    std::vector<std::uint64_t> words(static_cast<std::size_t>((size + 7) / 8));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "/d" + std::to_string(i / FilesPerFolder);
        if (i % FilesPerFolder == 0 && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        for (std::uint64_t& word : words) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            word = state * 0x2545F4914F6CDD1Dull;
        }
        auto* bytes = reinterpret_cast<char*>(words.data());
        bytes[0] = 'p'; // never "ENC"
        const std::string path = folder + "/" + treeName(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes, static_cast<std::size_t>(size)) == size;
        if (fd < 0 || ::close(fd) != 0 || !written) {
            return false;
        }
    }
    ::sync();
    return true;
}

// Every file of the tree under its hidden name: no name ends otherwise than in `ending` ("_enc",
// or ".qrx" for the strong format).
bool allHidden(const std::string& root, int files, const std::string& ending)
{
    int hidden = 0;
    for (int folder = 0; folder * FilesPerFolder < files; ++folder) {
        const std::string listing = root + "/d" + std::to_string(folder);
        const std::string command =
            "ls -1 '" + listing + "' | grep -c '" + ending + "$' > '" + root + "/.count'";
        if (std::system(command.c_str()) < 0) {
            return false;
        }
        FILE* count = std::fopen((root + "/.count").c_str(), "r");
        int n = 0;
        if (count && std::fscanf(count, "%d", &n) == 1) {
            hidden += n;
        }
        if (count) {
            std::fclose(count);
        }
        ::unlink((root + "/.count").c_str());
    }
    return hidden == files;
}

// The floor of a durable rewrite in place (see the top): every file through a temporary file
// renamed over it, then renamed to its other name (rewrittenName, or back when `back`), one
// syncfs at the end.
bool rewriteInPlace(const std::string& root, int files, std::int64_t size, bool back)
{
    std::vector<char> bytes(static_cast<std::size_t>(size));
    int folderFd = -1;
    bool ok = true;
    for (int i = 0; i < files && ok; ++i) {
        if (i % FilesPerFolder == 0) {
            if (folderFd >= 0) {
                ::close(folderFd);
            }
            const std::string folder = root + "/d" + std::to_string(i / FilesPerFolder);
            folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd < 0) {
                return false;
            }
        }
        const std::string name = back ? rewrittenName(i) : treeName(i);
        const std::string newName = back ? treeName(i) : rewrittenName(i);
        const int in = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::openat(folderFd, ".rewrite.tmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ok = in >= 0 && out >= 0 && ::read(in, bytes.data(), bytes.size()) == size &&
             ::write(out, bytes.data(), bytes.size()) == size;
        ok = (out < 0 || ::close(out) == 0) && ok;
        ok = ok && ::renameat(folderFd, ".rewrite.tmp", folderFd, name.c_str()) == 0 &&
             ::renameat(folderFd, name.c_str(), folderFd, newName.c_str()) == 0;
        if (in >= 0) {
            ::close(in);
        }
    }
    ok = ok && folderFd >= 0 && ::syncfs(folderFd) == 0;
    if (folderFd >= 0) {
        ::close(folderFd);
    }
    return ok;
}

struct Sample
{
    std::vector<double> rewrite, rewriteBack, hash;
    std::vector<double> copy, encrypt, decrypt, strongEncrypt, strongDecrypt, otherEncrypt, otherDecrypt,
        otherStrongEncrypt, otherStrongDecrypt;
    double encryptCpu = 0, decryptCpu = 0, encryptPeak = 0, decryptPeak = 0;
    bool ok = true;
};

// cp -r + sync, then the CLI's encrypt --names and decrypt on that copy, and the same with
// --strong, each timed; the second CLI, when given, does the same on a copy of its own.
void oneRun(const std::string& work, const std::string& source, const std::string& cli, const std::string& other,
            int files, std::int64_t size, int run, Sample& sample)
{
    const std::string copy = work + "/copy-" + std::to_string(run);
    const std::string otherCopy = work + "/other-" + std::to_string(run);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const Step cp = runChild({"cp", "-r", source, copy});
    ::sync();
    sample.copy.push_back(secondsSince(start));
    sample.ok = sample.ok && cp.ok;

    const auto timed = [](const auto& work) {
        const auto begun = std::chrono::steady_clock::now();
        const bool done = work();
        return std::pair(secondsSince(begun), done);
    };
    const auto [rewrite, rewritten] = timed([&] { return rewriteInPlace(copy, files, size, false); });
    const auto [rewriteBack, back] = timed([&] { return rewriteInPlace(copy, files, size, true); });
    sample.rewrite.push_back(rewrite);
    sample.rewriteBack.push_back(rewriteBack);
    sample.ok = sample.ok && rewritten && back;
    // The password hash: a strong run over one small file less a classic run over the same.
    const std::string one = work + "/one-" + std::to_string(run);
    ::mkdir(one.c_str(), 0755);
    runChild({"cp", copy + "/d0/" + treeName(0), one + "/" + treeName(0)});
    const Step strongOne = runChild({cli, "encrypt", "--strong", one});
    runChild({cli, "decrypt", one});
    const Step classicOne = runChild({cli, "encrypt", "--classic", one});
    sample.hash.push_back(std::max(0.0, strongOne.seconds - classicOne.seconds));
    runChild({"rm", "-rf", one});
    ::sync();

    const auto timeFormat = [&](const std::string& program, const std::string& tree, bool strong,
                                std::vector<double>& encrypt, std::vector<double>& decrypt, bool main) {
        // The classic format is the default of older builds only; newer ones are told.
        const Step e = strong ? runChild({program, "encrypt", "--strong", "--names", tree})
                       : offersOption(program, "--classic")
                           ? runChild({program, "encrypt", "--classic", "--names", tree})
                           : runChild({program, "encrypt", "--names", tree});
        const bool hidden = allHidden(tree, files, strong ? "\\.qrx" : "_enc");
        ::sync();
        const Step d = runChild({program, "decrypt", tree});
        const bool back = runChild({"diff", "-r", "-q", source, tree}).ok;
        ::sync();
        encrypt.push_back(e.seconds);
        decrypt.push_back(d.seconds);
        if (main && !strong) {
            sample.encryptCpu += e.cpuSeconds;
            sample.decryptCpu += d.cpuSeconds;
            sample.encryptPeak = std::max(sample.encryptPeak, e.peakMiB);
            sample.decryptPeak = std::max(sample.decryptPeak, d.peakMiB);
        }
        if (!e.ok || !d.ok || !hidden || !back) {
            std::fprintf(stderr, "%s%s: encrypt %s, names hidden %s, decrypt %s, tree back as it was %s\n",
                         program.c_str(), strong ? " --strong" : "", e.ok ? "ok" : "FAILED", hidden ? "yes" : "NO",
                         d.ok ? "ok" : "FAILED", back ? "yes" : "NO");
            sample.ok = false;
        }
    };
    const auto timeCli = [&](const std::string& program, const std::string& tree, bool main) {
        timeFormat(program, tree, false, main ? sample.encrypt : sample.otherEncrypt,
                   main ? sample.decrypt : sample.otherDecrypt, main);
        timeFormat(program, tree, true, main ? sample.strongEncrypt : sample.otherStrongEncrypt,
                   main ? sample.strongDecrypt : sample.otherStrongDecrypt, main);
    };
    if (!other.empty()) {
        runChild({"cp", "-r", source, otherCopy});
        ::sync();
    }
    // Taking turns at going first: each leaves freshly freed inodes behind for the next.
    if (!other.empty() && run % 2 == 1) {
        timeCli(other, otherCopy, false);
    }
    timeCli(cli, copy, true);
    if (!other.empty() && run % 2 == 0) {
        timeCli(other, otherCopy, false);
    }
    std::printf("  run %d: rewrite in place + sync %6.2f s, %6.2f s   strong password hash %6.2f s\n", run + 1,
                rewrite, rewriteBack, sample.hash.back());
    std::printf("  run %d: cp -r + sync %6.2f s   encrypt %6.2f s   decrypt %6.2f s   strong %6.2f s, %6.2f s",
                run + 1, sample.copy.back(), sample.encrypt.back(), sample.decrypt.back(),
                sample.strongEncrypt.back(), sample.strongDecrypt.back());
    if (!other.empty()) {
        std::printf("   (compared: encrypt %6.2f s, decrypt %6.2f s, strong %6.2f s, %6.2f s)",
                    sample.otherEncrypt.back(), sample.otherDecrypt.back(), sample.otherStrongEncrypt.back(),
                    sample.otherStrongDecrypt.back());
    }
    std::printf("\n");
    std::fflush(stdout);
    runChild({"rm", "-rf", copy, otherCopy});
}

// The ways of making `count` freshly written files of `size` bytes durable, each on its own
// files, in rounds that take turns.
void durablePoint(const std::string& work, int count, std::int64_t size, int rounds)
{
    std::printf("\nmaking a group of %d files of %lld bytes durable (median of %d rounds)\n", count,
                static_cast<long long>(size), rounds);
    const std::vector<char> bytes(static_cast<std::size_t>(size), 'q');
    const auto writeGroup = [&](const std::string& folder, std::vector<int>& fds) {
        ::mkdir(folder.c_str(), 0755);
        for (int i = 0; i < count; ++i) {
            const std::string path = folder + "/f" + std::to_string(i);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                std::perror("write");
            }
            fds.push_back(fd);
        }
    };
    // A run fsyncs from PendingReplacement::SyncThreads (8) threads where syncfs is not trusted.
    const char* const names[] = {"fsync of each in turn", "one syncfs", "fsyncs from 2 threads at once",
                                 "fsyncs from 4 threads at once", "fsyncs from 8 threads at once"};
    const int threadsOf[] = {1, 0, 2, 4, 8};
    constexpr int Ways = 5;
    std::vector<double> times[Ways];
    for (int round = 0; round < rounds; ++round) {
        for (int way = 0; way < Ways; ++way) {
            const int which = (way + round) % Ways;
            const std::string folder = work + "/durable-" + std::to_string(round) + "-" + std::to_string(which);
            std::vector<int> fds;
            ::sync();
            writeGroup(folder, fds);
            const auto start = std::chrono::steady_clock::now();
            if (threadsOf[which] == 0) {
                ::syncfs(fds.front());
            } else {
                std::atomic<std::size_t> next{0};
                const auto work = [&] {
                    for (std::size_t i = next++; i < fds.size(); i = next++) {
                        ::fsync(fds[i]);
                    }
                };
                std::vector<std::thread> threads;
                for (int t = 1; t < threadsOf[which]; ++t) {
                    threads.emplace_back(work);
                }
                work();
                for (std::thread& thread : threads) {
                    thread.join();
                }
            }
            times[which].push_back(secondsSince(start) * 1000.0);
            for (const int fd : fds) {
                ::close(fd);
            }
            runChild({"rm", "-rf", folder});
        }
    }
    double best = median(times[0]);
    for (const std::vector<double>& wayTimes : times) {
        best = std::min(best, median(wayTimes));
    }
    for (int way = 0; way < Ways; ++way) {
        std::printf("  %-32s %9.1f ms   x best %.2f\n", names[way], median(times[way]), median(times[way]) / best);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int files = 10000;
    std::int64_t size = 4096;
    int runs = 3;
    std::string parent = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string other;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--files" && hasValue) {
            files = std::atoi(argv[++i]);
        } else if (option == "--size" && hasValue) {
            size = parseSize(argv[++i]);
        } else if (option == "--runs" && hasValue) {
            runs = std::atoi(argv[++i]);
        } else if (option == "--dir" && hasValue) {
            parent = argv[++i];
        } else if (option == "--compare" && hasValue) {
            other = argv[++i];
        } else {
            std::fputs("usage: bench_many [--files N] [--size BYTES] [--runs R] [--dir FOLDER] [--compare CLI]\n",
                       stderr);
            return 2;
        }
    }
    if (files < 1 || size < 1 || runs < 1) {
        std::fputs("bench_many: files, size and runs must be at least 1\n", stderr);
        return 2;
    }

    char self[4096] = {};
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    const std::string selfPath(self, selfLength > 0 ? static_cast<std::size_t>(selfLength) : 0);
    const std::string cli = selfPath.substr(0, selfPath.rfind('/') + 1) + "quorrix-cli";
    ::setenv("QUORRIX_PASSWORD", Password, 1);

    std::string folderTemplate = parent + "/quorrix-many-XXXXXX";
    if (!::mkdtemp(folderTemplate.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = folderTemplate;
    const std::string source = work + "/source";
    ::mkdir(source.c_str(), 0755);
    std::printf("Many small files: %d files of %lld bytes in folders of %d, %d runs, in %s\n", files,
                static_cast<long long>(size), FilesPerFolder, runs, work.c_str());
    if (!makeTree(source, files, size)) {
        std::fputs("bench_many: cannot write the tree\n", stderr);
        runChild({"rm", "-rf", work});
        return 1;
    }

    Sample sample;
    for (int run = 0; run < runs; ++run) {
        oneRun(work, source, cli, other, files, size, run, sample);
    }
    durablePoint(work, 256, size, std::max(3, runs));
    runChild({"rm", "-rf", work});

    const double copy = median(sample.copy);
    const double encrypt = median(sample.encrypt);
    const double decrypt = median(sample.decrypt);
    std::printf("\nmedian of %d runs        seconds    files/s   x (cp -r + sync)   cpu s (mean)   peak MiB\n", runs);
    std::printf("  cp -r + sync          %7.2f  %9.0f\n", copy, files / copy);
    std::printf("  encrypt --names       %7.2f  %9.0f   %10.2f        %8.2f      %8.1f\n", encrypt, files / encrypt,
                encrypt / copy, sample.encryptCpu / runs, sample.encryptPeak);
    std::printf("  decrypt               %7.2f  %9.0f   %10.2f        %8.2f      %8.1f\n", decrypt, files / decrypt,
                decrypt / copy, sample.decryptCpu / runs, sample.decryptPeak);
    const double strongEncrypt = median(sample.strongEncrypt);
    const double strongDecrypt = median(sample.strongDecrypt);
    std::printf("  strong encrypt --names%7.2f  %9.0f   %10.2f   (x classic %.2f)\n", strongEncrypt,
                files / strongEncrypt, strongEncrypt / copy, strongEncrypt / encrypt);
    std::printf("  strong decrypt        %7.2f  %9.0f   %10.2f   (x classic %.2f)\n", strongDecrypt,
                files / strongDecrypt, strongDecrypt / copy, strongDecrypt / decrypt);
    if (!other.empty()) {
        const double otherEncrypt = median(sample.otherEncrypt);
        const double otherDecrypt = median(sample.otherDecrypt);
        std::printf("  compared encrypt      %7.2f  %9.0f   %10.2f   (this one %.2f x as fast)\n", otherEncrypt,
                    files / otherEncrypt, otherEncrypt / copy, otherEncrypt / encrypt);
        std::printf("  compared decrypt      %7.2f  %9.0f   %10.2f   (this one %.2f x as fast)\n", otherDecrypt,
                    files / otherDecrypt, otherDecrypt / copy, otherDecrypt / decrypt);
        const double otherStrongEncrypt = median(sample.otherStrongEncrypt);
        const double otherStrongDecrypt = median(sample.otherStrongDecrypt);
        std::printf("  compared strong enc.  %7.2f  %9.0f   %10.2f   (this one %.2f x as fast)\n", otherStrongEncrypt,
                    files / otherStrongEncrypt, otherStrongEncrypt / copy, otherStrongEncrypt / strongEncrypt);
        std::printf("  compared strong dec.  %7.2f  %9.0f   %10.2f   (this one %.2f x as fast)\n", otherStrongDecrypt,
                    files / otherStrongDecrypt, otherStrongDecrypt / copy, otherStrongDecrypt / strongDecrypt);
    }
    const double rewrite = median(sample.rewrite);
    const double rewriteBack = median(sample.rewriteBack);
    const double hash = median(sample.hash);
    std::printf("\nagainst the floor of a durable rewrite in place (temporary file, rename over, rename, one syncfs)\n");
    std::printf("  rewrite in place + sync %7.2f s   back %7.2f s   (x cp -r + sync %.2f)\n", rewrite, rewriteBack,
                rewrite / copy);
    std::printf("  encrypt --names          x %.2f      decrypt        x %.2f\n", encrypt / rewrite,
                decrypt / rewriteBack);
    std::printf("  strong encrypt --names   x %.2f      strong decrypt x %.2f\n", strongEncrypt / rewrite,
                strongDecrypt / rewriteBack);
    std::printf("strong without its one password hash (%.2f s):\n", hash);
    std::printf("  strong encrypt --names %7.2f s   x cp -r + sync %.2f   x classic %.2f   x rewrite %.2f\n",
                strongEncrypt - hash, (strongEncrypt - hash) / copy, (strongEncrypt - hash) / encrypt,
                (strongEncrypt - hash) / rewrite);
    std::printf("  strong decrypt         %7.2f s   x cp -r + sync %.2f   x classic %.2f   x rewrite %.2f\n",
                strongDecrypt - hash, (strongDecrypt - hash) / copy, (strongDecrypt - hash) / decrypt,
                (strongDecrypt - hash) / rewriteBack);
    const auto verdict = [](double ratio) { return ratio <= 3 ? "met (stretch too)" : ratio <= 5 ? "met" : "MISSED"; };
    std::printf("targets (<= 5 x cp -r + sync, stretch 3 x): encrypt %s, decrypt %s\n", verdict(encrypt / copy),
                verdict(decrypt / copy));
    const auto strongVerdict = [](double ratio) { return ratio <= 1.5 ? "met" : "MISSED"; };
    std::printf("target (strong <= 1.5 x classic): encrypt %s, decrypt %s\n", strongVerdict(strongEncrypt / encrypt),
                strongVerdict(strongDecrypt / decrypt));
    std::printf("checks: every name hidden after encrypting and the tree back byte for byte after decrypting: %s\n",
                sample.ok ? "yes" : "NO");
    return sample.ok ? 0 : 1;
}
