#pragma once
// Document numbering and the small table helpers that the document windows and
// master lists share. They run on the data module's connection ADOMain (inside
// the caller's transaction when one is open) and its shared working queries.
//
// Every value goes into a statement as a bound parameter. Table and field names
// come only from the callers' constants; a name that is not made of letters,
// digits and '_' is refused (a failure, like a failing statement).
//
// Document numbers: prefix (two letters), "yymm" of the login date, then a
// sequence of four digits, one more than the highest stored for that prefix and
// month ("0001" first). After 9999 the sequence grows to five digits (10000,
// 10001, ...) and keeps counting. Stored values that do not have this form (other
// prefixes, other letter case, blanks or letters in the sequence) are ignored.
// The rule itself lives in platform/dataset/docnumber.h, shared with the server.
//
// Saving a document with a new number, safe across workstations:
//
//     TTransaction t(fm_data->ADOMain);                      // BEGIN IMMEDIATE: the write lock
//     ConfirmDocNo("wwl_hairu_top", "jhbh", "HH", docNo);    // draws or re-checks the number
//     ... insert the header with docNo and its lines ...
//     t.Commit();
//
// The write lock is held from the draw to the commit, so no other workstation
// can draw the same number in between; every header table also has a UNIQUE
// index on its number, so a save that still collides fails cleanly and rolls back.
// A number shown early (drawn with GetNextDocNo when the user presses Add) is
// only a preview: ConfirmDocNo keeps it when it is still free and otherwise
// replaces it by the next free one. A document is never saved with an empty number.

#include "platform/dataset/batch.h"

#include <QDate>
#include <QList>
#include <QString>

class TADOConnection;
struct TBatchStatement;   // platform/dataset/batch.h

// Shown in a new document's number box until it is saved.
inline const QString AutoNumberText = QStringLiteral("自动编号");
// The warehouse that holds consumables.
inline const QString ConsumablesWarehouse = QStringLiteral("易耗品仓");

// True when a table or field name may go into a statement: [A-Za-z0-9_]+.
bool IsSafeSqlName(const QString &name);

// ---------------------------------------------------------------- numbering

// The number that follows Highest among the numbers of Head (prefix + yymm):
// Head + "0001" when Highest is empty; otherwise Head + (sequence + 1), padded
// to four digits. Empty when Highest is not Head followed by digits.
QString NextDocNoAfter(const QString &Head, const QString &Highest);

// The "yymm" of a date ("2412" for 2024-12-31).
QString DocNoMonth(const QDate &date);

// The next free number of Prefix and the month of Date in Table.Field, on conn.
// Runs inside conn's open transaction, or in one of its own when none is open.
// Throws TDbError on any failure (bad name, statement error, invalid date).
QString DrawDocNo(TADOConnection &conn, const QString &Table, const QString &Field, const QString &Prefix,
                  const QDate &Date);

// NewNo := the next document number for the login date's month; an empty text
// on any failure (no message). See above for how a save uses it.
void GetNextDocNo(const QString &Table, const QString &Field, const QString &Prefix, QString &NewNo);

// The re-check at save. Must run inside the saving transaction on ADOMain.
// DocNo is kept when it is a real number that no row of Table holds yet;
// otherwise (empty, AutoNumberText, or taken meanwhile by another workstation)
// it becomes the next free number. Answers true when DocNo was replaced.
// Throws TDbError on any failure, and when no transaction is open.
bool ConfirmDocNo(const QString &Table, const QString &Field, const QString &Prefix, QString &DocNo);
// The read ConfirmDocNo makes of a number it may keep, for a save that sends it
// with its transaction's start (TADOConnection::BeginTransReadingAhead); none
// when DocNo is no number of the login month (ConfirmDocNo draws one then).
QList<TBatchStatement> ConfirmDocNoReads(const QString &Table, const QString &Field, const QString &Prefix,
                                         const QString &DocNo);

// Code := the next goods code: "HP", "yymm" of today, sequence (Wwl_main.bm).
// Throws TDbError.
void GetNextGoodsCode(QString &Code);
// Exists := "T" when a goods record has this code; otherwise Exists is left as
// the caller set it. Throws TDbError.
void GoodsCodeExists(const QString &Code, QString &Exists);

// NextCode := the highest stored value of Table.Field plus one, "1000" when the
// table is empty; an empty text on any failure, also when the highest is not a
// whole number.
void GetNextNumericCode(const QString &Table, const QString &Field, QString &NextCode);

// ---------------------------------------------------------------- table helpers

// Value1, Value2 := Field1, Field2 of the first row whose KeyField = KeyValue
// (both empty when there is no row or the fields are NULL; both "N" on any failure).
void GetDocState(const QString &Field1, const QString &Field2, const QString &Table, const QString &KeyField,
                 const QString &KeyValue, QString &Value1, QString &Value2);
// The read GetDocState makes, as a statement a window sends with its other
// reads (TADOConnection::TReadsAhead).
TBatchStatement DocStateRead(const QString &Field1, const QString &Field2, const QString &Table,
                             const QString &KeyField, const QString &KeyValue);

// Sets Field := Value in the rows whose KeyField = KeyValue. Throws TDbError.
void UpdateField(const QString &Field, const QString &Value, const QString &Table, const QString &KeyField,
                 const QString &KeyValue);

// Deletes the rows whose KeyField = KeyValue. Throws TDbError.
void DeleteRows(const QString &Table, const QString &KeyField, const QString &KeyValue);

// True when no row of Table has Field = Value; false when one has, or on any failure.
bool IsValueUnique(const QString &Field, const QString &Table, const QString &Value);

// MakerName := the logged-in user's name when the row KeyField = KeyValue records
// that name in Field; an empty text otherwise and on any failure.
void CheckMakerName(const QString &Table, const QString &Field, const QString &KeyField, const QString &KeyValue,
                    QString &MakerName);

// True when the row KeyField = KeyValue records the logged-in user's code in Field;
// false otherwise and on any failure.
bool CheckMakerCode(const QString &Table, const QString &Field, const QString &KeyField, const QString &KeyValue);

// Opens the data module's QueryPrintOther with the rows of Table whose
// KeyField = KeyValue (the extra print dataset; no row for an empty
// KeyValue). Throws TDbError.
void OpenPrintOther(const QString &KeyValue, const QString &KeyField, const QString &Table);

// Opens the data module's QueryPrintComp with the company row (wwl_comp). Throws TDbError.
void OpenPrintComp();

// Text := the current moment, "yyyy-MM-dd HH:mm:ss".
void GetNowText(QString &Text);

// Warehouse := ConsumablesWarehouse; Second := empty text.
void GetConsumablesWarehouse(QString &Warehouse, QString &Second);
