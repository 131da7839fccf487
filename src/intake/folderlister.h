#pragma once

#include "intake/listedentry.h"

#include <QString>

#include <functional>

// The folder walk's view of the file system: folder listings and the few facts the walk asks
// about a folder path. The program uses system(); tests hand the walk a scripted tree.
class FolderLister
{
public:
    // Answers false to stop the listing early.
    using Visitor = std::function<bool(const ListedEntry&)>;

    virtual ~FolderLister();

    // Visits the entries of `folder` (with or without a final "/") in the platform's order,
    // without "." and "..". Throws ListingError when the folder can't be opened or read; the
    // entries visited before the failure stay visited.
    virtual void listEntries(const QString& folder, const Visitor& visit) const = 0;

    virtual bool isFolder(const QString& path) const = 0;
    // The attribute value of a folder path; throws (std::exception) when it can't be read.
    virtual int attributes(const QString& path) const = 0;
    virtual bool isRootFolder(const QString& path) const = 0;
    // The path the walk of a chosen folder starts from: the folder itself when no link lies on its
    // way, else its real path, so that every file collected can be processed (files are never
    // reached through a link). The chosen path as given by default.
    virtual QString walkRoot(const QString& chosen) const { return chosen; }

    // The real file system.
    static const FolderLister& system();
};
