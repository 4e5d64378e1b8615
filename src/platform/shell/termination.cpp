/*
 * Turns SIGTERM and SIGINT into an ordinary return of the main event loop. The handler sends one
 * byte through a pipe, a socket notifier wakes the loop on it, and the lambda records the signal,
 * runs the callback and calls exit(0). The pipe and the recorded signal belong to the whole
 * process, so one installation serves it.
 */
#include "platform/shell/termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Shell {

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};

const int kSignals[] = {SIGTERM, SIGINT};

// Async-signal-safe: one byte into the pipe, errno kept.
void onTermination(int signal)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

void setHandler(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int s : kSignals)
        ::sigaction(s, &sa, nullptr);
}
} // namespace

void EndOnTermination(std::function<void(int)> onSignal)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || g_pipe[0] >= 0)
        return;
    // Non-blocking, so that a full pipe makes the handler's write fail instead of hanging the
    // interrupted thread.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier, onSignal = std::move(onSignal)] {
        unsigned char c = 0;
        if (::read(g_pipe[0], &c, 1) != 1)
            return;
        if (g_signal.load() != 0)
            return;   // already ending
        g_signal = c;
        notifier->setEnabled(false);
        setHandler(SIG_DFL);   // a second signal ends the process at once
        if (onSignal)
            onSignal(c);
        // exit(), not quit(): no window is asked whether it may close.
        QCoreApplication::exit(0);
    });
    // Installed last: the handler needs the pipe's write end.
    setHandler(&onTermination);
}

int TerminationSignal()
{
    return g_signal.load();
}

const char *SignalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "?";
    }
}

} // namespace Shell
