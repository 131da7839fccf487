#pragma once

#include <QString>

// Where the window finds the files it reads at start and on request: the two pointers, the skin
// and the sample files. In a build tree they sit beside the executable; an installed program keeps
// its executables in <prefix>/lib/quorrix and these architecture-independent files in
// <prefix>/share/quorrix, found relative to the executable so that the install can be moved.
namespace ProgramFolder {

// The installed data folder as seen from the installed executable's folder.
QString installedDataFromExecutable();

// The executable's folder when any of the resources sits beside it; else the installed data
// folder when it exists; else the executable's folder (the window then runs without them, as it
// does when one is missing). Never ends with a separator.
QString locate(const QString& executableFolder, const QString& dataFromExecutable = installedDataFromExecutable());

} // namespace ProgramFolder
