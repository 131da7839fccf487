// The strong format's speed and memory: a big file encrypted and decrypted in place by the strong
// file cipher, against the classic file cipher and against age (Debian's age, with a recipient
// key file so that no password prompt is needed) followed by mv, which is how age replaces a file
// in place. age does not sync its output; the strong and classic ciphers sync every file they
// complete. Then many small files under one run key (one password hash for the whole run).
//
//     bench_strong [SIZE] [--files N] [--dir FOLDER]
//
// SIZE in bytes or with a K, M or G suffix (binary units), 1G by default; N small files of 4 KiB,
// 10,000 by default. Every step runs in a child process of its own, whose wall time, CPU time and
// peak memory are printed. The run's password hash (t = 3, m = 256 MiB) is made once beforehand
// and shown apart: a real run adds it once, however many files it takes. The goal: strong
// encryption and decryption of the big file no slower than age + mv, memory flat.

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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench password");

struct Step
{
    std::string name;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs work in a child process: its wall time, CPU time and peak memory.
Step runStep(const std::string& name, const std::function<bool()>& work)
{
    Step step;
    step.name = name;
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return step;
    }
    if (pid == 0) {
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return step;
        }
    }
    step.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    step.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    step.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    step.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!step.ok) {
        std::fprintf(stderr, "%s failed (status %d)\n", name.c_str(), status);
    }
    return step;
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
    std::printf("%-34s %8.2f %9.1f %9.2f %10.1f", step.name.c_str(), step.seconds,
                static_cast<double>(bytes) / 1e6 / step.seconds, step.cpuSeconds, step.peakMiB);
    if (reference && reference->ok) {
        std::printf(" %12.2f", step.seconds / reference->seconds);
    }
    std::printf("%s\n", step.ok ? "" : "  FAILED");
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

bool sameContent(const std::string& a, const std::string& b)
{
    return shell("cmp -s " + quoted(a) + " " + quoted(b));
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t size = std::int64_t(1) << 30;
    int fileCount = 10000;
    std::string parent = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            parent = argv[++i];
        } else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            fileCount = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: bench_strong [SIZE[K|M|G]] [--files N] [--dir FOLDER]   (default 1G, 10000)");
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
    Step hash;
    hash.name = "password hash (t=3, m=" + std::to_string(runKey ? runKey->parameters().memoryKiB / 1024 : 0) + " MiB)";
    hash.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hashStart).count();
    hash.ok = runKey.has_value();
    RunKeyCache keys(Password);
    if (!runKey || !keys.obtain(runKey->parameters())) {
        std::fputs("bench_strong: the run key cannot be derived\n", stderr);
        return 1;
    }
    Step strongEnc, strongDec, classicEnc, classicDec, ageEnc, ageDec;
    allOk &= copyOriginal();
    strongEnc = runStep("strong encrypt in place", [&] { return strongEncrypt(*runKey, {work}); });
    strongDec = runStep("strong decrypt in place", [&] { return strongDecrypt(keys, {work}); });
    allOk &= sameContent(work, original);
    allOk &= copyOriginal();
    classicEnc = runStep("classic encrypt in place", [&] { return classic({work}, true); });
    classicDec = runStep("classic decrypt in place", [&] { return classic({work}, false); });
    allOk &= sameContent(work, original);
    if (haveAge) {
        const std::string identity = folder + "/age-key.txt";
        const std::string recipient = folder + "/age-recipient.txt";
        allOk &= shell("age-keygen -o " + quoted(identity) + " 2>/dev/null && age-keygen -y " + quoted(identity) +
                       " > " + quoted(recipient));
        allOk &= copyOriginal();
        const std::string out = folder + "/work.age";
        ageEnc = runStep("age -e -R file + mv (no fsync)", [&] {
            return shell("age -e -R " + quoted(recipient) + " -o " + quoted(out) + " " + quoted(work) + " && mv " +
                         quoted(out) + " " + quoted(work));
        });
        ageDec = runStep("age -d + mv (no fsync)", [&] {
            return shell("age -d -i " + quoted(identity) + " -o " + quoted(out) + " " + quoted(work) + " && mv " +
                         quoted(out) + " " + quoted(work));
        });
        allOk &= sameContent(work, original);
    } else {
        std::puts("age is not installed: its column is skipped (Debian: apt install age)");
    }
    ::unlink(work.c_str());
    ::unlink(original.c_str());

    std::printf("\n%-34s %8s %9s %9s %10s %12s\n", "big file", "seconds", "MB/s", "cpu s", "peak MiB", "x age");
    std::printf("%-34s %8.2f   (once per run, not in the rows below)\n", hash.name.c_str(), hash.seconds);
    for (const Step* step : {&strongEnc, &strongDec, &classicEnc, &classicDec, &ageEnc, &ageDec}) {
        if (!step->name.empty()) {
            printRow(*step, size, haveAge ? (step == &strongDec || step == &classicDec ? &ageDec : &ageEnc) : nullptr);
            allOk &= step->ok;
        }
    }
    if (haveAge) {
        std::printf("strong / age: encrypt %.2f, decrypt %.2f (goal: at most 1.00)\n",
                    strongEnc.seconds / ageEnc.seconds, strongDec.seconds / ageDec.seconds);
    }
    std::printf("strong / classic: encrypt %.2f, decrypt %.2f\n", strongEnc.seconds / classicEnc.seconds,
                strongDec.seconds / classicDec.seconds);

    // Many small files, one run key.
    if (fileCount > 0) {
        const std::string small = folder + "/small";
        ::mkdir(small.c_str(), 0700);
        std::vector<std::string> files;
        for (int i = 0; i < fileCount; ++i) {
            files.push_back(small + "/f" + std::to_string(i));
            allOk &= makeFile(files.back(), 4096, static_cast<std::uint64_t>(i) + 2);
        }
        shell("sync");
        const Step smallStrongEnc = runStep("strong encrypt, one run", [&] { return strongEncrypt(*runKey, files); });
        const Step smallStrongDec = runStep("strong decrypt, one run", [&] { return strongDecrypt(keys, files); });
        const Step smallClassicEnc = runStep("classic encrypt", [&] { return classic(files, true); });
        const Step smallClassicDec = runStep("classic decrypt", [&] { return classic(files, false); });
        std::printf("\n%d files of 4 KiB %19s %9s %9s %10s %12s\n", fileCount, "seconds", "ms/file", "cpu s",
                    "peak MiB", "x classic");
        for (const auto& [step, reference] : {std::pair{&smallStrongEnc, &smallClassicEnc},
                                              std::pair{&smallStrongDec, &smallClassicDec},
                                              std::pair{&smallClassicEnc, &smallClassicEnc},
                                              std::pair{&smallClassicDec, &smallClassicDec}}) {
            std::printf("%-34s %8.2f %9.3f %9.2f %10.1f %12.2f%s\n", step->name.c_str(), step->seconds,
                        step->seconds * 1000 / fileCount, step->cpuSeconds, step->peakMiB,
                        step->seconds / reference->seconds, step->ok ? "" : "  FAILED");
            allOk &= step->ok;
        }
        std::printf("(a real strong run adds one password hash to these: %.2f s)\n", hash.seconds);
    }
    shell("rm -rf " + quoted(folder));
    return allOk ? 0 : 1;
}
