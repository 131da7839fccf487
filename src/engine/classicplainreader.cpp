/*
 * Deciphers a classic encrypted file's body into a caller's sink without writing any file. read
 * first lets the cipher's checkDecrypt vet the header and password by path, then opens the file
 * itself and compares the lstat facts taken before the check with the opened file's facts. It also
 * works out again where the body begins, and deciphers only when all of this agrees. The key
 * buffers are wiped on every exit from the block loop, and a final unchanged() check turns a file
 * altered during the read into a failure.
 */
#include "engine/classicplainreader.h"

#include "engine/bytecipher.h"
#include "engine/clsbinaryencryptor.h"
#include "fileio/filefailure.h"
#include "fileio/sourcefile.h"

#include <QFile>
#include <QScopeGuard>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <sodium.h>
#include <vector>

namespace {

// A body larger than 1 MiB goes through 1 MiB blocks; a smaller one uses a single block of its own
// size, so neither buffer nor expanded key grows past what the body needs.
constexpr qint64 BlockSize = qint64(1) << 20;
constexpr qint64 HeaderScanBlock = 64 * 1024;

// Device and inode, size, and modification and status-change times to the nanosecond: a different
// file at the path has another inode, and a rewrite of the same one moves its size or times.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Where the body of a file whose header checked out begins: after the first "_" from the fourth
// byte on and the key text whose length the digits after "ENC" give. Nothing when the file does
// not read that way (it is then not the file that was checked).
std::optional<qint64> bodyOffset(SourceFile& file)
{
    const qint64 size = file.size();
    // Zero-sized for an empty file; the loop then never runs and no offset is given.
    std::vector<char> scan(static_cast<std::size_t>(std::min(size, HeaderScanBlock)));
    qint64 keyLength = 0;
    bool inDigits = true;
    for (qint64 blockStart = 0; blockStart < size;) {
        // A read shorter than asked only moves blockStart by what came; the next pass reads on
        // from there.
        const qint64 got = file.readAt(blockStart, scan.data(), std::min(size - blockStart, HeaderScanBlock));
        if (got <= 0) {
            return std::nullopt;
        }
        // Only the first block must begin with the signature; later blocks are scanned from their
        // first byte.
        if (blockStart == 0 && (got < 3 || scan[0] != 'E' || scan[1] != 'N' || scan[2] != 'C')) {
            return std::nullopt;
        }
        for (qint64 i = blockStart == 0 ? 3 : 0; i < got; ++i) {
            const char c = scan[static_cast<std::size_t>(i)];
            if (c == '_') {
                // Example: "ENC3_abcX" has "_" at index 4 and key length 3, so the body starts at
                // 0 + 4 + 1 + 3 = 8, the "X". An offset at or past the end leaves no body, so the
                // file is not the one checked.
                const qint64 body = blockStart + i + 1 + keyLength;
                return body < size ? std::optional<qint64>(body) : std::nullopt;
            }
            if (inDigits && c >= '0' && c <= '9') {
                // Capped one past MaxKeyLength, so a long run of digits cannot overflow qint64.
                keyLength = std::min<qint64>(keyLength * 10 + (c - '0'), ByteCipher::MaxKeyLength + 1);
            } else {
                // The first non-digit ends the length; digits after it and before "_" are ignored.
                inDigits = false;
            }
        }
        blockStart += got;
    }
    return std::nullopt;
}

} // namespace

CipherResult ClassicPlainReader::read(clsBinaryEncryptor& cipher, const QString& path, const QString& keyText,
                                      const Sink& sink, const GoOn& goOn)
{
    try {
        // The file as it is checked; the check locks it and lets it go again.
        struct stat checked = {};
        // Taken before checkDecrypt opens the file, so the file opened below can be compared with
        // the one present when the check ran; lstat reads a link itself, not its target.
        const bool looked = ::lstat(QFile::encodeName(path).constData(), &checked) == 0;
        const CipherResult check = cipher.checkDecrypt(path, keyText);
        if (!check.done()) {
            return check;
        }
        SourceFile file;
        if (!file.open(path)) {
            return CipherResult::failed(file.failure());
        }
        const std::optional<qint64> offset = bodyOffset(file);
        // A failed lstat, different facts or a header that no longer reads the same all count as a
        // changed file.
        if (!looked || !sameFile(checked, file.facts()) || !offset) {
            return CipherResult::failed(FileFailure::Changed);
        }

        // At least 1: bodyOffset gives no offset at or past the file's end.
        const qint64 count = file.size() - *offset;
        std::vector<unsigned char> key = ByteCipher::keyBytes(keyText);
        const std::size_t block = static_cast<std::size_t>(std::min(count, BlockSize));
        std::vector<unsigned char> expandedKey = ByteCipher::expandKey(key, block);
        // The key bytes give the key text, and so the password, back: wiped however the read ends.
        const auto wipeKey = qScopeGuard([&] {
            sodium_memzero(key.data(), key.size());
            sodium_memzero(expandedKey.data(), expandedKey.size());
        });
        std::vector<unsigned char> buffer(block);
        // goOn is asked before each block is read; a refusal stops before the next read.
        for (qint64 done = 0; done < count;) {
            if (goOn && !goOn()) {
                return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
            }
            const qint64 want = std::min(count - done, static_cast<qint64>(block));
            const qint64 got = file.readAt(*offset + done, buffer.data(), want);
            // A short read means the file shrank after its size was taken; a negative one carries
            // the system's failure.
            if (got != want) {
                return CipherResult::failed(got < 0 ? file.failure() : FileFailure::Changed);
            }
            // Example: with a 3-byte key the second 1 MiB block starts (1048576 + 1) mod 3 = 2
            // bytes into the expanded key, which continues the key cycle where the first block
            // left it.
            ByteCipher::decipher(buffer.data(), expandedKey.data() + ByteCipher::keyOffset(done, key.size()),
                                 static_cast<std::size_t>(got));
            if (!sink(buffer.data(), static_cast<std::size_t>(got))) {
                return CipherResult::of(CipherOutcome::Cancelled, FileFailure::Cancelled);
            }
            done += got;
        }
        // Bytes already handed to the sink may be stale if another program wrote to the file
        // meanwhile; the read then fails.
        if (!file.unchanged()) {
            return CipherResult::failed(file.failure());
        }
        return CipherResult();
    } catch (const std::exception& e) {
        // Exceptions, from buffer allocation or from the sink, end as a Failed result carrying
        // their text.
        return CipherResult::failed(QString::fromLocal8Bit(e.what()));
    }
}
