#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ConsoleOutput;
class ErrorReporter;
class Yielder;

// Turns the paths named on the command line into the run's files, as a drop on the window does: a
// folder stands for every file of its tree (each path through NormalizePath; names beginning with
// "~" and hidden dot-files left out), anything else is used as given. A path that can't be looked
// at, a folder that can't be listed and a name that can't be carried (not valid UTF-8) each get a
// failure line of their own and count as a failure; the rest of the run goes on.
namespace PathExpansion {

struct Result
{
    // False when a stop (the yield) ended the expansion: the files handed over are not all.
    bool completed = true;
    int failures = 0;
};

using AddFile = std::function<void(const QString& path)>;

// `paths` as text, `uncarried` as the system holds them; `add` takes each file in order. A path
// equal to `passedOn` (the reading commands' "-" for standard input) is handed over as it is.
Result expand(const QStringList& paths, const QList<QByteArray>& uncarried, const AddFile& add, Yielder& yielder,
              ErrorReporter& reporter, ConsoleOutput& output, const QString& passedOn = QString());

} // namespace PathExpansion
