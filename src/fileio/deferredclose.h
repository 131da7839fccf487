#pragma once

#include <cerrno>
#include <chrono>

// Closes file descriptors off the calling thread when closing could take long.
//
// The last close of a big file that no name refers to any more (the old content of a replaced
// file) frees all its blocks at once, which can take a long moment on some file systems. Handed
// here, such a descriptor is closed on a thread of its own, so the caller (the window's thread)
// never waits for it; any other descriptor is closed at once, since that is cheap. The old
// content itself is never shrunk or overwritten: a program still reading it keeps its bytes.
//
// The closing thread starts with the first descriptor it gets, and is drained and joined when the
// process exits normally.
namespace DeferredClose {

// Closes fd: on the closing thread when its file has no name left, at once otherwise.
void close(int fd);

// Waits until every descriptor handed over so far is closed.
void drain();

// Lets a test stand for a slow file system: the closing thread waits this long before each close.
void setPauseBeforeEachClose(std::chrono::milliseconds pause);

// Runs open (a call answering a descriptor, or -1 with errno set). When the process has no
// descriptor left while some still wait here to be closed, waits for them and tries once more:
// the descriptors a run frees are only really free once this thread has closed them.
template <class Open>
int openWithRoom(Open open)
{
    int fd = open();
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        drain();
        fd = open();
    }
    return fd;
}

} // namespace DeferredClose
