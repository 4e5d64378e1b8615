#pragma once
// The plan and inquiry windows under test: the program of the purchase-chain
// window tests with the rights of 5003 and 5004, documents seeded as another
// workstation left them, and the transfer dialogs driven without waiting.

#include "../purchasing_docwindow/docwindowtest.h"
#include "purchasing/doctarget.h"
#include "purchasing/docwindow/purchasedocwindow.h"
#include "purchasing/transfer/wtransfer.h"

#include <QLineEdit>

namespace PlanTest {

using namespace DocTest;

inline const QString Maker = QStringLiteral("MG002");
inline const QString Other = QStringLiteral("MG003");
inline const QString Supervisor = QStringLiteral("MG417");

class TPlanProgram : public TDocProgram {
public:
    explicit TPlanProgram(const QString &user = Maker) : TDocProgram(user)
    {
        if (Scalar(QStringLiteral("select count(*) from wwl_user where bm='MG417'")).toInt() == 0)
            Exec(QStringLiteral("insert into wwl_user(bm,name) values ('MG417','主管')"));
        for (const QString &u : {Maker, Other, Supervisor})
            for (int id : {5003, 5004})
                Grant(*this, u, id);
    }

    // A plan or inquiry header with lines "bm:shl:jj" (DNo 1..n); source lines
    // of an inquiry as "bm:shl:jj:plan:dno".
    void SeedDoc(const QString &top, const QString &main, const QString &no, const QString &zt, const QString &zf,
                 const QString &maker, const QStringList &lines, const QString &falt = QStringLiteral("F"),
                 const QString &falt2 = QStringLiteral("F"))
    {
        fm_data->ADOMain.Execute(
            QStringLiteral("insert into %1(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,Falt2,ZRDH) "
                           "values(:no,'2024-05-15','S001',1,:maker,1,1,:zt,:zf,:falt,:falt2,'')")
                .arg(top),
            {{QStringLiteral("no"), no},
             {QStringLiteral("maker"), maker},
             {QStringLiteral("zt"), zt},
             {QStringLiteral("zf"), zf},
             {QStringLiteral("falt"), falt},
             {QStringLiteral("falt2"), falt2}});
        int dno = 0;
        for (const QString &l : lines) {
            const QStringList f = l.split(':');
            fm_data->ADOMain.Execute(
                QStringLiteral("insert into %1(jhbh,DNo,bm,shl,zk,jj,jj2,jj3,lldNo,LDNo) "
                               "values(:no,:dno,:bm,:shl,0,:jj,0,0,:src,:ldno)")
                    .arg(main),
                {{QStringLiteral("no"), no},
                 {QStringLiteral("dno"), QString::number(++dno)},
                 {QStringLiteral("bm"), f.value(0)},
                 {QStringLiteral("shl"), f.value(1).toDouble()},
                 {QStringLiteral("jj"), f.value(2).toDouble()},
                 {QStringLiteral("src"), f.size() > 3 ? QVariant(f[3]) : QVariant()},
                 {QStringLiteral("ldno"), f.size() > 4 ? QVariant(f[4]) : QVariant()}});
        }
    }
};

// Takes over line `row` of the open lines of a source document into the open
// target window of the transfer, as "选  取 &Y" does; qty, when given, is then
// typed over the quantity taken.
inline bool TakeOver(PurchaseDocs::TTransferKind kind, const QString &sourceNo, int row, const QString &qty = {})
{
    const TTransferConsts &c = Transfer::Consts(kind);
    TTransferLineForm lines(c, sourceNo, nullptr);
    lines.show();
    TADOQuery *view = lines.View();
    if (!view->Active() || row >= view->RecordCount() || !lines.Target())
        return false;
    view->SetRecNo(row);
    TClientDataSet *target = lines.Target()->LinesDataSet();
    const int before = target->RecordCount();
    lines.TakeSourceLine();
    if (target->RecordCount() != before + 1)
        return false;
    if (!qty.isEmpty())
        target->SetValue(before, QStringLiteral("shl"), qty);
    lines.close();
    return true;
}

// Starts a new document with supplier, handler and currency picked.
inline void AddDocument(TPurchaseDocWindow &w)
{
    w.SpeedButton1Click();
    w.BitBtn1Click();
    w.BitBtn2Click();
    w.BitBtnBBClick();
}

inline double Num(const QString &sql, const QVariantMap &params = {})
{
    return Scalar(sql, params).toDouble();
}

} // namespace PlanTest
