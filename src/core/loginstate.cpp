#include "core/loginstate.h"

#include "core/datamodule.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include <QDate>
#include <QVariantList>

TLoginState &LoginState()
{
    static TLoginState state;
    return state;
}

void ResetLoginState()
{
    LoginState() = TLoginState{};
}

void InitLoginInfo(QString &Today, QString &Version, const QString &CompanyName)
{
    TLoginState &s = LoginState();
    s.LoginDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    Today = s.LoginDate;
    Version = AppVersion;
    s.LoginCompany = CompanyName;
}

void StartLoginState(const QString &UserCode, const QString &UserName)
{
    LoadDisplayFormats();
    TLoginState &s = LoginState();
    s.LoginUserName = UserName;
    s.LoginUserCode = UserCode;
    GetLocalIP(s.LoginIP);
    GetLocalComputerName(s.LoginComputer);
}

void LoadDisplayFormats()
{
    TLoginState &s = LoginState();
    s.PriceFormat.clear();
    s.AmountFormat.clear();
    s.QtyFormat.clear();
    if (!fm_data)
        return;
    // An unreachable server leaves the formats empty; the login goes on.
    try {
        QVariantList args{QString(), QString(), QString()};
        fm_data->CallServer(QStringLiteral("SetPriceMoneyNumber"), args);
        s.PriceFormat = args.value(0).toString();
        s.AmountFormat = args.value(1).toString();
        s.QtyFormat = args.value(2).toString();
    } catch (...) {
        s.PriceFormat.clear();
        s.AmountFormat.clear();
        s.QtyFormat.clear();
    }
}

void GetLoginUser(QString &UserName, QString &UserCode, QString &LoginDate)
{
    const TLoginState &s = LoginState();
    UserName = s.LoginUserName;
    UserCode = s.LoginUserCode;
    LoginDate = s.LoginDate;
}

void GetLoginBanner(QString &CompanyName, QString &OperatorLabel)
{
    const TLoginState &s = LoginState();
    CompanyName = s.LoginCompany;
    OperatorLabel = s.LoginUserName + '(' + s.LoginUserCode + ')';
}

void GetLocalComputerName(QString &Name)
{
    Name = Shell::LocalComputerName();
}

void GetLocalIP(QString &Address)
{
    Address = Shell::LocalIP();
}

static QString serverConfigFile()
{
    return Shell::ProgramDir() + QStringLiteral("ServerConfig.ini");
}

void ReadServerConfig(QString &Value, const QString &Section, const QString &Key)
{
    try {
        Value = TIniFile(serverConfigFile()).ReadString(Section, Key);
    } catch (...) {
    }
}

void WriteServerConfig(const QString &Value, const QString &Section, const QString &Key)
{
    TIniFile(serverConfigFile()).WriteString(Section, Key, Value);
}
