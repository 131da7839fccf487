// The file cipher's speed and memory: quorrix-cli encrypting and decrypting a file in place,
// against copying the same file with dd (the floor: the bytes must be read, written and synced
// anyway) and against the straightforward whole-file algorithm (bench_reference_cipher). Each
// step runs as a child process; its peak memory comes from wait4.
//
//     bench_cipher [SIZE] [--dir FOLDER]
//
// SIZE in bytes, or with a K, M or G suffix (binary units); 1G by default. The work files go to a
// new folder under FOLDER (the system's temporary folder by default), which is removed at the end.
// Targets: encrypt and decrypt each within 1.25 x the dd copy, at least 5 x faster than the
// reference, and under 32 MiB of peak memory at any size.
//
// Every step syncs its file to disk, so on a slow disk all of them approach the disk's write
// speed; the CPU-time column (user + system) shows the work apart from waiting for the disk, and
// a run with --dir on a tmpfs (/dev/shm) shows the wall-clock difference without the disk.

#include "benchfiles.h"
#include "engine/textcipher.h"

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
#include <string>
#include <vector>

namespace {

const char* const Password = "bench password";

struct Step
{
    std::string name;
    double seconds = 0;
    double cpuSeconds = 0; // user + system
    double peakMiB = 0;
    bool ok = false;
};

std::string g_binFolder;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Runs the program to its end; wall time, CPU time and peak memory of the child.
Step runChild(const std::string& name, const std::vector<std::string>& arguments)
{
    const ChildRun run = runProgram(arguments, name);
    return Step{name, run.seconds, run.cpuSeconds, run.peakMiB, run.ok};
}

bool sameContent(const std::string& a, const std::string& b)
{
    return runChild("cmp", {"cmp", "-s", a, b}).ok;
}

bool copyFile(const std::string& from, const std::string& to)
{
    return runChild("copy", {"dd", "if=" + from, "of=" + to, "bs=1M", "conv=fsync", "status=none"}).ok;
}

void printRow(const Step& step, std::int64_t bytes, const Step& copy, const Step* reference)
{
    const double mbPerSecond = static_cast<double>(bytes) / 1e6 / step.seconds;
    std::printf("%-26s %9.2f %10.1f %11.2f", step.name.c_str(), step.seconds, mbPerSecond, step.seconds / copy.seconds);
    if (reference) {
        std::printf(" %10.1f", reference->seconds / step.seconds);
    } else {
        std::printf(" %10s", "");
    }
    std::printf(" %9.2f", step.cpuSeconds);
    if (reference) {
        std::printf(" %10.1f", reference->cpuSeconds / step.cpuSeconds);
    } else {
        std::printf(" %10s", "");
    }
    std::printf(" %10.1f%s\n", step.peakMiB, step.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t size = std::int64_t(1) << 30;
    std::string parent = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            parent = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: bench_cipher [SIZE[K|M|G]] [--dir FOLDER]   (default 1G)");
            return 0;
        } else {
            size = parseSize(argv[i]);
        }
    }
    if (size < 1) {
        std::fputs("bench_cipher: the size must be at least one byte\n", stderr);
        return 2;
    }

    char self[4096] = {};
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    g_binFolder = selfLength > 0 ? folderOf(std::string(self, static_cast<std::size_t>(selfLength))) : ".";
    const std::string cli = g_binFolder + "/quorrix-cli";
    const std::string referenceProgram = g_binFolder + "/bench_reference_cipher";
    const std::string keyText = TextCipher::encrypt(QString::fromUtf8(Password)).toStdString();
    ::setenv("QUORRIX_PASSWORD", Password, 1);

    std::string folderTemplate = parent + "/quorrix-bench-XXXXXX";
    if (!::mkdtemp(folderTemplate.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    const std::string original = folder + "/original.bin";
    const std::string work = folder + "/work.bin";
    const std::string reference = folder + "/reference.bin";

    std::printf("Cipher benchmark: %lld bytes (%.1f MiB) in %s\n", static_cast<long long>(size),
                static_cast<double>(size) / 1048576.0, folder.c_str());
    bool fine = makeFile(original, size);
    if (!fine) {
        std::fputs("bench_cipher: cannot write the test file\n", stderr);
    }

    Step copy, encrypt, decrypt, referenceEncrypt, referenceDecrypt;
    bool encryptedAlike = false, decryptedAlike = false, referenceRoundTrip = false;
    if (fine) {
        copy = runChild("dd copy (bs=1M fsync)",
                        {"dd", "if=" + original, "of=" + work, "bs=1M", "conv=fsync", "status=none"});
        // The reference is the classic cipher; quorrix-cli writes the strong format unless told.
        encrypt = runChild("quorrix-cli encrypt --classic", {cli, "encrypt", "--classic", work});
        fine = copyFile(original, reference);
        referenceEncrypt = runChild("reference encrypt", {referenceProgram, "encrypt", reference, keyText});
        encryptedAlike = sameContent(work, reference);
        decrypt = runChild("quorrix-cli decrypt", {cli, "decrypt", work});
        decryptedAlike = sameContent(work, original);
        referenceDecrypt = runChild("reference decrypt", {referenceProgram, "decrypt", reference, keyText});
        referenceRoundTrip = sameContent(reference, original);
    }
    runChild("clean up", {"rm", "-rf", folder});
    if (!fine) {
        return 1;
    }

    std::printf("\n%-26s %9s %10s %11s %10s %9s %10s %10s\n", "step", "seconds", "MB/s", "x dd copy", "ref/this",
                "cpu s", "ref/this", "peak MiB");
    printRow(copy, size, copy, nullptr);
    printRow(encrypt, size, copy, &referenceEncrypt);
    printRow(decrypt, size, copy, &referenceDecrypt);
    printRow(referenceEncrypt, size, copy, nullptr);
    printRow(referenceDecrypt, size, copy, nullptr);

    std::printf("\nchecks: encrypted file equals the reference's: %s; decrypted equals the original: %s; "
                "reference round trip: %s\n",
                encryptedAlike ? "yes" : "NO", decryptedAlike ? "yes" : "NO", referenceRoundTrip ? "yes" : "NO");
    const bool encryptMeets = encrypt.seconds <= 1.25 * copy.seconds &&
                              referenceEncrypt.seconds >= 5 * encrypt.seconds && encrypt.peakMiB < 32;
    const bool decryptMeets = decrypt.seconds <= 1.25 * copy.seconds &&
                              referenceDecrypt.seconds >= 5 * decrypt.seconds && decrypt.peakMiB < 32;
    std::printf("targets (<= 1.25 x dd copy, >= 5 x the reference, < 32 MiB): encrypt %s, decrypt %s\n",
                encryptMeets ? "met" : "MISSED", decryptMeets ? "met" : "MISSED");
    const bool allOk = copy.ok && encrypt.ok && decrypt.ok && referenceEncrypt.ok && referenceDecrypt.ok &&
                       encryptedAlike && decryptedAlike && referenceRoundTrip;
    return allOk ? 0 : 1;
}
