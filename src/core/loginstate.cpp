#include "core/loginstate.h"

#include "core/datamodule.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schemachecks.h"
#include "platform/remote/socketconnection.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridshow.h"
#include "platform/report/reportlayout.h"
#include "platform/shell/decimal.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"
#include "platform/shell/typednumber.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <QVariantList>

namespace {
// Every grid of the program shows quantities, unit prices and amounts with the
// login's display formats, where its window gives a column no format of its
// own; the field's name says which (the same rule the prints use). Keys, line
// numbers and codes are none of them.
enum class TNumberRole { None, Quantity, Price, Amount };

TNumberRole numberRoleOf(const QString &field)
{
    static QHash<QString, TNumberRole> known;
    const auto it = known.constFind(field);
    if (it != known.constEnd())
        return *it;
    const QString f = field.toLower();
    TNumberRole role = TNumberRole::None;
    static const QStringList keys{QStringLiteral("id"), QStringLiteral("no"), QStringLiteral("bh"), QStringLiteral("dh"),
                                  QStringLiteral("bm")};
    if (std::none_of(keys.begin(), keys.end(), [&](const QString &k) { return f.endsWith(k); })) {
        Report::Input formats;
        formats.priceFormat = QStringLiteral("p");
        formats.amountFormat = QStringLiteral("a");
        formats.quantityFormat = QStringLiteral("q");
        const QString kind = Report::DisplayFormatOf(field, formats);
        role = kind == QLatin1String("p")   ? TNumberRole::Price
               : kind == QLatin1String("a") ? TNumberRole::Amount
               : kind == QLatin1String("q") ? TNumberRole::Quantity
                                            : TNumberRole::None;
    }
    known.insert(field, role);
    return role;
}

[[maybe_unused]] const bool gridFormatsInstalled = [] {
    GridShow::SetFieldFormatRule([](const QString &field) {
        GridShow::TFieldNumberFormat out;
        const TLoginState &s = LoginState();
        switch (numberRoleOf(field)) {
        case TNumberRole::Quantity: out.Format = s.QtyFormat; break;
        case TNumberRole::Price: out.Format = s.PriceFormat; out.UnitPrice = true; break;
        case TNumberRole::Amount: out.Format = s.AmountFormat; break;
        case TNumberRole::None: break;
        }
        return out;
    });
    return true;
}();

// A value an older row kept in a number or date column that the database's
// checks would refuse now is marked wherever a grid shows it (the field's
// name says the column's kind, as the schema files give it).
[[maybe_unused]] const bool storedMarksInstalled = [] {
    GridShow::SetStoredValueRule([](const QString &field, const QVariant &value) {
        std::optional<SchemaChecks::TKind> kind = SchemaChecks::KindOfField(field);
        // A number that is not finite came from a number column, whatever
        // other tables hold under the field's name (a list's computed field too).
        if (!kind && value.typeId() == QMetaType::Double && !TypedNumber::Of(value))
            kind = SchemaChecks::TKind::Number;
        return kind ? SchemaChecks::StoredMark(*kind, value) : QString();
    });
    return true;
}();

// A grid's layout is its user's own: kept under the code of who is logged in.
[[maybe_unused]] const bool layoutOwnerInstalled = [] {
    TDBGridEh::SetLayoutOwner([] { return LoginState().LoginUserCode; });
    return true;
}();
} // namespace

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
    // A login the server did not answer (it is still starting, or stopped)
    // went on without it: the formats come from the database at once.
    try {
        if (!fm_data->Socket || !fm_data->Socket->LoggedIn())
            throw TDbError(QStringLiteral("应用服务器没有登录"));
        QVariantList args{QString(), QString(), QString()};
        fm_data->CallServer(QStringLiteral("SetPriceMoneyNumber"), args);
        s.PriceFormat = args.value(0).toString();
        s.AmountFormat = args.value(1).toString();
        s.QtyFormat = args.value(2).toString();
        return;
    } catch (...) {
    }
    // The server did not answer (still starting, stopped, unreachable): the
    // same settings from the database on the program's own connection, as the
    // settings window reads them, so that no window shows raw numbers. Only
    // when that fails too do the formats stay empty; the login goes on.
    try {
        const TResultSet rs = TADOQuery::Fetch(
            fm_data->ADOMain, QStringLiteral("SELECT S_SHL, S_JJ, S_JE FROM W_system ORDER BY id LIMIT 1"), {});
        const TRow row = rs.rows.value(0);
        s.PriceFormat = Decimal::DisplayFormat(row.value(1).toString(), true);
        s.AmountFormat = Decimal::DisplayFormat(row.value(2).toString(), true);
        s.QtyFormat = Decimal::DisplayFormat(row.value(0).toString(), false);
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
