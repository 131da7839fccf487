// Fuzzes DecryptFile with arbitrary file contents, in place, as the batch run calls it.
//
// Every input is tried twice: the whole input as the file with a fixed key text, and then with a
// key text taken from the input's first bytes (byte 0 gives its length in its low six bits and,
// in its top bit, whether it is read as UTF-8 or as code-page bytes) and the rest as the file.
// For each the outcome the file format defines is worked out independently here, and both
// CheckDecrypt (which reads only) and then DecryptFile must give it: the refusal message, a
// failure with the file byte for byte as it was, or success with exactly the body deciphered. In
// every case the folder holds nothing but the file.

#include "engine/clsbinaryencryptor.h"
#include "engine/codepage.h"
#include "engine/textcipher.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// TextCipher::encrypt("secret"): the key text of the password "secret".
const QString FixedKey = QStringLiteral("83879D7093898C");
const QString Untouched = QStringLiteral("untouched");
constexpr qint64 MaxLength = 32767;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_decrypt: invariant broken: %s\n", what);
        std::abort();
    }
}

// One folder for the whole process, on a memory file system where there is one: the cipher syncs
// every file it completes, which a disk would make slow.
class Workspace
{
public:
    Workspace()
    {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        QByteArray pattern = QFile::encodeName(base + QStringLiteral("/quorrix-fuzz-XXXXXX"));
        check(::mkdtemp(pattern.data()) != nullptr, "temporary folder created");
        m_folder = pattern;
        m_file = m_folder + "/f";
    }
    ~Workspace() { QDir(QFile::decodeName(m_folder)).removeRecursively(); }

    const QByteArray& file() const { return m_file; }
    QString filePath() const { return QFile::decodeName(m_file); }

    void write(const uint8_t* data, std::size_t size) const
    {
        const int fd = ::open(m_file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        check(fd >= 0, "input file opened");
        check(::write(fd, data, size) == static_cast<ssize_t>(size), "input file written");
        ::close(fd);
    }

    QByteArray read() const
    {
        QByteArray bytes;
        const int fd = ::open(m_file.constData(), O_RDONLY | O_CLOEXEC);
        check(fd >= 0, "the file still exists");
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, got);
        }
        ::close(fd);
        return bytes;
    }

    // True when the folder holds the file and nothing else (no temporary file left behind).
    bool onlyTheFile() const
    {
        DIR* dir = ::opendir(m_folder.constData());
        check(dir != nullptr, "folder listed");
        int others = 0;
        bool file = false;
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "f") {
                file = true;
            } else if (name != "." && name != "..") {
                ++others;
            }
        }
        ::closedir(dir);
        return file && others == 0;
    }

private:
    QByteArray m_folder;
    QByteArray m_file;
};

Workspace& workspace()
{
    static Workspace instance;
    return instance;
}

QString decodedKey(const QString& keyText)
{
    return TextCipher::decrypt(keyText);
}

// What DecryptFile must answer for this file and key text, worked out from the format.
struct Expected
{
    bool done = false;
    QString message;   // the refusal's message; empty for a failure without one
    qint64 header = 0; // when done: the header's length
};

Expected expectedOutcome(const QByteArray& file, const QString& keyText)
{
    Expected expected;
    const qint64 size = file.size();
    if (size == 0) {
        return expected;
    }
    if (size < 3 || !file.startsWith("ENC")) {
        expected.message = clsBinaryEncryptor::NotEncryptedMessage;
        return expected;
    }
    const qint64 separator = file.indexOf('_', 3);
    if (separator < 0) {
        return expected;
    }
    qint64 length = 0;
    for (qint64 i = 3; i < separator && file[i] >= '0' && file[i] <= '9'; ++i) {
        length = std::min<qint64>(length * 10 + (file[i] - '0'), MaxLength + 1);
    }
    if (length > MaxLength || separator + 1 + length > size) {
        return expected;
    }
    const QString stored = CodePage::decode(QByteArrayView(file).sliced(separator + 1, length));
    if (decodedKey(stored) != decodedKey(keyText)) {
        expected.message = clsBinaryEncryptor::InvalidPasswordMessage;
        return expected;
    }
    const qint64 header = separator + 1 + length;
    if (header > MaxLength || size - header < 1 || keyText.isEmpty() || keyText.size() > MaxLength) {
        return expected;
    }
    expected.done = true;
    expected.header = header;
    return expected;
}

// The body deciphered byte by byte: position p (from 1) takes key character p mod L, counted
// from 0, whose UTF-16 code unit's low byte XOR 0x11 is subtracted.
QByteArray decipheredBody(const QByteArray& file, qint64 header, const QString& keyText)
{
    QByteArray plain(file.size() - header, Qt::Uninitialized);
    const qint64 length = keyText.size();
    for (qint64 p = 1; p <= plain.size(); ++p) {
        const int k = (keyText[static_cast<qsizetype>(p % length)].unicode() & 0xFF) ^ 0x11;
        plain[p - 1] = static_cast<char>(static_cast<unsigned char>(file[header + p - 1]) - k);
    }
    return plain;
}

void decryptAndCheck(const uint8_t* data, std::size_t size, const QString& keyText)
{
    Workspace& space = workspace();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    space.write(data, size);

    const Expected expected = expectedOutcome(input, keyText);
    clsBinaryEncryptor cipher;

    // The check before a decryption reads only, and answers as the decryption will.
    QString checkMessage = Untouched;
    const bool accepted = cipher.CheckDecrypt(space.filePath(), keyText, checkMessage);
    check(accepted == expected.done, "the check answers as the format defines");
    check(checkMessage == (expected.message.isEmpty() ? Untouched : expected.message), "the check's message");
    check(accepted || expected.message.isEmpty() != cipher.lastFailure().isEmpty(), "a failed check says why");
    check(space.read() == input && space.onlyTheFile(), "the check writes nothing");

    QString message = Untouched;
    const bool done = cipher.DecryptFile(space.filePath(), space.filePath(), keyText, message);
    const QByteArray now = space.read();

    check(space.onlyTheFile(), "nothing but the file in the folder");
    check(done == expected.done, "the answer the format defines");
    check(!cipher.lastCallCancelled(), "not cancelled");
    if (done) {
        check(message == Untouched, "no message on success");
        check(now.size() == input.size() - expected.header, "output is the input less its header");
        check(now == decipheredBody(input, expected.header, keyText), "the body deciphered");
    } else {
        check(message == (expected.message.isEmpty() ? Untouched : expected.message), "the refusal's message");
        check(expected.message.isEmpty() != cipher.lastFailure().isEmpty(), "a failure says why");
        check(now == input, "a refused or failed file stays byte for byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    decryptAndCheck(data, size, FixedKey);

    if (size > 0) {
        const std::size_t keySize = std::min<std::size_t>(data[0] & 0x3F, size - 1);
        const char* keyBytes = reinterpret_cast<const char*>(data + 1);
        const QString keyText = (data[0] & 0x80) != 0
                                    ? QString::fromUtf8(keyBytes, static_cast<qsizetype>(keySize))
                                    : CodePage::decode(QByteArrayView(keyBytes, static_cast<qsizetype>(keySize)));
        decryptAndCheck(data + 1 + keySize, size - 1 - keySize, keyText);
    }
    return 0;
}
