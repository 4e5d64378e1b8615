// Every print the windows offer, through the windows' own print menus: with
// the templates the program ships in Report/ and, with the folder empty, with
// the layout made from what the window shows. A print reads like the paper
// form (captions, company, partner, lines, totals, signatures) and never shows
// an internal field name. Every shipped template loads.
//
// ZUVO_PRINT_DIR=<folder> also writes each print there as a PDF, to look at.

#include "../purchasing_docwindow/docwindowtest.h"
#include "appserver.h"
#include "core/reportbridge.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/wmain_gys.h"
#include "masterdata/wmain_wl.h"
#include "platform/report/report.h"
#include "platform/shell/inifile.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridprint.h"
#include "readback.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "reports/serversummary.h"
#include "reports/reportconsts.h"
#include "reports/stockreports.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QStatusBar>
#include <QTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <functional>
#include <type_traits>

using namespace DocTest;
using namespace Qt::StringLiterals;

namespace {

// Opens the program's windows on seeded data, sets off their prints and exports, and reads what
// would reach paper. TPrintProgram seeds documents, goods, partners and rights and starts a server
// in the same process; TPaperProgram adds rows that show how dates and numbers are written. Most
// tests set a report output hook that collects the Report::Job, then look at its pages or write it
// as a PDF and read the text back. Grid prints go through the modal preview and file dialogs
// instead, which exportFromPreview() operates. The program object has to be built before a window
// opens, because the windows work on its data.
enum class Route { Receipt, Return, Order, PurchaseOrder, Goods, EngineeringGoods, Partners, Plan, Inquiry };

// Field names that must never reach paper.
const QStringList kInternalNames = {
    u"djlx"_s,  u"DJID"_s,     u"ygid"_s,    u"Falt"_s,   u"dh1"_s,      u"JONO"_s,     u"jhbh"_s,
    u"gy_bh"_s, u"user_name_bh"_s, u"zdr_bh"_s, u"QGDX_BH"_s, u"SYBMID"_s, u"bm_bh"_s,  u"bbid"_s,
    u"sbid"_s,  u"fkid"_s,     u"shid"_s,    u"LDNo"_s,   u"DNo"_s,      u"DNoJs"_s,    u"lldNO"_s,
    u"lldshl"_s, u"JHSHL"_s,   u"JHDateTime"_s, u"GysName"_s, u"JbrName"_s, u"ZdrName"_s, u"bbcnname"_s,
    u"mcxh"_s,  u"shl"_s,      u"jj"_s,      u"je"_s,     u"jejs"_s,     u"HSjejs"_s,   u"PO_NO"_s,
    u"C_Ri"_s,  u"Top_Y_Ri"_s, u"inprice"_s, u"outprice"_s, u"startnu"_s, u"depotup"_s, u"leibie"_s,
    u"fax1"_s,  u"adde"_s,     u"datet"_s,   u"HKPONO"_s, u"ZRDH"_s,     u"JianDanRQ"_s, u"DinJin"_s,
    u"Hj_Je"_s, u"POFalt"_s,   u"zt"_s,      u"zf"_s,     u"mc"_s,       u"bm"_s,
};

// The names among the printed words.
QStringList internalNamesIn(const QString &text)
{
    QStringList found;
    for (const QString &n : kInternalNames) {
        // The two lookarounds want the name to stand alone among ASCII letters, digits and
        // underscores: "zt" is found in "zt:" and in "zt状态" but not in "abzt1". Letter case is
        // ignored, so "JE" counts as "je".
        const QRegularExpression re(u"(?<![A-Za-z0-9_])"_s + QRegularExpression::escape(n) + u"(?![A-Za-z0-9_])"_s,
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(text).hasMatch())
            found << n;
    }
    return found;
}

// A program with one document of each kind, an order of the three-tier
// window served by an application server in-process, goods and partners,
// the company row, and the shipped templates in Report/ when asked.
class TPrintProgram : public TDocProgram {
public:
    explicit TPrintProgram(bool shipped)
    {
        // The company table is emptied first, so the row inserted next is the only company a
        // heading can show. The partner's telephone and contact set here are among the texts
        // prints_data() asks for.
        Seed({u"delete from wwl_comp"_s, u"insert into wwl_comp(comp,lxr,lxadd,lxtel,lxfax) values "
              "('华南精密机械有限公司','陈经理','深圳市宝安区工业大道18号','0755-27001234','0755-27005678')"_s,
              u"update wwl_gys_main set lx='周先生',dh1='020-83331234',fax1='020-83335678',adde='广州市白云区' "
              "where bm='S001'"_s,
              u"update wwl_main set leibie='标准件',startnu=100,depotup=500,depotdown=20"_s,
              u"update wwl_main set HPZTai='N' where bm='G3'"_s,
              u"update wwl_user set pass='pw', Flat='N' where bm='MG002'"_s,
              u"insert into Wwl_bm(bmid,bm) values (1000,'采购部'),(1001,'生产部')"_s,
              u"insert into P_CGD_Top(PO_NO,C_Ri,Top_Y_Ri,QGDX_BH,zdr_bh,ygid,bm_bh,SYBMID,bbid,sbid,fkid,shid,"
              "PO,bz,zt,zf,Falt) values ('PO24050001','2024-05-15','2024-05-30','S001','MG002',1,1000,1001,1,1,2,3,"
              "'HS-778','加急','N','N','F')"_s,
              u"insert into P_CGD_Main(PO_NO,BM,shl,jj,zk,Jshlh,Yao_Ri,POFalt) values "
              "('PO24050001','G1',4,777.25,0,1,'2024-05-30','0'),('PO24050001','G2',10,2.5,0,1,'2024-05-30','0')"_s});
        // The lines read item, quantity and price. G1 with 2 at 777.25 makes the amount of 1554.5
        // that the priced rows of prints_data() look for; the four documents after this one carry
        // the same lines.
        SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, u"SH24050001"_s, u"N"_s, u"N"_s, u"MG002"_s,
                {u"G1:2:777.25"_s, u"G2:10:0.8"_s});
        SeedDoc(u"wwl_thd_top"_s, u"wwl_thd_main"_s, u"TH24050001"_s, u"N"_s, u"N"_s, u"MG002"_s,
                {u"G1:2:777.25"_s, u"G2:10:0.8"_s});
        SeedDoc(u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s, u"N"_s, u"N"_s, u"MG002"_s,
                {u"G1:2:777.25"_s, u"G2:10:0.8"_s});
        SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, u"JH24050001"_s, u"N"_s, u"N"_s, u"MG002"_s,
                {u"G1:2:777.25"_s, u"G2:10:0.8"_s});
        SeedDoc(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050001"_s, u"N"_s, u"N"_s, u"MG002"_s,
                {u"G1:2:777.25"_s, u"G2:10:0.8"_s});
        // These function numbers also begin the names of the templates 4002.rls, 2000.rls,
        // 2002.rls, 5003.rls and 5004.rls in prints_data().
        for (int id : {4002, 2000, 2002, 5003, 5004})
            Grant(*this, u"MG002"_s, id);
        m_server = std::make_unique<TAppServer>(DatabaseFile());
        // Port 0 lets the system choose a free port, so test programs can run side by side. The
        // port actually chosen is then written to ServerConfig.ini.
        if (m_server->Listen(QHostAddress::LocalHost, 0)) {
            TIniFile ini(Dir() + u"ServerConfig.ini"_s);
            ini.WriteString(u"AppServer"_s, u"Address"_s, u"127.0.0.1"_s);
            ini.WriteString(u"AppServer"_s, u"Port"_s, QString::number(m_server->Port()));
            ini.WriteString(u"AppServer"_s, u"AutoStart"_s, u"0"_s);
            // Name and password have to match what the update of wwl_user above put into the
            // database.
            fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
        }
        if (shipped) {
            // The templates come from the source tree that the environment variable names, so it
            // has to be set for the rows with templates. Without shipped nothing is copied, and
            // prints() expects templateFound to be false.
            const QDir from(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report"_s);
            QDir().mkpath(Dir() + u"Report"_s);
            for (const QString &f : from.entryList(QDir::Files))
                QFile::copy(from.filePath(f), Dir() + u"Report/"_s + f);
        }
    }

private:
    // A member of the derived class is destroyed before the base class, so the server stops before
    // TDocProgram takes down what it serves from.
    std::unique_ptr<TAppServer> m_server;
};

// Opens the route's window and chooses its priced or unpriced preview.
void runPrint(Route route, bool priced)
{
    // Generic, because the window classes only need to have the same method names. It calls the
    // click methods directly and does not go through the menu actions.
    auto preview = [priced](auto &w) {
        w.resize(1100, 700);
        w.show();
        if (priced)
            w.NPrAClick();
        else
            w.NPrBClick();
    };
    switch (route) {
    case Route::Receipt: {
        // The window lives in the braces of its case and is gone when runPrint() returns; callers
        // look only at the job the hook has kept.
        Twdj_jhd w;
        preview(w);
        break;
    }
    case Route::Return: {
        Twdj_thd w;
        preview(w);
        break;
    }
    case Route::Order: {
        Twdj_lld w;
        preview(w);
        break;
    }
    case Route::Plan: {
        Twdj_xsd w;
        preview(w);
        break;
    }
    case Route::Inquiry: {
        Twdj_xsthd w;
        preview(w);
        break;
    }
    case Route::PurchaseOrder: {
        TW_PO w;
        preview(w);
        break;
    }
    case Route::Goods: {
        // The two goods windows are driven through their menu actions. A disabled QAction does
        // nothing when triggered, so a menu item wrongly switched off shows up in prints() as no
        // job at all.
        Twlmain w;
        w.resize(1100, 700);
        w.show();
        (priced ? w.NPrA : w.NPrB)->trigger();
        break;
    }
    case Route::EngineeringGoods: {
        TWmainEgGL w;
        w.resize(1100, 700);
        w.show();
        (priced ? w.NPrA : w.NPrB)->trigger();
        break;
    }
    case Route::Partners: {
        Twgongyingshang w;
        w.resize(1100, 700);
        w.show();
        // The partner list has a single print, so priced makes no difference on this route.
        w.NPrAClick();
        break;
    }
    }
}


// ---- one form of dates and numbers on paper, in PDF files and in workbooks

// The documents of TPrintProgram as a clerk's week leaves them: a goods model (规格) with
// a size in it, a quantity past a thousand, an amount past a thousand, a
// lending for the department summary, a roll of 透明胶带 in stock (胶 shares
// its glyph with a rare character in the print font), and the display formats
// the clerk's login got from the application server (two decimals each;
// prices and amounts grouped in thousands, quantities not).
class TPaperProgram : public TPrintProgram {
public:
    explicit TPaperProgram(bool shipped) : TPrintProgram(shipped)
    {
        // G2 now has 1250 pieces at 0.8, an amount of 1,000.00, so one line shows a quantity that
        // must stay ungrouped beside an amount that must be grouped. The time added to JianDanRQ
        // is for the "created" row of silentItems_data().
        Seed({u"update wwl_main set gg='1.0mm*1250' where bm='G1'"_s,
              u"update wwl_jhd_main set shl=1250 where jhbh='SH24050001' and bm='G2'"_s,
              u"update wwl_jhd_top set JianDanRQ='2024-05-15 09:30:00' where jhbh='SH24050001'"_s,
              u"insert into wwl_jiechu_top(jhbh,rq,bm_bh,bm_name,zf) values ('JC24050001','2024-05-16',1001,'生产部','N')"_s,
              u"insert into wwl_jiechu_main(jhbh,DNo,bm,shl,je) values ('JC24050001',1,'G1',1250,1698)"_s,
              u"insert into wwl_main(bm,mcxh,gg,dw,leibie,startnu,InPrice,HPZTai) "
              "values ('G9','透明胶带','48mm','卷','标准件',30,4.5,'Y')"_s});
        // Rights for the report windows that paperForms() and silentItems() open; the rows for
        // 7101 and 7150 grant their own later.
        for (int id : {7000, 7800, 7802, 7102})
            Grant(*this, u"MG002"_s, id);
        ResetReportViewStates();
        // Comes after the base constructor has started the server and set the credentials, since
        // the formats are fetched from there. paperForms() checks them before anything else, as
        // its expected numbers depend on them.
        LoadDisplayFormats();
    }
};

// A report window of the period May 2024 that has run its query.
template <typename W>
std::unique_ptr<W> shownReport(const TReportConsts &consts)
{
    auto w = std::make_unique<W>(consts);
    w->resize(1024, 600);
    w->show();
    // May 2024 takes in the seeded receipt of the 15th and the lending of the 16th.
    w->DateTimePicker1->setDate(QDate(2024, 5, 1));
    w->DateTimePicker2->setDate(QDate(2024, 5, 31));
    // Settled at compile time, so W needs the stock window's Check1 only when it is that window.
    if constexpr (std::is_same_v<W, TStockReportWindow>) {
        // A widget counts as visible only once its window is shown, so this test has to follow
        // show(). With the second box hidden the first holds the cut-off, and 1 May would leave
        // out the receipt of 15 May.
        if (!w->DateTimePicker2->isVisible())   // a cut-off: the period's last day
            w->DateTimePicker1->setDate(QDate(2024, 5, 31));
        // click() also emits clicked(), which setChecked() does not, so whatever the window ties
        // to a click runs as well. Check1 is null in windows without that box.
        if (w->Check1 && !w->Check1->isChecked())   // the summary's price class, clicked as a clerk does
            w->Check1->click();
    }
    // The query runs last, when the period and the price class are set.
    w->BitBtn1Click();
    return w;
}

// "导出PDF" of the print preview that opens next: writes file, and answers
// what the program then said.
QStringList exportFromPreview(const QString &file, const std::function<void()> &openPreview)
{
    TMessageRecorder msgs;
    // Both steps are arranged before the dialogs exist, since a modal dialog keeps its caller
    // waiting until it is closed. The step for the file dialog is nested because that dialog opens
    // from the preview's own action.
    WhenModal<QPrintPreviewDialog>([file](QPrintPreviewDialog *preview) {
        WhenModal<QFileDialog>([file](QFileDialog *d) {
            // Typed into the name box, as a clerk does (the dialog may still
            // be filling its list and would propose its own name again).
            d->setDirectory(QFileInfo(file).absolutePath());
            // fileNameEdit is the name box inside Qt's own file dialog. Where there is no such
            // box, selectFile() gets the whole path.
            if (auto *name = d->findChild<QLineEdit *>(u"fileNameEdit"_s))
                name->setText(QFileInfo(file).fileName());
            else
                d->selectFile(file);
            // Queued, so the dialog is accepted from its event loop after this step has returned,
            // not in the middle of it.
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        preview->findChild<QAction *>(u"actionExportPdf"_s)->trigger();
        // By now the export is over, and closing the preview lets openPreview() return.
        preview->reject();
    });
    // Only here do the dialogs open. The recorder was created before, so what the program says
    // during the export is collected.
    openPreview();
    return msgs.Texts();
}

// The text of the PDF file as a reader extracts it; empty when none can.
QString pdfText(const QString &file)
{
    QString text, missing;
    // The reason PdfText gives in missing is dropped; paperForms() takes an empty text as the sign
    // to skip the row.
    return PdfText(file, text, missing) ? text : QString();
}

} // namespace

// Rows name a route, a paper or an item as plain values, and the slot turns them into windows. The
// slots that open windows hold their program object as a local declared ahead of the windows, so
// it is destroyed after them.
class TestPrints : public QObject {
    Q_OBJECT

private slots:
    // Runs after every row, including one that stopped at a failed check. The hooks capture a
    // test's local list by reference, so they must not stay set for the next row.
    void cleanup() { SetReportOutputHook({}); }

    // Each file the program ships in Report/ is a template the report library
    // reads, and prints its print date (打印日期) on every page, empty or not.
    void shippedTemplatesLoad()
    {
        const QDir dir(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report"_s);
        const QStringList files = dir.entryList(QDir::Files);
        // A wrong folder lists no files and the loop would then pass without looking at anything;
        // the minimum of 11 prevents that.
        QVERIFY2(files.size() >= 11, qPrintable(files.join(u' ')));
        const QString printDate = u"打印日期："_s + QDate::currentDate().toString(u"yyyy/MM/dd"_s);
        for (const QString &f : files) {
            const Report::TemplateFile t = Report::LoadTemplateFile(dir.filePath(f));
            QVERIFY2(t.status == Report::TemplateFile::Ok, qPrintable(f + u": "_s + t.error));
            QVERIFY2(!internalNamesInCaptions(t.tpl), qPrintable(f));
            Report::Job job;
            QString error;
            // The input is empty, so the print date has to come from the template and the report
            // code, not from a window's data.
            QVERIFY2(Report::PrepareJob(dir.filePath(f), Report::Input(), Report::JobKind::Preview, job, &error),
                     qPrintable(f + u": "_s + error));
            for (const Report::Page &page : job.document.pages)
                QVERIFY2(page.Lines().join(u'\n').contains(printDate), qPrintable(f));
        }
    }

    void prints_data()
    {
        // The route is stored as int and cast back in prints(). texts holds what must appear on
        // paper; what must not appear is worked out in prints() from priced.
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("priced");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QStringList>("texts");

        const QStringList docCommon{u"华南精密机械有限公司"_s, u"供应厂商：宏达五金"_s, u"经办人：张三"_s,
                                    u"货品编码"_s, u"货品名称"_s, u"货品规格"_s, u"螺丝"_s, u"M3"_s};
        // Asked for only where a template is used. The layout made from the window's fields is not
        // held to units, totals or signatures.
        const QStringList docShipped{u"单位"_s, u"电话：020-83331234"_s, u"合计"_s, u"制单：测试员"_s, u"审核："_s};
        struct Doc {
            const char *name;
            Route route;
            const char *id;
            const char *title;
            const char *no;
            const char *dateLabel;
            const char *qty;
        };
        const Doc docs[] = {
            {"receipt", Route::Receipt, "4003", "采购收货单", "SH24050001", "收货日期", "收货数量"},
            {"return", Route::Return, "4004", "采购退货单", "TH24050001", "退货日期", "退货数量"},
            {"order", Route::Order, "3000", "采购订货单", "DH24050001", "订货日期", "订货数量"},
            {"plan", Route::Plan, "5003", "采购计划单", "JH24050001", "计划日期", "计划数量"},
            {"inquiry", Route::Inquiry, "5004", "采购询价单", "XJ24050001", "询价日期", "数量"},
        };
        for (const Doc &d : docs) {
            const QString title = QString::fromUtf8(d.title);
            const QStringList own{title, u"单据编号："_s + QLatin1String(d.no), QString::fromUtf8(d.dateLabel) + u"："_s,
                                  QString::fromUtf8(d.qty)};
            // Five documents, each with and without templates and each priced and unpriced, make
            // 20 rows.
            for (bool shipped : {true, false}) {
                const QStringList base = docCommon + own + (shipped ? docShipped : QStringList{});
                const QString kind = shipped ? u"template"_s : u"default layout"_s;
                // With a template the amount reads 1,554.50, in the layout made from the window
                // 1554.5; both are 2 times 777.25.
                QTest::addRow("%s priced, %s", d.name, qPrintable(kind))
                    << int(d.route) << true << shipped << QLatin1String(d.id) + u".rls"_s
                    << base + QStringList{u"777.25"_s, shipped ? u"1,554.50"_s : u"1554.5"_s, u"单价"_s, u"金额"_s};
                // The unpriced print has a template of its own, named with 01 after the number:
                // 4003.rls becomes 400301.rls. Where it is not found, the job has to carry that
                // name all the same.
                QTest::addRow("%s unpriced, %s", d.name, qPrintable(kind))
                    << int(d.route) << false << shipped << QLatin1String(d.id) + u"01.rls"_s << base;
            }
        }

        const QStringList poCommon{u"华南精密机械有限公司"_s, u"采购单号：PO24050001"_s, u"厂商名称：宏达五金"_s,
                                   u"采购员：张三"_s, u"采购部门：采购部"_s, u"货品编码"_s, u"货品名称"_s,
                                   u"采购数量"_s, u"螺丝"_s};
        for (bool shipped : {true, false}) {
            const QString kind = shipped ? u"template"_s : u"default layout"_s;
            const QStringList extra = shipped ? QStringList{u"采购单"_s, u"合计"_s, u"制单：测试员"_s, u"审核："_s}
                                              : QStringList{u"采购单"_s};
            // The order's line of 4 at 777.25 makes 3,109.00 with the template and 3109 without
            // it.
            QTest::addRow("purchase order priced, %s", qPrintable(kind))
                << int(Route::PurchaseOrder) << true << shipped << u"4002.rls"_s
                << poCommon + extra + QStringList{u"777.25"_s, shipped ? u"3,109.00"_s : u"3109"_s, u"单价"_s};
            QTest::addRow("purchase order unpriced, %s", qPrintable(kind))
                << int(Route::PurchaseOrder) << false << shipped << u"400201.rls"_s << poCommon + extra;

            const QStringList goods{u"华南精密机械有限公司"_s, u"货品编码"_s, u"货品名称"_s, u"货品规格"_s,
                                    u"螺丝"_s, u"垫片"_s, u"货品类别"_s, u"标准件"_s};
            QTest::addRow("goods list priced, %s", qPrintable(kind))
                << int(Route::Goods) << true << shipped << u"2000.rls"_s << goods + QStringList{u"单价1"_s, u"3.5"_s};
            QTest::addRow("goods list unpriced, %s", qPrintable(kind))
                << int(Route::Goods) << false << shipped << u"200001.rls"_s << goods;
            const QStringList engGoods{u"华南精密机械有限公司"_s, u"货品编码"_s, u"货品名称"_s, u"垫片"_s};
            // The engineering goods window prints with the same two templates as the goods list,
            // so a change to 2000.rls or 200001.rls has to suit both windows.
            QTest::addRow("engineering goods priced, %s", qPrintable(kind))
                << int(Route::EngineeringGoods) << true << shipped << u"2000.rls"_s << engGoods + QStringList{u"0.3"_s};
            QTest::addRow("engineering goods unpriced, %s", qPrintable(kind))
                << int(Route::EngineeringGoods) << false << shipped << u"200001.rls"_s << engGoods;
            // One row for each layout, because this window has no unpriced print.
            QTest::addRow("partner list, %s", qPrintable(kind))
                << int(Route::Partners) << true << shipped << u"2002.rls"_s
                << QStringList{u"华南精密机械有限公司"_s, u"厂商名称"_s, u"宏达五金"_s, u"远东贸易"_s, u"联系人"_s,
                               u"周先生"_s, u"电话1"_s, u"020-83331234"_s, u"地址"_s};
        }
    }

    // The print of each route: its own template (or the window's fields when
    // there is none), the captions a clerk reads, prices only where they
    // belong, no internal field name anywhere.
    void prints()
    {
        QFETCH(int, route);
        QFETCH(bool, priced);
        QFETCH(bool, shipped);
        QFETCH(QString, templateName);
        QFETCH(QStringList, texts);

        TPrintProgram program(shipped);
        TMessageRecorder msgs;
        QList<Report::Job> jobs;
        // With the hook set no preview has to be closed: runPrint() comes back and the job is in
        // the list.
        SetReportOutputHook([&jobs](const Report::Job &j) {
            jobs << j;
            return true;
        });
        runPrint(Route(route), priced);
        // Looked at before the number of jobs, so that a refused print fails with the program's
        // own words and not just with a count of 0.
        QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join(u'\n')));
        QCOMPARE(jobs.size(), 1);
        const Report::Job &job = jobs.first();
        // The job names the template it looked for even when there is none, so this holds for rows
        // with and without templates; templateFound tells them apart.
        QCOMPARE(QFileInfo(job.templatePath).fileName(), templateName);
        QCOMPARE(job.templateFound, shipped);

        const QString text = job.document.PlainText();
        for (const QString &t : texts)
            QVERIFY2(text.contains(t), qPrintable(u"missing '"_s + t + u"' in:\n"_s + text));
        QVERIFY2(internalNamesIn(text).isEmpty(), qPrintable(internalNamesIn(text).join(u' ') + u" in:\n"_s + text));
        // The partner is named once, not again from its own record.
        QVERIFY2(text.count(u"宏达五金"_s) <= 1, qPrintable(text));
        // An unpriced print must lose the captions as well as the figures; an empty price column
        // would still fail.
        if (!priced) {
            for (const QString &t : {u"777.25"_s, u"单价"_s, u"金额"_s})
                QVERIFY2(!text.contains(t), qPrintable(t + u" in:\n"_s + text));
        }
        // Nothing falls off the paper.
        const QRectF paper = job.document.layout.fullRect(QPageLayout::Millimeter).adjusted(-0.01, -0.01, 0.01, 0.01);
        // The 0.01 mm on each side absorbs rounding, so an item that ends exactly at the edge of
        // the paper still counts as inside.
        for (const Report::Page &p : job.document.pages)
            for (const Report::Item &i : p.items)
                QVERIFY2(paper.contains(i.rect), qPrintable(i.text));

        const QString out = qEnvironmentVariable("ZUVO_PRINT_DIR");
        if (!out.isEmpty()) {
            QDir().mkpath(out);
            QString name = QString::fromUtf8(QTest::currentDataTag());
            // Each run of characters other than ASCII letters and digits becomes one underscore:
            // "receipt priced, template" is written as receipt_priced_template.pdf.
            name.replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"_"_s);
            QString error;
            QVERIFY2(Report::WritePdf(job.document, out + u"/"_s + name + u".pdf"_s, &error), qPrintable(error));
        }
    }


    // Every print and export a clerk reads, read back from its file: dates in
    // one form (yyyy/MM/dd, moments with HH:mm:ss), amounts and prices with the
    // settings' decimals grouped in thousands, quantities with theirs and not
    // grouped, a size such as "1.0mm*1250" in one piece, no function number
    // anywhere ("(ID."), the print date on every print, and the text a clerk
    // searches for (胶带) as it was printed.
    void paperForms_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("unwanted");
        // 1,554.50 is 2 times 777.25 and 1,000.00 is 1250 times 0.8, while 1250.00 is the quantity
        // itself and so has no comma.
        const QStringList docNumbers{u"1,554.50"_s, u"1,000.00"_s, u"1250.00"_s, u"777.25"_s, u"1.0mm*1250"_s};
        // The same figures in the wrong form. "1000.00" is not part of "1,000.00", because the
        // comma stands between the 1 and the zeros, so a correct print does not trip over it;
        // "1,250" catches a grouped quantity.
        const QStringList ungrouped{u"1554.5"_s, u"1000.00"_s, u"1,250"_s};
        QTest::newRow("receipt, shipped template")
            << u"receipt template"_s << QStringList{u"2024/05/15"_s} + docNumbers << ungrouped;
        QTest::newRow("receipt, layout without a template")
            << u"receipt default"_s << QStringList{u"2024/05/15"_s} + docNumbers << ungrouped;
        QTest::newRow("receipt detail list, shipped template")
            << u"7000 template"_s
            << QStringList{u"期间：2024/05/01 至 2024/05/31"_s, u"2024/05/15"_s, u"1,554.50"_s, u"1250.00"_s,
                           u"1.0mm*1250"_s, u"收货单明细表"_s}
            << ungrouped;
        QTest::newRow("receipt detail list, grid print")
            << u"7000 grid"_s << QStringList{u"2024/05/15"_s, u"1,554.50"_s, u"1250.00"_s, u"收货单明细表"_s}
            << ungrouped;
        // The cut-off has to appear with its full label and a colon. The two unwanted texts catch
        // the short label directly before a blank or a year.
        QTest::newRow("stock query, shipped template")
            << u"7800 template"_s << QStringList{u"截止日期：2024/05/31"_s, u"货品现存量查询表"_s, u"透明胶带"_s}
            << QStringList{u"截止 "_s, u"截止2024"_s};
        QTest::newRow("stock query, layout without a template")
            << u"7800 default"_s << QStringList{u"透明胶带"_s, u"货品现存量查询表"_s} << QStringList{};
        // The totals come from the one seeded lending of 1250 pieces for 1698.
        QTest::newRow("lent and returned summary, grid print")
            << u"7102 grid"_s << QStringList{u"期间：2024/05/01 至 2024/05/31"_s, u"合计"_s, u"1250.00"_s, u"1,698.00"_s}
            << QStringList{u"1698.00"_s, u"1,250"_s};
        // For the workbook wanted holds column titles; the cells themselves are checked in
        // paperForms().
        QTest::newRow("receipt detail list, workbook")
            << u"7000 workbook"_s << QStringList{u"收货日期"_s, u"金额1"_s} << QStringList{};
        // A code, a number or a date on one line, its type smaller where its column is narrow.
        const QStringList codes{u"HR2611000001"_s, u"HP2611000-01A"_s, u"2024/05/16"_s, u"1250.00"_s};
        // A code that wrapped in a narrow column would come out of the PDF with a break in it, and
        // the search for the whole code would fail.
        QTest::newRow("return-in detail list, codes on one line") << u"7101 template"_s << codes << QStringList{};
        QTest::newRow("scrap detail list, codes on one line") << u"7150 template"_s << codes << QStringList{};
        QTest::newRow("partner list, codes on one line")
            << u"partners template"_s << QStringList{u"HP2611000001"_s, u"0755-26110001"_s, u"13926110001"_s}
            << QStringList{};
    }
    void paperForms()
    {
        QFETCH(QString, paper);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, unwanted);
        // Only the papers whose name ends in " default" run without templates. The grid and
        // workbook papers get them too but do not print through them.
        TPaperProgram program(!paper.endsWith(u" default"_s));
        // Checked first, because with other formats the expected numbers below would fail for a
        // reason their messages would not show.
        QVERIFY2(LoginState().AmountFormat == u"#,##0.00"_s && LoginState().QtyFormat == u"0.00"_s,
                 qPrintable(LoginState().AmountFormat + u" "_s + LoginState().QtyFormat));
        const QString out = QDir(qEnvironmentVariable("ZUVO_PRINT_DIR").isEmpty() ? program.Dir()
                                                                                  : qEnvironmentVariable("ZUVO_PRINT_DIR"))
                                .absolutePath();
        QDir().mkpath(out);
        const QString file = out + u"/"_s + QString(paper).replace(u' ', u'_') + u".pdf"_s;
        // The print folder may be one that is kept between runs, and an old file there could be
        // read back as this run's print.
        QFile::remove(file);
        QList<Report::Job> jobs;
        SetReportOutputHook([&jobs](const Report::Job &j) {
            jobs << j;
            return true;
        });
        auto writeJob = [&] {
            QCOMPARE(jobs.size(), 1);
            QString error;
            QVERIFY2(Report::WritePdf(jobs.first().document, file, &error), qPrintable(error));
        };

        if (paper.startsWith(u"receipt"_s)) {
            runPrint(Route::Receipt, true);
            writeJob();
        } else if (paper == u"7000 template"_s) {
            auto w = shownReport<TReportWindow>(*FindReportConsts(7000));
            // NPrAClick() is called directly and would run even with the menu item switched off,
            // so the item's state is checked on its own.
            QVERIFY(w->NPrA->isEnabled());
            w->NPrAClick();
            writeJob();
        } else if (paper == u"7000 grid"_s) {
            auto w = shownReport<TReportWindow>(*FindReportConsts(7000));
            // The grid print hands no job to the hook. The preview exports the file itself, and
            // the message it ends with has to name that very file.
            const QStringList said = exportFromPreview(file, [&] { w->NPrDClick(); });
            QCOMPARE(said, QStringList{u"文件已保存："_s + QDir::toNativeSeparators(file)});
        } else if (paper == u"7101 template"_s || paper == u"7150 template"_s) {
            const int id = paper.left(4).toInt();
            // The two reports read different table pairs with the same columns, so one set of
            // inserts serves both, with the table's name put in for %1.
            const QString table = id == 7101 ? u"wwl_hairu"_s : u"wwl_cfd"_s;
            // Seeding and the right come before shownReport(), which runs the query at once. 1250
            // at 1.3584 makes the amount of 1698.
            program.Seed({u"insert into wwl_main(bm,mcxh,gg,dw,HPZTai) values ('HP2611000-01A','精密齿轮','M0.5','个','Y')"_s,
                          u"insert into %1_top(jhbh,rq,bm_bh,bm_name,zf) values ('HR2611000001','2024-05-16',1001,'生产部','N')"_s.arg(table),
                          u"insert into %1_main(jhbh,DNo,bm,mcxh,gg,shl,jj,je) values "
                          "('HR2611000001',1,'HP2611000-01A','精密齿轮','M0.5',1250,1.3584,1698)"_s.arg(table)});
            Grant(program, u"MG002"_s, id);
            auto w = shownReport<TReportWindow>(*FindReportConsts(id));
            QVERIFY(w->NPrA->isEnabled());
            w->NPrAClick();
            writeJob();
        } else if (paper == u"partners template"_s) {
            program.Seed({u"insert into wwl_gys_main(bm,mc,lb,lx,dh1,fax1,yd) values "
                          "('HP2611000001','恒通电子有限公司','供应商','陈先生','0755-26110001','0755-26110002','13926110001')"_s});
            runPrint(Route::Partners, true);
            writeJob();
        } else if (paper == u"7800 template"_s || paper == u"7800 default"_s) {
            auto w = shownReport<TStockReportWindow>(*FindReportConsts(7800));
            w->NPrAClick();
            writeJob();
        } else if (paper == u"7102 grid"_s) {
            auto w = shownReport<TServerSummaryWindow>(ServerSummaries::Twhzb_churu);
            // Here too the file comes from the preview, not from a job, so writeJob() is not
            // called.
            const QStringList said = exportFromPreview(file, [&] { w->BitBtn2Click(); });
            QCOMPARE(said, QStringList{u"文件已保存："_s + QDir::toNativeSeparators(file)});
        } else if (paper == u"7000 workbook"_s) {
            auto w = shownReport<TReportWindow>(*FindReportConsts(7000));
            const QString xlsx = out + u"/7000.xlsx"_s;
            QString error, missing;
            QVERIFY2(ExportGrid(*w->DBGridEh1, xlsx, TExportFormat::Xlsx, false, error), qPrintable(error));
            QJsonArray rows;
            if (!ReadXlsx(xlsx, rows, missing))
                QSKIP(qPrintable(missing));
            QStringList titles;
            for (const QJsonValue &c : rows.at(0).toArray())
                titles << c.toObject().value(u"v"_s).toString();
            for (const QString &t : wanted)
                QVERIFY2(titles.contains(t), qPrintable(titles.join(u'|')));
            // Finds a cell by its column title, so the order of columns does not matter. Row 0
            // holds the titles, row 1 is the first line of data.
            auto cell = [&](int row, const QString &title) {
                return rows.at(row).toArray().at(titles.indexOf(title)).toObject();
            };
            // Dates are date cells shown yyyy/mm/dd, amounts numbers grouped in
            // thousands, quantities numbers that are not.
            QCOMPARE(cell(1, u"收货日期"_s).value(u"fmt"_s).toString(), u"yyyy/mm/dd"_s);
            QVERIFY(cell(1, u"收货日期"_s).value(u"v"_s).toString().startsWith(u"2024-05-15"_s));
            QCOMPARE(cell(1, u"金额1"_s).value(u"fmt"_s).toString(), u"#,##0.00"_s);
            // A number cell can be summed in the workbook; the same figure stored as text would
            // fail here although it looks alike.
            QVERIFY(cell(1, u"金额1"_s).value(u"v"_s).isDouble());
            QCOMPARE(cell(1, u"数量"_s).value(u"fmt"_s).toString(), u"0.00"_s);
            QVERIFY(cell(1, u"数量"_s).value(u"v"_s).isDouble());
            for (const QJsonValue &r : rows)
                for (const QJsonValue &c : r.toArray())
                    QVERIFY(!c.toObject().value(u"v"_s).toString().contains(u"(ID."_s));
            // This paper makes no PDF, so the text checks below have nothing to read.
            return;
        }
        const QString text = pdfText(file);
        if (text.isEmpty())
            QSKIP("no PDF text reader");
        for (const QString &t : wanted)
            QVERIFY2(text.contains(t), qPrintable(u"missing '"_s + t + u"' in:\n"_s + text));
        // The mark of a function number is added to every paper's unwanted texts.
        for (const QString &t : unwanted + QStringList{u"(ID."_s})
            QVERIFY2(!text.contains(t), qPrintable(u"'"_s + t + u"' in:\n"_s + text));
        // Four digits, two and two with hyphens between them. The codes and telephone numbers of
        // the other rows do not fit: 0755-26110001 has no second hyphen and HP2611000-01A goes on
        // with a letter.
        const QRegularExpression isoDate(u"\\d{4}-\\d{2}-\\d{2}"_s);
        QVERIFY2(!isoDate.match(text).hasMatch(), qPrintable(isoDate.match(text).captured() + u" in:\n"_s + text));
        // The print date, as every date is printed.
        const QString printDate = u"打印日期："_s + QDate::currentDate().toString(u"yyyy/MM/dd"_s);
        QVERIFY2(text.contains(printDate), qPrintable(u"missing '"_s + printDate + u"' in:\n"_s + text));
        // A reader finds each Chinese word as it was printed, never a rare look-alike of one of its characters.
        const QRegularExpression rare(u"[\\x{3400}-\\x{4DBF}\\x{2E80}-\\x{2FDF}]"_s);
        // The ranges are the CJK Extension A ideographs and the two blocks of radicals. Where two
        // characters share a glyph, a PDF can hand back the rare one: the paper looks right, but a
        // search for 胶带 finds nothing.
        QVERIFY2(!rare.match(text).hasMatch(), qPrintable(rare.match(text).captured() + u" in:\n"_s + text));
        // With the cut-off printed a second time, from the window as well as from the template,
        // the count would be 2.
        if (paper == u"7800 template"_s)
            QCOMPARE(text.count(u"截止"_s), 1);
    }

    // Every report printed without its template (the layout made from what the
    // window shows) prints each number of its lines as the report's grid shows
    // it, and its print date; amounts with three decimals (30.875) included.
    // A report that shows no line says so and makes no job.
    void reportsWithoutTemplate()
    {
        TPaperProgram program(false);
        // 2.5 times 12.35 is 30.875, which does not fit two decimals, so grid and print have to
        // write it in the same way.
        program.Seed({u"update wwl_jhd_main set shl = 2.5, jj = 12.35 where jhbh = 'SH24050001' and bm = 'G1'"_s});
        const QString printDate = u"打印日期："_s + QDate::currentDate().toString(u"yyyy/MM/dd"_s);
        // Collected over the whole loop and checked at the end, so one run names every report that
        // differs.
        QStringList unlike;
        // Counted so that the loop cannot pass by doing little: at least 21 reports have to print,
        // and at least 31 have to print or say that they are empty.
        int printed = 0, saidEmpty = 0;
        for (auto members : {ReportMembers(), StockReportMembers(), MoreReportMembers()})
            for (const TReportConsts *c : members) {
                if (c->IsServerSummary())   // these print their grid
                    continue;
                Grant(program, u"MG002"_s, c->FuncId);
                ResetReportViewStates();
                QList<Report::Job> jobs;
                // Set anew in each round because the list of jobs belongs to the round, and
                // removed again right after the print.
                SetReportOutputHook([&jobs](const Report::Job &j) {
                    jobs << j;
                    return true;
                });
                TMessageRecorder msgs;
                // Stock reports need their own window class. The pointer is to TReportWindow, so
                // the rest of the loop treats both kinds alike.
                const bool stock = std::find(StockReportMembers().begin(), StockReportMembers().end(), c)
                                   != StockReportMembers().end();
                std::unique_ptr<TReportWindow> w;
                if (stock)
                    w = shownReport<TStockReportWindow>(*c);
                else
                    w = shownReport<TReportWindow>(*c);
                QVERIFY2(msgs.Messages().isEmpty(), qPrintable(c->TitleText() + u": "_s + msgs.Texts().join(u'|')));
                // Taken from the grid before printing, and it decides which of two outcomes is
                // right: a message and no job, or exactly one job.
                const bool nothingShown = w->DBGridEh1->RowCount() == 0;
                w->PrintRoute(TPrintRoute::Priced);
                SetReportOutputHook({});
                if (nothingShown) {   // nothing to print: said, and no job
                    QVERIFY2(jobs.isEmpty(), qPrintable(c->TitleText()));
                    QVERIFY2(msgs.Texts().size() == 1 && msgs.Texts().first().startsWith(u"没有"_s),
                             qPrintable(c->TitleText() + u": "_s + msgs.Texts().join(u'|')));
                    ++saidEmpty;
                    continue;
                }
                QCOMPARE(jobs.size(), 1);
                QVERIFY(!jobs.first().templateFound);
                ++printed;
                // The texts of all visible cells as the grid writes them. A printed number only
                // has to be among them; its row and column are not compared.
                QSet<QString> shown;
                for (int r = 0; r < w->DBGridEh1->RowCount(); ++r)
                    for (int col : w->DBGridEh1->VisibleColumns())
                        shown.insert(w->DBGridEh1->DisplayText(r, col));
                // Matches figures with a decimal part, such as "1,234.50" or "-3.0". Whole
                // numbers, dates and codes are not compared.
                static const QRegularExpression number(u"^-?[0-9][0-9,]*\\.[0-9]+$"_s);
                for (const Report::Page &page : jobs.first().document.pages) {
                    QVERIFY2(page.Lines().join(u'\n').contains(printDate), qPrintable(c->TitleText()));
                    // Only detail cells count: totals and headings may hold numbers that no cell
                    // of the grid shows.
                    for (const Report::Item &i : page.items)
                        if (i.role == Report::Item::DetailCell && number.match(i.text).hasMatch() && !shown.contains(i.text))
                            unlike << c->TitleText() + u": "_s + i.text;
                }
            }
        // Every report went one way or the other; most of them print lines.
        QVERIFY2(printed > 20 && printed + saidEmpty > 30, qPrintable(u"%1 %2"_s.arg(printed).arg(saidEmpty)));
        // The lines collected name the report and the figure, so a failure can be traced without
        // running the loop again.
        QVERIFY2(unlike.isEmpty(), qPrintable(unlike.join(u'\n')));
    }

    // The answers of the controls that used to say nothing.
    void silentItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("answer");   // a pattern of what the window shows
        // The label and the value are joined by a bar. The time differs from run to run, so the
        // pattern asks only for digits.
        QTest::newRow("stock query: 查询时间(毫秒)") << u"7800 time"_s << u"^查询时间\\(毫秒\\)：\\|\\d+$"_s;
        QTest::newRow("stock summary: 查询时间(毫秒)") << u"7802 time"_s << u"^查询时间\\(毫秒\\)：\\|\\d+$"_s;
        // Three pairs of quantity and amount follow the label. Only a lending is seeded, so the
        // middle pair is zero and the last equals the first.
        QTest::newRow("7102: the total row") << u"7102 total"_s << u"^合计\\|1250\\.00\\|1,698\\.00\\|0\\.00\\|0\\.00\\|1250\\.00\\|1,698\\.00$"_s;
        // silentItems() types the name without an ending, so the .pdf in the answer shows that the
        // export adds it.
        QTest::newRow("preview: 导出PDF") << u"export pdf"_s << u"^文件已保存：.*收货单\\.pdf$"_s;
        // The box shows the date with slashes while HeaderText gives the stored form with hyphens;
        // the pattern wants both at once.
        QTest::newRow("receipt: 建单日期") << u"created"_s << u"^2024/05/15 09:30:00\\|2024-05-15 09:30:00$"_s;
    }
    void silentItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, answer);
        TPaperProgram program(true);
        QString shown;
        if (item == u"7800 time"_s || item == u"7802 time"_s) {
            auto w = shownReport<TStockReportWindow>(*FindReportConsts(item == u"7800 time"_s ? 7800 : 7802));
            shown = w->StatusPanel0->text() + u"|"_s + w->StatusPanel1->text();
            // The text could be right while the panel stays hidden, so its visibility is checked
            // separately.
            QVERIFY(w->StatusPanel1->isVisible());
            Shot(w.get(), item);
        } else if (item == u"7102 total"_s) {
            auto w = shownReport<TServerSummaryWindow>(ServerSummaries::Twhzb_churu);
            QStringList cells;
            // Visible columns only, so a hidden column's total cannot shift the seven parts of the
            // expected answer.
            for (int c : w->DBGridEh1->VisibleColumns())
                cells << w->DBGridEh1->FooterText(c, 0);
            shown = cells.join(u'|');
            Shot(w.get(), item);
        } else if (item == u"export pdf"_s) {
            Twdj_jhd w;
            w.resize(1024, 600);
            w.show();
            shown = exportFromPreview(program.Dir() + u"收货单"_s, [&] { w.NPrAClick(); }).join(u'\n');
            // QFileInfo gives a size of 0 for a file that does not exist, so this covers both no
            // file and an empty one.
            QVERIFY2(QFileInfo(program.Dir() + u"收货单.pdf"_s).size() > 0, qPrintable(shown));
        } else if (item == u"created"_s) {
            Twdj_jhd w;
            w.resize(1024, 600);
            w.show();
            // The box is found by its object name, which therefore has to stay as it is in the
            // window.
            const auto *box = w.findChild<QLineEdit *>(u"DBEdit_JianDanRQ"_s);
            QVERIFY(box);
            shown = box->text() + u"|"_s + w.HeaderText(u"JianDanRQ"_s);
            Shot(&w, item);
        }
        QVERIFY2(QRegularExpression(answer).match(shown).hasMatch(), qPrintable(shown));
    }

private:
    static bool internalNamesInCaptions(const Report::Template &tpl)
    {
        // Looks at the column captions only, which the template fixes before any data is filled
        // in; prints() searches the whole printed text.
        for (const Report::Band &b : tpl.bands)
            for (const Report::Column &c : b.columns)
                if (!internalNamesIn(c.caption).isEmpty())
                    return true;
        return false;
    }
};

// These tests open widgets, so they need the full QApplication that QTEST_MAIN creates when Qt
// Widgets is in use.
QTEST_MAIN(TestPrints)
#include "tst_prints.moc"
