#include "cli/stopsignals.h"

#include <csignal>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
// While the password is typed without echo: the terminal settings to put back on a signal.
volatile std::sig_atomic_t g_terminalHidden = 0;
int g_terminalFd = -1;
termios g_terminalSaved = {};

extern "C" void onStopSignal(int signal)
{
    if (g_terminalHidden) {
        ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_terminalSaved);
    }
    if (g_terminalHidden || g_stopSignal) {
        // Nothing to clean up, or asked twice: end now.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignal = signal;
}

} // namespace

void StopSignals::install()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool StopSignals::requested()
{
    return g_stopSignal != 0;
}

int StopSignals::requestedSignal()
{
    return g_stopSignal;
}

void StopSignals::endByRequestedSignal()
{
    if (g_stopSignal) {
        // No further file was touched; end the way the signal asked.
        const int signal = g_stopSignal;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

void StopSignals::guardTerminal(int fd, const termios& saved)
{
    g_terminalFd = fd;
    g_terminalSaved = saved;
    g_terminalHidden = 1;
}

void StopSignals::releaseTerminal()
{
    g_terminalHidden = 0;
}
