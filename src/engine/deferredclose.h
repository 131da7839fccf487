#pragma once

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

} // namespace DeferredClose
