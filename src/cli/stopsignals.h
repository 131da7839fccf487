#pragma once

#include <termios.h>

// SIGINT, SIGTERM and SIGHUP on the command line. The first one only sets a flag, which the run's
// yield reads: the file in hand is abandoned (it stays as it was), no further file is touched, and
// the program then ends by that signal (endByRequestedSignal). A second one, or one that arrives
// while the password is typed without echo, ends the program at once, with the terminal's echo put
// back first.
namespace StopSignals {

void install();

// Whether a stop was asked for, and by which signal (0 for none).
bool requested();
int requestedSignal();

// Ends the program by the signal that asked for the stop, when one did; returns otherwise.
void endByRequestedSignal();

// While the terminal on `fd` has its echo turned off: the settings a signal puts back.
void guardTerminal(int fd, const termios& saved);
void releaseTerminal();

} // namespace StopSignals
