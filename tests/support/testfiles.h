#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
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
