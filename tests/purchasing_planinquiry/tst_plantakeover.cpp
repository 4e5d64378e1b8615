// Several workstations take over the same plan lines at once: whatever the
// interleaving, each plan line's JHSHL ends as the summed quantity of the
// non-void inquiry lines taken from it, and its flags follow. Two processes
// save and void inquiries against one plan on one database file. A save whose
// plan line another process took from since the pick is refused, and the
// workstation picks again, as a clerk does.

#include "core/datamodule.h"
#include "enginechain.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/rowmark.h"

#include <QProcess>
#include <QtTest>

using K = TPurchaseDocKind;

namespace {

// One workstation: `count` inquiries, each taking 1 of both plan lines; every
// third is voided again right after.
int takeOver(const QString &databaseFile, const QString &planNo, int count)
{
    Tfm_data dm(databaseFile);
    fm_data = &dm;
    const QString changed = RowMark::SourceChangedText(planNo);
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        QString number;
        for (;;) {
            TDocEdit doc(K::Inquiry, QString(), dm.ADOMain);
            doc.Top.AppendRecord({{"jhbh", QStringLiteral("自动编号")},
                                  {"rq", QDate::currentDate().toString(Qt::ISODate)},
                                  {"ZRDH", planNo}});
            doc.AppendLine({"G1", 1, {}, 1}, planNo);
            doc.AppendLine({"G2", 1, {}, 2}, planNo);
            if (doc.Save(&number) == 0)
                break;
            // The other workstation took from the lines since the pick: pick again.
            if (doc.Answer.reason != changed || ++refused > 20 * count) {
                std::fprintf(stderr, "save %d failed: %s\n", i, qPrintable(doc.Answer.reason));
                return 1;
            }
        }
        if (i % 3 == 2) {
            const TSaveResult voided =
                VoidDeleteInquiryDoc("wwl_xsthd_top", "wwl_xsthd_main", "jhbh", number, planNo, EngineVoid);
            if (!voided) {
                std::fprintf(stderr, "void %d failed: %s\n", i, qPrintable(voided.reason));
                return 1;
            }
        }
    }
    fm_data = nullptr;
    return 0;
}

} // namespace

class TestPlanTakeOver : public QObject {
    Q_OBJECT

private slots:
    void concurrentTakeOversOfOnePlanLine()
    {
        const int perProcess = 12;   // 8 stay, 4 are voided
        TChain c;
        QCOMPARE(c.Add("P1", K::Plan, QDate::currentDate(), {{"G1", 30}, {"G2", 10}}), 0);
        c.Program().Exec(QStringLiteral("update wwl_xsd_top set zt='Y'"));
        QList<QProcess *> children;
        for (int i = 0; i < 2; ++i) {
            auto *p = new QProcess(this);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--take-over", c.Program().DatabaseFile(), c.No("P1"), QString::number(perProcess)});
            children << p;
        }
        for (QProcess *p : children) {
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QCOMPARE(fm_data->ADOMain.Scalar("SELECT COUNT(*) FROM wwl_xsthd_top").toInt(), 2 * perProcess);
        const TResultSet lines = TADOQuery::Fetch(
            c.Conn(),
            "SELECT p.DNo, p.JHSHL, p.LLFalt, p.shl, (SELECT SUM(d.shl) FROM wwl_xsthd_main d JOIN wwl_xsthd_top t "
            "ON t.jhbh = d.jhbh WHERE COALESCE(t.zf, '') <> 'Y' AND d.lldNo = p.jhbh AND d.LDNo = p.DNo AND d.bm = p.bm) "
            "FROM wwl_xsd_main p ORDER BY p.DNo",
            {});
        QCOMPARE(lines.rows.size(), 2);
        for (const TRow &r : lines.rows) {
            QCOMPARE(r.value(1).toDouble(), 2.0 * (perProcess - perProcess / 3));
            QCOMPARE(r.value(1).toDouble(), r.value(4).toDouble());
        }
        QCOMPARE(lines.rows[0].value(2).toString(), QStringLiteral("0"));   // 16 of 30
        QCOMPARE(lines.rows[1].value(2).toString(), QStringLiteral("1"));   // 16 of 10
        QCOMPARE(fm_data->ADOMain.Scalar("SELECT Falt FROM wwl_xsd_top").toString(), QStringLiteral("F"));
    }

    // Lines shown for taking over from a plan that another workstation voids
    // before the inquiry or order is saved: the save fails and writes nothing.
    void takeOverFromAPlanVoidedMeanwhile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("inquiry") << int(K::Inquiry);
        QTest::newRow("order") << int(K::Order);
    }

    void takeOverFromAPlanVoidedMeanwhile()
    {
        QFETCH(int, kind);
        TChain c;
        QCOMPARE(c.Add("P1", K::Plan, QDate::currentDate(), {{"G1", 30}}), 0);
        QCOMPARE(c.Add("P2", K::Plan, QDate::currentDate(), {{"G2", 10}}), 0);
        QCOMPARE(c.Void("P1"), 0);
        const QStringList before = c.Dump();
        QCOMPARE(c.Add("X", K(kind), QDate::currentDate(), {{"G2", 4, "P2", 1}, {"G1", 4, "P1", 1}}, "P2"), 1);
        QCOMPARE(c.Dump(), before);
        QCOMPARE(c.Add("X", K(kind), QDate::currentDate(), {{"G2", 4, "P2", 1}}, "P2"), 0);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc >= 5 && qstrcmp(argv[1], "--take-over") == 0)
        return takeOver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    TestPlanTakeOver t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_plantakeover.moc"
