#pragma once

#include <QByteArray>

#include <system_error>

class FolderOfPath;

// Gives a file a new name in its folder without ever replacing what already has that name: a file,
// a link or a folder there makes the rename fail with EEXIST and leaves both names as they were.
// Both names are plain names within `folder`, so no link on the way to it is ever followed.
//
// The kernel does it in one step (renameat2 with RENAME_NOREPLACE). A file system that does not
// know the flag gets a hard link made under the new name, which also fails on an existing name,
// and then the old name removed; that way works for files only, not folders.
std::error_code renameNoReplace(const FolderOfPath& folder, const QByteArray& from, const QByteArray& to);

// The way through a hard link on its own, for file systems without the flag (and for tests).
std::error_code renameNoReplaceByLink(const FolderOfPath& folder, const QByteArray& from, const QByteArray& to);
