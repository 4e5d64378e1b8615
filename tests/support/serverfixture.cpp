/*
 * Prepares what a suite needs to work against a server on loopback: the program's ini values, an
 * opened client and the login state.
 */
#include "serverfixture.h"

#include "platform/shell/inifile.h"
#include "core/loginstate.h"
#include "platform/remote/socketconnection.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

void PointAtTestServer(const TTestProgram &program, quint16 port)
{
    TIniFile ini(program.Dir() + u"ServerConfig.ini"_s);
    ini.WriteString(u"AppServer"_s, u"Address"_s, u"127.0.0.1"_s);
    ini.WriteString(u"AppServer"_s, u"Port"_s, QString::number(port));
    ini.WriteString(u"AppServer"_s, u"AutoStart"_s, u"0"_s);
}

std::unique_ptr<TSocketConnection> TestClient(quint16 port, const QString &user, const QString &password)
{
    // The order matters: address and port say where Open connects, and Hello logs in over that
    // connection.
    auto c = std::make_unique<TSocketConnection>();
    c->SetAddress(u"127.0.0.1"_s);
    c->SetPort(port);
    c->Open();
    c->Hello(user, password);
    return c;
}

void SetTestClerk(const QString &code, const QString &name, const QString &date)
{
    // A reference, so the values set here stay in the shared login state after the call.
    TLoginState &s = LoginState();
    s.LoginUserCode = code;
    s.LoginUserName = name;
    s.LoginDate = date;
    s.PriceFormat = s.AmountFormat = s.QtyFormat = u"0.00"_s;
    s.RightJJ = s.RightJE = s.RightPRP = s.RightEXE = u"Y"_s;
}
