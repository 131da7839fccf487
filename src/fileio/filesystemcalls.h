#pragma once

#include <sys/types.h>

#include <cstddef>

// The system calls that change a processed file or its folder: creating the temporary file,
// writing it, the calls that make it durable, its renames and removals, and its mode, owner and
// extended attributes; and the open of a file that is to be read.
//
// Every such call in fileio goes through the one object installed here (by default the real
// calls), so that a test can stand between the program and the file system: record each call as it
// performs it and replay the states a power cut could leave, make one call fail, or count the
// opens of a file and change what its path names right after one. A call costs
// one indirect call more than the system call itself. Each answers as the system call does: 0 or
// the count, or -1 with errno set.
class FileSystemCalls
{
public:
    FileSystemCalls() = default;
    FileSystemCalls(const FileSystemCalls&) = delete;
    FileSystemCalls& operator=(const FileSystemCalls&) = delete;
    virtual ~FileSystemCalls() = default;

    // openat(2) of a new file in folder (flags hold O_CREAT), with its mode before the umask.
    virtual int createFile(int folder, const char* name, int flags, mode_t mode);
    // openat(2) of an existing file in folder, for reading (SourceFile).
    virtual int openToRead(int folder, const char* name, int flags);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int syncfs(int fd);
    // A hint to start or wait for write-out; it makes nothing durable.
    virtual int syncFileRange(int fd, off_t from, off_t count, unsigned int flags);
    // Within one folder: renameat(2), which replaces the name's file; renameat2(2) with
    // RENAME_NOREPLACE; linkat(2) without following a link; unlinkat(2).
    virtual int rename(int folder, const char* from, const char* to);
    virtual int renameNoReplace(int folder, const char* from, const char* to);
    virtual int link(int folder, const char* from, const char* to);
    virtual int unlink(int folder, const char* name);
    // Makes the entries of the folder (an O_PATH descriptor will do) durable: fsync(2) of the folder.
    virtual int syncFolder(int folder);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
    virtual int fremovexattr(int fd, const char* name);

    // The calls in use.
    static FileSystemCalls& current();
    // Puts calls in place for the whole process (nullptr: the real ones again) and answers the
    // ones they replace. The caller keeps them alive while they are in place, and installs them
    // while no file is being processed.
    static FileSystemCalls* install(FileSystemCalls* calls);
};
