#pragma once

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

inline QString describe(int error)
{
    return QString::fromStdString(std::system_category().message(error));
}

inline QString describe(const std::error_code& error)
{
    return QString::fromStdString(error.message());
}

} // namespace FileFailure
