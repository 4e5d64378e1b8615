// Opening the purchase receipt window on a receipt of 500 lines: the window
// is built, shown (rights, newest document, its lines with their calculated
// amounts, the browse list of every receipt) and closed, again and again; then
// the same receipt is loaded again in the open window (previous/next), and the
// lines are renumbered and handed to the engine as an edit.
//
//   bench_docwindow [rounds] [receipts]
//
// rounds defaults to 20, receipts (in the browse list) to 2000.

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"
#include "purchasing/docwindow/wdanju.h"
#include "testsupport.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int Lines = 500;

void must(QSqlQuery &q)
{
    if (!q.exec())
        throw TDbError(q.lastError().text());
}

void fill(TADOConnection &conn, int receipts)
{
    QSqlDatabase db = conn.Database();
    conn.BeginTrans();
    QSqlQuery g(db), h(db), l(db);
    g.prepare("INSERT INTO wwl_main (bm, mcxh, gg, dw, InPrice, OutPrice, Price) VALUES (?, ?, '规格', '个', 1, 2, 3)");
    for (int i = 0; i < Lines; ++i) {
        g.bindValue(0, QStringLiteral("HP%1").arg(i, 6, 10, QChar('0')));
        g.bindValue(1, QStringLiteral("货品%1").arg(i));
        must(g);
    }
    h.prepare("INSERT INTO wwl_jhd_top (jhbh, rq, gy_bh, ygid, user_name_bh, bbid, sbid) "
              "VALUES (?, '2024-05-15', 'S001', 1, 'MG002', 1, 1)");
    l.prepare("INSERT INTO wwl_jhd_main (jhbh, DNo, bm, shl, zk, jj, jj2, jj3, je, je2, je3) "
              "VALUES (?, ?, ?, ?, 90, 1.25, 2.5, 3.75, 0, 0, 0)");
    for (int r = 1; r <= receipts; ++r) {
        const QString no = QStringLiteral("SH2405%1").arg(r, 4, 10, QChar('0'));
        h.bindValue(0, no);
        must(h);
        // The newest receipt is the big one; the others have two lines.
        const int n = r == receipts ? Lines : 2;
        for (int i = 0; i < n; ++i) {
            l.bindValue(0, no);
            l.bindValue(1, QString::number(i + 1));
            l.bindValue(2, QStringLiteral("HP%1").arg(i, 6, 10, QChar('0')));
            l.bindValue(3, 1 + i % 7);
            must(l);
        }
    }
    conn.CommitTrans();
}

double msPer(qint64 ns, int n)
{
    return n ? ns / 1e6 / n : 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int receipts = argc > 2 ? std::atoi(argv[2]) : 2000;

    TTestProgram program;
    program.DataModule();
    program.Exec(QStringLiteral("insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) "
                                "values('MG002','4003','Y','Y','Y','Y','Y','Y','Y','Y','Y','Y')"));
    TLoginState &s = LoginState();
    s.LoginUserCode = QStringLiteral("MG002");
    s.LoginUserName = QStringLiteral("测试员");
    s.RightJJ = s.RightJE = QStringLiteral("Y");
    Shell::SetMessageHook([](const Shell::MessageRecord &) { return QMessageBox::Yes; });
    program.Seed({QStringLiteral("insert into wwl_gys_main(bm,mc) values('S001','宏达五金')"),
                  QStringLiteral("insert into wwl_yuangong(ygid,name) values(1,'张三')"),
                  QStringLiteral("insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1,'人民币',1)"),
                  QStringLiteral("insert into wwl_user(bm,name) values('MG002','测试员')")});
    {
        // Filled on a connection of its own (the data module's may run on a thread of its own).
        TADOConnection bare(QStringLiteral("bench-fill"), program.DatabaseFile());
        fill(bare, receipts);
    }

    // Open, show and close the window.
    QElapsedTimer t;
    qint64 openNs = 0;
    int shownLines = 0;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        auto *w = new Twdj_jhd;
        w->show();
        shownLines = w->CDM->RecordCount();
        w->close();
        delete w;
        openNs += t.nsecsElapsed();
    }

    // In one open window: load the big receipt again (前单 then 后单), and
    // the renumbering and change sets of an edit that removes its first line.
    Twdj_jhd w;
    w.show();
    qint64 browseNs = 0;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        w.SpeedButton8Click();
        w.SpeedButton9Click();
        browseNs += t.nsecsElapsed();
    }
    t.start();
    w.SpeedButton2Click();
    w.CDM->SetRecNo(0);
    w.SpeedButton14Click();
    w.SpeedButton5Click();
    const qint64 saveNs = t.nsecsElapsed();
    const int savedLines = fm_data->ADOMain
                               .Scalar(QStringLiteral("select count(*) from wwl_jhd_main where jhbh=:no"),
                                       {{QStringLiteral("no"), w.DocNo()}})
                               .toInt();

    std::printf("receipt window, %d receipts in the browse list, newest with %d lines (%d shown)\n", receipts, Lines,
                shownLines);
    std::printf("  open + show + close      %8.2f ms per window (%d rounds)\n", msPer(openNs, rounds), rounds);
    std::printf("  two loads (prev, next)   %8.2f ms per pair\n", msPer(browseNs, rounds));
    std::printf("  edit: remove line, save  %8.2f ms (%d lines renumbered and stored)\n", saveNs / 1e6, savedLines);
    Shell::SetMessageHook({});
    return shownLines == Lines && savedLines == Lines - 1 ? 0 : 1;
}
