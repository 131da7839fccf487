/*
 * Defines the known-answer vectors: each file vector's plain bytes, file salt and stream header
 * come from fixed label strings plus its id, and the run key from a fixed password and cheap
 * parameters. encrypt writes a vector's plain bytes, queues its salt and header in ScriptedRandom,
 * encrypts the file in place with the program's cipher and reads the result back. describe runs
 * the RFC 5869 HKDF cases, derives the run key, encrypts every vector and gathers inputs, keys and
 * hashes into one JSON object, or returns an empty object on any failure.
 */
#include "strongvectors.h"

#include "crypto/hkdf.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongfilekeys.h"
#include "scriptedrandom.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <sodium.h>

namespace StrongVectors {

namespace {

// Takes the first size bytes of the label's SHA-256, so size can be at most 32; the callers ask
// for 32, 24 or 16.
QByteArray labelled(const QString& label, qsizetype size)
{
    return QCryptographicHash::hash(label.toUtf8(), QCryptographicHash::Sha256).left(size);
}

QByteArray fromSecret(std::span<const unsigned char> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Every field is hex text, parsed with fromHex in describe and echoed unchanged into the JSON;
// length is the output size asked of expand.
struct HkdfCase
{
    const char* ikm;
    const char* salt;
    const char* info;
    int length;
};

// RFC 5869, appendix A, test cases 1 to 3 (SHA-256); expected values are in the committed file.
const HkdfCase HkdfCases[] = {
    {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435"
     "363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
     "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495"
     "969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
     "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5"
     "e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     82},
    {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42},
};

} // namespace

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The three labels differ in their prefix, so a vector's seed, file salt and stream header never
// share a hash input, and the id gives each vector values of its own.
QByteArray FileVector::seed() const
{
    return labelled(QStringLiteral("quorrix vector plain ") + id, 32);
}

QByteArray FileVector::fileSalt() const
{
    return labelled(QStringLiteral("quorrix vector file salt ") + id, 32);
}

QByteArray FileVector::streamHeader() const
{
    return labelled(QStringLiteral("quorrix vector stream header ") + id, 24);
}

// Expands the 32-byte seed into size bytes with libsodium's deterministic generator, so the same
// id and size always give the same content; size 0 skips the call and returns an empty array.
QByteArray FileVector::plain() const
{
    QByteArray bytes(size, Qt::Uninitialized);
    const QByteArray key = seed();
    if (size > 0) {
        randombytes_buf_deterministic(bytes.data(), static_cast<std::size_t>(size),
                                      reinterpret_cast<const unsigned char*>(key.constData()));
    }
    return bytes;
}

QString password()
{
    // Composed (NFC) form; the test also derives from the decomposed form.
    return QStringLiteral("P\u00e4ssw\u00f6rd \U0001F511 with  two spaces ");
}

// One pass and 8192 KiB keep the derivation cheap; the 16-byte run salt is fixed by label so the
// run key comes out the same on every run.
StrongParameters parameters()
{
    StrongParameters p;
    p.passes = 1;
    p.memoryKiB = 8 * 1024;
    const QByteArray salt = labelled(QStringLiteral("quorrix vector run salt"), 16);
    std::copy(salt.begin(), salt.end(), p.runSalt.begin());
    return p;
}

QList<FileVector> files()
{
    constexpr qint64 MiB = qint64(1) << 20;
    QString longName;
    for (int i = 0; i < 127; ++i) {
        longName += QChar(0x00E9); // two bytes each
    }
    longName += QLatin1Char('x'); // 255 bytes
    // Sizes sit just below, at and just above 1 MiB, then past three MiB; committed is true only
    // for empty, one-byte, utf8-name and long-name.
    return {
        {QStringLiteral("empty"), 0, QStringLiteral("empty.txt"), false, true},
        {QStringLiteral("one-byte"), 1, QStringLiteral("one.bin"), false, true},
        {QStringLiteral("chunk-less-one"), MiB - 1, QStringLiteral("chunk-less-one.bin"), false, false},
        {QStringLiteral("chunk"), MiB, QStringLiteral("chunk.bin"), false, false},
        {QStringLiteral("chunk-and-one"), MiB + 1, QStringLiteral("chunk-and-one.bin"), false, false},
        {QStringLiteral("three-chunks-and-five"), 3 * MiB + 5, QStringLiteral("three-chunks-and-five.bin"), true,
         false},
        {QStringLiteral("utf8-name"), 100, QStringLiteral("R\u00e9sum\u00e9 \u6587\u4ef6 \U0001F4C4.txt"), true, true},
        {QStringLiteral("long-name"), 33, longName, false, true},
    };
}

std::optional<QByteArray> encrypt(const FileVector& vector, const RunKey& runKey, const QString& folder)
{
    // The plain bytes are written to the .qrx path itself and encrypted in place, so the output
    // replaces them under the same name.
    const QString path = folder + QLatin1Char('/') + vector.id + QStringLiteral(".qrx");
    QFile plainFile(path);
    if (!plainFile.open(QIODevice::WriteOnly | QIODevice::Truncate) || plainFile.write(vector.plain()) != vector.size) {
        return std::nullopt;
    }
    plainFile.close();
    // Queued in the order the cipher draws them, a 32-byte salt then a 24-byte header; if the
    // cipher drew the header first, its 24-byte draw would meet the 32-byte block and abort the
    // process.
    ScriptedRandom::queue(vector.fileSalt());
    ScriptedRandom::queue(vector.streamHeader());
    StrongFileCipher cipher;
    const StrongResult result = cipher.encrypt(path, path, runKey, vector.name, vector.hidden);
    // drained() catches a cipher that drew fewer blocks than were queued, which would otherwise
    // hand this vector's leftover bytes to the next vector's draws.
    if (!result.ok() || !ScriptedRandom::drained()) {
        return std::nullopt;
    }
    QFile encrypted(path);
    if (!encrypted.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return encrypted.readAll();
}

QJsonObject describe(const QString& folder)
{
    QJsonObject root;
    QJsonArray hkdf;
    for (const HkdfCase& c : HkdfCases) {
        const QByteArray ikm = QByteArray::fromHex(c.ikm);
        const QByteArray salt = QByteArray::fromHex(c.salt);
        const QByteArray info = QByteArray::fromHex(c.info);
        // Salt is passed before the input key material; case 3 gives empty salt and info, so their
        // spans have size zero.
        const SecretBytes prk = Hkdf::extract({reinterpret_cast<const unsigned char*>(salt.constData()),
                                               static_cast<std::size_t>(salt.size())},
                                              {reinterpret_cast<const unsigned char*>(ikm.constData()),
                                               static_cast<std::size_t>(ikm.size())});
        const SecretBytes okm = Hkdf::expand(prk,
                                             {reinterpret_cast<const unsigned char*>(info.constData()),
                                              static_cast<std::size_t>(info.size())},
                                             static_cast<std::size_t>(c.length));
        hkdf.append(QJsonObject{{"ikm", c.ikm},
                                {"salt", c.salt},
                                {"info", c.info},
                                {"length", c.length},
                                {"prk", hex(fromSecret(prk))},
                                {"okm", hex(fromSecret(okm))}});
    }
    root.insert("hkdf_sha256", hkdf);

    const StrongParameters p = parameters();
    // A failed derivation gives an empty object, which the --json mode reports as a failure.
    const std::optional<RunKey> runKey = RunKey::derive(password(), p);
    if (!runKey) {
        return {};
    }
    root.insert("password", password());
    root.insert("t", static_cast<int>(p.passes));
    root.insert("m_kib", static_cast<int>(p.memoryKiB));
    root.insert("run_salt", hex(QByteArray(reinterpret_cast<const char*>(p.runSalt.data()), 16)));
    root.insert("run_key", hex(fromSecret(runKey->key())));
    root.insert("key_check",
                hex(QByteArray(reinterpret_cast<const char*>(runKey->keyCheck().data()), RunKey::KeyCheckSize)));

    QJsonArray fileArray;
    for (const FileVector& vector : files()) {
        const QByteArray salt = vector.fileSalt();
        // The file keys are derived here only to record k_meta and k_stream; encrypt is not given
        // them.
        const StrongFileKeys keys =
            StrongFileKeys::derive(runKey->key(), reinterpret_cast<const unsigned char*>(salt.constData()));
        const std::optional<QByteArray> encrypted = encrypt(vector, *runKey, folder);
        if (!encrypted) {
            return {};
        }
        // header records the first 412 bytes of the encrypted file, while file_size and
        // file_sha256 pin down the whole file, body included.
        QJsonObject entry{{"id", vector.id},
                          {"size", vector.size},
                          {"name", vector.name},
                          {"hidden", vector.hidden},
                          {"file_salt", hex(salt)},
                          {"stream_header", hex(vector.streamHeader())},
                          {"k_meta", hex(fromSecret(keys.meta))},
                          {"k_stream", hex(fromSecret(keys.stream))},
                          {"plain_sha256", hex(sha256(vector.plain()))},
                          {"header", hex(encrypted->left(412))},
                          {"file_size", encrypted->size()},
                          {"file_sha256", hex(sha256(*encrypted))}};
        // Only committed vectors name a file, the id plus .qrx, the same name encrypt wrote to.
        if (vector.committed) {
            entry.insert("file", vector.id + QStringLiteral(".qrx"));
        }
        fileArray.append(entry);
    }
    root.insert("files", fileArray);
    return root;
}

} // namespace StrongVectors
