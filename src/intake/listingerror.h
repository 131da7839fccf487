#pragma once

#include <QString>

#include <stdexcept>

// A folder that couldn't be opened or read to its end. The walk treats the three kinds
// differently: a folder the user may not read and a folder that is gone are dropped from the
// walk's list, any other failure just ends that folder's listing.
class ListingError : public std::runtime_error
{
public:
    // The error numbers of the two faults the walk forgives; every other fault is Other.
    static constexpr int PermissionDenied = 70;
    static constexpr int PathNotFound = 76;
    static constexpr int Other = 0;

    ListingError(int errorNumber, const QString& description);

    // Maps a POSIX errno: EACCES and EPERM are PermissionDenied, ENOENT and ENOTDIR are
    // PathNotFound, anything else is Other. The description is the platform's.
    static ListingError fromErrno(int err);

    int errorNumber() const { return m_errorNumber; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    int m_errorNumber;
};
