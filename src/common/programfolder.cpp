/*
 * Picks the folder for the window's start-up files. It uses the executable's folder when any
 * listed resource sits beside it, else the installed data folder if that is a directory, else the
 * executable's folder.
 */
#include "common/programfolder.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace ProgramFolder {

QString installedDataFromExecutable()
{
    return QStringLiteral(QUORRIX_DATA_FROM_EXECUTABLE);
}

QString locate(const QString& executableFolder, const QString& dataFromExecutable)
{
    static constexpr std::array resources = {u"HAND-M.CUR", u"drag.ico", u"x/o.cjs", u"Samples"};
    const QDir beside(executableFolder);
    for (const char16_t* name : resources) {
        if (QFileInfo::exists(beside.filePath(QString::fromUtf16(name)))) {
            return executableFolder;
        }
    }
    // cleanPath folds the relative steps: "/p/lib/quorrix" joined with "../../share/quorrix" gives
    // "/p/share/quorrix".
    const QString installed = QDir::cleanPath(beside.filePath(dataFromExecutable));
    if (QFileInfo(installed).isDir()) {
        return installed;
    }
    return executableFolder;
}

} // namespace ProgramFolder
