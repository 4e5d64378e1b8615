#pragma once
// Goods records (table wwl_main): the statements, checks and rules of the goods
// list, its add and edit dialogs and its searches. The windows (wmain_wl.h,
// wgoodsdlg.h) only show and ask. The categories are a basic-data list
// (BasicData::Categories).

#include "platform/dataset/batch.h"
#include "core/shownvalues.h"
#include "masterdata/mdcommon.h"
#include "masterdata/goodscolumns.h"
#include "masterdata/mdsearch.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <span>

namespace Goods {

inline const QString Table = QStringLiteral("wwl_main");
inline constexpr int ListFuncId = 2000;
inline constexpr int AddFuncId = 200001;
inline constexpr int EditFuncId = 200002;
inline const QString ListTitle = QStringLiteral("货品资料管理");
inline const QString AddLogTitle = QStringLiteral("货品资料增加");
inline const QString EditLogTitle = QStringLiteral("货品资料修改");
inline const QString SaveCaption = QStringLiteral("保存 &S");
inline const QString DeleteCaption = QStringLiteral("删除货品 &D");
// The most rows a search shows.
inline constexpr int SearchLimit = 50;

// The grid columns of the goods list, in order (also the fields of its searches).
std::span<const TColumn> ListColumns();
QStringList ListFields();

// What the statements of a goods window select: the select text, a condition
// every statement keeps (empty: none), the row limit of the opening list and
// the searches, the fields the searches may use, and how the LIKE searches
// read the user's text.
struct TListQuery {
    QString select;
    QString condition;
    int limit = SearchLimit;
    QStringList fields;
    TLikeText like = TLikeText::Pattern;
};
// The goods list's: every column of every goods record, its grid columns.
const TListQuery &ListQuery();

// The statements of a goods window. The searches answer false (and no
// statement) when the field is not one of the window's fields.
QString FirstRowsSql(const TListQuery &q);   // the first q.limit goods by code
QString AllSql(const TListQuery &q);         // every goods the window shows
// A tree node: the goods of one category, or all goods on the root; no limit.
QString TreeSql(const TListQuery &q, const QString &node, const QString &rootLabel, QVariantMap &params);
// An empty text finds the goods that have a value in the field.
bool QuickSearchSql(const TListQuery &q, const QString &field, const QString &text, QString &sql,
                    QVariantMap &params);
// Runs only with a field and a non-empty trimmed text (false otherwise).
bool ConditionSearchSql(const TListQuery &q, const QString &field, TMatchOp op, const QString &text, QString &sql,
                        QVariantMap &params);

// The same for the goods list.
inline QString FirstRowsSql() { return FirstRowsSql(ListQuery()); }
inline QString AllSql() { return AllSql(ListQuery()); }
inline QString TreeSql(const QString &node, const QString &rootLabel, QVariantMap &params)
{
    return TreeSql(ListQuery(), node, rootLabel, params);
}
inline bool QuickSearchSql(const QString &field, const QString &text, QString &sql, QVariantMap &params)
{
    return QuickSearchSql(ListQuery(), field, text, sql, params);
}
inline bool ConditionSearchSql(const QString &field, TMatchOp op, const QString &text, QString &sql,
                               QVariantMap &params)
{
    return ConditionSearchSql(ListQuery(), field, op, text, sql, params);
}

// The root label of the goods trees: name1 of the first row of Wwl_huocang.
QString RootLabel();
// That read, for a window that sends it with others.
TBatchStatement RootLabelRead();
// The category names in the order the query answers them; the read as a
// statement to send with others (TADOConnection::TReadsAhead).
QStringList CategoryNames();
TBatchStatement CategoryNamesRead();

// ------------------------------------------------------------ owner rule

enum class TAccess {
    Supervisor,    // works at once (delete after its confirmation)
    Creator,       // asked to confirm
    NotCreator,    // refused: someone else created it
    CaseDiffers,   // refused: the stored creator differs only in letter case
};
TAccess GoodsAccess(const QString &code);

QString ConfirmEditText(const QString &code, const QString &name, const QString &specText);
QString ConfirmDeleteText(const QString &code, const QString &name, const QString &specText);
QString RefuseText(bool edit, TAccess access, const QString &code, const QString &name, const QString &specText);

// Logs and deletes the goods record, in one transaction; refused (Changed)
// when another user changed or deleted it since it was read with mark (none: unchecked).
TMdResult DeleteGoods(const QString &code, const QString &openTime, const TReadMark &mark = {});

// ------------------------------------------------------------ add and edit

enum class TMode { Add, Edit };

struct TSave {
    TMode mode = TMode::Add;
    QVariantMap values;    // column -> box text (EditableFields, plus CDW and Hdw)
    QString code;          // editing: the goods code; adding: out, the drawn code
    QString openTime;
    TReadMark mark;        // editing: the record's change mark as shown (none: unchecked)
    QVariantMap shown;     // editing: the record as the dialog showed it (empty: every box is written)
};

// The columns the dialogs write from their boxes.
QStringList EditableFields();

TMdResult CheckGoods(const TSave &save);
// Checks and writes the record and logs it, in one transaction. Adding draws
// the next HP code of the current month and stores the opening quantity 0,
// the audit flag 'Y', the login date and the login user as creator; editing
// stamps EditTime and keeps code, creator, date and audit flag.
// Editing claims the record's change mark as shown: a record another user
// changed since is refused (TMdResult::Changed) and nothing is written. Only
// the boxes the user changed from what was shown are written, so a price the
// posting engine stored meanwhile (which leaves the mark alone) stays unless
// the user typed a price of his own.
TMdResult SaveGoods(TSave &save);

// "螺丝" and "M3" give "螺丝\M3"; an empty name leaves the model text as it is.
QString CopyNameToSpec(const QString &name, const QString &specText);

// How the goods dialogs show a field: the creation date and the last change
// as dates, prices and stock limits as numbers in the list's form, the rest
// (the opening stock, a whole number) as stored.
ShownValues::TKind ShownKind(const QString &field);

} // namespace Goods
