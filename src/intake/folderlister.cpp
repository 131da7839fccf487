#include "folderlister.h"

#include "posixfolderlister.h"

FolderLister::~FolderLister() = default;

const FolderLister& FolderLister::system()
{
    static const PosixFolderLister lister;
    return lister;
}
