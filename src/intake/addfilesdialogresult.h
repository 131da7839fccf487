#pragma once

#include <QString>
#include <QStringList>

// Reads the add-files dialog's result text: empty on cancel, one full path for one file, or the
// folder followed by a NUL character and a name for each chosen file.
namespace AddFilesDialogResult {

// The paths to add, in the dialog's order. One chosen file comes back exactly as the dialog gave
// it; several are joined to their folder and cleaned with NormalizePath, so a folder that already
// ends with the separator (the root) gives no doubled separator. Nothing for a cancel.
QStringList PathsToAdd(const QString& fileName);

} // namespace AddFilesDialogResult
