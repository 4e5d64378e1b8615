#pragma once
// The application server's log: lines on standard error, each with its moment,
// written whole from whichever thread says them.

#include <QString>

void ServerLog(const QString &line);
