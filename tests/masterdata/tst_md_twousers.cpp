// Two users on one master-list row: every master list of the program refuses
// an edit (or delete, or audit) of a row that another workstation changed
// since the window showed it, with the program's sentence; the database keeps
// the other change, the window keeps what was typed. A window is never refused
// because of its own saves, and each save moves the row's change mark on.
// Also: a rename that other rows follow moves their marks, and the program's
// own writes to a goods record (receipt prices) move its mark, so a clerk's
// dialog opened before cannot write over them.

#include "mdtestutil.h"

#include "appserver.h"
#include "serverfixture.h"

#include "core/datamodule.h"
#include "facilities/backoffice/backofficegoods.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/WmainEngGLe.h"
#include "masterdata/enggoods.h"
#include "masterdata/mdgrid.h"
#include "masterdata/wbasicdata.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wgs_jchzl.h"
#include "masterdata/wmain_gys.h"
#include "masterdata/wmain_gys_dlg.h"
#include "masterdata/wmain_wl.h"
#include "masterdata/wmainwlupdate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/engine/postingengine.h"

#include <QComboBox>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QUuid>
#include <QtTest>
#include <functional>
#include <memory>

using namespace MdTest;
using namespace Qt::StringLiterals;

void RegisterGoodsBatchUpdate();

namespace {

// The rows every case starts from: one row of each list, never changed.
const QStringList SeedRows{
    u"delete from wwl_ck"_s,
    u"insert into wwl_ck(ckid,ck) values(1000,'原料仓'),(1001,'成品仓')"_s,
    u"delete from wwl_leibie"_s,
    u"insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓'),(1001,'纸箱','成品仓')"_s,
    u"insert into wwl_main(bm,mcxh,gg,dw,CDW,Hdw,startnu,leibie,ck,lb,InPrice,OutPrice,Price,HPZTai,user_name_bh,"
    "dtime) values('HP0001','螺丝','M3','个','个',1,10,'螺丝','原料仓','C',1,2,1.5,'N','MG417','2024-05-01'),"
    "('HP0002','纸箱','大','个','个',1,5,'纸箱','成品仓','C',1,1,1,'N','MG417','2024-05-02')"_s,
    u"insert into wwl_gys_main(bm,mc,lb,lx,user_name_bh,datet) values('GG0001','华盛','厂商','王一','MG417',"
    "'2024-05-01')"_s,
    u"insert into wahuokuanfk(fkid,fkname,fkbz) values(1000,'月结','月结30天')"_s,
    u"insert into wasonghuo(shid,shbz) values(1000,'快递')"_s,
    u"insert into WwlZhangHao(YID,YinName) values(1000,'工商银行')"_s,
    u"insert into wwl_yuangong(ygid,name) values(1000,'王五')"_s,
    u"insert into wwl_bm(bmid,bm) values(1000,'采购部'),(1001,'仓库部')"_s,
    u"insert into wwl_dw(dwid,dw) values(1000,'个')"_s,
    u"insert into wabibiehehuilv(bbid,bbcnname,bbys,bbru,bbchu) values(1000,'美元',7,7,7)"_s,
    u"insert into waShuiBie(sbid,sbmc,sblv) values(1000,'增值税',13)"_s,
    u"insert into H_Main(BM,mcxh,gg,dw,SHL,ck,user_name_bh) values('HQ00001','大米','25kg','个',0,'原料仓','MG417')"_s,
};

// A program on the test database with an application server in-process,
// the supervisor logged in (every right; the batch update is the supervisor's).
class TProgram : public TMdProgram {
public:
    TProgram() : TMdProgram(u"MG417"_s), m_server(DatabaseFile())
    {
        Seed(SeedRows);
        if (!m_server.Listen(QHostAddress::LocalHost, 0))
            qFatal("the application server does not listen");
        PointAtTestServer(*this, m_server.Port());
        SetTestClerk(u"MG417"_s, u"管理员"_s);
        fm_data->SetServerCredentials(u"MG417"_s, u"qupel"_s);
        EngGoods::SetGoodsEntryWithoutAuditSource([] { return u"N"_s; });
    }
    ~TProgram()
    {
        EngGoods::SetGoodsEntryWithoutAuditSource({});
        Twlmain::SetBatchUpdateHook({});
        if (fm_data && fm_data->Socket)
            fm_data->Socket->Close();
    }

private:
    TAppServer m_server;
};

// Another workstation saves a change of the row, as every save does: on its
// own connection, the row's mark moved on in the same transaction.
void anotherWorkstationSaves(const TTestProgram &p, const QString &table, const QString &where,
                             const QString &column, const QVariant &value)
{
    TADOConnection other(u"other-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces), p.DatabaseFile());
    TTransaction t(other);
    const QString stored = RowMark::Of(other.Scalar(u"select RowVer from "_s + table + u" where "_s + where));
    other.Execute(u"update "_s + table + u" set "_s + column + u" = :v, RowVer = :next where "_s + where,
                  {{u"v"_s, value}, {u"next"_s, RowMark::Next(stored, u"MG002"_s, u"另一位"_s)}});
    t.Commit();
}

QString stored(const QString &table, const QString &where, const QString &column)
{
    const QVariant v = Scalar(u"select "_s + column + u" from "_s + table + u" where "_s + where);
    return v.isNull() ? QString() : v.toString();
}

QString markOf(const QString &table, const QString &where)
{
    return RowMark::Of(Scalar(u"select RowVer from "_s + table + u" where "_s + where));
}

// ---------------------------------------------------------------- the views

// One window (with its dialog) as a user has it open on one row.
class TRowView {
public:
    virtual ~TRowView() = default;
    // Types the value into the view's box (opening the edit again after a save closed it).
    virtual void Type(const QString &value) { Q_UNUSED(value); }
    // Saves, deletes or audits.
    virtual void Act() = 0;
    // What the box holds.
    virtual QString Typed() const { return {}; }
};

// The goods list and its edit dialog.
class TGoodsEdit : public TRowView {
public:
    explicit TGoodsEdit(const QString &code) : m_code(code)
    {
        m_list.show();
        open();
    }
    void Type(const QString &value) override
    {
        if (!m_dialog->isVisible())
            open();
        m_dialog->Box(u"mcxh"_s)->setText(value);
    }
    void Act() override { m_dialog->BitBtn1Click(); }
    QString Typed() const override { return m_dialog->Box(u"mcxh"_s)->text(); }
    QLineEdit *Box(const QString &field) const { return m_dialog->Box(field); }

private:
    void open()
    {
        QVERIFY(m_list.Query()->Locate(u"bm"_s, m_code));
        m_dialog = std::make_unique<Twledit>(&m_list);
        m_dialog->show();
    }
    QString m_code;
    Twlmain m_list;
    std::unique_ptr<Twledit> m_dialog;
};

class TGoodsDelete : public TRowView {
public:
    explicit TGoodsDelete(const QString &code) : m_code(code) { m_list.show(); }
    void Act() override
    {
        QVERIFY(m_list.Query()->Locate(u"bm"_s, m_code));
        m_list.BtnDeleteClick();
    }

private:
    QString m_code;
    Twlmain m_list;
};

// The batch update of the goods list, on the goods selected in the list.
class TGoodsBatch : public TRowView {
public:
    explicit TGoodsBatch(const QString &code)
    {
        RegisterGoodsBatchUpdate();
        m_list.show();
        QVERIFY(m_list.Query()->Locate(u"bm"_s, code));
        TDBGridEh *g = m_list.DBGridEh1;
        g->selectionModel()->clearSelection();
        g->selectionModel()->select(g->model()->index(g->ViewRow(m_list.Query()->RecNo()), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_list.BatchUpdateClick();
        m_window = Twlmainupdate::Instance();
        QVERIFY(m_window);
        QCOMPARE(Twlmainupdate::Codes(), QStringList{code});
    }
    void Type(const QString &value) override
    {
        m_window->ComboBoxField->setCurrentIndex(m_window->ComboBoxField->findData(u"mcxh"_s));
        m_window->EditValue->setText(value);
    }
    void Act() override { m_window->BitBtn3Click(); }
    QString Typed() const override { return m_window->EditValue->text(); }

private:
    Twlmain m_list;
    Twlmainupdate *m_window = nullptr;   // the list's child
};

// The engineering goods list (through the server) and its edit dialog.
class TEngGoodsView : public TRowView {
public:
    enum TDo { Edit, Delete, Audit };
    TEngGoodsView(const QString &code, TDo what) : m_code(code), m_do(what)
    {
        m_list.show();
        if (m_do == Edit)
            open();
    }
    void Type(const QString &value) override
    {
        if (!m_dialog->isVisible())
            open();
        m_dialog->Box(u"mcxh"_s)->setText(value);
    }
    void Act() override
    {
        if (m_do == Edit) {
            m_dialog->BitBtn1Click();
            return;
        }
        QVERIFY(m_list.CDWLEngGL->Locate(u"bm"_s, m_code));
        if (m_do == Delete) {
            m_list.BtnDeleteClick();
            return;
        }
        TDBGridEh *g = m_list.DBGridEh1;
        g->selectionModel()->clearSelection();
        g->selectionModel()->select(g->model()->index(g->ViewRow(m_list.CDWLEngGL->RecNo()), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_list.NAuditClick();
    }
    QString Typed() const override { return m_dialog ? m_dialog->Box(u"mcxh"_s)->text() : QString(); }

private:
    // The list is not read again: the dialog opens on the row as the list holds it.
    void open()
    {
        QVERIFY(m_list.CDWLEngGL->Locate(u"bm"_s, m_code));
        m_dialog = std::make_unique<TEngGLe>(&m_list);
        m_dialog->show();
    }
    QString m_code;
    TDo m_do;
    TWmainEgGL m_list;
    std::unique_ptr<TEngGLe> m_dialog;
};

class TPartnerView : public TRowView {
public:
    TPartnerView(const QString &code, bool deleting) : m_code(code), m_deleting(deleting)
    {
        m_list.show();
        if (!m_deleting)
            open();
    }
    void Type(const QString &value) override
    {
        if (!m_dialog->isVisible()) {
            m_list.Refresh(m_code);   // as the list does after its edit dialog
            open();
        }
        m_dialog->Box(u"lx"_s)->setText(value);
    }
    void Act() override
    {
        if (!m_deleting) {
            m_dialog->BitBtn1Click();
            return;
        }
        QVERIFY(m_list.Query()->Locate(u"bm"_s, m_code));
        m_list.BtnDeleteClick();
    }
    QString Typed() const override { return m_dialog ? m_dialog->Box(u"lx"_s)->text() : QString(); }

private:
    void open()
    {
        QVERIFY(m_list.Query()->Locate(u"bm"_s, m_code));
        m_dialog = std::make_unique<Twmain_gysedit>(CurrentRowValues(m_list.Query()), &m_list);
        m_dialog->show();
    }
    QString m_code;
    bool m_deleting;
    Twgongyingshang m_list;
    std::unique_ptr<Twmain_gysedit> m_dialog;
};

// A basic-data list (or the categories) in edit mode on its row.
class TBasicDataView : public TRowView {
public:
    TBasicDataView(const TBasicDataConsts &list, int id, bool deleting)
        : m_form(list), m_id(id), m_deleting(deleting)
    {
        m_form.show();
        if (!m_deleting)
            edit();
    }
    void Type(const QString &value) override
    {
        if (!m_form.InEditMode())
            edit();
        nameBox()->setText(value);
    }
    void Act() override
    {
        if (!m_deleting) {
            m_form.BtnSaveClick();
            return;
        }
        QVERIFY(fm_data->QueryJChZiLiao->Locate(QLatin1String(m_form.List().idField), m_id));
        m_form.BtnDeleteClick();
    }
    QString Typed() const override { return m_deleting ? QString() : nameBox()->text(); }

private:
    QLineEdit *nameBox() const { return m_form.Box(QLatin1String(m_form.List().nameField)); }
    void edit()
    {
        QVERIFY(fm_data->QueryJChZiLiao->Locate(QLatin1String(m_form.List().idField), m_id));
        m_form.BtnEditClick();
        QVERIFY(m_form.InEditMode());
    }
    TBasicDataForm m_form;
    int m_id;
    bool m_deleting;
};

class TCompanyView : public TRowView {
public:
    TCompanyView() { open(); }
    void Type(const QString &value) override
    {
        if (!m_dialog->isVisible())
            open();
        m_dialog->DBEdit1->setText(value);
    }
    void Act() override { m_dialog->BitBtn1Click(); }
    QString Typed() const override { return m_dialog->DBEdit1->text(); }

private:
    void open()
    {
        m_dialog = std::make_unique<Twgs>();
        m_dialog->show();
    }
    std::unique_ptr<Twgs> m_dialog;
};

class TBackOfficeGoodsView : public TRowView {
public:
    TBackOfficeGoodsView(const QString &code, bool deleting) : m_code(code), m_deleting(deleting)
    {
        m_list.show();
        if (!m_deleting)
            open();
    }
    void Type(const QString &value) override
    {
        if (!m_dialog->isVisible())
            open();
        m_dialog->DBEdit2->setText(value);
    }
    void Act() override
    {
        if (!m_deleting) {
            m_dialog->Save();
            return;
        }
        QVERIFY(m_list.CD_H_Main->Locate(u"BM"_s, m_code));
        m_list.SpeedButton6Click();
    }
    QString Typed() const override { return m_dialog ? m_dialog->DBEdit2->text() : QString(); }

private:
    void open()
    {
        QVERIFY(m_list.CD_H_Main->Locate(u"BM"_s, m_code));
        m_dialog = std::make_unique<TH_M_edi>(m_list.CD_H_Main, &m_list);
        m_dialog->show();
    }
    QString m_code;
    bool m_deleting;
    TH_HPZL m_list;
    std::unique_ptr<TH_M_edi> m_dialog;
};

// ---------------------------------------------------------------- the cases

enum class TAct { Edit, Delete, Audit };

struct TCase {
    QString table, where, column;   // the row, and the column the users change
    TAct act;
    std::function<std::unique_ptr<TRowView>()> open;
};

const TBasicDataConsts *basicList(const QString &className)
{
    return BasicData::ByClassName(className);
}

const QMap<QString, TCase> &cases()
{
    static const QMap<QString, TCase> all = [] {
        QMap<QString, TCase> m;
        auto goods = [](TAct act, std::function<std::unique_ptr<TRowView>()> open) {
            return TCase{u"wwl_main"_s, u"bm = 'HP0001'"_s, u"mcxh"_s, act, std::move(open)};
        };
        m.insert(u"goods"_s, goods(TAct::Edit, [] { return std::make_unique<TGoodsEdit>(u"HP0001"_s); }));
        m.insert(u"goods, delete"_s, goods(TAct::Delete, [] { return std::make_unique<TGoodsDelete>(u"HP0001"_s); }));
        m.insert(u"goods, batch update"_s,
                 goods(TAct::Edit, [] { return std::make_unique<TGoodsBatch>(u"HP0001"_s); }));
        m.insert(u"engineering goods"_s, goods(TAct::Edit, [] {
                     return std::make_unique<TEngGoodsView>(u"HP0001"_s, TEngGoodsView::Edit);
                 }));
        m.insert(u"engineering goods, delete"_s, goods(TAct::Delete, [] {
                     return std::make_unique<TEngGoodsView>(u"HP0001"_s, TEngGoodsView::Delete);
                 }));
        m.insert(u"engineering goods, audit"_s, goods(TAct::Audit, [] {
                     return std::make_unique<TEngGoodsView>(u"HP0001"_s, TEngGoodsView::Audit);
                 }));
        for (bool deleting : {false, true})
            m.insert(deleting ? u"partners, delete"_s : u"partners"_s,
                     TCase{u"wwl_gys_main"_s, u"bm = 'GG0001'"_s, u"lx"_s, deleting ? TAct::Delete : TAct::Edit,
                           [deleting] { return std::make_unique<TPartnerView>(u"GG0001"_s, deleting); }});
        // The categories and the nine basic-data lists, by their windows.
        for (const char *name : {"Twaddzizu1", "Twfk", "Twsongh", "TwJiaGong", "Twyg", "Twbm", "TWDW", "Twck",
                                 "Twbbie", "TwShuiBie"}) {
            const TBasicDataConsts *list = basicList(QLatin1String(name));
            m.insert(QString::fromUtf8(list->title),
                     TCase{QLatin1String(list->table), QLatin1String(list->idField) + u" = 1000"_s,
                           QLatin1String(list->nameField), TAct::Edit,
                           [list] { return std::make_unique<TBasicDataView>(*list, 1000, false); }});
        }
        const TBasicDataConsts *departments = basicList(u"Twbm"_s);
        m.insert(u"部门资料, delete"_s, TCase{u"wwl_bm"_s, u"bmid = 1000"_s, u"bm"_s, TAct::Delete, [departments] {
                     return std::make_unique<TBasicDataView>(*departments, 1000, true);
                 }});
        m.insert(u"company profile"_s, TCase{u"wwl_comp"_s, u"1 = 1"_s, u"comp"_s, TAct::Edit,
                                             [] { return std::make_unique<TCompanyView>(); }});
        for (bool deleting : {false, true})
            m.insert(deleting ? u"back-office goods, delete"_s : u"back-office goods"_s,
                     TCase{u"H_Main"_s, u"BM = 'HQ00001'"_s, u"mcxh"_s, deleting ? TAct::Delete : TAct::Edit,
                           [deleting] { return std::make_unique<TBackOfficeGoodsView>(u"HQ00001"_s, deleting); }});
        return m;
    }();
    return all;
}

const Shell::MessageRecord *changedBox(const TMessageRecorder &msgs)
{
    for (const Shell::MessageRecord &m : msgs.Messages())
        if (m.text == RowMark::ListChangedText())
            return &m;
    return nullptr;
}

} // namespace

class TestTwoUsers : public QObject {
    Q_OBJECT

private slots:
    // The row is shown in a window; another workstation then saves a change of
    // it. The window's save (delete, audit) is refused with the sentence under
    // "提示" with the warning icon, the database holds the other change and
    // nothing else, and the window keeps what was typed. A window opened on
    // the row as stored now saves, and saves again: its own change never
    // refuses it, and each save moves the row's mark on.
    void changedRowRefused_data()
    {
        QTest::addColumn<QString>("list");
        for (auto it = cases().cbegin(); it != cases().cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
    void changedRowRefused()
    {
        QFETCH(QString, list);
        const TCase &c = cases()[list];
        TProgram p;
        TMessageRecorder msgs;
        {
            std::unique_ptr<TRowView> view = c.open();
            QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
            if (c.act == TAct::Edit)
                view->Type(u"我改的"_s);

            anotherWorkstationSaves(p, c.table, c.where, c.column, u"他改的"_s);
            const QString before = Dump(c.table);
            view->Act();
            const Shell::MessageRecord *box = changedBox(msgs);
            QVERIFY2(box, qPrintable(msgs.Texts().join('|')));
            QCOMPARE(box->caption, u"提示"_s);
            QCOMPARE(box->icon, QMessageBox::Warning);
            QCOMPARE(Dump(c.table), before);
            QCOMPARE(stored(c.table, c.where, c.column), u"他改的"_s);
            if (c.act == TAct::Edit)
                QCOMPARE(view->Typed(), u"我改的"_s);
        }
        msgs.Clear();

        // Not refused for nothing: a window on the row as stored now.
        std::unique_ptr<TRowView> fresh = c.open();
        for (const QString &value : {u"再改一"_s, u"再改二"_s}) {
            const QString mark = markOf(c.table, c.where);
            if (c.act == TAct::Edit)
                fresh->Type(value);
            fresh->Act();
            QVERIFY2(!changedBox(msgs), qPrintable(value + u": "_s + msgs.Texts().join('|')));
            if (c.act == TAct::Delete) {
                QCOMPARE(Count(u"select count(*) from "_s + c.table + u" where "_s + c.where), 0);
                break;
            }
            QVERIFY2(markOf(c.table, c.where) != mark, qPrintable(value));
            if (c.act == TAct::Audit) {
                QCOMPARE(stored(c.table, c.where, u"HPZTai"_s), u"Y"_s);
                break;
            }
            QCOMPARE(stored(c.table, c.where, c.column), value);
        }
    }

    // Every master-list save runs the one text check before it asks for the
    // write lock: a NUL or a noncharacter typed into the row's box is refused
    // with "<字段>含有不能保存的字符。" naming the field as the window titles
    // it, while another workstation holds the lock; nothing is written and
    // the window keeps what was typed.
    void textRefusedBeforeTheLock_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("text");
        for (auto it = cases().cbegin(); it != cases().cend(); ++it)
            if (it.value().act == TAct::Edit)
                for (const auto &[name, text] : {std::pair{"NUL", u"甲\u0000乙"_s}, std::pair{"U+FFFE", u"甲\uFFFE"_s}})
                    QTest::addRow("%s: %s", qPrintable(it.key()), name) << it.key() << text;
    }
    void textRefusedBeforeTheLock()
    {
        QFETCH(QString, list);
        QFETCH(QString, text);
        const TCase &c = cases()[list];
        TProgram p;
        TMessageRecorder msgs;
        std::unique_ptr<TRowView> view = c.open();
        view->Type(text);
        const QString before = Dump(c.table);
        {
            TADOConnection other(u"other-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces), p.DatabaseFile());
            TTransaction lock(other);   // the write lock, held by another workstation
            view->Act();
        }
        QString said = msgs.Texts().join(u'|');
        if (said.isEmpty())   // the batch update says it in its window
            if (auto *batch = Twlmainupdate::Instance())
                said = batch->Label2->text();
        QVERIFY2(said.endsWith(u"含有不能保存的字符。"_s), qPrintable(said));
        QVERIFY2(!said.startsWith(c.column), qPrintable(said));   // named as the window titles it
        QCOMPARE(Dump(c.table), before);
        QCOMPARE(view->Typed(), text);
    }

    // A warehouse renamed is renamed in its categories and goods; each row it
    // rewrites counts as changed, so a window that showed one of them before
    // is refused, and a goods in another warehouse keeps its mark.
    void renameMovesMarks()
    {
        TProgram p;
        TMessageRecorder msgs;
        TGoodsEdit goods(u"HP0001"_s);
        TBasicDataView category(*basicList(u"Twaddzizu1"_s), 1000, false);
        const QString otherGoods = markOf(u"wwl_main"_s, u"bm = 'HP0002'"_s);
        {
            TBasicDataView warehouses(*basicList(u"Twck"_s), 1000, false);
            warehouses.Type(u"原料一仓"_s);
            warehouses.Act();
        }
        QVERIFY2(!changedBox(msgs), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(stored(u"wwl_main"_s, u"bm = 'HP0001'"_s, u"ck"_s), u"原料一仓"_s);
        QCOMPARE(stored(u"wwl_leibie"_s, u"leibid = 1000"_s, u"ck"_s), u"原料一仓"_s);
        QCOMPARE(markOf(u"wwl_main"_s, u"bm = 'HP0002'"_s), otherGoods);

        goods.Type(u"我改的"_s);
        goods.Act();
        QVERIFY(changedBox(msgs));
        QCOMPARE(stored(u"wwl_main"_s, u"bm = 'HP0001'"_s, u"mcxh"_s), u"螺丝"_s);
        msgs.Clear();
        category.Type(u"螺钉"_s);
        category.Act();
        QVERIFY(changedBox(msgs));
        QCOMPARE(stored(u"wwl_leibie"_s, u"leibid = 1000"_s, u"leibie"_s), u"螺丝"_s);
        QCOMPARE(stored(u"wwl_main"_s, u"bm = 'HP0001'"_s, u"leibie"_s), u"螺丝"_s);

        // A category renamed moves its goods' marks alike; one of several
        // counts of the rows it rewrites (a goods changed twice before).
        anotherWorkstationSaves(p, u"wwl_main"_s, u"bm = 'HP0002'"_s, u"leibie"_s, u"螺丝"_s);
        anotherWorkstationSaves(p, u"wwl_main"_s, u"bm = 'HP0002'"_s, u"bz"_s, u"两次"_s);
        const QString before1 = markOf(u"wwl_main"_s, u"bm = 'HP0001'"_s);
        const QString before2 = markOf(u"wwl_main"_s, u"bm = 'HP0002'"_s);
        msgs.Clear();
        TBasicDataView categories(*basicList(u"Twaddzizu1"_s), 1000, false);
        categories.Type(u"螺钉"_s);
        categories.Act();
        QVERIFY2(!changedBox(msgs), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(Count(u"select count(*) from wwl_main where leibie = '螺钉'"_s), 2);
        QCOMPARE(RowMark::Count(markOf(u"wwl_main"_s, u"bm = 'HP0001'"_s)), RowMark::Count(before1) + 1);
        QCOMPARE(RowMark::Count(markOf(u"wwl_main"_s, u"bm = 'HP0002'"_s)), RowMark::Count(before2) + 1);
    }

    // Another way to the goods writes between the goods dialog's read and its
    // save: a change set through the goods provider (read with the goods'
    // mark), or the batch update. Each claims the mark it read and gives the
    // goods the next one, so the dialog's save is refused as another user's
    // change; the database keeps the other change, the dialog what was typed.
    void otherPathsClaimTheMark_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("a change set through the goods provider") << false;
        QTest::newRow("the batch update") << true;
    }
    void otherPathsClaimTheMark()
    {
        QFETCH(bool, batch);
        TProgram p;
        TMessageRecorder msgs;
        const QString where = u"bm = 'HP0001'"_s;
        TGoodsEdit goods(u"HP0001"_s);
        goods.Type(u"我改的"_s);
        const QString read = markOf(u"wwl_main"_s, where);
        TClientDataSet cds;
        if (batch) {
            const GoodsBatch::TOutcome done =
                GoodsBatch::UpdateColumn(cds, {u"HP0001"_s}, u"mcxh"_s, u"他改的"_s, {read});
            QVERIFY2(done.kind == GoodsBatch::TOutcome::Done, qPrintable(done.box.text));
        } else {
            cds.SetProvider(fm_data->RemoteProvider(u"DPWLEngGL"_s));
            cds.SetStatement(u"All"_s);
            cds.Open();
            QVERIFY(cds.Locate(u"bm"_s, u"HP0001"_s));
            cds.SetValue(cds.RecNo(), u"mcxh"_s, u"他改的"_s);
            QCOMPARE(cds.ApplyUpdates(0), 0);
            // The dataset holds the mark it gave the goods.
            QCOMPARE(RowMark::Of(cds.Value(cds.RecNo(), RowMark::Column)), markOf(u"wwl_main"_s, where));
        }
        QCOMPARE(RowMark::Count(markOf(u"wwl_main"_s, where)), RowMark::Count(read) + 1);
        const QString before = Dump(u"wwl_main"_s);
        goods.Act();
        QVERIFY2(changedBox(msgs), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(Dump(u"wwl_main"_s), before);
        QCOMPARE(stored(u"wwl_main"_s, where, u"mcxh"_s), u"他改的"_s);
        QCOMPARE(goods.Typed(), u"我改的"_s);
    }

    // A change set that changes or removes a goods without the mark the goods
    // was read with would write past any other user's change: it is refused
    // whole in the list's words, and nothing is written (the good change sent
    // with it neither).
    void applyWithoutMarkRefused_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("change") << int(TChange::Modify);
        QTest::newRow("removal") << int(TChange::Delete);
    }
    void applyWithoutMarkRefused()
    {
        QFETCH(int, kind);
        TProgram p;
        TChange unmarked;
        unmarked.kind = TChange::Kind(kind);
        unmarked.original = {{u"bm"_s, u"HP0001"_s}, {u"mcxh"_s, u"螺丝"_s}};
        if (unmarked.kind == TChange::Modify) {
            unmarked.values = {{u"bm"_s, u"HP0001"_s}, {u"mcxh"_s, u"他改的"_s}};
            unmarked.changed = {u"mcxh"_s};
        }
        TChange marked;
        marked.kind = TChange::Modify;
        marked.original = {{u"bm"_s, u"HP0002"_s}, {u"bz"_s, QVariant()},
                           {RowMark::Column, markOf(u"wwl_main"_s, u"bm = 'HP0002'"_s)}};
        marked.values = marked.original;
        marked.values.insert(u"bz"_s, u"好的"_s);
        marked.changed = {u"bz"_s};
        TChangeSet cs;
        cs.fields = {u"bm"_s, u"mcxh"_s, u"bz"_s, RowMark::Column};
        cs.changes << marked << unmarked;
        const QString before = Dump(u"wwl_main"_s);
        const TApplyResult r = fm_data->RemoteProvider(u"DPWLEngGL"_s)->ApplyUpdates(cs, 0);
        QVERIFY(r.errorCount > 0);
        QVERIFY(r.messages.contains(RowMark::NoMarkText()));
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }

    // The posting engine stores a receipt's prices on the goods and moves the
    // goods' mark in the same statement: a goods dialog opened before is
    // refused at its save as another user's change (its 单价1 would have
    // written over the receipt's price); the database keeps the receipt's
    // prices, the dialog what was typed. A receipt that leaves the prices as
    // they are leaves the mark too; a dialog opened after saves.
    void engineWritebackMovesTheMark()
    {
        TProgram p;
        TMessageRecorder msgs;
        const QString where = u"bm = 'HP0001'"_s;
        const QString mark = markOf(u"wwl_main"_s, where);
        TGoodsEdit before(u"HP0001"_s);
        auto receipt = [&](double price) {
            TSaveRequest r;
            r.kind = TPurchaseDocKind::Receipt;
            r.action = EngineAdd;
            r.byCode = u"MG005"_s;
            r.byName = u"收货员"_s;
            TChangeSet header;
            header.changes << TChange{TChange::Insert,
                                      {{u"rq"_s, QDate::currentDate().toString(Qt::ISODate)},
                                       {u"user_name_bh"_s, u"MG005"_s}},
                                      {},
                                      {}};
            r.header = header;
            TChangeSet lines;
            lines.changes << TChange{TChange::Insert,
                                     {{u"DNo"_s, u"1"_s}, {u"bm"_s, u"HP0001"_s}, {u"shl"_s, 5}, {u"jj"_s, price},
                                      {u"jj2"_s, 4}, {u"jj3"_s, 3.5}, {u"zk"_s, 0}},
                                     {},
                                     {}};
            r.lines = lines;
            return PostSave(fm_data->ADOMain, r);
        };
        const TSaveResult saved = receipt(3);
        QVERIFY2(saved.IsDone(), qPrintable(saved.reason));
        const QString moved = markOf(u"wwl_main"_s, where);
        QCOMPARE(RowMark::Count(moved), RowMark::Count(mark) + 1);
        QCOMPARE(RowMark::Who(moved), u"收货员"_s);
        QCOMPARE(Scalar(u"select InPrice from wwl_main where bm = 'HP0001'"_s).toDouble(), 3.0);

        const QString kept = Dump(u"wwl_main"_s);
        before.Type(u"螺丝钉"_s);
        before.Box(u"InPrice"_s)->setText(u"6"_s);
        before.Act();
        QVERIFY2(changedBox(msgs), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(Dump(u"wwl_main"_s), kept);
        QCOMPARE(before.Typed(), u"螺丝钉"_s);
        msgs.Clear();

        // The same prices again: nothing written, the mark stays.
        QVERIFY(receipt(3).IsDone());
        QCOMPARE(markOf(u"wwl_main"_s, where), moved);

        TGoodsEdit after(u"HP0001"_s);
        after.Type(u"螺丝钉"_s);
        after.Act();
        QVERIFY2(!changedBox(msgs), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(stored(u"wwl_main"_s, where, u"mcxh"_s), u"螺丝钉"_s);
        QCOMPARE(Scalar(u"select InPrice from wwl_main where bm = 'HP0001'"_s).toDouble(), 3.0);
    }
};

QTEST_MAIN(TestTwoUsers)
#include "tst_md_twousers.moc"
