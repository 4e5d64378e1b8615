// Partners: the search builders with hostile text, the select dialog's
// queries, the GG codes and checks of the add and edit dialogs, and the
// creator-or-supervisor rule of the list.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/pickdispatch.h"
#include "masterdata/partners.h"
#include "masterdata/wmain_gys.h"
#include "masterdata/wmain_gys_dlg.h"
#include "masterdata/wmain_gys_sel.h"
#include "mdtestutil.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/pickbox.h"

#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace MdTest;
using namespace Qt::StringLiterals;

namespace {
// The four rows differ in what the searches and rules test: one pure supplier, two pure customers
// and one that is both; dates on either side of the end of May; creators MG002 and MG003; a quote
// in one name and no contact (NULL) in GG24060001. Many expected lists and counts below rest on
// these rows, so a changed row means changed expectations.
void seedPartners(TTestProgram &p)
{
    p.Seed({u"insert into wwl_gys_main(bm,mc,lb,lx,dh1,datet,user_name_bh,user_name) values"
            "('GG24050001','宏达五金','厂商','王五','0571-1','2024-05-01','MG002','测试员'),"
            "('GG24050002','O''Brien 五金','客户','Tom','0571-2','2024-05-31','MG003','别人'),"
            "('GG24050003','远东贸易','客户/厂商','赵六','0571-3','2024-06-01','MG003','别人'),"
            "('GG24060001','新客户','客户',NULL,'0571-4','2024-06-02','MG002','测试员')"_s});
}

// Runs a built statement with its parameters and reduces the result to the partner codes. They are
// sorted, so a query's own order is not tested and each expected list has to be written in
// ascending order.
QStringList codes(const QString &sql, const QVariantMap &params)
{
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, sql, params);
    const int col = rs.fields.indexOf(u"bm"_s);
    QStringList l;
    for (const TRow &r : rs.rows)
        l << r.value(col).toString();
    l.sort();
    return l;
}

// A complete add request that passes every check unless the caller's name or type breaks one. It
// is returned by value because SavePartner writes the drawn code back into the request it is
// given.
Partners::TSave addSave(const QString &name, const QString &type = u"厂商"_s)
{
    Partners::TSave s;
    s.mode = Partners::TMode::Add;
    s.values = {{u"mc"_s, name}, {u"lb"_s, type}, {u"lx"_s, u"联系人"_s}, {u"sblv"_s, u"17"_s}};
    // Stays in May even where a test logs in with a June date: addDrawsCodes then expects a June
    // code and a June datet, so neither may be taken from this time.
    s.openTime = u"2024-05-15 08:00:00"_s;
    return s;
}
// A main window for the windows that open MDI children.
class THost : public TFormHost {
public:
    THost()
    {
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.resize(1024, 700);
        main.show();
        // Registered last, when the main window and its MDI area exist and can be handed out to a
        // form that asks for them.
        SetFormHost(this);
    }
    // The destructor's body runs before the members are destroyed, so the host is withdrawn while
    // its window still exists and no form is left with a dangling host.
    ~THost() override { SetFormHost(nullptr); }
    QWidget *FormHostWindow() override { return &main; }
    QMdiArea *FormHostMdiArea() override { return area; }
    QSize FormHostClientSize() override { return {1024, 700}; }
    void FormHostSetHint(const QString &) override {}

    QMainWindow main;
    QMdiArea *area;
};
} // namespace

// Except for the check of refused columns, which only builds statements, each test starts its own
// program and database. That is why codes can be expected to start at 0001 and the log to hold
// just the rows the test itself caused.
class TestPartners : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ search builders

    void listSearch_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{u"GG24050001"_s, u"GG24050002"_s, u"GG24050003"_s, u"GG24060001"_s};
        QTest::newRow("name contains") << u"mc"_s << u"五金"_s << QStringList{u"GG24050001"_s, u"GG24050002"_s};
        // The contact column is chosen because GG24060001 has NULL there: a plain "like '%%'"
        // would drop that row, so an empty text has to list it all the same.
        QTest::newRow("empty text lists all") << u"lx"_s << QString() << all;
        QTest::newRow("a quote is searched for") << u"mc"_s << u"O'B"_s << QStringList{u"GG24050002"_s};
        QTest::newRow("injection finds nothing") << u"mc"_s << u"x' or '1'='1"_s << QStringList{};
        // Should the text ever run as SQL, the row count at the end of listSearch would fall from
        // 4 to 0.
        QTest::newRow("statement in text") << u"bm"_s << u"'; delete from wwl_gys_main; --"_s << QStringList{};
        QTest::newRow("column any case") << u"MC"_s << u"远东"_s << QStringList{u"GG24050003"_s};
    }

    void listSearch()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        TMdProgram p;
        seedPartners(p);
        QString sql;
        QVariantMap params;
        QVERIFY(Partners::SearchSql(column, text, sql, params));
        // An empty text is let through first, since every string contains the empty one and the
        // check would fail for no reason.
        QVERIFY(text.isEmpty() || !sql.contains(text));   // the text travels as a parameter
        QCOMPARE(codes(sql, params), expected);
        QCOMPARE(Count(u"select count(*) from wwl_gys_main"_s), 4);
    }

    // A column name cannot travel as a parameter, so the builders have to refuse any name they do
    // not know. No program is started here: building a statement needs no database.
    void searchRefusesForeignColumns()
    {
        QString sql;
        QVariantMap params;
        QVERIFY(!Partners::SearchSql(u"mc; drop table wwl_gys_main"_s, u"x"_s, sql, params));
        QVERIFY(!Partners::SearchSql(u"pass"_s, u"x"_s, sql, params));
        // The select dialog's text search takes fewer columns than the list's: lx is refused here,
        // while SearchSql accepts it in listSearch.
        QVERIFY(!Partners::SelectSql(Partners::TSelectKind::Text, sql, params, {}, {}, u"lx"_s, u"x"_s));
        // The text never becomes part of the statement.
        QVERIFY(Partners::SearchSql(u"mc"_s, u"'--"_s, sql, params));
        QVERIFY(!sql.contains(u"'--"_s));
        // The wildcards are put around the value and not into the statement: '-- becomes %'--% in
        // the parameter named text.
        QCOMPARE(params.value(u"text"_s).toString(), u"%'--%"_s);
    }

    void selectQueries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The type is compared whole: GG24050003 is 客户/厂商, contains both words, and still belongs
        // to neither the suppliers nor the customers.
        QTest::newRow("suppliers only") << int(Partners::TSelectKind::Supplier) << QString() << QString()
                                        << QStringList{u"GG24050001"_s};
        QTest::newRow("customers only") << int(Partners::TSelectKind::Customer) << QString() << QString()
                                        << QStringList{u"GG24050002"_s, u"GG24060001"_s};
        QTest::newRow("both") << int(Partners::TSelectKind::Both) << QString() << QString()
                              << QStringList{u"GG24050003"_s};
        // Both ends of the range count. GG24050002, dated 2024-05-31, is found with that day as
        // the end; GG24050003, dated 2024-06-01, is not.
        QTest::newRow("May incl. the 31st") << int(Partners::TSelectKind::DateRange) << QString() << QString()
                                            << QStringList{u"GG24050001"_s, u"GG24050002"_s};
        QTest::newRow("code contains 2405") << int(Partners::TSelectKind::Text) << u"bm"_s << u"2405"_s
                                            << QStringList{u"GG24050001"_s, u"GG24050002"_s, u"GG24050003"_s};
        QTest::newRow("hostile text") << int(Partners::TSelectKind::Text) << u"mc"_s << u"%' or 1=1 --"_s
                                      << QStringList{};
    }

    void selectQueries()
    {
        QFETCH(int, kind);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        TMdProgram p;
        seedPartners(p);
        QString sql;
        QVariantMap params;
        // The May dates are passed for every kind but may act on DateRange alone: the row for both
        // types expects GG24050003, which is dated in June.
        QVERIFY(Partners::SelectSql(Partners::TSelectKind(kind), sql, params, QDate(2024, 5, 1), QDate(2024, 5, 31),
                                    column, text));
        QCOMPARE(codes(sql, params), expected);
    }

    void selectDialog()
    {
        TMdProgram p;
        seedPartners(p);
        TMessageRecorder msgs;
        Tw_gys_sel dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), u"查找(共 4 笔)"_s);
        dlg.RadioButton1->click();
        QCOMPARE(dlg.windowTitle(), u"查找(共 1 笔)"_s);
        // Leaves a stale result behind, so that the check after the click can pass only if the
        // dialog stored its own row over it.
        SetPickResult(u"old"_s, u"old"_s, u"old"_s);
        dlg.BitBtn1Click();
        QString r1, r2, r3;
        // With a kind nobody registered no dialog opens and the last pick result comes back, which
        // makes this a way to read what BitBtn1Click stored: name, code and telephone, in that
        // order.
        PickBasicData(QString(), u"no such kind"_s, r1, r2, r3);
        QCOMPARE(QStringList({r1, r2, r3}), QStringList({u"宏达五金"_s, u"GG24050001"_s, u"0571-1"_s}));

        Tw_gys_sel empty;
        empty.show();
        empty.ComboBox1->setCurrentIndex(0);
        empty.Edit1->setText(u"没有这个"_s);
        empty.BtnRefreshClick();
        QCOMPARE(empty.windowTitle(), u"查找(共 0 笔)"_s);
        // With no row to hand over, the dialog has to say so and stay open. The recorder holds
        // just this one message, so the successful pick above said nothing.
        empty.BitBtn1Click();
        QCOMPARE(msgs.Texts(), QStringList{u"请选择 客户/厂商"_s});
        QVERIFY(empty.isVisible());
    }

    // "编  辑 &E" brings up the partner list (one instance) after the gate.
    void selectDialogOpensList()
    {
        TMdProgram p;
        RegisterMasterdataForms();
        THost host;
        TMessageRecorder msgs;
        {
            // No right has been granted yet, so the button only shows the refusal: the dialog
            // stays open and no list window is made.
            Tw_gys_sel dlg;
            dlg.show();
            dlg.BitBtn3Click();
            QCOMPARE(msgs.Texts(), QStringList{u" 对不起，您没有查看权限，请联系管理员，谢谢！"_s});
            QVERIFY(dlg.isVisible());
            QVERIFY(!FormInstance<Twgongyingshang>());
        }
        Grant(p, u"MG002"_s, 2002);
        // Two rounds, each with a new select dialog: the second has to bring up the list window
        // the first one made, so a single subwindow is expected afterwards. Each dialog closes as
        // rejected, because nothing was picked.
        for (int i = 0; i < 2; ++i) {
            Tw_gys_sel dlg;
            dlg.show();
            dlg.BitBtn3Click();
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        }
        QVERIFY(FormInstance<Twgongyingshang>());
        QCOMPARE(host.area->subWindowList().size(), 1);
        host.area->closeAllSubWindows();
        // Closing leaves the windows to a deferred delete, which waits for an event loop. None
        // runs here, so the pending deletes are carried out by hand before the instance is looked
        // for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!FormInstance<Twgongyingshang>());
    }

    // ------------------------------------------------------------ add and edit

    void addDrawsCodes()
    {
        TMdProgram p;
        Partners::TSave a = addSave(u"宏达五金"_s);
        QVERIFY(Partners::SavePartner(a).IsOk());
        QCOMPARE(a.code, u"GG24050001"_s);
        Partners::TSave b = addSave(u"远东贸易"_s, u"客户"_s);
        QVERIFY(Partners::SavePartner(b).IsOk());
        QCOMPARE(b.code, u"GG24050002"_s);
        // Only the login date moves to June. The running number belongs to the month: GG24050002
        // is followed by GG24060001, not by GG24060003.
        Login(u"MG002"_s, u"测试员"_s, u"2024-06-03"_s);
        Partners::TSave c = addSave(u"六月客户"_s);
        QVERIFY(Partners::SavePartner(c).IsOk());
        QCOMPARE(c.code, u"GG24060001"_s);
        // Joining the columns checks them in one go, and a NULL in one of them would make the
        // whole text NULL, so none can be missing unnoticed.
        QCOMPARE(Scalar(u"select datet || user_name_bh || user_name || sblv from wwl_gys_main where bm = 'GG24060001'"_s)
                     .toString(),
                 u"2024-06-03MG002测试员17"_s);
        QCOMPARE(Count(u"select count(*) from wwl_xtrj_log where caidan = '客户/厂商资料增加' and jl = '保 存 &S'"_s), 3);
    }

    void addRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        // A name of blanks alone counts as not filled in.
        QTest::newRow("no name") << u"  "_s << u"厂商"_s << u"请填写 厂商名称"_s;
        QTest::newRow("no type") << u"新厂"_s << QString() << u"请填写 厂商类别"_s;
        QTest::newRow("duplicate") << u"宏达五金"_s << u"厂商"_s << u"厂商名称 已经存在，请重新输入。"_s;
        // The search for a taken name ignores case, so o'brien 五金 collides with O'Brien 五金; its
        // quote also has to get through the check unharmed.
        QTest::newRow("duplicate other case") << u"o'brien 五金"_s << u"客户"_s << u"厂商名称 已经存在，请重新输入。"_s;
    }

    void addRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, message);
        TMdProgram p;
        seedPartners(p);
        const QString before = Dump(u"wwl_gys_main"_s);
        Partners::TSave s = addSave(name, type);
        const TMdResult r = Partners::SavePartner(s);
        QCOMPARE(r.kind, TMdResult::Refused);
        QCOMPARE(r.text, message);
        QCOMPARE(Dump(u"wwl_gys_main"_s), before);
        // A refused save leaves no log row either; the database is new, so the whole table can be
        // counted.
        QCOMPARE(Count(u"select count(*) from wwl_xtrj_log"_s), 0);
    }

    void editChecksChangedNameOnly()
    {
        TMdProgram p;
        seedPartners(p);
        Partners::TSave e;
        e.mode = Partners::TMode::Edit;
        e.code = u"GG24050001"_s;
        e.originalName = u"宏达五金"_s;
        e.values = {{u"mc"_s, u"宏达五金"_s}, {u"lb"_s, u"厂商"_s}, {u"lx"_s, u"新联系人"_s}};
        // The name is unchanged from originalName, so the partner's own row must not count as a
        // duplicate of itself.
        QVERIFY(Partners::SavePartner(e).IsOk());
        QCOMPARE(Scalar(u"select lx from wwl_gys_main where bm = 'GG24050001'"_s).toString(), u"新联系人"_s);
        e.values[u"mc"_s] = u"远东贸易"_s;
        QCOMPARE(Partners::SavePartner(e).text, u"厂商名称 已经存在，请重新输入。"_s);
        // The name goes back to the original first, so that the missing type is the only thing
        // left to refuse. An edit words this differently from an add, which says 请填写 厂商类别.
        e.values[u"mc"_s] = u"宏达五金"_s;
        e.values[u"lb"_s] = QString();
        QCOMPARE(Partners::SavePartner(e).text, u"请选择 厂商类别,谢谢"_s);
        // Creator and date stay as they were.
        QCOMPARE(Scalar(u"select user_name_bh || datet from wwl_gys_main where bm = 'GG24050001'"_s).toString(),
                 u"MG0022024-05-01"_s);
    }

    void addDialogContinues()
    {
        TMdProgram p;
        TMessageRecorder msgs;
        Twmain_gysadd dlg;
        dlg.show();
        QCOMPARE(dlg.EditCode->text(), u"自动编号"_s);
        dlg.Box(u"mc"_s)->setText(u"宏达五金"_s);
        dlg.ComboBoxType->setCurrentIndex(0);
        // The answer has to be set before the click, because the question is asked while
        // BitBtn1Click is still running.
        msgs.Answer(QMessageBox::Yes);
        dlg.BitBtn1Click();
        QCOMPARE(msgs.Texts(), QStringList{u"保存成功!,你还要继续添加吗"_s});
        QCOMPARE(dlg.EditCode->text(), u"自动编号"_s);
        QVERIFY(dlg.Box(u"mc"_s)->text().isEmpty());
        // The code box shows the placeholder for the next partner again, so the code just drawn
        // can be read only here.
        QCOMPARE(dlg.LastSavedCode(), u"GG24050001"_s);
        // A name typed and the dialog closed: nothing behind.
        dlg.Box(u"mc"_s)->setText(u"半途"_s);
        dlg.reject();
        QCOMPARE(Count(u"select count(*) from wwl_gys_main"_s), 1);
    }

    void taxPickFillsThreeBoxes()
    {
        TMdProgram p;
        RegisterPickKind({u"GetShuiBieName"_s, u"税别数据维护"_s, true, []() -> QDialog * {
                              SetPickResult(u"增值税"_s, u"1000"_s, u"17"_s);
                              return nullptr;
                          }});
        Twmain_gysadd dlg;
        dlg.show();
        // The pick boxes say how they are filled; a double click on one picks.
        for (const QString &field : {u"fkbz"_s, u"shbz"_s, u"sbmc"_s})
            QCOMPARE(dlg.Box(field)->toolTip(), Shell::PickBoxTip);
        QTest::mouseDClick(dlg.Box(u"sbmc"_s), Qt::LeftButton);
        QCOMPARE(dlg.Value(u"sbmc"_s), u"增值税"_s);
        QCOMPARE(dlg.Value(u"sbid"_s), u"1000"_s);
        QCOMPARE(dlg.Value(u"sblv"_s), u"17"_s);
    }

    // ------------------------------------------------------------ creator rule

    void creatorRule_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("access");
        QTest::newRow("supervisor") << u"MG417"_s << u"GG24050002"_s << int(Partners::TAccess::Supervisor);
        QTest::newRow("creator") << u"MG002"_s << u"GG24050001"_s << int(Partners::TAccess::Creator);
        QTest::newRow("someone else") << u"MG002"_s << u"GG24050002"_s << int(Partners::TAccess::Refused);
        // Unlike the check for duplicate names, the creator's code is compared with its case:
        // mg002 is not MG002.
        QTest::newRow("creator code other case") << u"mg002"_s << u"GG24050001"_s << int(Partners::TAccess::Refused);
        // Pasted into a statement, this code would match every row, MG002's own among them, and
        // could pass as Creator. As plain text it matches no partner, and a partner that is not
        // found is refused.
        QTest::newRow("quote in code") << u"MG002"_s << u"GG' or '1'='1"_s << int(Partners::TAccess::Refused);
    }

    void creatorRule()
    {
        QFETCH(QString, user);
        QFETCH(QString, code);
        QFETCH(int, access);
        TMdProgram p(user);
        seedPartners(p);
        QCOMPARE(int(Partners::PartnerAccess(code)), access);
    }

    void listEditAndDelete()
    {
        TMdProgram p;
        seedPartners(p);
        // The right to the list alone is not enough: MG002 holds it here and is still refused on a
        // partner that MG003 created.
        Grant(p, u"MG002"_s, 2002);
        TMessageRecorder msgs;
        Twgongyingshang w;
        w.show();
        QCOMPARE(w.windowTitle(), u"客户/厂商资料管理(ID.2002)"_s);
        QCOMPARE(w.DBGridEh1->RowCount(), 4);

        // Someone else's partner: refused with its code, name and contact.
        QVERIFY(w.Query()->Locate(u"bm"_s, u"GG24050002"_s));
        w.BtnEditClick();
        QCOMPARE(msgs.Texts(), QStringList{u"您没权力修改:编号为 GG24050002, 名称为 O'Brien 五金, 联系人为 Tom, 这条信息。"_s});
        msgs.Clear();
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(), QStringList{u"您没权力删除:编号为 GG24050002, 名称为 O'Brien 五金, 联系人为 Tom, 这条信息。"_s});
        QCOMPARE(Count(u"select count(*) from wwl_gys_main"_s), 4);

        // The creator is asked; No keeps the partner, Yes deletes and logs it.
        QVERIFY(w.Query()->Locate(u"bm"_s, u"GG24050001"_s));
        msgs.Clear();
        msgs.Answer(QMessageBox::No);
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(), QStringList{u"确认要删除GG24050001, 名称为 宏达五金, 联系人为 王五, 这条信息吗？"_s});
        QCOMPARE(Count(u"select count(*) from wwl_gys_main"_s), 4);
        msgs.Clear();
        // No answer is set this time and the partner is deleted, so after Clear the recorder
        // agrees to the question. The row is not located again: a refused question leaves the list
        // on the same partner.
        w.BtnDeleteClick();
        QCOMPARE(Count(u"select count(*) from wwl_gys_main where bm = 'GG24050001'"_s), 0);
        QCOMPARE(Count(u"select count(*) from wwl_xtrj_log where jl = '删  除' and jhbh = 'GG24050001'"_s), 1);
        QCOMPARE(w.DBGridEh1->RowCount(), 3);

        // The search follows the text as it is typed.
        w.ComboBox1->setCurrentIndex(1);
        w.Edit1->setText(u"五金"_s);
        // Two names contained 五金 at the start; GG24050001 has just been deleted, which leaves
        // O'Brien 五金. No refresh is called, so setting the text has to run the search by itself.
        QCOMPARE(w.DBGridEh1->RowCount(), 1);
        w.Edit1->setText(QString());
        QCOMPARE(w.DBGridEh1->RowCount(), 3);
    }

    void listWithoutRights()
    {
        TMdProgram p;
        seedPartners(p);
        // The grant and the two login rights have to be in place before the window is made, since
        // the buttons are checked right after it is shown.
        Grant(p, u"MG002"_s, 2002, u"YYNYNYNYYN"_s);
        LoginState().RightPRP = u"N"_s;
        LoginState().RightEXE = u"N"_s;
        TMessageRecorder msgs;
        Twgongyingshang w;
        w.show();
        QVERIFY(w.BtnAdd->isEnabled());
        QVERIFY(!w.BtnEdit->isEnabled());
        QVERIFY(!w.BtnDelete->isEnabled());
        // The handler is called directly, so it has to refuse by itself and cannot rely on a
        // disabled button.
        w.BtnPrintClick();
        QCOMPARE(msgs.Texts(), QStringList{u"您没有这个打印权限，请联系管理员。"_s});
    }
};

// The tests open real widgets, so this main has to create a QApplication; the moc include after it
// is needed because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestPartners)
#include "tst_md_partners.moc"
