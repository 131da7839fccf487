#pragma once

#include <QString>

// The texts that the batch run, the file ciphers and the settings layer hand to the window stay
// English at their source: the command line prints the same texts and scripts read them. The window
// translates them only where it shows them: list statuses, the progress bar and message boxes.
// Without a translator every text comes back exactly as given.
namespace ShownText {

// A list row's status: whole known statuses, those made with numbers (the costly-key statuses),
// their known parts ("Done Encrypting." and a " Name kept: ..." reason, a failure and its ": ..."
// reason) and the running percentage.
QString status(const QString& text);
// The progress bar's idle text and its "Processing: " label before a file name.
QString progress(const QString& text);
// A message box's text or caption: whole known texts, those made with numbers or a path, and a
// known text with a known sentence after it.
QString message(const QString& text);

} // namespace ShownText
