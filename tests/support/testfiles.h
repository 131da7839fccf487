#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QtTest>

// Whole files for tests: what a file holds, and a file written with given bytes.

// The file's bytes, or "<unreadable>" when it can't be opened (missing, a folder, no permission).
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Writes the file (its folder made first), replacing what it held, and gives it the permissions
// when there are any.
inline void writeAll(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    if (permissions) {
        QVERIFY(file.setPermissions(permissions));
    }
}

// Bytes that never begin with "ENC" (nor with the strong format's magic): a plain file's content,
// the same for the same seed.
inline QByteArray plainBytes(qint64 size, quint32 seed = 7)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    if (size > 0) {
        bytes[0] = 'p';
    }
    return bytes;
}

// The temporary files of replacements left in the folder (none, after any replacement ends).
inline QStringList leftovers(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral(".quorrix-tmp-"));
}
