#pragma once
// The purchase-chain document windows (plan 5003, inquiry 5004, order 3000,
// receipt 4003, return 4004) as data: each kind's engine kind (which holds its
// title, function ID, tables, number prefix and key), labels, grid titles,
// receiving code and posting routines, and the texts the kinds share. The
// window family (purchasedocwindow.h) works from these descriptors only, and
// its statements come from docstatements.h, so every table and column name it
// puts into a statement is one of these constants.

#include "core/docrules.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/saveresult.h"
#include "purchasing/engine/dockinds.h"

#include <QByteArray>
#include <QMessageBox>
#include <QString>
#include <QVariant>
#include <optional>

class TClientDataSet;

// A change set as the engine takes it: none when the dataset holds no change.
using TDocChanges = std::optional<TChangeSet>;
TDocChanges DocChanges(const TClientDataSet *dataSet);

// The engine routines of a kind, each answering a TSaveResult. The order's
// take its source tables as well.
// The last value of each: the change mark the document was read with (the
// engine's TReadMark); a save's then the sources its new lines were taken
// from, with their marks as taken (RowMark::TTaken).
using TMarkArg = const TReadMark &;
using TTakenArg = const RowMark::TTaken &;
using TSaveRoutine = TSaveResult (*)(const TDocChanges &, const TDocChanges &, const QString &, const QString &,
                                     const QString &, const QString &, const QString &, const QString &,
                                     const QString &, const QString &, const QVariant &, int, TMarkArg, TTakenArg);
using TVoidDeleteRoutine = TSaveResult (*)(const QString &, const QString &, const QString &, const QString &,
                                           const QString &, int, TMarkArg);
using TOrderSaveRoutine = TSaveResult (*)(const TDocChanges &, const TDocChanges &, const QString &,
                                          const QString &, const QString &, const QString &, const QString &,
                                          const QString &, const QString &, const QString &, const QVariant &,
                                          const QString &, const QString &, int, TMarkArg, TTakenArg);
using TOrderVoidDeleteRoutine = TSaveResult (*)(const QString &, const QString &, const QString &, const QString &,
                                                const QString &, const QString &, const QString &, int, TMarkArg);

// Where "..." beside "转入单号" takes its lines from (a plan has no source).
enum class TDocTransfer { FromOrder, FromReceipt, FromPlanOrInquiry, FromPlan, None };

struct TDocKindConsts {
    const char *ClassName;        // "Twdj_jhd"
    TPurchaseDocKind Engine;      // the engine's kind: title, function ID, tables, prefix, key
    const char *DateLabel;        // label of `rq`: "收货日期"
    const char *QtyTitle;         // grid title of `shl`
    const char *SourceNoTitle;    // grid title of `lldNO`; null: no source columns (order)
    const char *SourceQtyTitle;   // grid title of `lldshl`
    const char *TrackedQtyTitle;  // grid title of `JHSHL`; null: the lines are nobody's source (return)
    int ReceivingCode;            // of the goods picker
    bool ShowSettled;             // the check box "已结清" (`Falt`)
    TDocTransfer Transfer;        // what "..." beside "转入单号" offers (the order: a menu)
    TSaveRoutine Save = nullptr;  // plan, inquiry, receipt and return
    TVoidDeleteRoutine VoidDelete = nullptr;
    TOrderSaveRoutine OrderSave = nullptr;  // order
    TOrderVoidDeleteRoutine OrderVoidDelete = nullptr;
    // The header's check boxes: the flag each shows ('T' checked) and its caption.
    const char *SettledFlag = "Falt";
    const char *SettledCaption = "已结清";
    const char *Settled2Flag = nullptr;      // a second check box (the plan's)
    const char *Settled2Caption = nullptr;
    bool ShowBottomPanel = true;             // deposit, payment and shipping
    bool CopyPartnerTerms = true;            // a picked supplier brings its payment and shipping too
    bool TintGrid = false;                   // quantity title in yellow, source and tracking columns tinted
    bool DateOnly = false;                   // a new document's `rq` is today without the time of day;
                                             // the date editor shows it as yyyy/MM/dd
    // Where a new document finds no remembered currency, tax or handler of its
    // own kind yet, it takes those of this kind (the inquiry: the plan's).
    const char *DefaultsFallback = nullptr;
    // The lines are checked before they go to the engine: a goods code, and a
    // quantity that is a number and not negative.
    bool CheckLines = false;

    // The engine's descriptor of the kind, and what the windows take from it.
    const TPurchaseDocDesc &Doc() const { return PurchaseDoc(Engine); }
    const char *Title() const { return Doc().title; }               // "采购收货单"
    int FuncId() const { return QByteArray(Doc().funcId).toInt(); }  // 4003
    const char *MasterTable() const { return Doc().headerTable; }   // "wwl_jhd_top"
    const char *DetailTable() const { return Doc().lineTable; }     // "wwl_jhd_main"
    const char *Prefix() const { return Doc().prefix; }             // "SH"
    const char *KeyField() const { return Doc().key; }              // "jhbh"

    QString TitleText() const { return QString::fromUtf8(Title()); }
    QString FuncIdText() const { return QString::fromLatin1(Doc().funcId); }
    // Data-module style names: "CD4003T", "CD4003M", "DP4003T", ...
    QString DataSetName(const char *role, char part) const
    {
        return QLatin1String(role) + FuncIdText() + QLatin1Char(part);
    }
    // A return's lines carry no tracking of their own.
    bool LinesTracked() const { return TrackedQtyTitle != nullptr; }
};

extern const TDocKindConsts ReceiptDocConsts;   // Twdj_jhd
extern const TDocKindConsts ReturnDocConsts;    // Twdj_thd
extern const TDocKindConsts OrderDocConsts;     // Twdj_lld
extern const TDocKindConsts PlanDocConsts;      // Twdj_xsd
extern const TDocKindConsts InquiryDocConsts;   // Twdj_xsthd

