#pragma once
// Fixtures of the suites that work through an in-process application server:
// the program pointed at the server, a logged-in client of it, and the clerk
// the windows run as.

#include <QString>
#include <memory>

class TSocketConnection;
class TTestProgram;

// Points the program at a server listening on the loopback port: its address
// and port in the program's ServerConfig.ini, auto-start off.
void PointAtTestServer(const TTestProgram &program, quint16 port);
// A client connection to the server on the loopback port, logged in as user.
std::unique_ptr<TSocketConnection> TestClient(quint16 port, const QString &user,
                                              const QString &password = QStringLiteral("pw"));
// The clerk the windows run as: code, name and login date, amounts shown with
// two decimals, and every price and amount right.
void SetTestClerk(const QString &code, const QString &name, const QString &date = QStringLiteral("2024-05-15"));
