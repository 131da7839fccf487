/*
 * Turns the dialog's NUL-separated result into the list of paths to add, one for each chosen file.
 */
#include "intake/addfilesdialogresult.h"

#include "common/pathtext.h"

namespace AddFilesDialogResult {

QStringList PathsToAdd(const QString& fileName)
{
    if (fileName.isEmpty()) {
        return {};
    }
    const QStringList parts = fileName.split(QChar(u'\0'));
    const qsizetype last = parts.size() - 1;
    if (last == 0) {
        return {parts.at(0)};
    }
    QStringList paths;
    paths.reserve(last);
    // Part 0 is the folder, so names start at index 1: "/a\0x\0y" joins "/a" with "x" and with
    // "y".
    for (qsizetype i = 1; i <= last; ++i) {
        paths.append(PathText::NormalizePath(parts.at(0) + PathText::Separator + parts.at(i)));
    }
    return paths;
}

} // namespace AddFilesDialogResult
