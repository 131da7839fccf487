#pragma once

#include <QString>
#include <QtGlobal>

// Where a whole command-line run stands: files and bytes done of the total, and the time since
// it began. Bytes of the file in hand count as far as its cipher has come.
struct RunProgressFigures
{
    int filesDone = 0;
    int filesTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    qint64 elapsedMs = 0;
};

// The run's one progress line, e.g. "3 of 10 files, 1.5 MiB of 45.0 MiB, 12.3 MiB/s, 0:04 left".
// The rate and the time left are shown once a second has passed and some bytes are done (an
// earlier rate says little). With a `width` (the terminal's columns), the line is kept shorter
// than it, so that it never wraps and "\r" can rewrite it: the time left, then the rate, then
// the bytes are left out, and a line still too long is cut.
QString runProgressLine(const RunProgressFigures& figures, int width = 0);

// A byte count in binary units with one decimal: "512 B", "1.5 KiB", "45.0 MiB".
QString humanBytes(qint64 bytes);

// A duration of whole seconds as "m:ss", or "h:mm:ss" from an hour on.
QString clockTime(qint64 seconds);
