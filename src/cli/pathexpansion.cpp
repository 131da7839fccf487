/*
 * Expands the command line's paths into files handed to `add`, in the order given. Names that
 * can't be carried are reported first. Each path is then passed on, reported as unreadable, added
 * as it is, or walked as a folder by AddFolder, whose own refusals go through notAdded. After each
 * folder the yielder gets a turn, and a stop returns at once with completed false.
 */
#include "cli/pathexpansion.h"

#include "cli/consoleoutput.h"
#include "cli/quotedpath.h"
#include "common/pathtext.h"
#include "common/yielder.h"
#include "intake/addfolder.h"
#include "intake/filesystemfacts.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

PathExpansion::Result PathExpansion::expand(const QStringList& paths, const QList<QByteArray>& uncarried,
                                            const AddFile& add, Yielder& yielder, ErrorReporter& reporter,
                                            ConsoleOutput& output, const QString& passedOn)
{
    Result result;
    // A name that can't be carried is named, never dropped silently, and the run still happens.
    const QString notAddedLead = QStringLiteral("not added: ");
    const auto notAdded = [&](const AddFolder::NotAdded& entry) {
        // The walk shows a name that is not UTF-8 with its other bytes as "\xNN".
        const QByteArray native = entry.reason == AddFolder::InvalidNameReason
                                      ? QuotedPath::fromShownName(entry.path)
                                      : QFile::encodeName(entry.path);
        output.fileOutcome(false, native, entry.reason, {}, notAddedLead);
        ++result.failures;
    };
    for (const QByteArray& native : uncarried) {
        output.fileOutcome(false, native, AddFolder::InvalidNameReason, {}, notAddedLead);
        ++result.failures;
    }
    for (const QString& path : paths) {
        // Compared before stat, so the passed-on name is never looked up as a file.
        if (!passedOn.isEmpty() && path == passedOn) {
            add(path);
            continue;
        }
        struct stat facts = {};
        const QByteArray native = QFile::encodeName(path);
        // An empty native name skips stat and is reported as ENOENT; errno is read only when stat
        // itself failed.
        if (native.isEmpty() || ::stat(native.constData(), &facts) != 0) {
            const int error = native.isEmpty() ? ENOENT : errno;
            output.fileOutcome(false, native, QString::fromLocal8Bit(std::strerror(error)));
            ++result.failures;
            continue;
        }
        // Anything the folder test refuses, such as a plain file, is handed over unwalked.
        if (!FileSystemFacts::IsFolder(path)) {
            add(path);
            continue;
        }
        try {
            // Each file found is normalized before it is added. A false return means the walk was
            // stopped, so no later path is looked at.
            const bool completed = AddFolder::CollectFolderFiles(
                path, QStringLiteral("*.*"), [&](const QString& file) { add(PathText::NormalizePath(file)); },
                yielder, reporter, FolderLister::system(), nullptr, notAdded);
            if (!completed) {
                result.completed = false;
                return result;
            }
        } catch (const std::exception& error) {
            // The files found before the failure stay in the list.
            output.fileOutcome(false, QFile::encodeName(path), QString::fromUtf8(error.what()));
            ++result.failures;
        }
        // Only reached after a folder: plain files and the passed-on name continue before this
        // point.
        if (!yielder.yieldToEvents()) {
            result.completed = false;
            return result;
        }
    }
    return result;
}
