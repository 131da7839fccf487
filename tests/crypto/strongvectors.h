#pragma once

#include "crypto/runkey.h"
#include "crypto/strongparameters.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The known-answer vectors of the strong format: fixed password, run salt, t = 1 and m = 8 MiB,
// and files whose plain bytes, file salt and stream header all follow from fixed labels. The
// same definitions make the committed vectors (strong_vectors --json), check them (the vector
// test) and write the files the recovery tool is tried on (strong_vectors --write). Making a
// file needs ScriptedRandom installed: the salt and stream header come through it.
namespace StrongVectors {

struct FileVector
{
    QString id;      // also the committed file's base name when committed
    qint64 size = 0; // plain bytes
    QString name;    // stored name
    bool hidden = false;
    bool committed = false; // small enough to commit the encrypted file itself

    QByteArray seed() const;
    QByteArray fileSalt() const;
    QByteArray streamHeader() const;
    QByteArray plain() const;
};

QString password();
StrongParameters parameters();
QList<FileVector> files();

// The encrypted file's bytes, made by the program's own cipher in folder; nothing on failure.
std::optional<QByteArray> encrypt(const FileVector& vector, const RunKey& runKey, const QString& folder);

// Everything the vectors fix, as committed in vectors.json (the RFC 5869 cases included).
QJsonObject describe(const QString& folder);

QString hex(const QByteArray& bytes);
QByteArray sha256(const QByteArray& bytes);

} // namespace StrongVectors
