#pragma once
// The end of a process asked for from outside (SIGTERM from the system or a
// service manager, SIGINT from Ctrl+C) runs as the process's own end: the main
// event loop returns, and everything after it runs, so that every database
// connection is closed (SQLite folds its write-ahead log back into the file
// and removes the -wal and -shm files with the last connection).
//
// The signal handler only writes the signal's number into a pipe; the event
// loop reads it and ends every event loop of the main thread (a message box
// open at the time included, without asking anything). A second such signal,
// once the first has been taken, ends the process at once as it always would.

#include <functional>

namespace Shell {
// Installs the handlers once per process, after the application object is
// made. onSignal runs in the event loop with the signal's number before the loops end.
void EndOnTermination(std::function<void(int)> onSignal = {});
// The signal that ended the event loop (0: none).
int TerminationSignal();
// "SIGTERM", "SIGINT".
const char *SignalName(int signal);
} // namespace Shell
