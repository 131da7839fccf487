// The strong format against its committed known-answer vectors: HKDF-SHA256 (RFC 5869), the run
// key and key check, the per-file keys, and whole files (header bytes and SHA-256) of the sizes
// around the chunk boundaries, with a UTF-8 name and a 255-byte name. The small files are
// committed themselves and must decrypt to their plain bytes and stored names.

#include "crypto/hkdf.h"
#include "crypto/runkey.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongfilekeys.h"
#include "scriptedrandom.h"
#include "strongvectors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing vectors.json fails the
// isObject check in initTestCase, and a missing committed file fails the byte comparison in
// files().
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies the key bytes into an ordinary QByteArray only so that they can be hex-encoded and
// compared with the strings in vectors.json.
QByteArray bytesOf(std::span<const unsigned char> secret)
{
    return QByteArray(reinterpret_cast<const char*>(secret.data()), static_cast<qsizetype>(secret.size()));
}

// A view over the array's own bytes: it stays valid only while that array lives and is not
// modified, which holds for the local arrays in hkdf().
std::span<const unsigned char> span(const QByteArray& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

} // namespace

class TestStrongVectors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hkdf_data();
    void hkdf();
    void runKeyAndKeyCheck();
    void files_data();
    void files();
    void committedFilesDecrypt_data();
    void committedFilesDecrypt();

private:
    // Parsed once in initTestCase and then read by every data function and test function.
    QJsonObject m_vectors;
    // The folder holds vectors.json and the committed encrypted files that the "file" fields name
    // relative to it.
    QString m_folder = QStringLiteral(QUORRIX_VECTOR_DIR);
};

void TestStrongVectors::initTestCase()
{
    // Installed before any row runs. files() compares whole encrypted outputs with fixed hashes,
    // and that can only hold if every byte the encryption draws is the same on each run.
    ScriptedRandom::install();
    const QJsonDocument document = QJsonDocument::fromJson(readAll(m_folder + QStringLiteral("/vectors.json")));
    QVERIFY(document.isObject());
    m_vectors = document.object();
}

void TestStrongVectors::hkdf_data()
{
    QTest::addColumn<QJsonObject>("vector");
    int n = 1;
    for (const QJsonValue value : m_vectors["hkdf_sha256"].toArray()) {
        QTest::addRow("RFC 5869 case %d", n++) << value.toObject();
    }
    // n starts at 1 and grows once per row, so 4 means exactly three vectors were read. An empty
    // or missing array fails here instead of quietly running no rows.
    QCOMPARE(n, 4);
}

void TestStrongVectors::hkdf()
{
    QFETCH(QJsonObject, vector);
    const QByteArray ikm = QByteArray::fromHex(vector["ikm"].toString().toLatin1());
    const QByteArray salt = QByteArray::fromHex(vector["salt"].toString().toLatin1());
    const QByteArray info = QByteArray::fromHex(vector["info"].toString().toLatin1());
    // The PRK is compared before expanding, so a mismatch shows which of the two stages differs.
    const SecretBytes prk = Hkdf::extract(span(salt), span(ikm));
    QCOMPARE(bytesOf(prk).toHex(), vector["prk"].toString().toLatin1());
    // The vector's length field is the number of output bytes requested from expand.
    const SecretBytes okm = Hkdf::expand(prk, span(info), static_cast<std::size_t>(vector["length"].toInt()));
    QCOMPARE(bytesOf(okm).toHex(), vector["okm"].toString().toLatin1());
}

void TestStrongVectors::runKeyAndKeyCheck()
{
    const StrongParameters parameters = StrongVectors::parameters();
    QCOMPARE(m_vectors["password"].toString(), StrongVectors::password());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(parameters.runSalt.data()), 16).toHex(),
             m_vectors["run_salt"].toString().toLatin1());
    // Pinning the costs means that a vector file made with other parameters fails here, rather
    // than as an unexplained key mismatch below.
    QCOMPARE(m_vectors["t"].toInt(), 1);
    QCOMPARE(m_vectors["m_kib"].toInt(), 8192);

    // The decomposed form of the same password is the same password.
    const QString decomposed = StrongVectors::password().normalized(QString::NormalizationForm_D);
    // The password must contain characters that decompose. Otherwise both loop passes would derive
    // from the same string and prove nothing about normalization.
    QVERIFY(decomposed != StrongVectors::password());
    for (const QString& password : {StrongVectors::password(), decomposed}) {
        const std::optional<RunKey> key = RunKey::derive(password, parameters);
        QVERIFY(key);
        QCOMPARE(bytesOf(key->key()).toHex(), m_vectors["run_key"].toString().toLatin1());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(key->keyCheck().data()), 32).toHex(),
                 m_vectors["key_check"].toString().toLatin1());
    }
    // Never trimmed: the trailing space is part of the password.
    const std::optional<RunKey> trimmed = RunKey::derive(StrongVectors::password().trimmed(), parameters);
    QVERIFY(trimmed);
    QVERIFY(bytesOf(trimmed->key()).toHex() != m_vectors["run_key"].toString().toLatin1());
}

void TestStrongVectors::files_data()
{
    QTest::addColumn<QJsonObject>("vector");
    QTest::addColumn<int>("index");
    const QJsonArray files = m_vectors["files"].toArray();
    // Rows are matched to StrongVectors::files() by position, so both lists must have the same
    // length. files() then checks that the ids agree.
    QCOMPARE(files.size(), StrongVectors::files().size());
    for (int i = 0; i < files.size(); ++i) {
        QTest::newRow(qPrintable(files[i].toObject()["id"].toString())) << files[i].toObject() << i;
    }
}

void TestStrongVectors::files()
{
    QFETCH(QJsonObject, vector);
    QFETCH(int, index);
    const StrongVectors::FileVector file = StrongVectors::files().at(index);
    QCOMPARE(vector["id"].toString(), file.id);
    QCOMPARE(vector["name"].toString(), file.name);
    QCOMPARE(vector["size"].toInteger(), file.size);
    QCOMPARE(StrongVectors::sha256(file.plain()).toHex(), vector["plain_sha256"].toString().toLatin1());

    const std::optional<RunKey> runKey = RunKey::derive(StrongVectors::password(), StrongVectors::parameters());
    QVERIFY(runKey);
    const QByteArray salt = file.fileSalt();
    const StrongFileKeys keys =
        StrongFileKeys::derive(runKey->key(), reinterpret_cast<const unsigned char*>(salt.constData()));
    QCOMPARE(bytesOf(keys.meta).toHex(), vector["k_meta"].toString().toLatin1());
    QCOMPARE(bytesOf(keys.stream).toHex(), vector["k_stream"].toString().toLatin1());

    QTemporaryDir folder;
    const std::optional<QByteArray> encrypted = StrongVectors::encrypt(file, *runKey, folder.path());
    QVERIFY(encrypted);
    // 412 bytes is the header length; the rest of the file is covered by the size and the SHA-256.
    QCOMPARE(encrypted->left(412).toHex(), vector["header"].toString().toLatin1());
    QCOMPARE(encrypted->size(), vector["file_size"].toInteger());
    QCOMPARE(StrongVectors::sha256(*encrypted).toHex(), vector["file_sha256"].toString().toLatin1());
    // Only some vectors have a committed file. The others are checked by size and hash alone.
    if (vector.contains("file")) {
        QCOMPARE(*encrypted, readAll(m_folder + QLatin1Char('/') + vector["file"].toString()));
    }
}

void TestStrongVectors::committedFilesDecrypt_data()
{
    QTest::addColumn<QJsonObject>("vector");
    for (const QJsonValue value : m_vectors["files"].toArray()) {
        if (value.toObject().contains("file")) {
            QTest::newRow(qPrintable(value.toObject()["id"].toString())) << value.toObject();
        }
    }
}

void TestStrongVectors::committedFilesDecrypt()
{
    QFETCH(QJsonObject, vector);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("in.qrx"));
    // The copy goes into a temporary folder because decrypt writes over its input path.
    // QFile::copy carries over the source's permissions, and setPermissions makes the copy
    // owner-writable so that the in-place decrypt can replace it.
    QVERIFY(QFile::copy(m_folder + QLatin1Char('/') + vector["file"].toString(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    RunKeyCache keys(StrongVectors::password());
    StrongFileCipher cipher;
    // The same path is given as input and output, so the file is decrypted in place and read back
    // afterwards for the hash.
    const StrongResult result = cipher.decrypt(path, path, keys);
    QVERIFY2(result.ok(), qPrintable(result.message()));
    QVERIFY(result.metadata);
    QCOMPARE(result.metadata->name, vector["name"].toString());
    QCOMPARE(result.metadata->nameHidden, vector["hidden"].toBool());
    QCOMPARE(StrongVectors::sha256(readAll(path)).toHex(), vector["plain_sha256"].toString().toLatin1());
}

QTEST_GUILESS_MAIN(TestStrongVectors)
#include "tst_vectors.moc"
