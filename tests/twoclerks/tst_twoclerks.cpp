// Two clerks on one document, across the document families: one table of
// windows, run on the database of the run (SQLite, and PostgreSQL as the _pg
// run). Two real windows of a family show the same stored document; the second
// clerk enters the edit state, the first saves an edit (or voids, audits,
// removes a line, closes out, keeps the remark, edits the deductions), then
// the second saves an edit of the same line or of another line. The second is
// refused with who changed the document and when (caption "提示", warning
// icon), nothing of it is written, and its window stays in the edit state with
// what was typed. Beside the table: a window's own second action is never
// refused, 编辑 without the database or the server says so and stays in browse
// mode, another document's transfer into a source leaves an edit of the source
// free and its taken quantities as the transfer left them, and one test clicks
// through two windows as a user does.
// Two further tables: a state another workstation changes (on a connection of
// its own) between a clerk's look at a document and the action's write, and a
// source another clerk changes, un-audits or voids between the take-over of
// its lines and the save, for every transfer kind.

#include "enginechain.h"
#include "families.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/baobiaoconfig.h"
#include "core/answerbox.h"
#include "core/datamodule.h"
#include "docwindow/docwindowshell.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/gate/gateforms.h"
#include "facilities/utilities/facilitydoc.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/orderpaperform.h"
#include "core/formfamilies.h"
#include "masterdata/smallpicklist.h"
#include "purchasing/engine/postingengine.h"
#include "purchasing/transfer/wtransfer.h"
#include "stock/stocktakerules.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/requisition/qgdlines.h"
#include "stock/stockdockinds.h"
#include "stock/stockdocwindow.h"
#include "stock/stocktakewindow.h"
#include "stock/yhpdocwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

using namespace DocFamilies;

namespace {

// ---------------------------------------------------------------- what the first clerk does

enum class TFirst {
    EditSameLine,    // edits line 1; the second then edits line 1 too
    EditOtherLine,   // edits line 1; the second then edits line 2
    Void,
    Audit,
    RemoveLine,      // removes line 2 in an edit; the second then edits line 2
    CloseOut,        // audits and closes out; the second then saves her edit
    Remark,          // the order's remark on an audited order; the second then un-audits it
    Deduction,       // the deductions of an audited document; the second then saves its own
};

const char *firstName(TFirst a)
{
    switch (a) {
    case TFirst::EditSameLine: return "edit, same line";
    case TFirst::EditOtherLine: return "edit, other line";
    case TFirst::Void: return "void";
    case TFirst::Audit: return "audit";
    case TFirst::RemoveLine: return "line removed";
    case TFirst::CloseOut: return "close-out";
    case TFirst::Remark: return "remark";
    case TFirst::Deduction: return "deductions";
    }
    return "";
}

bool applies(const TFamily &fam, TFirst a)
{
    if (!fam.full && a != TFirst::EditOtherLine && a != TFirst::Void)
        return false;
    switch (a) {
    case TFirst::Void:
    case TFirst::Audit: return fam.voids;
    case TFirst::RemoveLine: return bool(fam.removeSecondLine);
    case TFirst::CloseOut: return fam.closer.has_value();
    case TFirst::Remark: return fam.remarker.has_value();
    case TFirst::Deduction: return !fam.deductionField.isEmpty();
    default: return true;
    }
}

// The box another user's change shows: RowMark's words of the stored mark
// (who and when), caption "提示", the warning icon; no other box.
void saysChanged(const TMessageRecorder &rec, const QString &stored, const TClerk &by)
{
    const QStringList texts = rec.Texts();
    QVERIFY2(rec.Messages().size() == 1, qPrintable(texts.join(u" | ")));
    const Shell::MessageRecord &m = rec.Messages().first();
    QCOMPARE(m.text, RowMark::DocChangedText(stored));
    QVERIFY2(m.text.startsWith(u"该单据已被"_s + by.name + u"于"_s), qPrintable(m.text));
    QCOMPARE(m.caption, u"提示"_s);
    QCOMPARE(m.icon, QMessageBox::Warning);
}

// The stored document audited by the supervisor in a window of its own.
void audit(TFixture &f, const TFamily &fam, const QString &no)
{
    f.As(Supervisor);
    TWindow *w = fam.open(f, no);
    w->ShenHeYesClick();
    f.Close(w);
}

// ---------------------------------------------------------------- another workstation meanwhile

// A purchase document of kind saved by the supervisor through the posting
// engine on connection c (another workstation's), its lines taken from source:
// goods code, the source line's number, quantity. Its picker noted the source
// as it stood at the pick (its mark, and what other documents took of each
// line), as a window's does.
TSaveResult saveOn(TADOConnection &c, TPurchaseDocKind kind, const QString &source,
                   const QList<std::tuple<QString, QString, double>> &lines)
{
    TSaveRequest r;
    r.kind = kind;
    r.action = EngineAdd;
    r.sourceDocNo = source;
    for (const TSourceLink &link : PurchaseDoc(kind).Sources()) {
        const TPurchaseDocDesc &from = PurchaseDoc(link.source);
        const TResultSet top = TADOQuery::Fetch(
            c, u"select RowVer from "_s + QLatin1String(from.headerTable) + u" where jhbh = :no"_s, {{u"no"_s, source}});
        if (top.rows.isEmpty())
            continue;
        r.taken.insert(source, RowMark::Of(top.rows[0].value(0)));
        for (const auto &[bm, ldno, qty] : lines) {
            Q_UNUSED(qty);
            const QVariant carried = c.Scalar(u"select JHSHL from "_s + QLatin1String(from.lineTable)
                                                  + u" where jhbh = :no and bm = :bm and DNo = :dno"_s,
                                              {{u"no"_s, source}, {u"bm"_s, bm}, {u"dno"_s, ldno}});
            r.taken.insert(RowMark::LineKey(source, bm, ldno), RowMark::Of(carried));
        }
        break;
    }
    r.docDate = QDate::currentDate().toString(Qt::ISODate);
    r.byCode = Supervisor.code;
    r.byName = Supervisor.name;
    TChange h;
    h.values = {{u"jhbh"_s, u"自动编号"_s}, {u"rq"_s, QDate::currentDate().toString(Qt::ISODate)},
                {u"gy_bh"_s, u"GG0001"_s}, {u"ygid"_s, 1000}, {u"user_name_bh"_s, Supervisor.code},
                {u"bbid"_s, 1}, {u"sbid"_s, 1}};
    r.header = TChangeSet{{}, {h}};
    TChangeSet l;
    int dno = 0;
    for (const auto &[bm, ldno, qty] : lines) {
        TChange c;
        c.values = {{u"jhbh"_s, u"自动编号"_s}, {u"bm"_s, bm}, {u"shl"_s, qty}, {u"jj"_s, 1.5}, {u"jj2"_s, 0},
                    {u"jj3"_s, 0}, {u"zk"_s, 0}, {u"lldNo"_s, source}, {u"LDNo"_s, ldno},
                    {u"DNo"_s, QString::number(++dno)}};
        l.changes << c;
    }
    r.lines = l;
    return PostSave(c, r);
}

// What another workstation does while a clerk's action is on its way from
// her look at the document (the click) to its write.
struct TMeanwhile {
    const char *name;
    const char *family;
    QString auditSql;   // run before the window opens (the document's state); empty: none
    std::function<void(TWindow *)> act;
    std::function<void(TADOConnection &, const QString &)> meanwhile;
    std::function<bool(const QString &)> refusal;   // the words the clerk reads
    QString stateSql;   // what stands afterwards ...
    QString state;      // ... as its first value reads
};

const std::vector<TMeanwhile> &Meanwhiles()
{
    const auto engineSave = [](TPurchaseDocKind kind, QList<std::tuple<QString, QString, double>> lines) {
        return [kind, lines](TADOConnection &c, const QString &no) {
            const TSaveResult r = saveOn(c, kind, no, lines);
            QVERIFY2(r.IsDone(), qPrintable(r.reason));
        };
    };
    const auto is = [](const QString &text) { return [text](const QString &t) { return t == text; }; };
    static const std::vector<TMeanwhile> rows{
        {"receipt un-audit, a return settles it", "receipt",
         u"update wwl_jhd_top set zt = 'Y' where jhbh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         engineSave(TPurchaseDocKind::Return, {{u"G1"_s, u"1"_s, 80}, {u"G2"_s, u"2"_s, 40}}), is(DocTexts::Settled),
         u"select zt || Falt from wwl_jhd_top where jhbh = :no"_s, u"YT"_s},
        {"order un-audit, a receipt completes it", "order",
         u"update wwl_lld_top set zt = 'Y' where jhbh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         engineSave(TPurchaseDocKind::Receipt, {{u"G1"_s, u"1"_s, 80}, {u"G2"_s, u"2"_s, 40}}), is(DocTexts::Settled),
         u"select zt || Falt from wwl_lld_top where jhbh = :no"_s, u"YT"_s},
        {"plan un-audit, an inquiry takes a line", "plan",
         u"update wwl_xsd_top set zt = 'Y' where jhbh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         engineSave(TPurchaseDocKind::Inquiry, {{u"G1"_s, u"1"_s, 30}}), is(DocTexts::InquiredNoUnaudit),
         u"select zt from wwl_xsd_top where jhbh = :no"_s, u"Y"_s},
        {"stocktake un-audit, an adjustment made from it", "stocktake",
         u"update wwl_pdzy_top set zt = 'Y' where pddh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         [](TADOConnection &c, const QString &no) {
             TTransaction t(c);
             c.Execute(u"insert into wwl_dzd_top(jhbh,rq,pddh,pdr,dzyy,zt,zf,zdr,user_name_bh) "
                       "values('DZ24059999','2024-05-15',:no,'王经办','盘点差异','N','N','主管','MG417')"_s,
                       {{u"no"_s, no}});
             t.Commit();
         },
         is(Stocktaking::UnauditRefusalText), u"select zt from wwl_pdzy_top where pddh = :no"_s, u"Y"_s},
        // A state that moved without its mark (written by another program):
        // the void's own statement still sees it.
        {"lending void, audited meanwhile without its mark", "lending", QString(),
         [](TWindow *w) { w->SpeedButton3Click(); },
         [](TADOConnection &c, const QString &no) {
             c.Execute(u"update wwl_jiechu_top set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});
         },
         [](const QString &t) { return t.startsWith(u"此单已审核,"_s) && t.endsWith(u"不能作废。"_s); },
         u"select zt || zf from wwl_jiechu_top where jhbh = :no"_s, u"YN"_s},
    };
    return rows;
}

// ---------------------------------------------------------------- a source changed before the save

enum class TSourceChange { None, Changed, Unaudited, Voided };

const char *changeName(TSourceChange c)
{
    switch (c) {
    case TSourceChange::None: return "unchanged";
    case TSourceChange::Changed: return "changed";
    case TSourceChange::Unaudited: return "un-audited";
    case TSourceChange::Voided: return "voided";
    }
    return "";
}

// A document lines are taken from, as the table makes and changes it.
struct TSource {
    QString table, key, audit, isVoid;   // its header, number, audit and void flags
    QString lineTable, lineKey, lineQty; // a line value the "changed" row changes
    // An audited source with open lines; its number (the header's key) and the
    // number the taking window names it by.
    std::function<std::pair<QString, QString>(TFixture &)> make;
};

// Another clerk (the supervisor) changes the source as the program's writers
// do: the claim of its mark, then the change, in one transaction.
void changeSource(TFixture &f, const TSource &src, const QString &no, TSourceChange change)
{
    if (change == TSourceChange::None)
        return;
    TTransaction t(f.db());
    QVERIFY(RowMark::Claim(f.db(), src.table, src.key, no, RowMark::Stored(f.db(), src.table, src.key, no),
                           Supervisor.code, Supervisor.name)
                .isEmpty());
    const QVariantMap byNo{{u"no"_s, no}};
    switch (change) {
    case TSourceChange::None: break;
    case TSourceChange::Changed:
        // A text column (the production order's numbers are text) takes a digit more.
        f.db().Execute(u"update "_s + src.lineTable + u" set "_s + src.lineQty + u" = "_s
                           + (src.lineTable.startsWith(u"M_"_s, Qt::CaseInsensitive)
                                  ? u"COALESCE("_s + src.lineQty + u", '') || '1'"_s
                                  : src.lineQty + u" + 1"_s)
                           + u" where "_s
                           + src.lineKey + u" = :no"_s,
                       byNo);
        break;
    case TSourceChange::Unaudited:
        f.db().Execute(u"update "_s + src.table + u" set "_s + src.audit + u" = 'N' where "_s + src.key + u" = :no"_s,
                       byNo);
        break;
    case TSourceChange::Voided:
        f.db().Execute(u"update "_s + src.table + u" set "_s + src.audit + u" = 'N', "_s + src.isVoid + u" = 'Y' where "_s
                           + src.key + u" = :no"_s,
                       byNo);
        break;
    }
    t.Commit();
}

TSource purchaseSource(const char *family, const QString &top, const QString &main)
{
    return {top, u"jhbh"_s, u"zt"_s, u"zf"_s, main, u"jhbh"_s, u"shl"_s, [=](TFixture &f) {
                const QString no = ::family(QLatin1String(family))->make(f);
                f.db().Execute(u"update "_s + top + u" set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});
                return std::pair{no, no};
            }};
}

// Takes every line of the source through the window's own transfer picker
// (its list chooses the source, its line dialog takes each line).
void takeThroughPicker(TWindow *w, const QString &source, const std::function<void()> &click)
{
    WhenModal<TTransferListForm>([source](TTransferListForm *list) {
        list->ListQuery()->Locate(u"jhbh"_s, source);
        WhenModal<TTransferLineForm>([](TTransferLineForm *lines) {
            while (lines->BitBtn1->isEnabled())
                lines->TakeSourceLine();
            lines->BitBtn2->click();
        });
        list->ChooseSourceDoc();
    });
    click();
    Q_UNUSED(w);
}

// A kind of taking over and the window it fills.
struct TTakeOver {
    const char *name;
    TSource source;
    QStringList tables;   // what the window's save writes
    // The window adding a new document with its header filled, before the take-over.
    std::function<TWindow *(TFixture &)> open;
    std::function<void(TWindow *, const QString &)> take;
    std::function<int(TWindow *)> lines;   // the lines on screen
    // What the header still needs after the take-over (which writes the source's terms).
    std::function<void(TWindow *)> finish = {};
};

template <class W>
TTakeOver purchaseTake(const char *name, const TSource &source, const QString &top, const QString &main,
                       void (W::*transfer)())
{
    return {name, source, {top, main},
            [](TFixture &f) -> TWindow * {
                auto *w = f.Open<W>();
                w->SpeedButton1Click();
                w->SetHeaderText(u"ygid"_s, u"1000"_s);
                w->SetHeaderText(u"JbrName"_s, u"王经办"_s);
                return w;
            },
            [transfer](TWindow *w, const QString &no) {
                takeThroughPicker(w, no, [w, transfer] { (static_cast<W *>(w)->*transfer)(); });
            },
            [](TWindow *w) { return static_cast<TPurchaseDocWindow *>(w)->CDM->RecordCount(); }};
}

const std::vector<TTakeOver> &TakeOvers()
{
    static const TSource order = purchaseSource("order", u"wwl_lld_top"_s, u"wwl_lld_main"_s);
    static const TSource receipt = purchaseSource("receipt", u"wwl_jhd_top"_s, u"wwl_jhd_main"_s);
    static const TSource plan = purchaseSource("plan", u"wwl_xsd_top"_s, u"wwl_xsd_main"_s);
    static const TSource inquiry = purchaseSource("inquiry", u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s);
    static const TSource stocktake{u"wwl_pdzy_top"_s, u"pddh"_s, u"zt"_s, u"zf"_s, u"wwl_pdzy_main"_s, u"pddh"_s,
                                   u"pdshl"_s, [](TFixture &f) {
                                       auditedStocktake(f);
                                       return std::pair{u"PD24050009"_s, u"PD24050009"_s};
                                   }};
    static const TSource production{u"M_ShChZhiZao_top"_s, u"Top_NO"_s, u"Y_ZT"_s, u"Y_ZF"_s,
                                    u"M_ShChZhiZao_Main"_s, u"Top_NO"_s, u"A_GMH"_s, [](TFixture &f) {
                                        const QString no = ::family(u"production order"_s)->make(f);
                                        f.db().Execute(u"update M_ShChZhiZao_top set Y_ZT = 'Y' where Top_NO = :no"_s,
                                                       {{u"no"_s, no}});
                                        f.db().Execute(u"update M_ShChZhiZao_Main set A_ShL = 10 where Top_NO = :no"_s,
                                                       {{u"no"_s, no}});
                                        return std::pair{no, u"P-100"_s};
                                    }};
    static const std::vector<TTakeOver> rows{
        purchaseTake<Twdj_jhd>("receipt from an order", order, u"wwl_jhd_top"_s, u"wwl_jhd_main"_s,
                               &TPurchaseDocWindow::BitBtn4Click),
        purchaseTake<Twdj_thd>("return from a receipt", receipt, u"wwl_thd_top"_s, u"wwl_thd_main"_s,
                               &TPurchaseDocWindow::BitBtn4Click),
        purchaseTake<Twdj_lld>("order from a plan", plan, u"wwl_lld_top"_s, u"wwl_lld_main"_s,
                               &Twdj_lld::MenuItem1Click),
        purchaseTake<Twdj_lld>("order from an inquiry", inquiry, u"wwl_lld_top"_s, u"wwl_lld_main"_s,
                               &Twdj_lld::MenuItem2Click),
        purchaseTake<Twdj_xsthd>("inquiry from a plan", plan, u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s,
                                 &TPurchaseDocWindow::BitBtn4Click),
        {"purchase order from an order", order, {u"P_CGD_Top"_s, u"P_CGD_Main"_s},
         [](TFixture &f) -> TWindow * {
             auto *w = f.Open<TW_PO>();
             w->SpeedButton1Click();
             return w;
         },
         [](TWindow *w, const QString &no) {
             takeThroughPicker(w, no, [w] { static_cast<TW_PO *>(w)->BitBtn4Click(); });
         },
         [](TWindow *w) { return static_cast<TW_PO *>(w)->CD_CGD_Main->RecordCount(); },
         [](TWindow *w) {
             for (const auto &[k, v] : {std::pair{u"bumen"_s, u"采购部"_s}, std::pair{u"bm_bh"_s, u"1001"_s},
                                        std::pair{u"name"_s, u"王经办"_s}, std::pair{u"ygid"_s, u"1000"_s},
                                        std::pair{u"sbmc"_s, u"增值税"_s}, std::pair{u"sbid"_s, u"1"_s},
                                        std::pair{u"sblv"_s, u"17"_s}, std::pair{u"fkbz"_s, u"月结30天"_s},
                                        std::pair{u"fkid"_s, u"1000"_s}, std::pair{u"shbz"_s, u"送货上门"_s},
                                        std::pair{u"shid"_s, u"1000"_s}})
                 static_cast<TW_PO *>(w)->SetHeaderText(k, v);
         }},
        {"increase adjustment from a stocktake", stocktake, {u"wwl_dzd_top"_s, u"wwl_dzd_main"_s},
         [](TFixture &f) -> TWindow * {
             auto *w = f.Open<Twdj_dzd>();
             w->SpeedButton1Click();
             w->SetHeaderText(u"dzyy"_s, u"盘点差异"_s);
             return w;
         },
         [](TWindow *w, const QString &no) {
             auto *a = static_cast<Twdj_dzd *>(w);
             a->SetHeaderText(u"pddh"_s, no);
             a->LinesFromStocktake();
         },
         [](TWindow *w) { return static_cast<Twdj_dzd *>(w)->CDM->RecordCount(); }},
        {"requisition from a production order", production, {u"P_QGD_TOP"_s, u"P_QGD_Main"_s},
         [](TFixture &f) -> TWindow * {
             WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
             WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
             auto *w = f.Open<TW_QG>();
             w->SpeedButton1Click();
             w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"DJ_SHL"_s, 8}, {u"sqshl_y"_s, 100},
                                           {u"HXL"_s, 5}, {u"jj"_s, 2}, {u"Jshlh"_s, 1}});
             return w;
         },
         [](TWindow *w, const QString &prodNo) {
             WhenModal<TSmallPickList>([prodNo](TSmallPickList *pick) {
                 TDataSet *list = pick->DataSet();
                 for (int r = 0; r < list->RecordCount(); ++r)
                     if (cellText(list->Value(r, u"ShChDHao"_s)) == prodNo)
                         pick->DBGridEh1->SetCurrentRow(r);
                 pick->BitBtn1Click();
             });
             static_cast<TW_QG *>(w)->BitBtnSHCHClick();
         },
         [](TWindow *w) { return static_cast<TW_QG *>(w)->CD_QGD_main->RecordCount(); }},
    };
    return rows;
}

} // namespace

class TestTwoClerks : public QObject {
    Q_OBJECT
private slots:
    // The windows' pick lists (the production orders a requisition takes).
    void initTestCase() { RegisterMasterdataForms(); }
    void secondIsRefused_data();
    void secondIsRefused();
    void ownSecondAction_data();
    void ownSecondAction();
    void ownCloseOutAndRemark_data();
    void ownCloseOutAndRemark();
    void editWithoutDatabase_data();
    void editWithoutDatabase();
    void transferIntoSourceMeanwhile_data();
    void transferIntoSourceMeanwhile();
    void twoWindowsByClicks();
    void stateChangedBeforeWrite_data();
    void stateChangedBeforeWrite();
    void sourceChangedBeforeSave_data();
    void sourceChangedBeforeSave();
    void bothTakeOneSourceLine_data();
    void bothTakeOneSourceLine();
    void cancelAfterRefusedSave_data();
    void cancelAfterRefusedSave();
    void deletedMeanwhile_data();
    void deletedMeanwhile();
};

void TestTwoClerks::secondIsRefused_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("first");
    for (const TFamily &fam : Families())
        for (TFirst a : {TFirst::EditSameLine, TFirst::EditOtherLine, TFirst::Void, TFirst::Audit, TFirst::RemoveLine,
                         TFirst::CloseOut, TFirst::Remark, TFirst::Deduction})
            if (applies(fam, a))
                QTest::addRow("%s: %s", fam.name, firstName(a)) << QString::fromLatin1(fam.name) << int(a);
}

// Both windows show the document; the second clerk is in the edit state when
// the first acts. The second's save is refused with who and when, writes
// nothing and keeps the window in the edit state with what was typed.
void TestTwoClerks::secondIsRefused()
{
    QFETCH(QString, family);
    QFETCH(int, first);
    const TFamily &fam = *::family(family);
    const TFirst act = TFirst(first);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    QVERIFY(!no.isEmpty());
    const bool onAudited = act == TFirst::Remark || act == TFirst::Deduction;
    if (onAudited)
        audit(f, fam, no);
    const TClerk firstClerk = act == TFirst::CloseOut ? *fam.closer
                            : act == TFirst::Remark   ? *fam.remarker
                            : act == TFirst::Deduction ? Deducter
                                                       : fam.first;
    const TClerk secondClerk = act == TFirst::Deduction ? Deducter : fam.second;
    // The second clerk saves an edit, except on an audited document: there
    // she un-audits it (the deduction edit: saves her own deductions).
    const bool secondSaves = !onAudited || act == TFirst::Deduction;
    const int secondLine = act == TFirst::EditSameLine || act == TFirst::Void ? 0 : 1;

    f.As(firstClerk);
    TWindow *a = fam.open(f, no);
    f.As(secondClerk);
    TWindow *b = fam.open(f, no);
    QCOMPARE(a->DocNo(), no);
    QCOMPARE(b->DocNo(), no);
    const QString read = f.Mark(fam.table, fam.key, no);
    if (secondSaves) {
        b->SpeedButton2Click();
        QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    }

    // The first clerk's action, done.
    f.As(firstClerk);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    switch (act) {
    case TFirst::EditSameLine:
    case TFirst::EditOtherLine:
    case TFirst::Deduction:
        a->SpeedButton2Click();
        QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        if (act == TFirst::Deduction)
            static_cast<TFacilityDocWindow *>(a)->CDM->SetValue(0, fam.deductionField, u"王五"_s);
        else
            fam.type(a, 0, u"70"_s);
        a->SpeedButton5Click();
        QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        if (act != TFirst::Deduction)
            QVERIFY(same(fam.stored(f, no, 0), u"70"_s));
        break;
    case TFirst::Void: a->SpeedButton3Click(); break;
    case TFirst::Audit: a->ShenHeYesClick(); break;
    case TFirst::RemoveLine:
        a->SpeedButton2Click();
        QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        rec.Answer(QMessageBox::Yes);
        fam.removeSecondLine(a);
        a->SpeedButton5Click();
        QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        QCOMPARE(fam.stored(f, no, 1), u"<gone>"_s);
        break;
    case TFirst::CloseOut:
        a->ShenHeYesClick();
        rec.Answer(QMessageBox::Yes);
        fam.closeOut(a);
        break;
    case TFirst::Remark: fam.remark(a); break;
    }
    const QString changed = f.Mark(fam.table, fam.key, no);
    const int steps = act == TFirst::CloseOut ? 2 : 1;   // the close-out's audit first
    QVERIFY2(RowMark::Count(changed) == RowMark::Count(read) + steps && RowMark::Who(changed) == firstClerk.name,
             qPrintable(read + u" -> "_s + changed + u": "_s + rec.Texts().join(u" | ")));
    const QString after = f.Dump(fam.tables);

    // The second clerk's action: refused with the first's name and time.
    f.As(secondClerk);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    if (secondSaves) {
        if (act == TFirst::Deduction)
            static_cast<TFacilityDocWindow *>(b)->CDM->SetValue(1, fam.deductionField, u"赵六"_s);
        else
            fam.type(b, secondLine, u"60"_s);
        b->SpeedButton5Click();
    } else {
        b->ShenHeNoClick();
    }
    saysChanged(rec, changed, firstClerk);
    QCOMPARE(f.Dump(fam.tables), after);
    if (secondSaves) {
        QVERIFY(b->IsEditing());
        if (act == TFirst::Deduction)
            QCOMPARE(cellText(static_cast<TFacilityDocWindow *>(b)->CDM->Value(1, fam.deductionField)), u"赵六"_s);
        else
            QVERIFY2(same(fam.typed(b, secondLine), u"60"_s), qPrintable(fam.typed(b, secondLine)));
    }
}

void TestTwoClerks::ownSecondAction_data()
{
    QTest::addColumn<QString>("family");
    for (const TFamily &fam : Families())
        if (fam.full)
            QTest::newRow(fam.name) << QString::fromLatin1(fam.name);
}

// A window's own change is no other user's: after its save it edits and
// saves again, after its audit it un-audits, without a word of another user.
void TestTwoClerks::ownSecondAction()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    for (const QString &v : {u"70"_s, u"65"_s}) {
        rec.Clear();
        w->SpeedButton2Click();
        QVERIFY2(w->IsEditing(), qPrintable(v + u": "_s + rec.Texts().join(u" | ")));
        fam.type(w, 0, v);
        w->SpeedButton5Click();
        QVERIFY2(!w->IsEditing(), qPrintable(v + u": "_s + rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), v), qPrintable(fam.stored(f, no, 0)));
    }
    QCOMPARE(RowMark::Count(f.Mark(fam.table, fam.key, no)), 2);
    if (!fam.voids)
        return;
    rec.Clear();
    w->ShenHeYesClick();
    w->ShenHeNoClick();
    for (const QString &t : rec.Texts())
        QVERIFY2(!RowMark::IsChangedText(t), qPrintable(t));
    QCOMPARE(RowMark::Count(f.Mark(fam.table, fam.key, no)), 4);
    QCOMPARE(RowMark::Who(f.Mark(fam.table, fam.key, no)), fam.second.name);
    // ... and edits once more.
    rec.Clear();
    w->SpeedButton2Click();
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(w, 1, u"30"_s);
    w->SpeedButton5Click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 1), u"30"_s));
}

void TestTwoClerks::ownCloseOutAndRemark_data()
{
    QTest::addColumn<QString>("family");
    for (const TFamily &fam : Families())
        if (fam.closer)
            QTest::newRow(fam.name) << QString::fromLatin1(fam.name);
}

// The close-out user audits, closes out and (the order) keeps the remark in
// one window: each action after the window's own is done.
void TestTwoClerks::ownCloseOutAndRemark()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(*fam.closer);
    TWindow *w = fam.open(f, no);
    rec.Answer(QMessageBox::Yes);
    w->ShenHeYesClick();
    rec.Answer(QMessageBox::Yes);
    fam.closeOut(w);
    int steps = 2;
    if (fam.remarker && fam.remarker->code == fam.closer->code) {
        fam.remark(w);
        fam.remark(w);
        steps += 2;
    }
    for (const QString &t : rec.Texts())
        QVERIFY2(!RowMark::IsChangedText(t) && !t.contains(u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    const QString mark = f.Mark(fam.table, fam.key, no);
    QCOMPARE(RowMark::Count(mark), steps);
    QCOMPARE(RowMark::Who(mark), fam.closer->name);
}

void TestTwoClerks::editWithoutDatabase_data()
{
    ownSecondAction_data();
}

// 编辑 cannot read the document's state: the database (for a window on the
// database) or the server (for a window on the server) is gone. The window
// says so in the program's words and stays in browse mode.
void TestTwoClerks::editWithoutDatabase()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    const QString gone = u"connection to the database lost"_s;
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    const bool onServer = dynamic_cast<TServerDocWindow *>(w) != nullptr;
    if (onServer)
        f.StopServer();
    else
        f.db().SetStatementHook([gone] { throw TDbError(gone); });
    rec.Clear();
    w->SpeedButton2Click();
    f.db().SetStatementHook({});
    QVERIFY(!w->IsEditing());
    // One box: the failure in the program's words (the family's sentence for
    // a failed action; a server that cannot be reached, said as that), no
    // rule's refusal; the cause under the details.
    static const QStringList failed{ShellTexts::Failed, u"操作没有成功，数据没有改变。"_s};
    QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u" | ")));
    const Shell::MessageRecord &m = rec.Messages().first();
    if (onServer)
        QCOMPARE(m.text, Answer::AppServerUnreachedText);
    else
        QVERIFY2(failed.contains(m.text), qPrintable(m.text));
    QVERIFY2(onServer ? !m.details.isEmpty() : m.details.contains(gone), qPrintable(m.details));
    // The database back, 编辑 goes on as before.
    if (onServer)
        return;
    rec.Clear();
    w->SpeedButton2Click();
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
}

void TestTwoClerks::transferIntoSourceMeanwhile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("kind");   // the document that takes lines from it
    QTest::newRow("order, a receipt takes line 1") << u"order"_s << int(TPurchaseDocKind::Receipt);
    QTest::newRow("receipt, a return takes line 1") << u"receipt"_s << int(TPurchaseDocKind::Return);
}

// The source is open in the edit state when another document takes lines
// from it. What the posting engine writes into the source (its taken
// quantities and flags) is no change of it: the edit of the source saves, and
// keeps the taken quantities as the transfer left them.
void TestTwoClerks::transferIntoSourceMeanwhile()
{
    QFETCH(QString, family);
    QFETCH(int, kind);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    if (TPurchaseDocKind(kind) == TPurchaseDocKind::Return)
        f.db().Execute(u"update wwl_jhd_top set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});   // a return takes from audited receipts
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    const QString read = f.Mark(fam.table, fam.key, no);
    rec.Clear();
    w->SpeedButton2Click();
    if (TPurchaseDocKind(kind) == TPurchaseDocKind::Return) {
        // An audited receipt is not edited; the transfer still leaves its mark alone.
        QVERIFY(!w->IsEditing());
    } else {
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    }

    // Another document takes 30 of line 1, through the engine as its window saves it.
    f.As(Supervisor);
    TDocEdit taker(TPurchaseDocKind(kind), QString(), f.db());
    taker.Top.AppendRecord({{u"jhbh"_s, u"自动编号"_s}, {u"rq"_s, QDate::currentDate()}, {u"gy_bh"_s, u"GG0001"_s},
                            {u"ygid"_s, 1000}, {u"user_name_bh"_s, Supervisor.code}, {u"bbid"_s, 1}, {u"sbid"_s, 1},
                            {u"ZRDH"_s, no}});
    taker.AppendLine({u"G1"_s, 30, {}, 1}, no);
    QCOMPARE(taker.Save(), 0);
    const QString taken = cellText(f.db().Scalar(
        u"select JHSHL from "_s + fam.tables.value(1) + u" where jhbh = :no and DNo = '1'"_s, {{u"no"_s, no}}));
    QVERIFY2(same(taken, u"30"_s), qPrintable(taken));
    QCOMPARE(f.Mark(fam.table, fam.key, no), read);
    if (!w->IsEditing())
        return;

    // The source's own edit saves, and the taken quantity stays.
    f.As(fam.second);
    rec.Clear();
    fam.type(w, 1, u"45"_s);
    w->SpeedButton5Click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 1), u"45"_s));
    QVERIFY(same(cellText(f.db().Scalar(u"select JHSHL from "_s + fam.tables.value(1)
                                            + u" where jhbh = :no and DNo = '1'"_s,
                                        {{u"no"_s, no}})),
                 u"30"_s));
}

// Two receipt windows on one database, clicked and typed into as a user does:
// the toolbar buttons by mouse, the quantity through the grid's cell editor.
void TestTwoClerks::twoWindowsByClicks()
{
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const TFamily &fam = *::family(u"receipt"_s);
    const QString no = fam.make(f);
    f.As(Supervisor);
    auto *a = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    f.As(Clerk);
    auto *b = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    auto typeCell = [](TPurchaseDocWindow *w, int row, const QString &text) {
        TDBGridEh *g = w->DBGridEh1;
        const QModelIndex idx = g->model()->index(row, w->CDM->FieldIndex(u"shl"_s));
        g->setCurrentIndex(idx);
        g->edit(idx);
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);   // committed by the delegate a moment later
        QTRY_VERIFY(same(cellText(w->CDM->Value(row, u"shl"_s)), text));
    };
    auto click = [](QToolButton *button) {
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    };

    click(b->SpeedButton2);
    QVERIFY(b->IsEditing());
    f.As(Supervisor);
    a->activateWindow();
    click(a->SpeedButton2);
    QVERIFY(a->IsEditing());
    typeCell(a, 0, u"70"_s);
    rec.Clear();
    click(a->SpeedButton5);
    QCOMPARE(rec.Texts(), QStringList{u"数据处理成功！"_s});
    QVERIFY(same(fam.stored(f, no, 0), u"70"_s));
    const QString after = f.Dump(fam.tables);

    f.As(Clerk);
    b->activateWindow();
    typeCell(b, 0, u"60"_s);
    rec.Clear();
    click(b->SpeedButton5);
    saysChanged(rec, f.Mark(fam.table, fam.key, no), Supervisor);
    QCOMPARE(f.Dump(fam.tables), after);
    QVERIFY(b->IsEditing());
    QVERIFY(same(cellText(b->CDM->Value(0, u"shl"_s)), u"60"_s));
    // Cancelled, the window takes the stored document and its mark: it shows
    // the other user's value, and 编辑 begins from it without reopening.
    rec.Answer(QMessageBox::Yes);
    click(b->SpeedButton6);
    QVERIFY(!b->IsEditing());
    QVERIFY(same(cellText(b->CDM->Value(0, u"shl"_s)), u"70"_s));
    rec.Clear();
    click(b->SpeedButton2);
    QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    typeCell(b, 0, u"60"_s);
    rec.Clear();
    click(b->SpeedButton5);
    QCOMPARE(rec.Texts(), QStringList{u"数据处理成功！"_s});
    QVERIFY(same(fam.stored(f, no, 0), u"60"_s));
}

void TestTwoClerks::stateChangedBeforeWrite_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(Meanwhiles().size()); ++i)
        QTest::newRow(Meanwhiles()[size_t(i)].name) << i;
}

// A clerk clicks an action on a document; the window looks at its state and
// finds it allowed; before the action writes, another workstation (a
// connection of its own) saves what changes that state without changing the
// document itself (a return settling a receipt, a receipt completing an
// order, an inquiry taking a plan's line, an adjustment made from a
// stocktake), or changes it without its mark. The action's write sees the
// state as it stands then: refused with the rule's words, the state as the
// other workstation left it.
void TestTwoClerks::stateChangedBeforeWrite()
{
    QFETCH(int, row);
    const TMeanwhile &m = Meanwhiles()[size_t(row)];
    const TFamily &fam = *::family(QLatin1String(m.family));
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    if (!m.auditSql.isEmpty())
        f.db().Execute(m.auditSql, {{u"no"_s, no}});
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    TADOConnection other(u"other workstation"_s, f.Program().DatabaseFile());
    // The other workstation's save comes once the clerk's action has looked
    // and is about to take the write lock for its write.
    bool done = false;
    f.db().SetWriteLockHooks({.before = [&] {
                                  if (std::exchange(done, true))
                                      return;
                                  m.meanwhile(other, no);
                              },
                              .taken = {},
                              .released = {}});
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    m.act(w);
    f.db().SetWriteLockHooks({});
    QVERIFY2(done, "the action wrote nothing: nothing came between its look and its write");
    const QStringList said = rec.Texts();
    QVERIFY2(std::any_of(said.cbegin(), said.cend(), m.refusal), qPrintable(said.join(u" | ")));
    QCOMPARE(cellText(f.db().Scalar(m.stateSql, {{u"no"_s, no}})), m.state);
}

void TestTwoClerks::sourceChangedBeforeSave_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("change");
    for (int i = 0; i < int(TakeOvers().size()); ++i)
        for (TSourceChange c : {TSourceChange::None, TSourceChange::Changed, TSourceChange::Unaudited,
                                TSourceChange::Voided})
            QTest::addRow("%s, source %s", TakeOvers()[size_t(i)].name, changeName(c)) << i << int(c);
}

// A clerk takes the lines of an audited source into a new document; before
// she saves, another clerk changes the source, un-audits it or voids it. The
// save is refused with «来源单据<号>已被其他用户修改，请重新选取。»: nothing is
// written (neither the new document nor the source's taken quantities), and
// the lines stay on screen in the edit state. A source left as it was saves.
void TestTwoClerks::sourceChangedBeforeSave()
{
    QFETCH(int, kind);
    QFETCH(int, change);
    const TTakeOver &t = TakeOvers()[size_t(kind)];
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const auto [sourceNo, shownNo] = t.source.make(f);
    f.As(Clerk);
    TWindow *w = t.open(f);
    QVERIFY(w->IsEditing());
    rec.Clear();
    t.take(w, shownNo);
    const int taken = t.lines(w);
    QVERIFY2(taken > 0, qPrintable(rec.Texts().join(u" | ")));
    if (t.finish)
        t.finish(w);

    f.As(Supervisor);
    changeSource(f, t.source, sourceNo, TSourceChange(change));
    QStringList tables = t.tables;
    tables << t.source.table << t.source.lineTable;
    const QString before = f.Dump(tables);

    f.As(Clerk);
    rec.Clear();
    w->SpeedButton5Click();
    if (TSourceChange(change) == TSourceChange::None) {
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        for (const QString &text : rec.Texts())
            QVERIFY2(!RowMark::IsChangedText(text), qPrintable(text));
        QVERIFY(f.Dump(tables) != before);
        return;
    }
    QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u" | ")));
    const Shell::MessageRecord &said = rec.Messages().first();
    QCOMPARE(said.text, RowMark::SourceChangedText(shownNo));
    QCOMPARE(said.caption, u"提示"_s);
    QCOMPARE(said.icon, QMessageBox::Warning);
    QCOMPARE(f.Dump(tables), before);
    QVERIFY(w->IsEditing());
    QCOMPARE(t.lines(w), taken);
}

// The kinds of the purchase chain whose lines take a source line's open
// quantity: the first five take-overs.
constexpr int PurchaseTakeOvers = 5;
// The three-tier purchase order (the server's save) takes an order line's
// open quantity as a receipt does, and counts it on the order line in its own
// write: of it and a receipt taking the same line, the second to save is
// refused, whichever it is.
constexpr int PurchaseOrderTakeOver = PurchaseTakeOvers;

// What another workstation's picker takes: every open line of the source,
// its whole open quantity, with the source's mark and each line's quantity
// taken by other documents as they are now.
TSaveRequest otherWorkstationTake(TADOConnection &other, const TTakeOver &t, const QString &sourceNo)
{
    TSaveRequest r;
    // Beside the purchase order (no kind of the engine's), a receipt from the same order.
    const TPurchaseDocDesc *own = PurchaseDocByHeaderTable(t.tables.first());
    r.kind = own ? own->kind : TPurchaseDocKind::Receipt;
    r.action = EngineAdd;
    r.byCode = u"MA-603"_s;
    r.byName = u"另一位"_s;
    r.taken.insert(sourceNo, RowMark::Of(other.Scalar(u"select RowVer from "_s + t.source.table
                                                          + u" where jhbh = :no"_s,
                                                      {{u"no"_s, sourceNo}})));
    TChangeSet header;
    header.changes << TChange{TChange::Insert,
                              {{u"rq"_s, QDate::currentDate().toString(Qt::ISODate)}, {u"ygid"_s, 1000},
                               {u"user_name_bh"_s, u"MA-603"_s}},
                              {},
                              {}};
    r.header = header;
    TChangeSet lines;
    const TResultSet source = TADOQuery::Fetch(
        other, u"select bm, DNo, shl, JHSHL from "_s + t.source.lineTable + u" where jhbh = :no order by id"_s,
        {{u"no"_s, sourceNo}});
    for (const TRow &l : source.rows) {
        const double open = l.value(2).toDouble() - l.value(3).toDouble();
        if (open <= 0)
            continue;
        const QString bm = l.value(0).toString().trimmed(), dno = l.value(1).toString().trimmed();
        lines.changes << TChange{TChange::Insert,
                                 {{u"DNo"_s, QString::number(lines.changes.size() + 1)}, {u"bm"_s, bm},
                                  {u"shl"_s, open}, {u"jj"_s, 1}, {u"jj2"_s, 1}, {u"jj3"_s, 1}, {u"zk"_s, 0},
                                  {u"lldNo"_s, sourceNo}, {u"LDNo"_s, dno}},
                                 {},
                                 {}};
        r.taken.insert(RowMark::LineKey(sourceNo, bm, dno), RowMark::Of(l.value(3)));
    }
    r.lines = lines;
    return r;
}

void TestTwoClerks::bothTakeOneSourceLine_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("clerkFirst");
    for (int i = 0; i < PurchaseTakeOvers; ++i)
        for (bool clerkFirst : {true, false})
            QTest::addRow("%s, %s saves first", TakeOvers()[size_t(i)].name,
                          clerkFirst ? "the clerk" : "the other workstation")
                << i << clerkFirst;
    for (bool clerkFirst : {true, false})
        QTest::addRow("%s, %s saves first", TakeOvers()[size_t(PurchaseOrderTakeOver)].name,
                      clerkFirst ? "the clerk" : "the other workstation")
            << PurchaseOrderTakeOver << clerkFirst;
}

// Two clerks take one source's open lines at the same moment: both pickers
// offer the whole open quantity, then both save. The first save goes in; the
// second is refused with «来源单据<号>已被其他用户修改，请重新选取。», writes
// nothing, and (a window) keeps its lines. A fresh pick then offers what is
// still open. The three-tier purchase order's save on the server takes the
// order lines it picked as a receipt does: saved first, the receipt after it
// is refused; saved after a receipt, it is.
void TestTwoClerks::bothTakeOneSourceLine()
{
    QFETCH(int, kind);
    QFETCH(bool, clerkFirst);
    const TTakeOver &t = TakeOvers()[size_t(kind)];
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const auto [sourceNo, shownNo] = t.source.make(f);
    TADOConnection other(u"other workstation"_s, f.Program().DatabaseFile());
    const TSaveRequest otherTake = otherWorkstationTake(other, t, sourceNo);
    QVERIFY(otherTake.lines && !otherTake.lines->changes.isEmpty());
    f.As(Clerk);
    TWindow *w = t.open(f);
    rec.Clear();
    t.take(w, shownNo);
    const int taken = t.lines(w);
    QVERIFY2(taken > 0, qPrintable(rec.Texts().join(u" | ")));
    if (t.finish)
        t.finish(w);
    QStringList tables = t.tables;
    tables << t.source.table << t.source.lineTable;
    if (clerkFirst) {
        rec.Clear();
        w->SpeedButton5Click();
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        const QString before = f.Dump(tables);
        const TSaveResult r = PostSave(other, otherTake);
        QVERIFY2(r.IsRefused(), qPrintable(r.reason));
        QCOMPARE(r.reason, RowMark::SourceChangedText(sourceNo));
        QCOMPARE(f.Dump(tables), before);
        return;
    }
    const TSaveResult r = PostSave(other, otherTake);
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    const QString before = f.Dump(tables);
    rec.Clear();
    w->SpeedButton5Click();
    QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(rec.Messages().first().text, RowMark::SourceChangedText(shownNo));
    QCOMPARE(f.Dump(tables), before);
    QVERIFY(w->IsEditing());
    QCOMPARE(t.lines(w), taken);
}

void TestTwoClerks::cancelAfterRefusedSave_data()
{
    ownSecondAction_data();
}

// The second clerk's save is refused (the first saved meanwhile); 取消 takes
// the stored document and its mark, so her next 编辑 begins from it and saves,
// without reopening the window (some windows have no 刷新).
void TestTwoClerks::cancelAfterRefusedSave()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.first);
    TWindow *a = fam.open(f, no);
    f.As(fam.second);
    TWindow *b = fam.open(f, no);
    Press(b, TPress::Edit);
    QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));

    f.As(fam.first);
    Press(a, TPress::Edit);
    QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(a, 0, u"70"_s);
    Press(a, TPress::Save);
    QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 0), u"70"_s));

    f.As(fam.second);
    fam.type(b, 0, u"60"_s);
    rec.Clear();
    Press(b, TPress::Save);
    saysChanged(rec, f.Mark(fam.table, fam.key, no), fam.first);
    QVERIFY(b->IsEditing());

    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(b, TPress::Cancel);
    QVERIFY(!b->IsEditing());
    QVERIFY2(same(fam.typed(b, 0), u"70"_s), qPrintable(fam.typed(b, 0)));
    rec.Clear();
    Press(b, TPress::Edit);
    QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(b, 0, u"60"_s);
    Press(b, TPress::Save);
    QVERIFY2(!b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 0), u"60"_s));
}

void TestTwoClerks::deletedMeanwhile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("editing");   // 保存 of an edit begun before (else 编辑)
    for (const TFamily &fam : Families())
        if (fam.full && fam.voids) {
            QTest::addRow("%s: 编辑", fam.name) << QString::fromLatin1(fam.name) << false;
            QTest::addRow("%s: 保存", fam.name) << QString::fromLatin1(fam.name) << true;
        }
}

// Another user deletes the document the window shows: 编辑, or the save of an
// edit begun before, says that another user deleted it (never that there is
// no such document, which reads as the clerk's own mistake); nothing is
// written and the window keeps what was typed.
void TestTwoClerks::deletedMeanwhile()
{
    QFETCH(QString, family);
    QFETCH(bool, editing);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    if (editing) {
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        fam.type(w, 0, u"60"_s);
    }
    f.db().Execute(u"delete from "_s + fam.table + u" where cast("_s + fam.key + u" as varchar(20)) = :no"_s,
                   {{u"no"_s, no}});
    const QString after = f.Dump(fam.tables);
    rec.Clear();
    Press(w, editing ? TPress::Save : TPress::Edit);
    const QStringList texts = rec.Texts();
    QVERIFY2(rec.Messages().size() == 1, qPrintable(texts.join(u" | ")));
    QCOMPARE(texts.first(), RowMark::DocDeletedText());
    QCOMPARE(rec.Messages().first().caption, u"提示"_s);
    QCOMPARE(f.Dump(fam.tables), after);
    QCOMPARE(w->IsEditing(), editing);
    if (editing)
        QVERIFY2(same(fam.typed(w, 0), u"60"_s), qPrintable(fam.typed(w, 0)));
}

QTEST_MAIN(TestTwoClerks)
#include "tst_twoclerks.moc"
