/*
 * Builds listing errors from a POSIX errno, keeping the platform's message as the exception text
 * and the mapped number beside it.
 */
#include "intake/listingerror.h"

#include <cerrno>
#include <system_error>

ListingError::ListingError(int errorNumber, const QString& description)
    : std::runtime_error(description.toStdString())
    , m_errorNumber(errorNumber)
{
}

ListingError ListingError::fromErrno(int err)
{
    int number = Other;
    if (err == EACCES || err == EPERM) {
        number = PermissionDenied;
    } else if (err == ENOENT || err == ENOTDIR) {
        number = PathNotFound;
    }
    // For example, ENOTDIR becomes PathNotFound (76), while an errno such as EIO stays Other (0).
    // Either way the text is the generic category's message for the original err.
    return ListingError(number, QString::fromStdString(std::generic_category().message(err)));
}
