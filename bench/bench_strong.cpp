// The strong format's speed and memory: a big file encrypted and decrypted in place by the strong
// file cipher, against the classic file cipher and against age (Debian's age, with a recipient
// key file so that no password prompt is needed), made durable the way the ciphers make a file
// durable: its output fsynced (coreutils sync FILE), renamed over the file with mv, and the folder
// fsynced; the strong and classic ciphers sync every file they complete. A durable copy of the file in place without any cipher (dd with direct writes and
// fsync, then mv; and dd through the cache with conv=fsync, as the classic cipher writes) shows what
// the disk alone costs. Decryptions start from a file out of the cache. Then many small files under one run key (one password hash for the whole run).
//
//     bench_strong [SIZE] [--files N] [--rounds R] [--dir FOLDER]
//
// SIZE in bytes or with a K, M or G suffix (binary units), 1G by default; N small files of 4 KiB,
// 10,000 by default. Every step runs in a child process of its own, whose wall time, CPU time and
// peak memory are printed. The big file's steps run R times (3 by default), one round after
// another, each after a sync; the medians are printed, and each ratio to age is taken within a
// round (the median and the range over the rounds), since the disk's speed drifts. The run's password hash (t = 3, m = 256 MiB) is made once beforehand
// and shown apart: a real run adds it once, however many files it takes. The goal: strong
// encryption and decryption of the big file no slower than durable age + mv, the classic cipher no
// slower than the durable copy, memory flat.

#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "engine/clsbinaryencryptor.h"
#include "benchfiles.h"
#include "engine/textcipher.h"

#include <QString>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench password");

// One step's runs, a run per round.
struct Step
{
    explicit Step(std::string stepName)
        : name(std::move(stepName))
    {
    }

    std::string name;
    std::vector<ChildRun> runs;

    void add(const ChildRun& run) { runs.push_back(run); }
    bool ok() const
    {
        return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const ChildRun& run) { return run.ok; });
    }
    double medianOf(double ChildRun::*figure) const
    {
        std::vector<double> values;
        for (const ChildRun& run : runs) {
            values.push_back(run.*figure);
        }
        return median(values);
    }
};

// The step's time over the reference's, round by round (both ran in the same round): the median and
// the range.
struct Ratio
{
    double median = 0, least = 0, most = 0;
};

Ratio ratio(const Step& step, const Step& reference)
{
    std::vector<double> values;
    for (std::size_t round = 0; round < std::min(step.runs.size(), reference.runs.size()); ++round) {
        values.push_back(step.runs[round].seconds / reference.runs[round].seconds);
    }
    if (values.empty()) {
        return {};
    }
    return {median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

bool shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

void printRow(const Step& step, std::int64_t bytes, const Step* reference)
{
    const double seconds = step.medianOf(&ChildRun::seconds);
    std::printf("%-34s %8.2f %9.1f %9.2f %10.1f", step.name.c_str(), seconds, static_cast<double>(bytes) / 1e6 / seconds,
                step.medianOf(&ChildRun::cpuSeconds), step.medianOf(&ChildRun::peakMiB));
    if (reference && reference->ok()) {
        const Ratio r = ratio(step, *reference);
        std::printf(" %7.2f (%.2f-%.2f)", r.median, r.least, r.most);
    }
    std::printf("%s\n", step.ok() ? "" : "  FAILED");
}

QString path(const std::string& text)
{
    return QString::fromStdString(text);
}

// The run's keys are derived once in the parent (and timed apart), so the steps show the cipher.
bool strongEncrypt(const RunKey& key, const std::vector<std::string>& files)
{
    StrongFileCipher cipher;
    for (const std::string& file : files) {
        if (!cipher.encrypt(path(file), path(file), key, QStringLiteral("plain.bin"), false).ok()) {
            return false;
        }
    }
    return true;
}

bool strongDecrypt(RunKeyCache& keys, const std::vector<std::string>& files)
{
    StrongFileCipher cipher;
    for (const std::string& file : files) {
        if (!cipher.decrypt(path(file), path(file), keys).ok()) {
            return false;
        }
    }
    return keys.derivations() == 1;
}

bool classic(const std::vector<std::string>& files, bool encrypting)
{
    const QString keyText = TextCipher::encrypt(Password);
    clsBinaryEncryptor cipher;
    QString message;
    for (const std::string& file : files) {
        const bool done = encrypting ? cipher.EncryptFile(path(file), path(file), keyText, message)
                                     : cipher.DecryptFile(path(file), path(file), keyText, message);
        if (!done) {
            return false;
        }
    }
    return true;
}

// Drops the file's pages from the cache (it was synced before).
bool evictFromCache(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool done = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return done;
}

bool sameContent(const std::string& a, const std::string& b)
{
    return shell("cmp -s " + quoted(a) + " " + quoted(b));
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t size = std::int64_t(1) << 30;
    int fileCount = 10000;
    int rounds = 3;
    std::string parent = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            parent = argv[++i];
        } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            fileCount = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: bench_strong [SIZE[K|M|G]] [--files N] [--rounds R] [--dir FOLDER]   (default 1G, 10000, 3)");
            return 0;
        } else {
            size = parseSize(argv[i]);
        }
    }
    std::string folderTemplate = parent + "/quorrix-bench-strong-XXXXXX";
    if (!::mkdtemp(folderTemplate.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string original = folder + "/original.bin";
    const std::string work = folder + "/work.bin";
    const bool haveAge = shell("command -v age >/dev/null 2>&1 && command -v age-keygen >/dev/null 2>&1");

    std::printf("Strong format benchmark: %lld bytes (%.1f MiB) in %s\n", static_cast<long long>(size),
                static_cast<double>(size) / 1048576.0, folder.c_str());
    if (!makeFile(original, size, 1)) {
        std::fputs("bench_strong: cannot write the test file\n", stderr);
        return 1;
    }
    const auto copyOriginal = [&] {
        return shell("dd if=" + quoted(original) + " of=" + quoted(work) + " bs=1M conv=fsync status=none");
    };

    bool allOk = true;
    const auto hashStart = std::chrono::steady_clock::now();
    const std::optional<RunKey> runKey = RunKey::deriveForWriting(Password);
    const double hashSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hashStart).count();
    const std::string hashName =
        "password hash (t=3, m=" + std::to_string(runKey ? runKey->parameters().memoryKiB / 1024 : 0) + " MiB)";
    RunKeyCache keys(Password);
    if (!runKey || !keys.obtain(runKey->parameters())) {
        std::fputs("bench_strong: the run key cannot be derived\n", stderr);
        return 1;
    }
    std::string identity, recipient;
    if (haveAge) {
        identity = folder + "/age-key.txt";
        recipient = folder + "/age-recipient.txt";
        allOk &= shell("age-keygen -o " + quoted(identity) + " 2>/dev/null && age-keygen -y " + quoted(identity) +
                       " > " + quoted(recipient));
    } else {
        std::puts("age is not installed: its column is skipped (Debian: apt install age)");
    }
    Step strongEnc{"strong encrypt in place"}, strongDec{"strong decrypt in place"};
    Step classicEnc{"classic encrypt in place"}, classicDec{"classic decrypt in place"};
    Step ageEnc{"age -e -R, fsync, mv, fsync folder"}, ageDec{"age -d, fsync, mv, fsync folder"};
    Step durableCopy{"durable copy: dd direct+fsync, mv"};
    Step bufferedCopy{"durable copy: dd conv=fsync, mv"};
    // Every step starts with nothing left to write back from the one before (age leaves its whole
    // output to the cache), so no step pays for another. A decryption starts from a file that is not
    // in the cache, as a file encrypted some time ago would be: otherwise whoever wrote through the
    // cache (age, the classic cipher) would read it back from memory, and the strong cipher, whose
    // writes bypass the cache, from the disk.
    enum class Input { AsLeft, Cold };
    const auto timed = [&](Step& step, const std::function<bool()>& job, Input input = Input::AsLeft) {
        shell("sync");
        if (input == Input::Cold) {
            allOk &= evictFromCache(work);
        }
        step.add(runInChild(job, step.name));
    };
    for (int round = 0; round < rounds; ++round) {
        allOk &= copyOriginal();
        timed(strongEnc, [&] { return strongEncrypt(*runKey, {work}); });
        timed(strongDec, [&] { return strongDecrypt(keys, {work}); }, Input::Cold);
        allOk &= sameContent(work, original);
        allOk &= copyOriginal();
        timed(classicEnc, [&] { return classic({work}, true); });
        timed(classicDec, [&] { return classic({work}, false); }, Input::Cold);
        allOk &= sameContent(work, original);
        // No cipher at all: what replacing the file durably costs here by itself.
        timed(durableCopy, [&] {
            const std::string out = folder + "/work.copy";
            return shell("dd if=" + quoted(work) + " of=" + quoted(out) + " bs=1M oflag=direct conv=fsync status=none && mv " +
                         quoted(out) + " " + quoted(work));
        });
        // The same through the cache, as the classic cipher writes: fsync at the end.
        timed(bufferedCopy, [&] {
            const std::string out = folder + "/work.copy";
            return shell("dd if=" + quoted(work) + " of=" + quoted(out) + " bs=1M conv=fsync status=none && mv " +
                         quoted(out) + " " + quoted(work));
        });
        if (haveAge) {
            allOk &= copyOriginal();
            const std::string out = folder + "/work.age";
            timed(ageEnc, [&] {
                return shell("age -e -R " + quoted(recipient) + " -o " + quoted(out) + " " + quoted(work) + " && sync " +
                             quoted(out) + " && mv " + quoted(out) + " " + quoted(work) + " && sync " + quoted(folder));
            });
            timed(
                ageDec,
                [&] {
                    return shell("age -d -i " + quoted(identity) + " -o " + quoted(out) + " " + quoted(work) +
                                 " && sync " + quoted(out) + " && mv " + quoted(out) + " " + quoted(work) + " && sync " +
                                 quoted(folder));
                },
                Input::Cold);
            allOk &= sameContent(work, original);
        }
    }
    ::unlink(work.c_str());
    ::unlink(original.c_str());

    std::printf("\n%-34s %8s %9s %9s %10s %20s\n", "big file (medians)", "seconds", "MB/s", "cpu s", "peak MiB",
                "x age (range)");
    std::printf("%-34s %8.2f   (once per run, not in the rows below)\n", hashName.c_str(), hashSeconds);
    for (const Step* step :
         {&strongEnc, &strongDec, &classicEnc, &classicDec, &durableCopy, &bufferedCopy, &ageEnc, &ageDec}) {
        if (!step->runs.empty()) {
            printRow(*step, size, haveAge ? (step == &strongDec || step == &classicDec ? &ageDec : &ageEnc) : nullptr);
            allOk &= step->ok();
        }
    }
    if (haveAge) {
        std::printf("strong / age over %d round(s), median: encrypt %.2f, decrypt %.2f (goal: at most 1.00)\n", rounds,
                    ratio(strongEnc, ageEnc).median, ratio(strongDec, ageDec).median);
    }
    std::printf("strong / classic, median: encrypt %.2f, decrypt %.2f\n", ratio(strongEnc, classicEnc).median,
                ratio(strongDec, classicDec).median);
    std::printf("classic / durable copy through the cache (dd conv=fsync), median: encrypt %.2f, decrypt %.2f "
                "(goal: at most 1.00); / direct copy: %.2f, %.2f\n",
                ratio(classicEnc, bufferedCopy).median, ratio(classicDec, bufferedCopy).median,
                ratio(classicEnc, durableCopy).median, ratio(classicDec, durableCopy).median);
    std::printf("strong / durable copy, median: encrypt %.2f, decrypt %.2f", ratio(strongEnc, durableCopy).median,
                ratio(strongDec, durableCopy).median);
    if (haveAge) {
        std::printf("; durable copy / age -e: %.2f", ratio(durableCopy, ageEnc).median);
    }
    std::puts("");

    // Many small files, one run key.
    if (fileCount > 0) {
        const std::string small = folder + "/small";
        ::mkdir(small.c_str(), 0700);
        std::vector<std::string> files;
        for (int i = 0; i < fileCount; ++i) {
            files.push_back(small + "/f" + std::to_string(i));
            allOk &= makeFile(files.back(), 4096, static_cast<std::uint64_t>(i) + 2);
        }
        Step smallStrongEnc{"strong encrypt, one run"}, smallStrongDec{"strong decrypt, one run"};
        Step smallClassicEnc{"classic encrypt"}, smallClassicDec{"classic decrypt"};
        timed(smallStrongEnc, [&] { return strongEncrypt(*runKey, files); });
        timed(smallStrongDec, [&] { return strongDecrypt(keys, files); });
        timed(smallClassicEnc, [&] { return classic(files, true); });
        timed(smallClassicDec, [&] { return classic(files, false); });
        std::printf("\n%d files of 4 KiB %19s %9s %9s %10s %12s\n", fileCount, "seconds", "ms/file", "cpu s",
                    "peak MiB", "x classic");
        for (const auto& [step, reference] : {std::pair{&smallStrongEnc, &smallClassicEnc},
                                              std::pair{&smallStrongDec, &smallClassicDec},
                                              std::pair{&smallClassicEnc, &smallClassicEnc},
                                              std::pair{&smallClassicDec, &smallClassicDec}}) {
            const ChildRun& run = step->runs.front();
            std::printf("%-34s %8.2f %9.3f %9.2f %10.1f %12.2f%s\n", step->name.c_str(), run.seconds,
                        run.seconds * 1000 / fileCount, run.cpuSeconds, run.peakMiB,
                        run.seconds / reference->runs.front().seconds, step->ok() ? "" : "  FAILED");
            allOk &= step->ok();
        }
        std::printf("(a real strong run adds one password hash to these: %.2f s)\n", hashSeconds);
    }
    shell("rm -rf " + quoted(folder));
    return allOk ? 0 : 1;
}
