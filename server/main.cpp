// ZuvoServer: the application server on its own.
//   ZuvoServer [--settings INI] [--database FILE] [--address A] [--port N] [--idle-exit SECONDS] [--exit-when-unused]
// Without options it serves the program's database (data/ZuvoMD.db in the
// program's folder, or the PostgreSQL database of the Database section of
// ServerConfig.ini), creating it when it is missing, on the address and port
// of the AppServer section of ServerConfig.ini (the options override them).
// --settings reads another file in place of the program folder's ServerConfig.ini.
// A server that a program started for itself (--exit-when-unused) ends once
// its last client has gone. While it listens, its process id stands in
// ZuvoServer-<port>.pid in the program's folder, and its heartbeat in
// ZuvoServer-<pid>.beat in the user's runtime folder (the requests it is
// answering and its last answer, with the longest wait it allows itself): a
// program that started it and finds it hung (a request in flight past that
// wait with nothing answered meanwhile) ends it (and no other) and starts a
// new server; one stopped by a debugger is waited for, never ended. SIGTERM
// and SIGINT end it cleanly: every client connection is ended (what they left
// open rolled back) and every database connection closed, so an SQLite
// database is one file again (no -wal, no -shm).

#include "serverprogram.h"

int main(int argc, char *argv[])
{
    return RunServerProgram(argc, argv);
}
