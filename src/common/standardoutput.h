#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdio>

// Standard output checked as coreutils check theirs: what a program prints is part of its work,
// so a write or a close of standard output that fails (a full disk, an I/O error) is a failure of
// the program, said on standard error. stdio drops the bytes of a failed flush and forgets its
// reason, so each write is flushed at once and the first failure's errno is kept by the caller.
namespace StandardOutput {

// Writes `bytes` to `stream` and flushes it: 0 when everything was written, else the errno of the
// failed write.
int writeFlushed(FILE* stream, QByteArrayView bytes);

// The last step of a program that printed: flushes and closes stdout. `earlierFailure` is the
// errno of a write to stdout that failed before (0 for none). Empty when everything printed
// reached it; else the line for standard error after the program's name, "write error: REASON".
QString close(int earlierFailure);

} // namespace StandardOutput
