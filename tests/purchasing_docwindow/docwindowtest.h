/*
 * Sets up and inspects the state that the purchase window tests run against. Building a
 * TDocProgram seeds master data, grants rights, logs a user in and installs the fakes, after which
 * a test creates its window and clicks through it. The pick dialogs and the goods opener read
 * PickAnswers and PickedGoods at the moment they are called, so a test can change them between two
 * clicks. Those two values are statics that outlive a test program, so the constructor sets them
 * afresh. Scalar, Text and Dump then read back what the windows wrote.
 */
#pragma once
// The purchase-chain document windows under test: a program folder with its
// database, a logged-in user with rights, master data to pick from, pick lists
// and a goods picker that answer without windows, and the database read back.

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "testsupport.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QStringList>

namespace DocTest {

// The pick lists answer with what the test put here (name, code, extra).
inline QHash<QString, QStringList> &PickAnswers()
{
    static QHash<QString, QStringList> a;
    return a;
}

class TFakePick : public QDialog {
public:
    explicit TFakePick(QString kind) : m_kind(std::move(kind)) {}
    int exec() override
    {
        // Three empty texts are appended so that v[0] to v[2] exist for short and unknown answers.
        // The supplier answer of two texts becomes name, code, empty; a kind without an answer
        // yields three empty texts and is still accepted.
        const QStringList v = PickAnswers().value(m_kind) + QStringList{QString(), QString(), QString()};
        SetPickResult(v[0], v[1], v[2]);
        return Accepted;
    }

private:
    QString m_kind;
};

// The goods the fake picker hands over next.
inline QString &PickedGoods()
{
    static QString g = QStringLiteral("G1");
    return g;
}

// Delivers the chosen goods record to every open document window, as the
// goods picker does: a new line with the goods' name, unit and three prices.
inline void InstallFakes()
{
    for (const char *kind : {"GetGYSName", "GetJbrUserName", "GetBBName", "GetShuiBieName", "GetfukuanName",
                             "GetSongHuoName"}) {
        // The factory lambda runs long after this loop has ended, so it captures its own copy of
        // the kind.
        const QString k = QLatin1String(kind);
        RegisterPickKind({k, QString(), false, [k]() -> QDialog * { return new TFakePick(k); }});
    }
    GoodsPick::SetPickerOpener([](QWidget *) {
        const TResultSet goods = TADOQuery::Fetch(
            fm_data->ADOMain, QStringLiteral("select bm,mcxh,gg,dw,InPrice,OutPrice,Price from wwl_main where bm=:bm"),
            {{QStringLiteral("bm"), PickedGoods()}});
        if (goods.rows.isEmpty())
            return;
        const TRow &g = goods.rows[0];
        for (int code : GoodsPick::DeliveryOrder()) {
            TGoodsReceiver *r = GoodsPick::Receiver(code);
            if (!r || !r->GoodsLineDataSet())
                continue;
            // The indexes follow the column order of the select above: InPrice goes to jj,
            // OutPrice to jj2 and Price to jj3. G1 therefore arrives with 1.5, 2.5 and 3.5,
            // quantity 1 and zk 0.
            r->GoodsLineDataSet()->AppendRecord({{QStringLiteral("jhbh"), r->GoodsHeaderText(QStringLiteral("jhbh"))},
                                                 {QStringLiteral("bm"), g[0]},
                                                 {QStringLiteral("mcxh"), g[1]},
                                                 {QStringLiteral("gg"), g[2]},
                                                 {QStringLiteral("dw"), g[3]},
                                                 {QStringLiteral("jj"), g[4]},
                                                 {QStringLiteral("jj2"), g[5]},
                                                 {QStringLiteral("jj3"), g[6]},
                                                 {QStringLiteral("zk"), QStringLiteral("0")},
                                                 {QStringLiteral("shl"), QStringLiteral("1")}});
        }
    });
}

inline void Login(const QString &code, const QString &name = QStringLiteral("测试员"))
{
    // Fields not named here, such as AmountFormat, keep what an earlier test left in them, so a
    // test that changes one has to put it back itself.
    TLoginState &s = LoginState();
    s.LoginUserCode = code;
    s.LoginUserName = name;
    s.LoginDate = QDate::currentDate().toString(Qt::ISODate);
    s.RightJJ = QStringLiteral("Y");
    s.RightJE = QStringLiteral("Y");
    s.RightPRP = QStringLiteral("Y");
    s.RightEXE = QStringLiteral("Y");
}

// flags: DSP ADP EDP ZFP DLP SHP PRP JJ JE EXE
inline void Grant(TTestProgram &p, const QString &user, int funcId, const QString &flags = QStringLiteral("YYYYYYYYYY"))
{
    // The flags are taken by position and must number exactly ten, one for each flag column of the
    // insert. "YYNYYYYYYY" withholds EDP, the third.
    QStringList v;
    for (QChar c : flags)
        v << QStringLiteral("'%1'").arg(c);
    // Deleting first makes a second grant replace the first, which lets a test narrow the full
    // rights the constructor gave.
    p.Exec(QStringLiteral("delete from wwl_user1 where bm='%1' and F_ID='%2'").arg(user).arg(funcId));
    p.Exec(QStringLiteral("insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) values('%1','%2',%3)")
               .arg(user)
               .arg(funcId)
               .arg(v.join(',')));
}

inline QVariant Scalar(const QString &sql, const QVariantMap &params = {})
{
    return fm_data->ADOMain.Scalar(sql, params);
}

inline QString Text(const QString &sql, const QVariantMap &params = {})
{
    // NULL and an empty text both come back empty, so a test that must tell them apart cannot use
    // this.
    const QVariant v = Scalar(sql, params);
    return v.isNull() ? QString() : v.toString();
}

// Every row of the tables of the chain, to prove that a refusal changed nothing.
inline QString Dump()
{
    QStringList out;
    for (const char *t : {"wwl_jhd_top", "wwl_jhd_main", "wwl_thd_top", "wwl_thd_main", "wwl_lld_top", "wwl_lld_main",
                          "wwl_xsd_top", "wwl_xsd_main", "wwl_xsthd_top", "wwl_xsthd_main", "wwl_main"}) {
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, QStringLiteral("select * from ") + QLatin1String(t), {});
        QStringList lines;
        for (const TRow &r : rs.rows) {
            QStringList cells;
            // NULL is spelled out so that a change between NULL and an empty text shows up in the
            // comparison.
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            lines << cells.join('|');
        }
        // The select has no order, so the rows are sorted as text to make two dumps of the same
        // data equal.
        lines.sort();
        out << QLatin1String(t) << lines;
    }
    return out.join('\n');
}

// The number the engine gives the n-th document of a prefix this month.
inline QString EngineNo(const QString &prefix, int n)
{
    // The counter is padded to four digits: prefix SH with n = 1 gives SH24050001 in May 2024.
    return prefix + QDate::currentDate().toString(QStringLiteral("yyMM")) + QString::number(n).rightJustified(4, '0');
}

// A program with master data, a logged-in user holding every right of the
// three windows, and the fake picks.
class TDocProgram : public TTestProgram {
public:
    explicit TDocProgram(const QString &user = QStringLiteral("MG002"))
    {
        DataModule();
        // The two suppliers are filled differently on purpose of the defaults test: S001 has a
        // payment term and a tax but no shipping method, S002 has a shipping method and nothing
        // else.
        Seed({QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw,InPrice,OutPrice,Price,HPZTai) values "
                             "('G1','螺丝','M3','个',1.5,2.5,3.5,'Y'),('G2','螺母','M3','个',0.5,0.8,1,'Y'),"
                             "('G3','垫片','M3','片',0.1,0.2,0.3,'Y')"),
              QStringLiteral("insert into wwl_gys_main(bm,mc,fkid,fkbz,shid,shbz,sbid,sbmc,sblv) values "
                             "('S001','宏达五金',2,'月结30天',NULL,NULL,1,'增值税',17),"
                             "('S002','远东贸易',NULL,NULL,3,'快递',NULL,NULL,NULL)"),
              QStringLiteral("insert into wwl_yuangong(ygid,name) values (1,'张三'),(2,'李四')"),
              QStringLiteral("insert into wabibiehehuilv(bbid,bbcnname,bbru) values (1,'人民币',1),(2,'美元',7.1)"),
              QStringLiteral("insert into waShuiBie(sbid,sbmc,sblv) values (1,'增值税',17),(2,'免税',0)"),
              QStringLiteral("insert into wahuokuanfk(fkid,fkname,fkbz) values (1,'现金','现金'),(2,'月结','月结30天')"),
              QStringLiteral("insert into wasonghuo(shid,shbz) values (1,'送货'),(3,'快递')"),
              QStringLiteral("insert into wwl_user(bm,name) values ('MG002','测试员'),('MG003','别人')")});
        for (const QString &u : {QStringLiteral("MG002"), QStringLiteral("MG003"), QStringLiteral("MG417")})
            for (int id : {4003, 4004, 3000})
                Grant(*this, u, id);
        Login(user);
        InstallFakes();
        // Answers added by an earlier test, such as a payment term, would otherwise still be given
        // here.
        PickAnswers().clear();
        PickAnswers().insert(QStringLiteral("GetGYSName"), {QStringLiteral("宏达五金"), QStringLiteral("S001")});
        PickAnswers().insert(QStringLiteral("GetJbrUserName"), {QStringLiteral("张三"), QStringLiteral("1")});
        PickAnswers().insert(QStringLiteral("GetBBName"),
                             {QStringLiteral("人民币"), QStringLiteral("1"), QStringLiteral("1")});
        PickedGoods() = QStringLiteral("G1");
    }

    // A document stored as another workstation left it. lines: "bm:shl:jj" each.
    void SeedDoc(const QString &top, const QString &main, const QString &no, const QString &zt, const QString &zf,
                 const QString &maker, const QStringList &lines = {}, const QString &falt = QStringLiteral("F"))
    {
        // Table names cannot be bound as parameters, so they go in as text while the values are
        // bound. DinJin, fkid and shid are not set, so a document seeded here carries no payment
        // term.
        fm_data->ADOMain.Execute(QStringLiteral("insert into %1(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,ZRDH) "
                                                "values(:no,'2024-05-15','S001',1,:maker,1,1,:zt,:zf,:falt,'')")
                                     .arg(top),
                                 {{QStringLiteral("no"), no},
                                  {QStringLiteral("maker"), maker},
                                  {QStringLiteral("zt"), zt},
                                  {QStringLiteral("zf"), zf},
                                  {QStringLiteral("falt"), falt}});
        int dno = 0;
        for (const QString &l : lines) {
            // "G1:2:1.5" becomes goods G1, quantity 2 and price 1.5. A part left out is read as an
            // empty text or 0, and lines are numbered from 1 in list order.
            const QStringList f = l.split(':');
            fm_data->ADOMain.Execute(
                QStringLiteral("insert into %1(jhbh,DNo,bm,shl,zk,jj,jj2,jj3) values(:no,:dno,:bm,:shl,0,:jj,0,0)").arg(main),
                {{QStringLiteral("no"), no},
                 {QStringLiteral("dno"), QString::number(++dno)},
                 {QStringLiteral("bm"), f.value(0)},
                 {QStringLiteral("shl"), f.value(1).toDouble()},
                 {QStringLiteral("jj"), f.value(2).toDouble()}});
        }
    }
};

} // namespace DocTest
