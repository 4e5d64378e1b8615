#pragma once
// A program folder with its database, a logged-in user and an application
// server in-process that the data module reaches.

#include "../masterdata/mdtestutil.h"
#include "appserver.h"
#include "platform/shell/inifile.h"

#include <QHostAddress>
#include <stdexcept>

namespace PickTest {

class TServerProgram : public MdTest::TMdProgram {
public:
    explicit TServerProgram(const QString &user = QStringLiteral("MG417"))
        : MdTest::TMdProgram(user), m_server(DatabaseFile())
    {
        if (!m_server.Listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the application server does not listen");
        TIniFile ini(Dir() + QStringLiteral("ServerConfig.ini"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(m_server.Port()));
        fm_data->SetServerCredentials(QStringLiteral("MG417"), QStringLiteral("qupel"));
    }
    TAppServer &Server() { return m_server; }

private:
    TAppServer m_server;
};

} // namespace PickTest
