// The posting engine: the routines the windows call, each checking the tables
// and keys it is given against its kind before the posting runs.

#include "purchasing/engine/postingengine.h"
#include "purchasing/engine/postingparts.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"

#include <QDate>

using namespace PostingParts;

// Ties a database error to the document being saved. A non-empty number wins over the request's
// own docNo, which is trimmed. The header and line changes go along by address under their table
// names, null where the request has none.
TDbError PostingParts::docFailure(const TDbError &e, const TSaveRequest &request, const QString &number)
{
    const TPurchaseDocDesc &kind = PurchaseDoc(request.kind);
    return ProviderInput::DocFailure(e, number.isEmpty() ? request.docNo.trimmed() : number,
                                     {{L(kind.headerTable), request.header ? &*request.header : nullptr},
                                      {L(kind.lineTable), request.lines ? &*request.lines : nullptr}});
}

// On success error is left untouched. saveCall and voidDeleteCall hand in the check's own error
// string, so one null test there covers both a wrong name and a missing data module.
TADOConnection *PostingParts::mainConnection(QString &error)
{
    if (!fm_data) {
        error = QStringLiteral("数据模块尚未创建");
        return nullptr;
    }
    return &fm_data->ADOMain;
}

namespace {

// ---------------------------------------------------------------- calling contract

struct TCallCheck {
    const TPurchaseDocDesc &kind;
    QString error;

    // Outer spaces and letter case do not count: "Wwl_xsd_top" passes for "wwl_xsd_top". Callers
    // join the checks with &&, so the first wrong name is the one reported.
    bool sameName(const QString &given, const char *expected)
    {
        if (given.trimmed().compare(L(expected), Qt::CaseInsensitive) == 0)
            return true;
        error = QStringLiteral("过账引擎不接受“%1”（应为 %2）").arg(given, L(expected));
        return false;
    }
    bool tables(const QString &header, const QString &lines)
    {
        return sameName(header, kind.headerTable) && sameName(lines, kind.lineTable);
    }
};

// The five save routines meet here. The table and key names are only compared with the kind's
// descriptor and do not enter the request, which carries the kind instead. A wrong name or a
// missing data module comes back as a refusal before PostSave is called.
TSaveResult saveCall(TPurchaseDocKind kind, const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                     const QString &headerTable, const QString &lineTable, const QString &headerKey,
                     const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                     const QString &sourceDocNo, const QVariant &docDate, int action, const TReadMark &readMark,
                     const RowMark::TTaken &taken)
{
    TCallCheck check{PurchaseDoc(kind), {}};
    TADOConnection *conn = nullptr;
    // conn stays null until all four names have passed; the kind has one key name, so both keys
    // are held against it.
    if (check.tables(headerTable, lineTable) && check.sameName(headerKey, check.kind.key)
        && check.sameName(lineKey, check.kind.key))
        conn = mainConnection(check.error);
    if (!conn)
        return TSaveResult::Refuse(check.error);
    TSaveRequest req;
    req.kind = kind;
    req.header = headerChanges;
    req.lines = lineChanges;
    req.prefix = prefix;
    req.docType = docType;
    req.docNo = docNo;
    req.sourceDocNo = sourceDocNo;
    req.docDate = docDate;
    req.action = action;
    req.readMark = readMark;
    req.taken = taken;
    QString loginDate;
    // The user comes from the login state, name first and code second, not from the caller. The
    // login date is only there to satisfy the call.
    GetLoginUser(req.byName, req.byCode, loginDate);
    return PostSave(*conn, req);
}

// The void and delete counterpart of saveCall, with a single key argument for header and lines.
// The action is handed to PostVoidDelete without being looked at here.
TSaveResult voidDeleteCall(TPurchaseDocKind kind, const QString &headerTable, const QString &lineTable,
                           const QString &keyField, const QString &docNo, const QString &sourceDocNo,
                           bool deleteExtra, int action, const TReadMark &readMark)
{
    TCallCheck check{PurchaseDoc(kind), {}};
    TADOConnection *conn = nullptr;
    if (check.tables(headerTable, lineTable) && check.sameName(keyField, check.kind.key))
        conn = mainConnection(check.error);
    if (!conn)
        return TSaveResult::Refuse(check.error);
    // Filled by position, so these values must follow the field order of TVoidDeleteRequest; docNo
    // and sourceDocNo are both strings, and swapping them would still compile.
    TVoidDeleteRequest req{kind, docNo, sourceDocNo, action, deleteExtra, readMark, {}, {}};
    QString loginDate;
    GetLoginUser(req.byName, req.byCode, loginDate);
    return PostVoidDelete(*conn, req);
}

TSaveResult voidDeleteWithExtra(TPurchaseDocKind kind, const QString &headerTable, const QString &lineTable,
                                const QString &extraTable, const QString &extraKey, int extraFlag,
                                const QString &keyField, const QString &docNo, const QString &sourceDocNo,
                                int action, const TReadMark &readMark)
{
    // Only flag 1 asks for the extra table, and only then must its name and key match the
    // constants. With the 2 that the plan and inquiry windows pass, the names are not looked at
    // and deleteExtra is false.
    if (extraFlag == 1) {
        TCallCheck check{PurchaseDoc(kind), {}};
        if (!check.sameName(extraTable, ExtraDeleteTable) || !check.sameName(extraKey, ExtraDeleteKey))
            return TSaveResult::Refuse(check.error);
    }
    return voidDeleteCall(kind, headerTable, lineTable, keyField, docNo, sourceDocNo, extraFlag == 1, action, readMark);
}

} // namespace

// ---------------------------------------------------------------- public

QString GetEngineDocNo(const QString &table, const QString &field, const QString &prefix)
{
    // An unknown header table, a missing data module, a field that is not the kind's key and a
    // failed draw all give an empty string without a reason, so a caller must test for it before
    // using the number.
    const TPurchaseDocDesc *d = PurchaseDocByHeaderTable(table);
    QString error;
    TADOConnection *conn = mainConnection(error);
    if (!d || !conn || field.trimmed().compare(L(d->key), Qt::CaseInsensitive) != 0)
        return {};
    try {
        // The table and key in the draw come from the descriptor; the prefix is the caller's, and
        // the date is this computer's current day.
        return DocNumber::Draw(*conn, L(d->headerTable), L(d->key), DocNumber::Head(prefix.trimmed(), QDate::currentDate()));
    } catch (...) {
        return {};
    }
}

// The save routines differ in the kind they fix. One that is given another kind's tables is
// refused in saveCall, so a window tied to the wrong routine writes nothing.
TSaveResult SavePlanDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                        const QString &headerTable, const QString &lineTable, const QString &headerKey,
                        const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                        const QString &sourceDocNo, const QVariant &docDate, int action, const TReadMark &readMark,
                        const RowMark::TTaken &taken)
{
    return saveCall(TPurchaseDocKind::Plan, headerChanges, lineChanges, headerTable, lineTable, headerKey, lineKey,
                    prefix, docType, docNo, sourceDocNo, docDate, action, readMark, taken);
}

TSaveResult SaveInquiryDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                           const QString &headerTable, const QString &lineTable, const QString &headerKey,
                           const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                           const QString &sourceDocNo, const QVariant &docDate, int action, const TReadMark &readMark,
                        const RowMark::TTaken &taken)
{
    return saveCall(TPurchaseDocKind::Inquiry, headerChanges, lineChanges, headerTable, lineTable, headerKey, lineKey,
                    prefix, docType, docNo, sourceDocNo, docDate, action, readMark, taken);
}

TSaveResult SaveOrderDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                         const QString &headerTable, const QString &lineTable, const QString &headerKey,
                         const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                         const QString &sourceDocNo, const QVariant &docDate, const QString & /*sourceHeaderTable*/,
                         const QString & /*sourceLineTable*/, int action, const TReadMark &readMark,
                        const RowMark::TTaken &taken)
{
    // The two source table names are accepted but not used; the order's possible sources, plan and
    // inquiry, stand in its descriptor.
    return saveCall(TPurchaseDocKind::Order, headerChanges, lineChanges, headerTable, lineTable, headerKey, lineKey,
                    prefix, docType, docNo, sourceDocNo, docDate, action, readMark, taken);
}

TSaveResult SaveReceiptDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                           const QString &headerTable, const QString &lineTable, const QString &headerKey,
                           const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                           const QString &sourceDocNo, const QVariant &docDate, int action, const TReadMark &readMark,
                        const RowMark::TTaken &taken)
{
    return saveCall(TPurchaseDocKind::Receipt, headerChanges, lineChanges, headerTable, lineTable, headerKey, lineKey,
                    prefix, docType, docNo, sourceDocNo, docDate, action, readMark, taken);
}

TSaveResult SaveReturnDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                          const QString &headerTable, const QString &lineTable, const QString &headerKey,
                          const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                          const QString &sourceDocNo, const QVariant &docDate, int action, const TReadMark &readMark,
                        const RowMark::TTaken &taken)
{
    return saveCall(TPurchaseDocKind::Return, headerChanges, lineChanges, headerTable, lineTable, headerKey, lineKey,
                    prefix, docType, docNo, sourceDocNo, docDate, action, readMark, taken);
}

TSaveResult VoidDeleteReceiptDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                                 const QString &docNo, const QString &sourceDocNo, int action,
                                 const TReadMark &readMark)
{
    // The false keeps the extra table out: receipts, returns and orders cannot ask for it, plans
    // and inquiries can through their second overload.
    return voidDeleteCall(TPurchaseDocKind::Receipt, headerTable, lineTable, keyField, docNo, sourceDocNo, false,
                          action, readMark);
}

TSaveResult VoidDeleteReturnDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                                const QString &docNo, const QString &sourceDocNo, int action, const TReadMark &readMark)
{
    return voidDeleteCall(TPurchaseDocKind::Return, headerTable, lineTable, keyField, docNo, sourceDocNo, false,
                          action, readMark);
}

TSaveResult VoidDeleteOrderDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                               const QString &docNo, const QString &sourceDocNo, const QString & /*sourceHeaderTable*/,
                               const QString & /*sourceLineTable*/, int action, const TReadMark &readMark)
{
    return voidDeleteCall(TPurchaseDocKind::Order, headerTable, lineTable, keyField, docNo, sourceDocNo, false, action,
                          readMark);
}

TSaveResult VoidDeletePlanDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                              const QString &docNo, const QString &sourceDocNo, int action, const TReadMark &readMark)
{
    return voidDeleteCall(TPurchaseDocKind::Plan, headerTable, lineTable, keyField, docNo, sourceDocNo, false, action,
                          readMark);
}

// Here the extra table, its key and the flag stand between the line table and keyField, unlike in
// the shorter overload.
TSaveResult VoidDeletePlanDoc(const QString &headerTable, const QString &lineTable, const QString &extraTable,
                              const QString &extraKey, int extraFlag, const QString &keyField, const QString &docNo,
                              const QString &sourceDocNo, int action, const TReadMark &readMark)
{
    return voidDeleteWithExtra(TPurchaseDocKind::Plan, headerTable, lineTable, extraTable, extraKey, extraFlag,
                               keyField, docNo, sourceDocNo, action, readMark);
}

TSaveResult VoidDeleteInquiryDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                                 const QString &docNo, const QString &sourceDocNo, int action,
                                 const TReadMark &readMark)
{
    return voidDeleteCall(TPurchaseDocKind::Inquiry, headerTable, lineTable, keyField, docNo, sourceDocNo, false,
                          action, readMark);
}

TSaveResult VoidDeleteInquiryDoc(const QString &headerTable, const QString &lineTable, const QString &extraTable,
                                 const QString &extraKey, int extraFlag, const QString &keyField, const QString &docNo,
                                 const QString &sourceDocNo, int action, const TReadMark &readMark)
{
    return voidDeleteWithExtra(TPurchaseDocKind::Inquiry, headerTable, lineTable, extraTable, extraKey, extraFlag,
                               keyField, docNo, sourceDocNo, action, readMark);
}

// An audit or un-audit of a purchase document, on the document as the window read it.
TSaveResult PostAudit(TADOConnection &conn, TPurchaseDocKind kind, const QString &docNo, bool audit,
                      const TReadMark &readMark, const QString &byCode, const QString &byName,
                      const QList<TBatchStatement> &alsoWrite)
{
    const TPurchaseDocDesc &d = PurchaseDoc(kind);
    const QString number = docNo.trimmed();
    QString sql;
    if (audit) {
        // A NULL zt counts as 'N'. A document already audited or void matches no row, and that
        // zero count becomes the refusal below.
        sql = QStringLiteral("UPDATE %1 SET zt = 'Y' WHERE %2 = :no AND COALESCE(zt, 'N') = 'N' AND COALESCE(zf, '') <> 'Y'")
                  .arg(L(d.headerTable), L(d.key));
    } else {
        // Audited, not void, no later document has completed it (each kind that
        // takes from it keeps a flag on its header) and, where guarded, none
        // holds lines taken from it.
        sql = QStringLiteral("UPDATE %1 SET zt = 'N' WHERE %2 = :no AND COALESCE(zt, 'N') <> 'N' AND COALESCE(zf, '') <> 'Y'")
                  .arg(L(d.headerTable), L(d.key));
        // Adds a flag test for each kind that takes from this one. A plan gets four conditions:
        // Falt open and no inquiry lines, Falt2 open and no order lines. An order gets one, the
        // Falt that receipts keep; a return gets none, as no kind takes from it.
        for (const auto &k : EnginePurchaseKinds())
            for (const auto &l : k.Sources())
                if (l.source == kind) {
                    sql += QStringLiteral(" AND COALESCE(%1, 'F') = 'F'").arg(L(l.headerFlag));
                    // The search reuses :no, so one bound value serves the whole statement however
                    // many takers add to it. Lines of a void taker do not count.
                    if (d.guardTakenOver)
                        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 d JOIN %2 c ON c.%3 = d.%3"
                                              " WHERE COALESCE(c.zf, '') <> 'Y' AND d.lldNo = :no)")
                                   .arg(L(k.lineTable), L(k.headerTable), L(k.key));
                }
    }
    try {
        // The claim of the read mark and the write with the transaction's
        // start (one round trip), their counts read before the commit.
        // Read by no window: nothing to compare, the mark moves on from the stored one.
        TReadMark read = readMark;
        // This read happens before the transaction starts, so the mark may still move; the claim's
        // count below catches that. A document without a stored mark goes on without a claim.
        if (!read)
            if (const QString stored = RowMark::Stored(conn, L(d.headerTable), L(d.key), number); !stored.isEmpty())
                read = stored;
        QList<TBatchStatement> first;
        // The claim must stay ahead of the update because the counts are read by place: with a
        // claim the update's answer is at index 1, without one at index 0, and first.size() - 1
        // finds it in both cases.
        if (read) {
            const QString was = RowMark::Of(*read);
            first << RowMark::ClaimStatement(L(d.headerTable), L(d.key), number, was,
                                             RowMark::Next(was, byCode, byName));
        }
        first << TBatchStatement{sql, {{QStringLiteral("no"), number}}};
        QList<TBatchAnswer> answers;
        // The early returns below rely on tx undoing everything when it goes out of scope without
        // Commit.
        TTransaction tx(conn, first, &answers);
        if (read && answers.value(0).affected <= 0) {
            // Rolled back; said as the document stands now, unless an
            // earlier send of this very audit was done (its token is stored).
            const SaveToken::TClaimed claimed = SaveToken::ReadClaimed(conn, L(d.headerTable), L(d.key), number);
            if (!claimed.tokenNo.isEmpty())
                return TSaveResult::Ok(number);
            // No stored mark is taken as a document that is gone; otherwise the text is built from
            // the mark standing there now.
            return TSaveResult::Refuse(claimed.stored.isEmpty() ? RowMark::DocDeletedText()
                                                                : RowMark::DocChangedText(claimed.stored));
        }
        // No text is given, so the caller has to find the reason, as ShenHeNoClick does by asking
        // UnauditRefusal again.
        if (answers.value(first.size() - 1).affected == 0)
            return TSaveResult::Refuse();   // its state says no: the claim rolls back with it
        if (read)
            SaveToken::NoteClaim(conn, L(d.headerTable), number);   // the click's token, with the audit
        // Queued only after both counts have passed, so a refused audit leaves none of these
        // writes behind.
        for (const TBatchStatement &w : alsoWrite)
            conn.ExecuteLater(w.sql, w.params);   // with the commit
        // Queued writes may first fail here, so the commit has to stay inside the try to be
        // reported as a failure.
        tx.Commit();
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    }
    return TSaveResult::Ok(number);
}
