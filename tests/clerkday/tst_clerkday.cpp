// A clerk's day through the real windows, in the order a new user works: log
// in by typing the code, look at the master data, make a purchase plan, an
// inquiry taken over from it, a lending and a consumables requisition with
// the real goods picker, audit each, print each to PDF and read the PDF's
// text back (the auditor, the print moment, the number once, formatted
// numbers, no internal names), export a grid to xlsx and read it back, and
// lay every window out at 1024×600: no visible control cut below what it
// needs, no grid showing fewer than five rows.
//
// The steps share one program and run in order; each says what it needs.
// ZUVO_PRINT_DIR=<folder> keeps the PDFs there, to look at.

#include "appserver.h"
#include "fakepick.h"
#include "readback.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/FormMain3.h"
#include "app/WFormMain.h"
#include "app/W_login.h"
#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "facilities/gate/gateforms.h"
#include "masterdata/wmain_gys.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridprint.h"
#include "platform/remote/socketconnection.h"
#include "platform/report/report.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/transfer/wtransfer.h"
#include "reports/serversummary.h"
#include "stock/wdanju_stock.h"
#include "stock/yhpdocwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

const QString Clerk = u"MG002"_s;
const QString ClerkName = u"张三"_s;

// Field names that must never reach paper or a workbook.
const QStringList InternalNames = {
    u"djlx"_s, u"DJID"_s,   u"ygid"_s,   u"Falt"_s,  u"jhbh"_s,    u"gy_bh"_s, u"user_name_bh"_s, u"bbid"_s,
    u"sbid"_s, u"LDNo"_s,   u"DNo"_s,    u"DNoJs"_s, u"lldNO"_s,   u"lldshl"_s, u"JHSHL"_s,       u"GysName"_s,
    u"JbrName"_s, u"ZdrName"_s, u"bbcnname"_s, u"mcxh"_s, u"shl"_s, u"jj"_s,  u"je"_s,           u"jejs"_s,
    u"bm_bh"_s, u"bm_name"_s, u"Mno"_s,  u"DBM"_s,   u"DNU"_s,     u"DJJ"_s,   u"DJE"_s,          u"Mshr"_s,
    u"zt"_s,   u"zf"_s,     u"auditor"_s, u"TOP"_s,  u"Main"_s,
};

QStringList internalNamesIn(const QString &text)
{
    QStringList found;
    for (const QString &n : InternalNames) {
        const QRegularExpression re(u"(?<![A-Za-z0-9_])"_s + QRegularExpression::escape(n) + u"(?![A-Za-z0-9_])"_s);
        if (re.match(text).hasMatch())
            found << n;
    }
    return found;
}

// Opens the real goods picker from the window's "增行 &+" and chooses the goods.
template <typename W>
bool PickGoods(W &w, const QStringList &codes)
{
    bool all = true;
    WhenModal<Twlmain1>([&](Twlmain1 *picker) {
        for (const QString &code : codes) {
            if (!picker->Query()->Locate(u"bm"_s, code))
                all = false;
            else
                picker->BtnSelectClick();
        }
        picker->BtnExitClick();
    });
    w.SpeedButton13Click();
    return all;
}

// What a layout leaves of each visible control of root: the controls cut
// below what they need (a text wider than its box, a label or button smaller
// than its least size, a control reaching out of its parent) and the grids
// that show fewer than five rows.
QStringList layoutFaults(QWidget *root)
{
    QStringList faults;
    const auto all = root->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!w->isVisibleTo(root) || w->isWindow())
            continue;
        // Cells of grids and the inner parts of compound controls lay out themselves.
        bool inner = false;
        for (QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea *>(p) || qobject_cast<QToolBar *>(p) || qobject_cast<QDateEdit *>(p)
                || qobject_cast<QComboBox *>(p))
                inner = true;
        if (inner)
            continue;
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        if (QWidget *parent = w->parentWidget(); parent && !qobject_cast<QAbstractScrollArea *>(parent)
            && !QRect(QPoint(), parent->size()).contains(w->geometry()))
            faults << u"%1 out of its parent %2"_s.arg(name, parent->objectName());
        const QSize least = w->minimumSizeHint();
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const int need = e->fontMetrics().horizontalAdvance(e->text()) + 8;
            if (!e->text().isEmpty() && e->width() < need)
                faults << u"%1 cuts \"%2\" (%3 < %4)"_s.arg(name, e->text()).arg(e->width()).arg(need);
            if (e->height() < least.height())
                faults << u"%1 too low"_s.arg(name);
        } else if (qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)) {
            if (w->width() + 1 < least.width() || w->height() + 1 < least.height())
                faults << u"%1 cut (%2x%3 < %4x%5)"_s.arg(name)
                              .arg(w->width())
                              .arg(w->height())
                              .arg(least.width())
                              .arg(least.height());
        }
        if (auto *g = qobject_cast<TDBGridEh *>(w)) {
            const int rows = (g->viewport()->height() - g->FooterRowCount() * g->RowHeight()) / qMax(1, g->RowHeight());
            if (rows < 5)
                faults << u"%1 shows %2 rows"_s.arg(name).arg(rows);
            // Codes, numbers and dates are never cut (words may wrap or be elided).
            static const QRegularExpression code(u"^[\\x21-\\x7e]+$"_s);
            for (int c : g->VisibleColumns())
                for (int r = 0; r < qMin(g->RowCount(), 30); ++r) {
                    const QString t = g->DisplayText(r, c);
                    if (!code.match(t).hasMatch())
                        continue;
                    const int need = g->fontMetrics().horizontalAdvance(t) + 6;
                    if (g->ColumnWidth(c) < need) {
                        faults << u"%1 cuts \"%2\" (%3 < %4)"_s.arg(name, t).arg(g->ColumnWidth(c)).arg(need);
                        break;
                    }
                }
        }
    }
    return faults;
}

// The texts of a workbook's cells (shared strings and inline numbers), read
// with unzip from the file as written.
bool workbookTexts(const QString &file, QString &texts, QString &missing)
{
    QJsonArray rows;
    if (!ReadXlsx(file, rows, missing))
        return false;
    QStringList cells;
    for (const QJsonValue &row : std::as_const(rows))
        for (const QJsonValue &cell : row.toArray()) {
            const QJsonValue v = cell.toObject().value(u"v"_s);
            cells << (v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toVariant().toString());
        }
    texts = cells.join(u' ');
    return true;
}

} // namespace

class TestClerkDay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void typedLogin();
    void masterData();
    void plan();
    void inquiryByTransfer();
    void lending();
    void consumablesRequisition();
    void serverSummaryPrint();
    void exportReadBack();
    void layoutsAt1024x600_data();
    void layoutsAt1024x600();
    void controlsThatDoNothingAreNotOffered();

private:
    // Prints through print(), which previews a template of the shown window,
    // to <name>.pdf and answers the PDF's text (empty, the test skipped, when
    // pdftotext is missing).
    QString printed(const std::function<void()> &print, const QString &name);
    QString pdfDir() const
    {
        const QString keep = qEnvironmentVariable("ZUVO_PRINT_DIR");
        return keep.isEmpty() ? m_out.path() : keep;
    }
    void checkPaper(const QString &text, const QString &docNo, const QString &what);

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    QTemporaryDir m_out;
    QString m_planNo;
};

void TestClerkDay::initTestCase()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed({
        u"delete from wwl_comp"_s,
        u"insert into wwl_comp(comp,lxr,lxadd,lxtel,lxfax) values "
        "('华南精密机械有限公司','陈经理','深圳市宝安区工业大道18号','0755-27001234','0755-27005678')"_s,
        u"insert into wwl_user(bm,name,pass,Flat) values ('MG002','张三','123','N'),('MG003','李四','pw','N')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,ck,InPrice,OutPrice,Price,HPZTai) values "
        "('G1','螺丝','M3','个','原料仓',0.05,0.08,0.1,'Y'),('G2','螺母','M3','个','原料仓',1000,1200,1300,'Y'),"
        "('Y001','手套','布','双','易耗品仓',2.5,0,0,'Y'),('Y002','胶带','透明','卷','易耗品仓',4,0,0,'Y'),"
        "('HP2612000001','深沟球轴承','6204-2RS-C3','个','原料仓',12.5,13.75,15,'Y')"_s,
        u"insert into wwl_gys_main(bm,mc,lx,dh1,sbid,sbmc,sblv) values "
        "('S001','宏达五金','周先生','020-83331234',1,'增值税',17),('S002','远东贸易','吴小姐','021-1234',NULL,NULL,NULL)"_s,
        u"insert into wwl_yuangong(ygid,name) values (1,'王经办'),(2,'李四')"_s,
        u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values (1,'人民币',1),(2,'美元',7.1)"_s,
        u"insert into waShuiBie(sbid,sbmc,sblv) values (1,'增值税',17),(2,'免税',0)"_s,
        u"insert into wwl_bm(bmid,bm) values (1000,'行政部'),(1001,'生产部')"_s,
        u"insert into wwl_ck(ckid,ck) values (1000,'易耗品仓'),(1001,'原料仓')"_s,
    });
    GrantRights(fm_data->ADOMain, Clerk,
                {u"2000"_s, u"2002"_s, u"4001"_s, u"5003"_s, u"5004"_s, u"3003"_s, u"8009"_s, u"8015"_s,
                 u"8020"_s, u"802001"_s, u"7102"_s});
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Clerk, u"123"_s);
    for (const char *kind : {"GetGYSName", "GetJbrUserName", "GetBBName", "GetShuiBieName", "GetBuMen"})
        RegisterFakePick(QLatin1String(kind));
    FakePickAnswers().insert(u"GetGYSName"_s, {u"宏达五金"_s, u"S001"_s});
    FakePickAnswers().insert(u"GetJbrUserName"_s, {u"王经办"_s, u"1"_s});
    FakePickAnswers().insert(u"GetBBName"_s, {u"人民币"_s, u"1"_s, u"1"_s});
    FakePickAnswers().insert(u"GetBuMen"_s, {u"生产部"_s, u"1001"_s});
    RegisterGoodsPicker();   // the real picker
    QVERIFY(m_out.isValid());
    // The print templates delivered with the program, as a workstation has them.
    const QDir delivered(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report"_s);
    QVERIFY2(delivered.exists(), qPrintable(delivered.path()));
    QVERIFY(QDir().mkpath(Shell::ProgramDir() + u"Report"_s));
    for (const QString &f : delivered.entryList({u"*.rls"_s}, QDir::Files))
        QVERIFY(QFile::copy(delivered.filePath(f), Shell::ProgramDir() + u"Report/"_s + f));
}

void TestClerkDay::cleanupTestCase()
{
    SetReportOutputHook({});
    GoodsPick::SetPickerOpener({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

QString TestClerkDay::printed(const std::function<void()> &print, const QString &name)
{
    const QString file = pdfDir() + u"/"_s + name + u".pdf"_s;
    QString error;
    bool written = false;
    SetReportOutputHook([&](const Report::Job &job) {
        written = Report::WritePdf(job.document, file, &error);
        return true;
    });
    print();
    SetReportOutputHook({});
    if (!written) {
        qWarning("%s: no PDF written: %s", qPrintable(name), qPrintable(error));
        return {};
    }
    QString text, missing;
    if (!PdfText(file, text, missing))
        qWarning("%s", qPrintable(missing));
    return text;
}

// What every document print carries: the number once, the moment of printing
// with its time, the auditor, no internal name.
void TestClerkDay::checkPaper(const QString &text, const QString &docNo, const QString &what)
{
    QVERIFY2(!text.isEmpty(), qPrintable(what));
    QCOMPARE(text.count(docNo), 1);
    QVERIFY2(QRegularExpression(u"打印日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"_s).match(text).hasMatch(),
             qPrintable(text));
    QVERIFY2(QRegularExpression(u"审核：\\s*"_s + ClerkName).match(text).hasMatch(), qPrintable(text));
    QCOMPARE(internalNamesIn(text), QStringList());
}

// ---------------------------------------------------------------- login

void TestClerkDay::typedLogin()
{
    TMessageRecorder msgs;
    QString typed;
    bool passwordFocused = false;
    const bool ok = ShowLoginDialog([&](TWFMlogin *dlg) {
        dlg->ComboBox1->setFocus();
        QTest::keyClicks(dlg->ComboBox1, Clerk);
        typed = dlg->ComboBox1->currentText();
        QTest::keyClick(dlg->ComboBox1, Qt::Key_Return);
        passwordFocused = dlg->Edit2->hasFocus() || QApplication::focusWidget() == dlg->Edit2;
        dlg->Edit2->setText(u"123"_s);
        dlg->Button1Click();
        if (dlg->isVisible())
            dlg->reject();
    });
    // The typed code stays in the name box, Enter moves on to the password, and
    // the bare code logs in.
    // (the list may complete it to its "code.name")
    QVERIFY2(typed == Clerk || typed == Clerk + u"."_s + ClerkName, qPrintable(typed));
    QVERIFY(passwordFocused);
    QVERIFY(ok);
    // The day goes on as that clerk.
    SetTestClerk(Clerk, ClerkName, QDate::currentDate().toString(Qt::ISODate));
}

// ---------------------------------------------------------------- master data

void TestClerkDay::masterData()
{
    TMessageRecorder msgs;
    Twgongyingshang w;
    w.resize(1024, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TDBGridEh *grid = w.findChild<TDBGridEh *>();
    QVERIFY(grid);
    QCOMPARE(grid->model()->rowCount(), 2);
    // Its PDF is proposed under the list's title, the "/" of "客户/厂商资料" not a folder.
    QCOMPARE(Report::PdfFileName(u"客户/厂商资料"_s), u"客户_厂商资料.pdf"_s);
    QVERIFY(!Report::PdfFileName(u"借出\\还入单汇总表"_s).contains(u'\\'));
    w.close();
}

// ---------------------------------------------------------------- plan

void TestClerkDay::plan()
{
    TMessageRecorder msgs;
    Twdj_xsd w;
    w.resize(1024, 600);
    w.show();
    w.SpeedButton1Click();
    w.BitBtn1Click();
    w.BitBtn2Click();
    w.BitBtnBBClick();
    QVERIFY(PickGoods(w, {u"G1"_s, u"G2"_s}));
    QCOMPARE(w.CDM->RecordCount(), 2);
    w.CDM->SetValue(0, u"shl"_s, u"10"_s);
    w.CDM->SetValue(1, u"shl"_s, u"2"_s);
    w.SpeedButton5Click();
    QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
    m_planNo = w.DocNo();
    QVERIFY(m_planNo.startsWith(u"JH"_s));
    w.ShenHeYesClick();
    QCOMPARE(w.EditStatus->text(), u"已审核"_s);

    const QString text = printed([&] { w.NPrAClick(); }, u"plan"_s);
    if (text.isEmpty())
        QSKIP("no PDF text reader");
    checkPaper(text, m_planNo, u"plan"_s);
    QVERIFY2(text.contains(u"2,000.00"_s) || text.contains(u"2000.00"_s), qPrintable(text));   // 2 × 1000
    QVERIFY2(text.contains(u"华南精密机械有限公司"_s), qPrintable(text));

    // Un-audited, the print names no auditor any more.
    w.ShenHeNoClick();
    QCOMPARE(w.EditStatus->text(), u"未审核"_s);
    const QString again = printed([&] { w.NPrAClick(); }, u"plan-unaudited"_s);
    QVERIFY2(!QRegularExpression(u"审核：\\s*"_s + ClerkName).match(again).hasMatch(), qPrintable(again));
    w.ShenHeYesClick();
    w.close();
}

// ---------------------------------------------------------------- inquiry

void TestClerkDay::inquiryByTransfer()
{
    if (m_planNo.isEmpty())
        QSKIP("needs the plan");
    TMessageRecorder msgs;
    Twdj_xsthd w;
    w.resize(1024, 600);
    w.show();
    w.SpeedButton1Click();
    // A new inquiry starts with the currency and handler the plan last used.
    QCOMPARE(w.HeaderText(u"bbid"_s), u"1"_s);
    QCOMPARE(w.HeaderText(u"ygid"_s), u"1"_s);

    bool emptyOffered = true;
    WhenModal<TTransferListForm>([&](TTransferListForm *list) {
        WhenModal<TTransferLineForm>([&](TTransferLineForm *lines) {
            QVERIFY(lines->BitBtn1->isEnabled());
            lines->TakeSourceLine();
            lines->TakeSourceLine();
            emptyOffered = lines->BitBtn1->isEnabled();   // every line taken: nothing left to take
            lines->BitBtn2->click();
        });
        list->ChooseSourceDoc();
    });
    w.BitBtn4Click();
    QVERIFY(!emptyOffered);
    QCOMPARE(w.CDM->RecordCount(), 2);
    // 计划数量 shows as the quantities do before the inquiry is saved, and 来源行号 keeps its title whole.
    TDBGridEh *lines = w.DBGridEh1;
    QCOMPARE(w.CDM->Value(0, u"lldshl"_s).typeId(), int(QMetaType::Double));
    QCOMPARE(lines->DisplayText(0, lines->ColumnByField(u"lldshl"_s)),
             lines->DisplayText(0, lines->ColumnByField(u"shl"_s)));
    QVERIFY(lines->ColumnWidth(lines->ColumnByField(u"LDNo"_s))
            >= lines->fontMetrics().horizontalAdvance(u"来源行号"_s) + 8);
    QCOMPARE(w.HeaderText(u"ZRDH"_s), m_planNo);
    w.BitBtn2Click();
    w.SpeedButton5Click();
    QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
    const QString no = w.DocNo();
    QVERIFY(no.startsWith(u"XJ"_s));
    w.ShenHeYesClick();
    const QString text = printed([&] { w.NPrAClick(); }, u"inquiry"_s);
    if (text.isEmpty())
        QSKIP("no PDF text reader");
    checkPaper(text, no, u"inquiry"_s);
    QVERIFY2(text.contains(m_planNo), qPrintable(text));
    w.close();
}

// ---------------------------------------------------------------- lending

void TestClerkDay::lending()
{
    TMessageRecorder msgs;
    Twdj_jiechu w;
    w.resize(1024, 600);
    w.show();
    w.SpeedButton1Click();
    w.BitBtnBMClick();
    w.BitBtnBBClick();
    w.BitBtnJbrClick();
    QVERIFY(PickGoods(w, {u"G1"_s}));
    QCOMPARE(w.CDM->RecordCount(), 1);
    w.CDM->SetValue(0, u"shl"_s, u"24.1"_s);
    w.SpeedButton5Click();
    QVERIFY2(msgs.Texts().last().contains(u"成功"_s), qPrintable(msgs.Texts().join(u'|')));
    const QString no = w.DocNo();
    QVERIFY(no.startsWith(u"JJ"_s));
    w.ShenHeYesClick();
    const QString text = printed([&] { w.NPrAClick(); }, u"lending"_s);
    if (text.isEmpty())
        QSKIP("no PDF text reader");
    checkPaper(text, no, u"lending"_s);
    QVERIFY2(text.contains(u"生产部"_s), qPrintable(text));
    w.close();
}

// ---------------------------------------------------------------- consumables requisition

void TestClerkDay::consumablesRequisition()
{
    TMessageRecorder msgs;
    TwdjYHPSQ w;
    w.resize(1024, 600);
    w.show();
    w.SpeedButton1Click();
    for (const auto &[f, v] : {std::pair{u"Mshr"_s, u"王经办"_s}, {u"Mshrid"_s, u"1"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1"_s}})
        w.SetHeaderText(f, v);
    QVERIFY(!PickGoods(w, {u"G1"_s}));   // not listed: the consumables only
    QVERIFY(PickGoods(w, {u"Y001"_s}));
    QCOMPARE(w.CDD->RecordCount(), 1);
    w.CDD->SetValue(0, u"DNU"_s, u"3"_s);
    w.SpeedButton5Click();
    QVERIFY2(msgs.Saw(u"数据保存成功！"_s), qPrintable(msgs.Texts().join(u'|')));
    const QString no = w.DocNo();
    w.ShenHeYesClick();
    QCOMPARE(w.DBEditMZT->text(), u"已审核"_s);
    const QString text = printed([&] { w.NPrAClick(); }, u"requisition"_s);
    if (text.isEmpty())
        QSKIP("no PDF text reader");
    QVERIFY2(text.contains(no), qPrintable(text));
    QVERIFY2(QRegularExpression(u"打印日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"_s).match(text).hasMatch(),
             qPrintable(text));
    QCOMPARE(internalNamesIn(text), QStringList());
    w.close();
}

// ---------------------------------------------------------------- a report print

void TestClerkDay::serverSummaryPrint()
{
    TMessageRecorder msgs;
    TServerSummaryWindow w(ServerSummaries::Twhzb_churu);
    w.resize(1024, 600);
    w.show();
    w.DateTimePicker1->setDate(QDate::currentDate().addDays(-3));
    w.DateTimePicker2->setDate(QDate::currentDate());
    QVERIFY(w.BitBtn1Click());
    // The print as its preview shows it, written as PDF.
    TPrintDBGridEh *printer = w.SummaryGridPrinter();
    const QString file = pdfDir() + u"/7102.pdf"_s;
    QVERIFY(printer->WritePdf(file));
    QString text, missing;
    if (!PdfText(file, text, missing))
        QSKIP(qPrintable(missing));
    QVERIFY2(text.contains(u"华南精密机械有限公司"_s), qPrintable(text));
    const QString period = QDate::currentDate().addDays(-3).toString(u"yyyy/MM/dd"_s) + u" 至 "_s
        + QDate::currentDate().toString(u"yyyy/MM/dd"_s);
    QVERIFY2(text.contains(period), qPrintable(text));
    QVERIFY2(QRegularExpression(u"打印日期：\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"_s).match(text).hasMatch(),
             qPrintable(text));
    QVERIFY2(text.contains(u"生产部"_s), qPrintable(text));   // the lending of the day

    // "打 印 &P" previews it in a window that fits the screen, with "导出PDF".
    bool exportOffered = false;
    QRect shown;
    WhenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog *d) {
        exportOffered = d->findChild<QAction *>(u"actionExportPdf"_s) != nullptr;
        shown = d->geometry();
        d->reject();
    });
    w.BitBtn2Click();
    QVERIFY(exportOffered);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.contains(shown), qPrintable(u"%1x%2 on %3x%4"_s.arg(shown.width()).arg(shown.height())
                                                    .arg(screen.width()).arg(screen.height())));
    w.close();
}

// ---------------------------------------------------------------- export

void TestClerkDay::exportReadBack()
{
    TMessageRecorder msgs;
    Twdj_jiechu w;
    w.resize(1024, 600);
    w.show();
    QVERIFY(w.CDM->RecordCount() > 0);
    const QString file = m_out.path() + u"/lending.xlsx"_s;
    QString error;
    QVERIFY2(ExportGrid(*w.DBGridEh1, file, TExportFormat::Xlsx, false, error), qPrintable(error));
    QString texts, missing;
    if (!workbookTexts(file, texts, missing))
        QSKIP(qPrintable(missing.isEmpty() ? u"the workbook could not be read"_s : missing));
    for (const QString &caption : {u"货品编码"_s, u"货品名称"_s})
        QVERIFY2(texts.contains(caption), qPrintable(texts));
    QVERIFY2(texts.contains(u"G1"_s) && texts.contains(u"24.1"_s), qPrintable(texts));
    QCOMPARE(internalNamesIn(texts), QStringList());
    w.close();
}

// ---------------------------------------------------------------- layouts

void TestClerkDay::layoutsAt1024x600_data()
{
    QTest::addColumn<QString>("window");
    for (const char *w : {"plan", "inquiry", "lending", "consumables", "requisition", "pass", "notice", "partners",
                          "weekly plan", "goods picker"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestClerkDay::layoutsAt1024x600()
{
    QFETCH(QString, window);
    TMessageRecorder msgs;
    std::unique_ptr<QWidget> w;
    if (window == u"plan"_s)
        w = std::make_unique<Twdj_xsd>();
    else if (window == u"inquiry"_s)
        w = std::make_unique<Twdj_xsthd>();
    else if (window == u"lending"_s)
        w = std::make_unique<Twdj_jiechu>();
    else if (window == u"consumables"_s)
        w = std::make_unique<TwdjYHPSQ>();
    else if (window == u"requisition"_s)
        w = std::make_unique<TW_QG>();
    else if (window == u"pass"_s)
        w = std::make_unique<TB_FXTiao>();
    else if (window == u"notice"_s)
        w = std::make_unique<TE_YangBTong>();
    else if (window == u"weekly plan"_s)
        w = std::make_unique<TM_ZhShChJH>();
    else if (window == u"goods picker"_s)
        w = std::make_unique<Twlmain1>();
    else
        w = std::make_unique<Twgongyingshang>();
    // The MDI area of a 1024×600 screen: the frame, menu, tool bar and status bar take their share.
    w->resize(1018, 470);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    Shot(w.get(), u"layout-"_s + window);
    const QStringList faults = layoutFaults(w.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
    w->close();
}

// ---------------------------------------------------------------- dead controls

void TestClerkDay::controlsThatDoNothingAreNotOffered()
{
    TMessageRecorder msgs;
    // An empty pass list and an empty notice list show no state and offer no audit.
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<TGateWindow> w;
        if (kind == 0)
            w = std::make_unique<TB_FXTiao>();
        else
            w = std::make_unique<TE_YangBTong>();
        w->resize(1018, 470);
        w->show();
        QVERIFY(w->DBEdit10);
        QCOMPARE(w->DBEdit10->text(), QString());
        QVERIFY(!w->shenhe_yes->isEnabled());
        QVERIFY(!w->shenhe_no->isEnabled());
    }
    // With the hidden menus shown, 采购管理 → "询价单" (nothing built behind it)
    // is drawn disabled; the blank button of the side bar is not offered.
    TIniFile(m_prog->Dir() + u"ServerConfig.ini"_s).WriteString(u"Menu"_s, u"ShowHidden"_s, u"1"_s);
    {
        TWFmmain main;
        main.resize(1024, 600);
        main.show();
        QVERIFY(main.MenuItem(u"ZuvoD01"_s));
        QVERIFY(main.MenuItem(u"ZuvoD01"_s)->isVisible());
        QVERIFY(!main.MenuItem(u"ZuvoD01"_s)->isEnabled());
        TFormMain3 *centre = CreateControlCentre(&main);
        QVERIFY(centre);
        QVERIFY(!centre->SideButton(u"SpeedButton20"_s)->isEnabled());
        delete centre->Frame();
    }
    TIniFile(m_prog->Dir() + u"ServerConfig.ini"_s).WriteString(u"Menu"_s, u"ShowHidden"_s, u"0"_s);
}

QTEST_MAIN(TestClerkDay)
#include "tst_clerkday.moc"
