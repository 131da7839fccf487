#pragma once

#include "crypto/runkey.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// Small helpers shared by the strong format's tests.
namespace CryptoFixture {

inline const QString Password = QStringLiteral("correct horse");

// Cheap parameters (t = 1, m = 8 MiB) and a fixed run salt: one hash costs milliseconds.
inline StrongParameters cheapParameters(unsigned char saltByte = 7)
{
    StrongParameters p;
    p.passes = 1;
    p.memoryKiB = 8 * 1024;
    p.runSalt.fill(saltByte);
    return p;
}

inline RunKey cheapKey(const QString& password = Password)
{
    return *RunKey::derive(password, cheapParameters());
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Deterministic bytes that never begin with a format's signature.
inline QByteArray plainBytes(qint64 size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    if (size > 0) {
        bytes[0] = 'p';
    }
    return bytes;
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace CryptoFixture
