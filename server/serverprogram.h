#pragma once
// The application server as a program of its own: the options, the settings
// and the database (made or brought up to date), then the server listening
// till SIGTERM or SIGINT, or, started for a program, till its last client
// has gone (see main.cpp). prepare, when given, is handed the server before
// it listens (a test's server puts its seams there).

#include <functional>

class TAppServer;

int RunServerProgram(int argc, char *argv[], const std::function<void(TAppServer &)> &prepare = {});
