#pragma once
// Statements of the purchase-document find dialogs and the transfer pickers.
//
// The document lists read one header table (alias a) with the handler's name
// (Wwl_yuangong b) and the supplier's name (Wwl_gys_main e). Table names come
// only from the dialogs' constants; the searched field only from the list's own
// columns; dates, texts and document numbers always go in as bound parameters.

#include <QString>
#include <QVariantMap>

// What a list shows: ListMode of the dialogs.
enum class TListMode {
    Audited = 1,       // "已审核"
    Unaudited = 2,     // "未审核": neither audited nor void
    Void = 3,          // "已作废"
    All = 4,           // "全部" (the transfer lists: every open document)
    DateRange = 10,    // "按时间段" ... "至"
    FieldSearch = 11,  // "查询条件" / "内容"
};

struct TListSearch {
    TListMode mode = TListMode::All;
    QString dateFrom;   // "yyyy-MM-dd"
    QString dateTo;     // "yyyy-MM-dd", the whole day included
    QString field;      // a list field (jhbh, rq, zt, zf, yqdh, name, mc)
    QString text;       // found anywhere in the field, taken literally
};

struct TSqlStatement {
    bool valid = false;
    QString sql;
    QVariantMap params;
};

// The list fields a search may name, with the expression that reads them:
// "a.jhbh", "b.name", "e.mc" ... Empty for any other name.
QString ListFieldExpr(const QString &field);

// A LIKE pattern that finds text anywhere, with '%', '_' and the escape
// character itself taken literally (the statement says "escape '\'").
QString LikeContainsPattern(const QString &text);

// The document list of headerTable. openCondition (may be empty) is added to
// every mode, e.g. "a.Falt = 'F' and a.zf = 'N' and a.zt = 'Y'" for the open
// documents a transfer may take from. Newest number first. Not valid when the
// search names a field that is not a list field, or dates that are not dates.
TSqlStatement DocListStatement(const QString &headerTable, const QString &openCondition, const TListSearch &search);

// The document list of a header table that carries its names itself (no
// joins): the given fields of headerTable (jhbh, rq, zt and zf always among
// them), searched as DocListStatement searches; a field search may name only
// one of the given fields. Newest number first.
TSqlStatement HeaderListStatement(const QString &headerTable, const QStringList &fields, const TListSearch &search,
                                  const QString &key = QStringLiteral("jhbh"));

// The open lines of one source document, with goods, supplier, currency, tax,
// payment and shipping texts: lines whose lineFlag is '0' of a document that is
// not void and whose headerFlag is 'F' (the audit flag is not looked at), each
// with the document's change mark RowVer as it stood when they were read.
TSqlStatement SourceLinesStatement(const QString &headerTable, const QString &lineTable, const QString &headerFlag,
                                   const QString &lineFlag, const QString &docNo);

// The quantity still open on a source line, as text: shl less JHSHL when JHSHL
// is not empty (general format, at most 15 significant digits), otherwise shl
// unchanged.
QString OpenQuantityText(const QString &shl, const QString &jhshl);
