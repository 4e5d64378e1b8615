#pragma once
// Partners (customers and suppliers, table wwl_gys_main): the statements, checks
// and rules of the partner list, its add and edit dialogs and the partner
// select dialog. The windows (wmain_gys*.h) only show and ask.

#include "masterdata/mdcommon.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <span>

namespace Partners {

inline const QString Table = QStringLiteral("wwl_gys_main");
inline constexpr int ListFuncId = 2002;
inline constexpr int AddFuncId = 200201;
inline constexpr int EditFuncId = 200202;
inline const QString ListTitle = QStringLiteral("客户/厂商资料管理");
inline const QString AddLogTitle = QStringLiteral("客户/厂商资料增加");
inline const QString EditLogTitle = QStringLiteral("客户/厂商资料修改");
inline const QString SaveCaption = QStringLiteral("保 存 &S");
inline const QString DeleteCaption = QStringLiteral("删  除");
inline const QString CodePrefix = QStringLiteral("GG");

// The three partner types, in the order of the type list.
QStringList Types();

struct TColumn {
    const char *field;
    const char *caption;
};
// The list's grid columns in order (also the conditions of its search).
std::span<const TColumn> ListColumns();
QStringList ListFields();

// The columns the add and edit dialogs write from their boxes.
QStringList EditableFields();

// "select * from wwl_gys_main" narrowed to the rows whose column contains the
// text; every partner when the text is empty. False when the column is not a
// list column.
bool SearchSql(const QString &column, const QString &text, QString &sql, QVariantMap &params);

// ------------------------------------------------------------ add and edit

enum class TMode { Add, Edit };

struct TSave {
    TMode mode = TMode::Add;
    QVariantMap values;       // column -> box text (EditableFields)
    QString code;             // editing: the partner's code; adding: out, the drawn code
    QString originalName;     // editing: the trimmed name when the dialog opened
    QString openTime;         // when the dialog was shown
    TReadMark mark;           // editing: the partner's change mark as the list read it (none: unchecked)
};

TMdResult CheckPartner(const TSave &save);
// Checks and writes the partner, adding with the next GG code of the login
// month and the creator and date of the login, and logs it: one transaction.
// An edit of a partner another user changed since it was read (mark) writes
// nothing and answers TMdResult::Changed().
TMdResult SavePartner(TSave &save);

// ------------------------------------------------------------ owner rule

enum class TAccess { Supervisor, Creator, Refused };
// Who may edit or delete the partner: the supervisor, its creator, nobody else.
TAccess PartnerAccess(const QString &code);

QString ConfirmEditText(const QString &code, const QString &name, const QString &contact);
QString ConfirmDeleteText(const QString &code, const QString &name, const QString &contact);
QString RefuseEditText(const QString &code, const QString &name, const QString &contact);
QString RefuseDeleteText(const QString &code, const QString &name, const QString &contact);

// Deletes the partner and logs it, in one transaction; refused (Changed) when
// another user changed or deleted it since it was read with mark.
TMdResult DeletePartner(const QString &code, const QString &openTime, const TReadMark &mark = {});

// ------------------------------------------------------------ select dialog

enum class TSelectKind { Supplier, Customer, Both, All, DateRange, Text };

// The conditions of the select dialog: captions and their columns.
QStringList SelectConditionCaptions();
QStringList SelectConditionFields();

// The statement of one select query. DateRange takes both dates (the whole of
// the last day included); Text takes the column (one of SelectConditionFields)
// and the trimmed text. False when the column is not a condition column.
bool SelectSql(TSelectKind kind, QString &sql, QVariantMap &params, const QDate &from = {}, const QDate &to = {},
               const QString &column = {}, const QString &text = {});

// "查找(共 n 笔)"
QString SelectCaption(int rows);

} // namespace Partners
