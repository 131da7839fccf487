// Tampering with strong files, with small chunks so that every case is cheap: every byte flipped,
// the file cut at every length, chunks swapped, dropped and duplicated, one file's header on
// another's body from the same run, and bodies forged with the right key but the wrong structure.
// Every one is refused, the file stays byte for byte as it was, and no temporary file is left.

#include "crypto/runkeycache.h"
#include "crypto/secretbytes.h"
#include "crypto/strongstreamreader.h"
#include "cryptofixture.h"
#include "smallchunkcipher.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace CryptoFixture;
using Outcome = StrongResult::Outcome;

namespace {

constexpr qint64 Chunk = 16;
constexpr qint64 Sealed = Chunk + 17;
constexpr qint64 Header = 412;
constexpr qint64 PlainSize = 3 * Chunk + 5; // four chunks, the last of five bytes

QString outcomeName(Outcome outcome)
{
    return StrongResult::of(outcome).message();
}

} // namespace

class TestTamper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyByteFlipped();
    void cutAtEveryLength();
    void chunksRearranged_data();
    void chunksRearranged();
    void headerOfAnotherFile();
    void forgedBodies_data();
    void forgedBodies();

private:
    // Decrypts the bytes as a file and checks that they are refused with one of the outcomes and
    // that nothing changed.
    Outcome refused(const QByteArray& bytes);

    QTemporaryDir m_folder;
    QByteArray m_file;  // a strong file of PlainSize bytes
    QByteArray m_other; // another one of the same size from the same run
    std::unique_ptr<RunKeyCache> m_keys;
};

void TestTamper::initTestCase()
{
    const RunKey key = cheapKey();
    SmallChunkCipher cipher(Chunk);
    for (QByteArray* file : {&m_file, &m_other}) {
        const QString path = m_folder.filePath(QStringLiteral("source"));
        QVERIFY(writeAll(path, plainBytes(PlainSize, file == &m_file ? 1 : 2)));
        QVERIFY(cipher.encrypt(path, path, key, QStringLiteral("source"), false).ok());
        *file = readAll(path);
        QFile::remove(path);
    }
    QCOMPARE(m_file.size(), Header + PlainSize + 4 * 17);
    m_keys = std::make_unique<RunKeyCache>(Password);
    // Both decrypt as they are.
    for (const QByteArray& file : {m_file, m_other}) {
        const QString path = m_folder.filePath(QStringLiteral("check"));
        QVERIFY(writeAll(path, file));
        SmallChunkCipher reader(Chunk);
        QVERIFY(reader.decrypt(path, path, *m_keys).ok());
        QFile::remove(path);
    }
}

Outcome TestTamper::refused(const QByteArray& bytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("f"));
    if (!writeAll(path, bytes)) {
        return Outcome::Failed;
    }
    SmallChunkCipher cipher(Chunk);
    const StrongResult result = cipher.decrypt(path, path, *m_keys);
    if (result.ok() || readAll(path) != bytes || entries(folder.path()) != QStringList{QStringLiteral("f")}) {
        return Outcome::Ok; // the test compares against a refusal, so this fails it
    }
    return result.outcome;
}

void TestTamper::everyByteFlipped()
{
    for (qint64 i = 0; i < m_file.size(); ++i) {
        QByteArray bytes = m_file;
        bytes[i] = static_cast<char>(bytes[i] ^ 0x01);
        const Outcome outcome = refused(bytes);
        // What each region's damage must be reported as.
        QList<Outcome> expected{Outcome::Damaged};
        if (i < 8) {
            expected = {Outcome::NotStrong};
        } else if (i < 10) {
            expected = {Outcome::Unsupported};
        } else if (i < 20) {
            // Out of bounds, or another valid t or m: then the key no longer matches.
            expected = {Outcome::Damaged, Outcome::WrongPassword};
        } else if (i < 36 || (i >= 92 && i < 124)) {
            expected = {Outcome::WrongPassword}; // run salt, key check
        }
        QVERIFY2(expected.contains(outcome),
                 qPrintable(QStringLiteral("byte %1: %2").arg(i).arg(outcomeName(outcome))));
    }
}

void TestTamper::cutAtEveryLength()
{
    for (qint64 length = 0; length < m_file.size(); ++length) {
        const Outcome outcome = refused(m_file.left(length));
        const Outcome expected = length < 8 ? Outcome::NotStrong : Outcome::Damaged;
        QVERIFY2(outcome == expected,
                 qPrintable(QStringLiteral("cut to %1: %2").arg(length).arg(outcomeName(outcome))));
    }
    for (const QByteArray& tail : {QByteArray(1, '\0'), QByteArray(17, '\0'), m_file.right(Sealed)}) {
        QCOMPARE(refused(m_file + tail), Outcome::Damaged);
    }
}

void TestTamper::chunksRearranged_data()
{
    QTest::addColumn<QList<int>>("order"); // chunk indexes of the original, in their new order
    QTest::newRow("first two swapped") << QList<int>{1, 0, 2, 3};
    QTest::newRow("second and third swapped") << QList<int>{0, 2, 1, 3};
    QTest::newRow("first dropped") << QList<int>{1, 2, 3};
    QTest::newRow("middle dropped") << QList<int>{0, 1, 3};
    QTest::newRow("last dropped") << QList<int>{0, 1, 2};
    QTest::newRow("first duplicated over the second") << QList<int>{0, 0, 2, 3};
    QTest::newRow("first duplicated, inserted") << QList<int>{0, 0, 1, 2, 3};
    QTest::newRow("last duplicated") << QList<int>{0, 1, 2, 3, 3};
}

void TestTamper::chunksRearranged()
{
    QFETCH(QList<int>, order);
    QByteArray bytes = m_file.left(Header);
    for (int index : order) {
        bytes += m_file.mid(Header + index * Sealed, Sealed); // the last chunk is shorter: mid stops at the end
    }
    QCOMPARE(refused(bytes), Outcome::Damaged);
}

void TestTamper::headerOfAnotherFile()
{
    QCOMPARE(refused(m_file.left(Header) + m_other.mid(Header)), Outcome::Damaged);
    QCOMPARE(refused(m_other.left(Header) + m_file.mid(Header)), Outcome::Damaged);
    // One chunk of the other file in place of this one's, at the same position.
    const QByteArray mixed =
        m_file.left(Header + Sealed) + m_other.mid(Header + Sealed, Sealed) + m_file.mid(Header + 2 * Sealed);
    QCOMPARE(refused(mixed), Outcome::Damaged);
}

void TestTamper::forgedBodies_data()
{
    // Chunks sealed with the right key, each (plain length, tag); the reader expects a body of
    // PlainSize bytes: 16, 16, 16 tagged MESSAGE, then 5 tagged FINAL.
    const int M = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    const int F = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    const int P = crypto_secretstream_xchacha20poly1305_TAG_PUSH;
    const int R = crypto_secretstream_xchacha20poly1305_TAG_REKEY;
    using Chunks = QList<QPair<int, int>>;
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("as a writer makes it") << Chunks{{16, M}, {16, M}, {16, M}, {5, F}} << true;
    QTest::newRow("no FINAL") << Chunks{{16, M}, {16, M}, {16, M}, {5, M}} << false;
    QTest::newRow("FINAL too early") << Chunks{{16, M}, {16, F}, {16, M}, {5, F}} << false;
    QTest::newRow("PUSH tag") << Chunks{{16, M}, {16, P}, {16, M}, {5, F}} << false;
    QTest::newRow("REKEY tag") << Chunks{{16, R}, {16, M}, {16, M}, {5, F}} << false;
    QTest::newRow("short chunk in the middle") << Chunks{{16, M}, {15, M}, {16, M}, {6, F}} << false;
    QTest::newRow("long last chunk") << Chunks{{16, M}, {16, M}, {11, M}, {10, F}} << false;
    QTest::newRow("chunk after FINAL") << Chunks{{16, M}, {16, M}, {16, M}, {5, F}, {0, M}} << false;
}

void TestTamper::forgedBodies()
{
    using Chunks = QList<QPair<int, int>>;
    QFETCH(Chunks, chunks);
    QFETCH(bool, accepted);
    SecretBytes key(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    crypto_secretstream_xchacha20poly1305_keygen(key.data());
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, header, key.data());
    QList<QByteArray> sealed;
    for (const auto& [length, tag] : chunks) {
        const QByteArray plain = plainBytes(length);
        QByteArray out(length + 17, Qt::Uninitialized);
        crypto_secretstream_xchacha20poly1305_push(&state, reinterpret_cast<unsigned char*>(out.data()), nullptr,
                                                   reinterpret_cast<const unsigned char*>(plain.constData()),
                                                   static_cast<unsigned long long>(length), nullptr, 0,
                                                   static_cast<unsigned char>(tag));
        sealed.append(out);
    }

    StrongStreamReader reader(key, header, PlainSize, Chunk);
    bool allOpened = true;
    for (const QByteArray& chunk : sealed) {
        QByteArray plain(chunk.size(), Qt::Uninitialized);
        if (!reader.pull(reinterpret_cast<const unsigned char*>(chunk.constData()),
                         static_cast<std::size_t>(chunk.size()), reinterpret_cast<unsigned char*>(plain.data()))) {
            allOpened = false;
            break;
        }
    }
    QCOMPARE(allOpened && reader.finished(), accepted);
}

int runTamperTests(int argc, char** argv)
{
    TestTamper test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tamper.moc"
