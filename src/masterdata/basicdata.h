#pragma once
// The basic-data lists: nine small coded lists (payment terms, shipping
// methods, cash and bank accounts, employees, departments, units, warehouses,
// currencies, tax types) and the goods categories, all one design described
// by a constant per list. The store functions here hold every check and
// statement of the lists; the window (wbasicdata.h) only shows and asks.

#include "masterdata/mdcommon.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <span>

class TADOConnection;

// One column of a list: its box and grid caption, whether it is required
// (the box when it is empty), its key filter.
struct TBasicDataField {
    const char *field;
    const char *caption;
    const char *requiredMsg = nullptr;   // null: optional
    TKeyFilter filter = TKeyFilter::None;
    bool numeric = false;                // stored as a number (empty: NULL)
    // A name of another list (the box offers that list's names): a non-empty
    // text must be one of them, refMsg (with %1 for the text) otherwise.
    const char *refTable = nullptr;
    const char *refColumn = nullptr;
    const char *refMsg = nullptr;
};

// A table that holds a list's names by value and follows its rename and delete.
struct TNameRef {
    const char *table;
    const char *column;
    const char *key;   // the key of its rows
};

// The rows a list's name reaches (its nameRefs), each with its change mark as
// read: table -> key of the row -> mark.
using TDependents = QHash<QString, QHash<QString, QString>>;

enum class TUniqueRule { None, OnAdd, Always };

struct TBasicDataConsts {
    const char *className;      // the window class ("Twfk")
    int funcId;                 // 0: the window has none
    const char *title;
    const char *pickKind;       // the pick dispatcher's kind; null: no pick role
    const char *table;          // as the statements name it
    const char *idField;
    const char *nameField;
    std::span<const TBasicDataField> fields;   // in the order of the boxes and grid columns
    TUniqueRule unique;
    const char *duplicateMsg;
    const char *noEditMsg;
    bool noEditIsError;         // caption "系统提示" with the error icon instead of "提示"
    const char *noSelectMsg;    // null: the list has no select button
    const char *deleteConfirm;
    int panelHeight;            // the edit panel while adding or editing (33: stays)
    const char *pick1;
    const char *pick2;
    const char *pick3;          // null: the third value is empty
    const char *stampOnAdd;     // a column set to the current moment when a row is added
    std::span<const TNameRef> nameRefs;   // rename rewrites, delete removes (in this order)
    bool confirmRename;         // asks "确认要保存吗？" before a rename is written
    bool escapeCloses;

    QString Caption() const;    // title(ID.nnnn), or the title alone without an ID
    QString SelectSql() const;  // "select * from <table> order by <idField>"
    const TBasicDataField *Field(const QString &name) const;
};

namespace BasicData {
extern const TBasicDataConsts PaymentTerms;     // Twfk
extern const TBasicDataConsts ShippingMethods;  // Twsongh
extern const TBasicDataConsts Accounts;         // TwJiaGong
extern const TBasicDataConsts Employees;        // Twyg
extern const TBasicDataConsts Departments;      // Twbm
extern const TBasicDataConsts Units;            // TWDW
extern const TBasicDataConsts Warehouses;       // Twck
extern const TBasicDataConsts Currencies;       // Twbbie
extern const TBasicDataConsts TaxTypes;         // TwShuiBie
extern const TBasicDataConsts Categories;       // Twaddzizu1 (goods categories)

// The nine basic-data lists in menu order (the categories are not among them).
std::span<const TBasicDataConsts *const> Lists();
const TBasicDataConsts *ByClassName(const QString &className);
const TBasicDataConsts *ByPickKind(const QString &kind);
} // namespace BasicData

// The caption texts of the list buttons (the log carries them).
namespace BasicDataCaptions {
inline const QString Add = QStringLiteral("增 加 &A");
inline const QString Edit = QStringLiteral("编 辑 &E");
inline const QString Delete = QStringLiteral("删 除 &D");
inline const QString Save = QStringLiteral("保 存 &S");
inline const QString Cancel = QStringLiteral("取 消 &C");
inline const QString Select = QStringLiteral("选 择 &X");
inline const QString Exit = QStringLiteral("退 出 &Q");
} // namespace BasicDataCaptions

enum class TBasicDataMode { Add = 1, Edit = 2 };

// One save: the boxes' texts by column, the row being edited and the window's
// log details.
struct TBasicDataSave {
    TBasicDataMode mode = TBasicDataMode::Add;
    QVariantMap values;          // column -> text of its box (the id box is ignored)
    QVariant originalId;         // editing: the id of the row as read
    TReadMark mark;              // editing: the row's change mark as read (mdcommon.h ReadMark); none: unchecked
    QString startName;           // the trimmed name when add or edit was chosen
    QString openTime;            // when the window was shown
    QVariant newId;              // out: the id of the row written
};

// Checks the boxes in the list's order; the first refusal, or Ok.
TMdResult CheckBasicData(const TBasicDataConsts &list, const TBasicDataSave &save);

// Checks, then writes the row (adding: with the next id), follows a rename into
// the tables that hold the name, and logs the action, all in one transaction.
// confirm is asked (when set) after the checks and before a rename that
// rewrites other tables; answering false writes nothing. An edit of a row
// another user changed since it was read (save.mark) writes nothing and
// answers TMdResult::Changed(); the rows a rename rewrites count as changed.
TMdResult SaveBasicData(const TBasicDataConsts &list, TBasicDataSave &save,
                        const std::function<bool()> &confirm = {});

// The rows that hold name in the tables the list's name reaches, with their
// marks as stored now: read for the question before a delete. Throws TDbError.
TDependents ReadDependents(const TBasicDataConsts &list, const QString &name);

// Deletes one row (and, for a list with name references, the rows that hold
// its name) and logs it, in one transaction; refused (Changed) when another
// user changed or deleted the row since it was read with mark (none: unchecked).
// The rows that hold the name go each by its key and only while it holds the
// mark it had when seen (read for the question; none: read under the write
// lock): one changed, added or removed since refuses the delete
// (DependentsChangedText), and nothing is removed.
TMdResult DeleteBasicData(const TBasicDataConsts &list, const QVariant &id, const QString &name,
                          const QString &openTime, const TReadMark &mark = {}, const TDependents *seen = nullptr);
// "要一起删除的资料已被其他用户修改，请刷新后再删除。"
QString DependentsChangedText();

// The three values a list hands back for its current row.
void BasicDataPickValues(const TBasicDataConsts &list, const QVariantMap &row, QString &v1, QString &v2,
                         QString &v3);
