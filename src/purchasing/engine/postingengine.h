#pragma once
// The posting engine of the purchase chain: the only code that writes plans,
// inquiries, orders, receipts and returns. A window hands it the change sets
// of its header and line datasets; the engine numbers a new document, writes
// header and lines, copies the prices of new lines to the goods records and
// keeps the carried quantities and completion flags of the source documents,
// all in one transaction. It answers a TSaveResult: Done with the number, or
// Refused with the reason (nothing written).
//
// Tracking rule: a line points at a source line by its own `lldNo`, `bm` and
// `LDNo`. After every change the source line's `JHSHL` is the summed `shl` of
// the lines of non-void documents pointing at it (on a plan line inquiries and
// orders together), its flag is '1' when the summed `shl` of the kind that
// keeps that flag reaches the line's `shl`, and the source header's flag is
// 'T' when no line of it has '0'. The sums are taken inside the transaction
// that holds the database's write lock, so saves running at the same time on
// several workstations cannot lose each other's quantities.

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "purchasing/engine/dockinds.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class TADOConnection;
class TClientDataSet;

// While it lives, a save through the engine on this thread sends what
// readBack(number) gives behind its commit, in the commit's round trip (the
// window reads the document again as it was saved, its number drawn in the
// save: TADOConnection::TReadsAfterCommit); the answers are kept for the
// guard's life. A save that does not commit sends nothing.
class TEngineReadBack {
public:
    TEngineReadBack(TADOConnection &conn, std::function<QList<TBatchStatement>(const QString &no)> readBack);
    ~TEngineReadBack();
    TEngineReadBack(const TEngineReadBack &) = delete;
    TEngineReadBack &operator=(const TEngineReadBack &) = delete;
    // The engine, about to commit the save of the document numbered no on conn.
    static void Committing(TADOConnection &conn, const QString &no);

private:
    TADOConnection &m_conn;
    std::function<QList<TBatchStatement>(const QString &)> m_readBack;
    std::optional<TADOConnection::TReadsAfterCommit> m_after;
    TEngineReadBack *m_outer;
};

// A change set as the engine takes it: none ("Null") when the dataset holds no
// pending change.
using TEngineChanges = std::optional<TChangeSet>;
// The change log of a client dataset, or none when it holds no change.
TEngineChanges EngineChanges(const TClientDataSet *dataSet);

// Actions, as the windows keep them.
enum TEngineAction { EngineAdd = 1, EngineEdit = 2, EngineVoid = 3, EngineDelete = 4 };

// Every routine takes, last, the change mark of the document as the window
// read it (TReadMark, platform/dataset/rowmark.h): an edit, void or delete of
// a document another user changed since is refused, and the action moves the
// mark on. None: not checked (the program's own work outside the windows).

struct TSaveRequest {
    TPurchaseDocKind kind = TPurchaseDocKind::Receipt;
    TEngineChanges header;
    TEngineChanges lines;
    QString prefix;          // empty: the kind's own
    QString docType;         // empty: the kind's function ID
    QString docNo;           // the number shown (used when editing)
    QString sourceDocNo;     // the header's source number; "1" or empty: none
    QVariant docDate;        // written as `JHDateTime` on the source lines
    int action = EngineAdd;  // 1 add, 2 edit
    QDateTime now;           // the clock (numbering, creation time); invalid: the current time
    TReadMark readMark = std::nullopt;   // edit: the document as the window read it
    QString byCode = {}, byName = {};    // who makes the change (its mark)
    // The sources the window took the new lines from, each with its change
    // mark, and each source line with the quantity other documents had taken
    // from it, as the transfer picker read them: every new line that names a
    // source is saved only while that source is audited, not void and
    // unchanged, and its line's open quantity as picked
    // (purchasing/engine/sourcecheck.h). A line whose source is not named
    // here is refused.
    RowMark::TTaken taken = {};
};

struct TVoidDeleteRequest {
    TPurchaseDocKind kind = TPurchaseDocKind::Receipt;
    QString docNo;
    QString sourceDocNo;        // the header's source number as shown (not needed: lines name their sources)
    int action = EngineVoid;    // 3 void, 4 delete; anything else writes nothing and answers Done
    bool deleteExtra = false;   // delete also the rows of the extra table keyed by the number
    TReadMark readMark = std::nullopt;   // the document as the window read it
    QString byCode = {}, byName = {};    // who makes the change (its mark)
};

// The one implementation behind every routine below. A save answers Done with
// the number stored; a void or delete answers Done without one. A failure is
// Refused with its reason (the engine's or the database's words).
// Every line the save adds or changes is checked first (platform/dataset/
// linerules.h): its goods exist, its numbers are numbers, its quantity is
// greater than 0; a bad line is Refused naming its row and column.
TSaveResult PostSave(TADOConnection &conn, const TSaveRequest &request);
TSaveResult PostVoidDelete(TADOConnection &conn, const TVoidDeleteRequest &request);

// (A new document's number is drawn by the program's one numbering function,
// platform/dataset/docnumber.h, inside the saving transaction.)

// The kinds whose non-void documents hold lines taken from the document
// (a plan: inquiries and orders), read as the database holds it now.
QList<TPurchaseDocKind> TakenOverBy(TADOConnection &conn, TPurchaseDocKind kind, const QString &docNo);
// Audit (audit true) or un-audit of a document, decided by the statement that
// writes it, in one transaction with the claim of its mark (a read mark given:
// only the document as the window read it): an audit only of a document that
// is neither audited nor void; an un-audit only of an audited document that is
// not void, whose completion flags are all 'F' (a receipt no return has
// settled, an order no receipt has completed, a plan or inquiry not carried
// on) and (for the kinds guarded once taken over) from which no non-void
// document holds lines. So a return saved between the window's look at the
// receipt and this write is seen. Answers Done; Refused with RowMark's words
// when another user changed the document since it was read; Refused with no
// reason when its state decided against the action (the window words it from
// the state as it reads it then); Failed with the database's words. The
// claim and the write go with the transaction's start, what is also to be
// written when it is done (alsoWrite: the operation log's row) with its
// commit: two round trips.
TSaveResult PostAudit(TADOConnection &conn, TPurchaseDocKind kind, const QString &docNo, bool audit,
                      const TReadMark &readMark = std::nullopt, const QString &byCode = {},
                      const QString &byName = {}, const QList<TBatchStatement> &alsoWrite = {});

// ---- the routines the document windows call (on fm_data->ADOMain) ----
// Table, key and field names must be those of the routine's own kind (any
// letter case); anything else is Refused.

// The next document number of the kind whose header table is given, from the
// current date; empty when none can be drawn. Saves draw their own number
// inside their transaction; this is for showing one.
QString GetEngineDocNo(const QString &table, const QString &field, const QString &prefix);
// Writes `InPrice`, `OutPrice`, `Price` of the goods record; a record whose
// prices change takes its next change mark, by the login (or the user given).
// Throws TDbError (also for a price that is no number).
void UpdateGoodsPrices(const QString &goodsCode, const QVariant &price1, const QVariant &price2,
                       const QVariant &price3);
void UpdateGoodsPrices(TADOConnection &conn, const QString &goodsCode, const QVariant &price1,
                       const QVariant &price2, const QVariant &price3, const QString &byCode = {},
                       const QString &byName = {});

// Save routines: action 1 add (numbers the document) or 2 edit (docNo).
// sourceDocNo is "1" when there is none. taken: TSaveRequest::taken.
TSaveResult SavePlanDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                        const QString &headerTable, const QString &lineTable, const QString &headerKey,
                        const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                        const QString &sourceDocNo, const QVariant &docDate, int action,
                        const TReadMark &readMark = std::nullopt,
                        const RowMark::TTaken &taken = {});
TSaveResult SaveInquiryDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                           const QString &headerTable, const QString &lineTable, const QString &headerKey,
                           const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                           const QString &sourceDocNo, const QVariant &docDate, int action,
                           const TReadMark &readMark = std::nullopt,
                        const RowMark::TTaken &taken = {});
// The source tables are accepted for the order window's sake; every line is
// tracked on the plan or inquiry its own `lldNo` names, whatever `DJID` says.
TSaveResult SaveOrderDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                         const QString &headerTable, const QString &lineTable, const QString &headerKey,
                         const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                         const QString &sourceDocNo, const QVariant &docDate, const QString &sourceHeaderTable,
                         const QString &sourceLineTable, int action, const TReadMark &readMark = std::nullopt,
                        const RowMark::TTaken &taken = {});
TSaveResult SaveReceiptDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                           const QString &headerTable, const QString &lineTable, const QString &headerKey,
                           const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                           const QString &sourceDocNo, const QVariant &docDate, int action,
                           const TReadMark &readMark = std::nullopt,
                        const RowMark::TTaken &taken = {});
TSaveResult SaveReturnDoc(const TEngineChanges &headerChanges, const TEngineChanges &lineChanges,
                          const QString &headerTable, const QString &lineTable, const QString &headerKey,
                          const QString &lineKey, const QString &prefix, const QString &docType, const QString &docNo,
                          const QString &sourceDocNo, const QVariant &docDate, int action,
                          const TReadMark &readMark = std::nullopt,
                        const RowMark::TTaken &taken = {});

// Void-and-delete routines: action 3 void, 4 delete (a void document only).
// A Done answer carries no number.
TSaveResult VoidDeleteReceiptDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                                 const QString &docNo, const QString &sourceDocNo, int action,
                                 const TReadMark &readMark = std::nullopt);
TSaveResult VoidDeleteReturnDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                                const QString &docNo, const QString &sourceDocNo, int action,
                                const TReadMark &readMark = std::nullopt);
TSaveResult VoidDeleteOrderDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                               const QString &docNo, const QString &sourceDocNo, const QString &sourceHeaderTable,
                               const QString &sourceLineTable, int action, const TReadMark &readMark = std::nullopt);
// Plans and inquiries are called in two ways: like the receipt, or with the
// extra table of the delete ("CGDHuoKuan", "DanHNo", flag: 1 deletes its rows
// keyed by the number, any other value leaves it alone).
TSaveResult VoidDeletePlanDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                              const QString &docNo, const QString &sourceDocNo, int action,
                              const TReadMark &readMark = std::nullopt);
TSaveResult VoidDeletePlanDoc(const QString &headerTable, const QString &lineTable, const QString &extraTable,
                              const QString &extraKey, int extraFlag, const QString &keyField, const QString &docNo,
                              const QString &sourceDocNo, int action, const TReadMark &readMark = std::nullopt);
TSaveResult VoidDeleteInquiryDoc(const QString &headerTable, const QString &lineTable, const QString &keyField,
                                 const QString &docNo, const QString &sourceDocNo, int action,
                                 const TReadMark &readMark = std::nullopt);
TSaveResult VoidDeleteInquiryDoc(const QString &headerTable, const QString &lineTable, const QString &extraTable,
                                 const QString &extraKey, int extraFlag, const QString &keyField,
                                 const QString &docNo, const QString &sourceDocNo, int action,
                                 const TReadMark &readMark = std::nullopt);
