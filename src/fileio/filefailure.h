#pragma once

#include <QByteArray>
#include <QString>

#include <system_error>

// The short descriptions the file cipher gives when it answers false without a message: the
// operating system's own text for a failed call, or one of the program's texts below.
namespace FileFailure {

inline const QString Empty = QStringLiteral("The file is empty.");
inline const QString NotRegular = QStringLiteral("Not a regular file.");
inline const QString ReadOnly = QStringLiteral("The file is read-only.");
inline const QString Changed = QStringLiteral("The file changed while it was being processed.");
inline const QString Cancelled = QStringLiteral("Cancelled.");
inline const QString SymbolicLink = QStringLiteral("The path is a symbolic link, and links are never followed.");
// A folder on the way to the file is a link (one swapped in after the file was listed, say).
inline const QString ThroughSymbolicLink =
    QStringLiteral("The path leads through a symbolic link, and links are never followed.");
inline const QString HardLinked = QStringLiteral("The file has other hard links, which would keep its old content.");
inline const QString ForeignOwner = QStringLiteral("The file belongs to another user, and its owner cannot be kept.");
inline const QString GroupNotKept =
    QStringLiteral("The file's group cannot be kept, because this user is not a member of it.");
inline const QString InUse = QStringLiteral("The file is in use by another run or program.");
inline const QString NameTaken = QStringLiteral("A file or folder with that name already exists.");

inline QString describe(int error)
{
    return QString::fromStdString(std::system_category().message(error));
}

inline QString describe(const std::error_code& error)
{
    return QString::fromStdString(error.message());
}

// An extended attribute (an ACL is one) that could not be carried over to the new content.
inline QString attributeNotKept(const QByteArray& name, int error)
{
    return QStringLiteral("The extended attribute %1 could not be kept: %2.")
        .arg(QString::fromLocal8Bit(name), describe(error));
}

} // namespace FileFailure
