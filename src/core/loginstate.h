#pragma once
// The login state: who is logged in, on which business date, from which
// machine and with which display formats. One record for the whole run,
// filled by the login dialog and read by every window when it is shown.

#include <QString>

struct TLoginState {
    QString LoginUserCode;
    QString LoginUserName;
    QString LoginDate;      // "yyyy-MM-dd": the business date for the whole run
    QString LoginIP;
    QString LoginComputer;
    QString LoginCompany;
    QString PriceFormat;
    QString AmountFormat;
    QString QtyFormat;
    // View-time rights of the window last shown (written by the rights gate).
    QString RightJJ;
    QString RightJE;
    QString RightPRP;
    QString RightEXE;
};

// The one login state of the process.
TLoginState &LoginState();
// Empties every member (a new run; tests).
void ResetLoginState();

inline const QString AppVersion = QStringLiteral("V2.55");
// Caption suffix of the main window and the login dialog.
inline const QString ProductSuffix = QStringLiteral("物料管理系统");
// Title of the application object.
inline const QString ProductTitle = QStringLiteral("物料管理系统");

void InitLoginInfo(QString &Today, QString &Version, const QString &CompanyName);
void StartLoginState(const QString &UserCode, const QString &UserName);
void LoadDisplayFormats();
void GetLoginUser(QString &UserName, QString &UserCode, QString &LoginDate);
void GetLoginBanner(QString &CompanyName, QString &OperatorLabel);
void GetLocalComputerName(QString &Name);
void GetLocalIP(QString &Address);

// ServerConfig.ini in the program's folder. A missing file, section or key
// reads as empty; a read error leaves Value as it was. A write error throws
// std::runtime_error to the caller.
void ReadServerConfig(QString &Value, const QString &Section, const QString &Key);
void WriteServerConfig(const QString &Value, const QString &Section, const QString &Key);
