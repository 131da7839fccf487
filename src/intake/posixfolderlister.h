#pragma once

#include "intake/folderlister.h"

// Lists folders with opendir/readdir in the order the file system keeps them. Entry kinds come
// from the directory entry's type where the file system fills it in, and from one lstat
// otherwise; a file's facts come from one O_PATH open relative to the open folder, so a big
// folder costs about one look per candidate file and nothing per subfolder.
class PosixFolderLister final : public FolderLister
{
public:
    void listEntries(const QString& folder, const Visitor& visit) const override;
    bool isFolder(const QString& path) const override;
    int attributes(const QString& path) const override;
    bool isRootFolder(const QString& path) const override;
    QString walkRoot(const QString& chosen) const override;
};
