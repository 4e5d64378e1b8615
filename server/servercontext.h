#pragma once
// What a server method works with: the client connection's database
// connection and brackets, who is logged in, and what all connections share.

#include <QMutex>
#include <QSet>
#include <QString>

class TADOConnection;
class TBrackets;

// State shared by every client connection of one server.
struct TServerShared {
    QString databaseFile;
    QMutex mutex;          // guards what follows
    QSet<QString> busy;    // names of work in progress that others must wait for
};

struct TServerContext {
    TADOConnection &conn;
    TBrackets &brackets;
    TServerShared &shared;
    QString userCode;      // the user of the hello
};
