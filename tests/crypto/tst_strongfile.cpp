// The strong file cipher on real files: round trips around the chunk boundaries, what inspect
// and decrypt refuse before they write (and that they refuse it before hashing where they must),
// one hash per run, classification, hidden names, the metadata's rules, cancellation and a full
// disk, all leaving every file as it was and no temporary file behind.

#include "common/yielder.h"
#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongfilekeys.h"
#include "crypto/strongheader.h"
#include "crypto/strongmetadata.h"
#include "cryptofixture.h"
#include "smallchunkcipher.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

#include <cerrno>
#include <thread>

using namespace CryptoFixture;
using Outcome = StrongResult::Outcome;

namespace {

// A tiny chunk size lets a few hundred bytes span several chunks, so boundary cases stay fast;
// SmallChunkCipher takes it in place of the cipher's own.
constexpr qint64 Chunk = 64;

// Expected encrypted length: 412 header bytes, the plain bytes, and 17 bytes per chunk, with at
// least one chunk even for an empty file. With chunk 64: size 0 gives 412 + 0 + 17 = 429; size 65
// needs two chunks, 412 + 65 + 34 = 511.
qint64 strongLength(qint64 size, qint64 chunk)
{
    return 412 + size + 17 * std::max<qint64>(1, (size + chunk - 1) / chunk);
}

// Answers true a number of times, then false: the window closing midway.
class ClosingYielder final : public Yielder
{
public:
    explicit ClosingYielder(int yields)
        : m_left(yields)
    {
    }
    // The post-decrement answers true exactly yields times: with 2 it answers true, true, then
    // false on the third call and every call after; with 0 the first call is already false.
    bool yieldToEvents() override { return m_left-- > 0; }

private:
    int m_left;
};

// Builds the 272-byte plain metadata: flags at byte 0, byte 1 zero, the name's length
// little-endian in bytes 2 and 3, the plain size little-endian in bytes 4 to 11, bytes 12 to 15
// zero, and the name from byte 16. The length field keeps the full size, but at most 256 name
// bytes are copied; the rest stays zero.
std::array<unsigned char, 272> metadataBytes(const QByteArray& name, unsigned char flags = 0, quint64 size = 5)
{
    std::array<unsigned char, 272> bytes = {};
    bytes[0] = flags;
    bytes[2] = static_cast<unsigned char>(name.size() & 0xFF);
    bytes[3] = static_cast<unsigned char>(name.size() >> 8);
    for (int i = 0; i < 8; ++i) {
        bytes[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    }
    std::copy_n(name.constData(), std::min<qsizetype>(name.size(), 256), bytes.begin() + 16);
    return bytes;
}

} // namespace

class TestStrongFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void oneHashPerRun();
    void cacheSharedAcrossThreads();
    void writerParameters();
    void classify_data();
    void classify();
    void hiddenNames();
    void plainNames_data();
    void plainNames();
    void metadataFields_data();
    void metadataFields();
    void authenticatedBadNameRefused();
    void cancelled_data();
    void cancelled();
    void diskFull_data();
    void diskFull();
};

// Sizes straddle the 64-byte chunk, and all four pairings of inPlace and hidden appear among the
// rows.
void TestStrongFile::roundTrip_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("empty") << qint64(0) << true << false;
    QTest::newRow("one byte") << qint64(1) << true << true;
    QTest::newRow("chunk less one") << Chunk - 1 << true << false;
    QTest::newRow("one chunk") << Chunk << false << false;
    QTest::newRow("chunk and one") << Chunk + 1 << true << true;
    QTest::newRow("three chunks and five") << 3 * Chunk + 5 << false << true;
}

// Each row runs encrypt, inspect, a refused second encrypt and decrypt on one file, checking after
// each step that nothing else changed.
void TestStrongFile::roundTrip()
{
    QFETCH(qint64, size);
    QFETCH(bool, inPlace);
    QFETCH(bool, hidden);
    QTemporaryDir folder;
    const QString plainPath = folder.filePath(QStringLiteral("notes.txt"));
    // In place, the encrypted file replaces notes.txt; otherwise it is written beside it as
    // other.qrx.
    const QString encryptedPath = inPlace ? plainPath : folder.filePath(QStringLiteral("other.qrx"));
    const QByteArray plain = plainBytes(size);
    QVERIFY(writeAll(plainPath, plain));
    const RunKey key = cheapKey();
    const QString storedName = QStringLiteral("Notes \u00e9t\u00e9.txt");

    SmallChunkCipher cipher(Chunk);
    QSignalSpy progress(&cipher, &StrongFileCipher::progress);
    StrongResult result = cipher.encrypt(plainPath, encryptedPath, key, storedName, hidden);
    QVERIFY2(result.ok(), qPrintable(result.message()));
    const QByteArray encrypted = readAll(encryptedPath);
    // For three chunks and five, 197 bytes in four chunks: 412 + 197 + 68 = 677.
    QCOMPARE(encrypted.size(), strongLength(size, Chunk));
    QVERIFY(StrongFileCipher::isStrongFile(encryptedPath));
    // One progress signal per chunk, but none for an empty file even though its encrypted form
    // still holds one chunk; the last signal reports size done out of size.
    QCOMPARE(progress.size(), size == 0 ? 0 : int((size + Chunk - 1) / Chunk));
    if (size > 0) {
        QCOMPARE(progress.last().at(0).toLongLong(), size);
        QCOMPARE(progress.last().at(1).toLongLong(), size);
    }

    // The cache holds keys by parameters; inspect and decrypt below both draw on it, and the test
    // requires that together they cost one derivation.
    RunKeyCache keys(Password);
    const StrongResult inspected = cipher.inspect(encryptedPath, keys);
    QVERIFY2(inspected.ok(), qPrintable(inspected.message()));
    QCOMPARE(inspected.metadata->name, storedName);
    QCOMPARE(inspected.metadata->nameHidden, hidden);
    QCOMPARE(inspected.metadata->plainSize, quint64(size));
    // Inspecting reads the header and metadata without changing a byte of the file.
    QCOMPARE(readAll(encryptedPath), encrypted);

    // Encrypting it again is refused: it is already encrypted.
    result = cipher.encrypt(encryptedPath, encryptedPath, key, storedName, hidden);
    QCOMPARE(result.outcome, Outcome::AlreadyEncrypted);
    QCOMPARE(result.message(), QStringLiteral("This file is already encrypted."));
    QCOMPARE(readAll(encryptedPath), encrypted);

    // Decrypting in place turns the file back into its plain bytes under the same path; otherwise
    // the result goes to back.txt.
    const QString decryptedPath = inPlace ? encryptedPath : folder.filePath(QStringLiteral("back.txt"));
    result = cipher.decrypt(encryptedPath, decryptedPath, keys);
    QVERIFY2(result.ok(), qPrintable(result.message()));
    QCOMPARE(result.metadata->name, storedName);
    QCOMPARE(readAll(decryptedPath), plain);
    QCOMPARE(keys.derivations(), 1);
    // No temporary file may be left behind: no folder entry may contain the .quorrix-tmp- marker.
    QVERIFY(!entries(folder.path()).join(u' ').contains(QStringLiteral(".quorrix-tmp-")));
}

// Each row alters the encrypted file before inspect and decrypt read it, with a replacement at a
// header offset (8 version, 9 key derivation, 11 reserved, 12 passes and 16 memory in KiB, both
// little-endian), or keeps the file intact and uses a wrong password. hashes says whether the
// refusal may cost a key derivation: only the rows that need the key, a wrong password or altered
// metadata, do.
void TestStrongFile::refusedBeforeWriting_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QString>("password");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("hashes");
    const QByteArray bigMemory(reinterpret_cast<const char*>("\x01\x00\x10\x00"), 4); // 1 GiB + 1 KiB
    QTest::newRow("wrong password") << 0 << QByteArray() << QStringLiteral("wrong") << Outcome::WrongPassword << true;
    QTest::newRow("password with a trailing space") << 0 << QByteArray() << Password + u' ' << Outcome::WrongPassword
                                                    << true;
    // Overwriting the first five bytes with plain breaks the magic, so the file is not taken as
    // strong at all.
    QTest::newRow("not strong") << 0 << QByteArray("plain") << Password << Outcome::NotStrong << false;
    QTest::newRow("version 2") << 8 << QByteArray("\x02") << Password << Outcome::Unsupported << false;
    QTest::newRow("key derivation 2") << 9 << QByteArray("\x02") << Password << Outcome::Unsupported << false;
    QTest::newRow("reserved set") << 11 << QByteArray("\x01") << Password << Outcome::Damaged << false;
    QTest::newRow("t = 0") << 12 << QByteArray(4, '\0') << Password << Outcome::Damaged << false;
    QTest::newRow("t = 17") << 12 << QByteArray("\x11\0\0\0", 4) << Password << Outcome::Damaged << false;
    // 0x1FFF is 8191 KiB, one KiB short of 8 MiB.
    QTest::newRow("m under 8 MiB") << 16 << QByteArray("\xFF\x1F\0\0", 4) << Password << Outcome::Damaged << false;
    QTest::newRow("m over 1 GiB") << 16 << bigMemory << Password << Outcome::Damaged << false;
    // Offset 200 lies in the sealed metadata, which starts at byte 124; only authentication can
    // notice the change, so the key must be derived first.
    QTest::newRow("metadata altered") << 200 << QByteArray("\x00") << Password << Outcome::Damaged << true;
}

void TestStrongFile::refusedBeforeWriting()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, password);
    QFETCH(Outcome, outcome);
    QFETCH(bool, hashes);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, plainBytes(100)));
    SmallChunkCipher cipher(Chunk);
    QVERIFY(cipher.encrypt(path, path, cheapKey(), QStringLiteral("f"), false).ok());
    QByteArray bytes = readAll(path);
    // The metadata row's replacement is built from a C string holding only a NUL, so it is empty;
    // that byte is flipped instead of overwritten.
    if (offset == 200) {
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    } else if (!replacement.isEmpty()) {
        bytes.replace(offset, replacement.size(), replacement);
    }
    QVERIFY(writeAll(path, bytes));

    RunKeyCache keys(password);
    // Inspect, then decrypt, on the same cache: each must give the same outcome, leave the bytes
    // as they were and create no other entry.
    for (const bool decrypting : {false, true}) {
        const StrongResult result = decrypting ? cipher.decrypt(path, path, keys) : cipher.inspect(path, keys);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("f")});
    }
    // Refused fields never cost a hash; a wrong password costs one for the whole run.
    QCOMPARE(keys.derivations(), hashes ? 1 : 0);
    if (outcome == Outcome::WrongPassword) {
        QCOMPARE(StrongResult::of(outcome).message(), QStringLiteral("Invalid Decrypt Password."));
    }
}

// Twenty files of identical content encrypted with one run key must still differ: each gets its
// own 32-byte file salt, read at offset 36, and so a different body after the 412-byte header.
// Decrypting all of them then needs one derivation, as they share the run's parameters.
void TestStrongFile::oneHashPerRun()
{
    QTemporaryDir folder;
    const RunKey key = cheapKey();
    SmallChunkCipher cipher(Chunk);
    QSet<QByteArray> fileSalts;
    QSet<QByteArray> bodies;
    for (int i = 0; i < 20; ++i) {
        const QString path = folder.filePath(QString::number(i));
        QVERIFY(writeAll(path, plainBytes(100))); // the same content every time
        QVERIFY(cipher.encrypt(path, path, key, QString::number(i), false).ok());
        const QByteArray bytes = readAll(path);
        fileSalts.insert(bytes.mid(36, 32));
        bodies.insert(bytes.mid(412));
    }
    QCOMPARE(fileSalts.size(), 20);
    QCOMPARE(bodies.size(), 20);
    RunKeyCache keys(Password);
    for (int i = 0; i < 20; ++i) {
        QVERIFY(cipher.decrypt(folder.filePath(QString::number(i)), folder.filePath(QString::number(i)), keys).ok());
    }
    QCOMPARE(keys.derivations(), 1);
}

void TestStrongFile::cacheSharedAcrossThreads()
{
    RunKeyCache keys(Password);
    const RunKey* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // Four threads ask for the same parameters at once; the cache must derive once and hand
        // every thread the same stored key pointer.
        threads.emplace_back([&, i] { seen[i] = keys.obtain(cheapParameters()); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QCOMPARE(keys.derivations(), 1);
    for (const RunKey* key : seen) {
        QCOMPARE(key, keys.find(cheapParameters()));
    }
    // Other parameters get their own entry and cost a second derivation.
    QVERIFY(keys.obtain(cheapParameters(8)) != seen[0]);
    QCOMPARE(keys.derivations(), 2);
}

// Keys for writing use three passes and either 256 MiB or 64 MiB of memory, compared here in KiB.
// readParameters returns those parameters from the header alone, with no metadata, and is given no
// key to do it.
void TestStrongFile::writerParameters()
{
    const std::optional<RunKey> first = RunKey::deriveForWriting(Password);
    QVERIFY(first);
    QCOMPARE(first->parameters().passes, 3u);
    QVERIFY(first->parameters().memoryKiB == 256u * 1024 || first->parameters().memoryKiB == 64u * 1024);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, plainBytes(10)));
    StrongFileCipher cipher;
    QVERIFY(cipher.encrypt(path, path, *first, QStringLiteral("f"), false).ok());
    const StrongResult read = cipher.readParameters(path);
    QVERIFY(read.ok());
    QVERIFY(*read.parameters == first->parameters());
    QVERIFY(!read.metadata);

    // Every run has its own salt.
    const std::optional<RunKey> second = RunKey::deriveForWriting(Password);
    QVERIFY(second && second->parameters().runSalt != first->parameters().runSalt);
}

// Only the leading bytes decide: the full 8-byte magic is Strong while seven of its bytes are
// Plain, and the three letters ENC alone are already Classic; empty content and other binary
// headers are Plain.
void TestStrongFile::classify_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<StrongFileCipher::FileKind>("kind");
    const QByteArray magic(reinterpret_cast<const char*>(StrongHeader::Magic.data()), 8);
    QTest::newRow("empty") << QByteArray() << StrongFileCipher::FileKind::Plain;
    QTest::newRow("text") << QByteArray("hello") << StrongFileCipher::FileKind::Plain;
    QTest::newRow("classic") << QByteArray("ENC3_abc") << StrongFileCipher::FileKind::Classic;
    QTest::newRow("classic, signature only") << QByteArray("ENC") << StrongFileCipher::FileKind::Classic;
    QTest::newRow("strong magic") << magic << StrongFileCipher::FileKind::Strong;
    QTest::newRow("magic cut short") << magic.left(7) << StrongFileCipher::FileKind::Plain;
    QTest::newRow("PNG-like") << QByteArray("\x89PNG\r\n\x1a\n", 8) << StrongFileCipher::FileKind::Plain;
}

void TestStrongFile::classify()
{
    QFETCH(QByteArray, content);
    QFETCH(StrongFileCipher::FileKind, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, content));
    QCOMPARE(StrongFileCipher::classify(path), kind);
    // A folder and a missing path are both Unreadable, whatever the row.
    QCOMPARE(StrongFileCipher::classify(folder.path()), StrongFileCipher::FileKind::Unreadable);
    QCOMPARE(StrongFileCipher::classify(folder.filePath(QStringLiteral("missing"))),
             StrongFileCipher::FileKind::Unreadable);

    // The cipher refuses what classify calls encrypted on its own, by the bytes of the descriptor it
    // encrypts: a run classifies a file before it derives the key, and another run may encrypt the
    // file meanwhile.
    SmallChunkCipher cipher(Chunk);
    const StrongResult result = cipher.encrypt(path, path, cheapKey(), QStringLiteral("f"), false);
    // Only a Plain file is encrypted, after which it classifies as Strong; Classic and Strong
    // files are refused and left untouched.
    if (kind == StrongFileCipher::FileKind::Plain) {
        QVERIFY2(result.ok(), qPrintable(result.message()));
        QCOMPARE(StrongFileCipher::classify(path), StrongFileCipher::FileKind::Strong);
    } else {
        QCOMPARE(result.outcome, Outcome::AlreadyEncrypted);
        QCOMPARE(result.message(), QStringLiteral("This file is already encrypted."));
        QCOMPARE(readAll(path), content);
    }
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("f")});
}

// Hidden names are 30 characters, 26 from the alphabet plus .qrx. A thousand draws must all
// differ, and their first 26 characters together must use 32 distinct symbols.
void TestStrongFile::hiddenNames()
{
    QSet<QString> names;
    for (int i = 0; i < 1000; ++i) {
        const QString name = StrongFileCipher::randomHiddenName();
        QCOMPARE(name.size(), 30);
        QVERIFY2(StrongFileCipher::isHiddenName(name), qPrintable(name));
        names.insert(name);
    }
    QCOMPARE(names.size(), 1000);
    // Every letter of the alphabet turns up.
    QSet<QChar> letters;
    for (const QString& name : names) {
        for (QChar c : name.left(26)) {
            letters.insert(c);
        }
    }
    QCOMPARE(letters.size(), 32);
    for (const QString& other : {QStringLiteral("abcdefghijklmnopqrstuvwxyz.qrx"),  // fine: all lower-case
                                 QStringLiteral("abcdefghijklmnopqrstuvwxy1.qrx"),  // 1 is not base32
                                 QStringLiteral("Abcdefghijklmnopqrstuvwxyz.qrx"),  // upper case
                                 QStringLiteral("abcdefghijklmnopqrstuvwxy.qrx"),   // 25
                                 QStringLiteral("abcdefghijklmnopqrstuvwxyz.txt")}) // suffix
    {
        QCOMPARE(StrongFileCipher::isHiddenName(other), other == QStringLiteral("abcdefghijklmnopqrstuvwxyz.qrx"));
    }
}

// The name limit counts UTF-8 bytes, not characters: 127 two-byte letters and an x make 255 and
// pass, while 254 a's and one two-byte letter make 256 and fail. Empty, . and .., a slash, NUL and
// a lone surrogate are refused, while ... and a single space pass.
void TestStrongFile::plainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("ordinary") << QStringLiteral("report.pdf") << true;
    QTest::newRow("three dots") << QStringLiteral("...") << true;
    QTest::newRow("space") << QStringLiteral(" ") << true;
    QTest::newRow("255 bytes") << QString(255, u'a') << true;
    QTest::newRow("255 bytes, two-byte letters") << QString(127, QChar(0xE9)) + u'x' << true;
    QTest::newRow("256 bytes") << QString(256, u'a') << false;
    QTest::newRow("two-byte letter past 255") << QString(254, u'a') + QChar(0xE9) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << QStringLiteral(".") << false;
    QTest::newRow("dot dot") << QStringLiteral("..") << false;
    QTest::newRow("slash") << QStringLiteral("a/b") << false;
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + u'b' << false;
    QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) << false;
}

void TestStrongFile::plainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(StrongMetadata::isPlainName(name), plain);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, "content"));
    SmallChunkCipher cipher(Chunk);
    // A name the metadata rules refuse makes encrypt fail with Failed and leave the file's content
    // as it was.
    const StrongResult result = cipher.encrypt(path, path, cheapKey(), name, false);
    QCOMPARE(result.ok(), plain);
    if (!plain) {
        QCOMPARE(result.outcome, Outcome::Failed);
        QCOMPARE(readAll(path), QByteArray("content"));
    }
}

// offset -1 leaves the bytes as metadataBytes built them. Setting byte 3 to 1 makes the length
// 0x0105, 261; setting byte 2 to 4 leaves the name's fifth byte, t, in what must be zero padding.
// Bytes 1, 14 and 271 lie in zero fields, and the last rows break UTF-8 or the name rules.
void TestStrongFile::metadataFields_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as written") << -1 << 0 << QByteArray("a.txt") << true;
    QTest::newRow("hidden flag") << 0 << 1 << QByteArray("a.txt") << true;
    QTest::newRow("another flag") << 0 << 2 << QByteArray("a.txt") << false;
    QTest::newRow("zero byte set") << 1 << 1 << QByteArray("a.txt") << false;
    QTest::newRow("name length 0") << 2 << 0 << QByteArray("a.txt") << false;
    QTest::newRow("name length 256") << 3 << 1 << QByteArray("a.txt") << false;
    QTest::newRow("name length short of the name") << 2 << 4 << QByteArray("a.txt") << false; // padding not zero
    QTest::newRow("zero word set") << 14 << 1 << QByteArray("a.txt") << false;
    QTest::newRow("last padding byte set") << 271 << 1 << QByteArray("a.txt") << false;
    QTest::newRow("overlong UTF-8") << -1 << 0 << QByteArray("a\xC0\xAF") << false;
    QTest::newRow("encoded surrogate") << -1 << 0 << QByteArray("a\xED\xA0\x80") << false;
    QTest::newRow("cut UTF-8") << -1 << 0 << QByteArray("a\xC3") << false;
    QTest::newRow("dot dot") << -1 << 0 << QByteArray("..") << false;
    QTest::newRow("slash") << -1 << 0 << QByteArray("../etc") << false;
    QTest::newRow("NUL") << -1 << 0 << QByteArray("a\0b", 3) << false;
}

void TestStrongFile::metadataFields()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(QByteArray, name);
    QFETCH(bool, accepted);
    std::array<unsigned char, 272> bytes = metadataBytes(name, 0, 12345);
    if (offset >= 0) {
        bytes[static_cast<std::size_t>(offset)] = static_cast<unsigned char>(value);
    }
    // decode works on the 272 raw bytes; an accepted block must give back the plain size, set
    // nameHidden only in the hidden-flag row, and encode to exactly the same bytes.
    const std::optional<StrongMetadata> metadata = StrongMetadata::decode(bytes.data());
    QCOMPARE(metadata.has_value(), accepted);
    if (metadata) {
        QCOMPARE(metadata->plainSize, quint64(12345));
        QCOMPARE(metadata->nameHidden, offset == 0);
        QCOMPARE(metadata->encode().value(), bytes);
    }
}

void TestStrongFile::authenticatedBadNameRefused()
{
    // A file sealed with the right keys whose stored name would climb out of its folder: it
    // authenticates, and is still refused as damaged before anything is written.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, "hello"));
    SmallChunkCipher cipher(Chunk);
    const RunKey key = cheapKey();
    QVERIFY(cipher.encrypt(path, path, key, QStringLiteral("f"), false).ok());
    QByteArray bytes = readAll(path);
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    // The file keys come from the run key and the salt stored in the header, the same inputs the
    // cipher uses, so the forged metadata below authenticates.
    const StrongFileKeys keys = StrongFileKeys::derive(key.key(), b + StrongHeader::FileSaltAt);
    const std::array<unsigned char, 272> plain = metadataBytes("../f", 0, 5);
    const unsigned char nonce[24] = {};
    // Reseals the metadata in place: 272 plain bytes plus a 16-byte tag fill bytes 124 to 411,
    // ending where the 412-byte header ends, with the header's first 124 bytes as associated data.
    crypto_aead_xchacha20poly1305_ietf_encrypt(b + 124, nullptr, plain.data(), plain.size(), b, 124, nullptr, nonce,
                                               keys.meta.data());
    QVERIFY(writeAll(path, bytes));
    RunKeyCache cache(Password);
    QCOMPARE(cipher.decrypt(path, path, cache).outcome, Outcome::Damaged);
    QCOMPARE(readAll(path), bytes);

    // The same sealing with a plain name opens: the refusal above is the name rule's.
    const std::array<unsigned char, 272> good = metadataBytes("g", 0, 5);
    crypto_aead_xchacha20poly1305_ietf_encrypt(b + 124, nullptr, good.data(), good.size(), b, 124, nullptr, nonce,
                                               keys.meta.data());
    QVERIFY(writeAll(path, bytes));
    const StrongResult result = cipher.decrypt(path, path, cache);
    QVERIFY2(result.ok(), qPrintable(result.message()));
    QCOMPARE(result.metadata->name, QStringLiteral("g"));
    // The body was never touched, so decrypting gives back the original hello.
    QCOMPARE(readAll(path), QByteArray("hello"));
}

// yields is how many yield checks pass before the window closes: 0 cancels at the first check, 2
// at the third.
void TestStrongFile::cancelled_data()
{
    QTest::addColumn<bool>("decrypting");
    QTest::addColumn<int>("yields");
    QTest::newRow("encrypt, first chunk") << false << 0;
    QTest::newRow("encrypt, third chunk") << false << 2;
    QTest::newRow("decrypt, first chunk") << true << 0;
    QTest::newRow("decrypt, third chunk") << true << 2;
}

void TestStrongFile::cancelled()
{
    QFETCH(bool, decrypting);
    QFETCH(int, yields);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, plainBytes(10 * Chunk)));
    SmallChunkCipher cipher(Chunk);
    if (decrypting) {
        QVERIFY(cipher.encrypt(path, path, cheapKey(), QStringLiteral("f"), false).ok());
    }
    const QByteArray before = readAll(path);
    ClosingYielder yielder(yields);
    // The yielder is set only after the preparatory encryption, so only the run under test can be
    // cancelled.
    cipher.setYielder(&yielder);
    RunKeyCache keys(Password);
    const StrongResult result = decrypting ? cipher.decrypt(path, path, keys)
                                           : cipher.encrypt(path, path, cheapKey(), QStringLiteral("f"), false);
    QCOMPARE(result.outcome, Outcome::Cancelled);
    QCOMPARE(result.message(), QStringLiteral("Cancelled."));
    // A cancelled run, in either direction, leaves the original bytes and no temporary file.
    QCOMPARE(readAll(path), before);
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("f")});
}

// after is the byte count from which every write fails: 0 fails the very first write, and 600 lets
// the 412-byte header through and fails in the body; for decrypt, 300 fails a later chunk of the
// 640 plain bytes.
void TestStrongFile::diskFull_data()
{
    QTest::addColumn<bool>("decrypting");
    QTest::addColumn<qint64>("after");
    QTest::newRow("encrypt, header") << false << qint64(0);
    QTest::newRow("encrypt, body") << false << qint64(600);
    QTest::newRow("decrypt, first chunk") << true << qint64(0);
    QTest::newRow("decrypt, later chunk") << true << qint64(300);
}

void TestStrongFile::diskFull()
{
    QFETCH(bool, decrypting);
    QFETCH(qint64, after);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    QVERIFY(writeAll(path, plainBytes(10 * Chunk)));
    if (decrypting) {
        // A separate cipher prepares the encrypted file, so its writes do not add to the faulting
        // cipher's count.
        SmallChunkCipher writer(Chunk);
        QVERIFY(writer.encrypt(path, path, cheapKey(), QStringLiteral("f"), false).ok());
    }
    const QByteArray before = readAll(path);
    SmallChunkCipher cipher(Chunk);
    // writeFault sees the bytes written before the current write; once that count reaches after,
    // the write fails with ENOSPC and the run stops.
    cipher.writeFault = [after](qint64 written) {
        return written >= after ? std::error_code(ENOSPC, std::system_category()) : std::error_code();
    };
    RunKeyCache keys(Password);
    const StrongResult result = decrypting ? cipher.decrypt(path, path, keys)
                                           : cipher.encrypt(path, path, cheapKey(), QStringLiteral("f"), false);
    QCOMPARE(result.outcome, Outcome::Failed);
    // The message is the system's own text for ENOSPC, passed through unchanged.
    QCOMPARE(result.message(), QStringLiteral("No space left on device"));
    QCOMPARE(readAll(path), before);
    QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("f")});
}

// Runs this test object through QTest::qExec and returns its exit code, so a shared main can run
// several test classes.
int runStrongFileTests(int argc, char** argv)
{
    TestStrongFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_strongfile.moc"
