/*
 * Supplies the one process-wide lister of the real file system, created on the first call to
 * system().
 */
#include "intake/folderlister.h"

#include "intake/posixfolderlister.h"

FolderLister::~FolderLister() = default;

const FolderLister& FolderLister::system()
{
    static const PosixFolderLister lister;
    return lister;
}
