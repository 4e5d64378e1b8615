// The receipt window together with the real goods picker and the real transfer
// dialogs: goods and order lines reach the window through the same paths a
// clerk uses, and the receipt is saved with the order's open quantities.

#include "../purchasing_docwindow/docwindowtest.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoquery.h"
#include "platform/grid/dbgrideh.h"
#include "purchasing/doctarget.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/transfer/wtransfer.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace DocTest;
using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

QStringList receiptLines(const QString &no)
{
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain,
                                           u"select DNo,bm,shl,lldshl,lldNO,LDNo,jj from wwl_jhd_main where jhbh=:no "
                                           "order by DNo"_s,
                                           {{u"no"_s, no}});
    QStringList out;
    for (const TRow &r : rs.rows)
        out << QStringList{r[0].toString(), r[1].toString(), QString::number(r[2].toDouble()),
                           QString::number(r[3].toDouble()), r[4].toString(), r[5].toString(),
                           QString::number(r[6].toDouble())}
                   .join(':');
    return out;
}

} // namespace

class TestPurchaseChain : public QObject {
    Q_OBJECT

private slots:
    void receiptFromPickerAndOrder()
    {
        TDocProgram p;
        RegisterGoodsPicker();   // the real picker in place of the fixture's
        // An audited order: 10 of G1 of which an earlier receipt took 3, 4 of G3.
        p.SeedDoc(u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s, u"Y"_s, u"N"_s, u"MG002"_s,
                  {u"G1:10:1.2"_s, u"G3:4:0.3"_s});
        p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, u"SH24050001"_s, u"Y"_s, u"N"_s, u"MG002"_s, {u"G1:3:1.2"_s});
        p.Exec(u"update wwl_jhd_main set lldNO='DH24050001', LDNo='1', lldshl=10 where jhbh='SH24050001'"_s);
        p.Exec(u"update wwl_lld_main set JHSHL=3 where jhbh='DH24050001' and bm='G1'"_s);
        p.Exec(u"update wwl_main set HPZTai='N' where bm='G3'"_s);   // not offered by the picker

        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        w.SpeedButton1Click();
        w.BitBtn1Click();
        w.BitBtn2Click();
        w.BitBtnBBClick();

        // The picker lists the audited goods; choosing the first row delivers it
        // and takes it off the list, so the next choice is the next goods.
        QStringList listed;
        WhenModal<Twlmain1>([&listed](Twlmain1 *picker) {
            TADOQuery *q = picker->Query();
            for (int r = 0; r < q->RecordCount(); ++r)
                listed << q->Value(r, u"bm"_s).toString();
            picker->DBGridEh1->setCurrentIndex(picker->DBGridEh1->model()->index(0, 0));
            picker->BtnSelectClick();
            picker->BtnSelectClick();
            picker->BtnExitClick();
        });
        w.SpeedButton13Click();
        QCOMPARE(listed, (QStringList{u"G1"_s, u"G2"_s}));
        QCOMPARE(w.CDM->RecordCount(), 2);
        QCOMPARE(w.CDM->Value(0, u"bm"_s).toString(), u"G1"_s);
        QCOMPARE(w.CDM->Value(1, u"bm"_s).toString(), u"G2"_s);
        QCOMPARE(w.CDM->Value(1, u"jj2"_s).toDouble(), 0.8);
        QCOMPARE(w.CDM->Value(1, u"shl"_s).toDouble(), 1.0);

        // The order list offers the audited open order; its line dialog hands
        // both open lines to the receipt, the first with its open quantity.
        int offered = -1;
        WhenModal<TTransferListForm>([&offered](TTransferListForm *list) {
            offered = list->DBGridEh1->model()->rowCount();
            WhenModal<TTransferLineForm>([](TTransferLineForm *lines) {
                QVERIFY(lines->BitBtn1->isEnabled());
                lines->TakeSourceLine();
                lines->TakeSourceLine();
                lines->TakeSourceLine();   // the view is empty: nothing more
                lines->BitBtn2->click();
            });
            list->ChooseSourceDoc();
        });
        w.BitBtn4Click();
        QCOMPARE(offered, 1);
        QCOMPARE(w.CDM->RecordCount(), 4);
        QCOMPARE(w.HeaderText(u"ZRDH"_s), u"DH24050001"_s);

        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        const QString no = EngineNo(u"SH"_s, 1);
        QCOMPARE(receiptLines(no), (QStringList{u"1:G1:1:0:::1.5"_s, u"2:G2:1:0:::0.5"_s,
                                                u"3:G1:7:10:DH24050001:1:1.2"_s, u"4:G3:4:4:DH24050001:2:0.3"_s}));

        // The order's lines are now fully received: it is complete.
        QCOMPARE(Scalar(u"select JHSHL from wwl_lld_main where jhbh='DH24050001' and bm='G1'"_s).toDouble(), 10.0);
        QCOMPARE(Text(u"select Falt from wwl_lld_top where jhbh='DH24050001'"_s), u"T"_s);
        w.close();
    }

    void transferTakesNothingWithoutAnEditingReceipt()
    {
        TDocProgram p;
        p.SeedDoc(u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s, u"Y"_s, u"N"_s, u"MG002"_s, {u"G1:10:1.2"_s});
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();   // browsing, not editing
        bool takeEnabled = true;
        WhenModal<TTransferListForm>([&takeEnabled](TTransferListForm *list) {
            WhenModal<TTransferLineForm>([&takeEnabled](TTransferLineForm *lines) {
                takeEnabled = lines->BitBtn1->isEnabled();
                lines->TakeSourceLine();
                lines->BitBtn2->click();
            });
            list->ChooseSourceDoc();
        });
        PurchaseDocs::RunTransfer(PurchaseDocs::TTransferKind::OrderToReceipt, &w);
        QVERIFY(!takeEnabled);
        QCOMPARE(w.CDM->RecordCount(), 0);
        w.close();
    }
};

QTEST_MAIN(TestPurchaseChain)
#include "tst_purchasechain.moc"
