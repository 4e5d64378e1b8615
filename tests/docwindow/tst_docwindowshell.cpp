// The document window shell on its own, with a window whose save path is a
// scripted answer: the toolbar each window lays out, the browse and edit
// states, previous and next over the window's own list, and what every
// answer of a save or void does (done, refused with the system's words,
// refused for a cause only, busy, not sent at all). The server path's layer
// (docwindow/serverdocwindow.h) answers the same saves in the window's words,
// and routes the prints by the rights.

#include "core/reportbridge.h"
#include "docwindow/docwindowshell.h"
#include "docwindow/headerform.h"
#include "docwindow/serverdocwindow.h"
#include "platform/dataset/clientdataset.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TSaveResult)

namespace {

// A window on the shell (or on the server path's layer) whose paths answer
// what the test scripted, and which counts what the shell asked of it.
template <class TBase>
class TScripted : public TBase {
public:
    explicit TScripted(const char *order = TDocWindowShell::StandardToolbar)
    {
        m_bar = this->BuildShell(order);
        List = new TClientDataSet(this);
        this->ToggleEditMode();   // into the edit state and out again: the browse state
        this->ToggleEditMode();
    }

    QToolBar *Bar() const { return m_bar; }
    QString DocNo() const override { return No; }

    // ---- the script
    TSaveResult Answer = TSaveResult::Ok(u"QG0001"_s);
    bool Ready = true;
    QString No;
    TClientDataSet *List = nullptr;
    bool ListShown = true;
    // ---- what happened
    int Sent = 0, Saved = 0, VoidedOrDeleted = 0, Cancelled = 0, Listed = 0;
    QString SavedNo;

    void SpeedButton1Click() override { this->ToggleEditMode(); }
    void SpeedButton2Click() override { this->ToggleEditMode(); }
    void SpeedButton5Click() override { this->PostDoc(); }
    void SpeedButton6Click() override
    {
        ++Cancelled;
        this->SetEditing(false);
    }
    void SpeedButton7Click() override {}
    void SpeedButton14Click() override {}

protected:
    int FunctionId() const override { return 4001; }
    QString DocTable() const override { return u"P_QGD_TOP"_s; }
    QString DocKeyField() const override { return u"SQ_NO"_s; }
    TDataSet *BrowseDataSet() const override { return ListShown ? List : nullptr; }
    void ShowListedDoc() override
    {
        ++Listed;
        No = List->RecNo() >= 0 ? List->AsString(u"no"_s) : QString();
    }
    void ReadDocState(QString &zt, QString &zf) const override
    {
        zt = No.isEmpty() ? QString() : u"N"_s;
        zf.clear();
    }
    bool ReadyToPost() override { return Ready; }
    TSaveResult SendSave() override
    {
        ++Sent;
        return Answer;
    }
    void DocSaved(const TSaveResult &result) override
    {
        ++Saved;
        SavedNo = result.docNo;
        this->SetEditing(false);
    }
    TSaveResult SendVoidOrDelete() override
    {
        ++Sent;
        return Answer;
    }
    void DocVoidedOrDeleted(const TSaveResult &) override { ++VoidedOrDeleted; }

private:
    QToolBar *m_bar = nullptr;
};

// The shell alone: void and delete go straight to the save path.
class TScriptedWindow : public TScripted<TDocWindowShell> {
public:
    using TScripted::TScripted;
    void SpeedButton3Click() override { PostVoidOrDelete(); }
    void SpeedButton4Click() override { PostVoidOrDelete(); }
    void ShenHeYesClick() override {}
    void ShenHeNoClick() override {}
    void NPrAClick() override {}
    void NPrCClick() override {}

protected:
    void RunPrint(const QString &, bool) override {}
};

// On the server path's layer: the window's words for an action not done, and
// the print routes by the rights the test gives.
class TServerWindow : public TScripted<TServerDocWindow> {
public:
    explicit TServerWindow(const QString &words = u"server"_s)
    {
        // "server": the sentence for a failure, the rule's own words for a
        // refusal; "server, always": the sentence first, whatever came.
        Words = {u"数据处理不成功！"_s, u"系统提示"_s, QMessageBox::Warning, false, words.endsWith(u"always"_s)};
    }
    TAnswerWords Words;
    TServerDocRules &Rules() { return m_rules; }
    void SetRights(const QString &jj, const QString &je, bool supervisor)
    {
        m_rights.JJ = jj;
        m_rights.JE = je;
        m_rights.UserCode = u"U1"_s;
        m_rights.Supervisor = supervisor ? u"U1"_s : u"ADMIN"_s;
    }

protected:
    TAnswerWords AnswerWords(const TSaveResult &, bool) const override { return Words; }
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override
    {
        sets = {List};
        names = {u"TOP"_s};
        return true;
    }
    void SetPickedValue(const QString &, const QString &) override {}
    bool VoidOrDeleteAllowed(bool) override { return true; }
    bool ConfirmVoidOrDelete(bool) override { return true; }
};

// A window whose toolbar strays from the standard one (as the production
// documents' does) and whose browse list runs in its own row order.
class TOwnToolbarWindow : public TScriptedWindow {
public:
    explicit TOwnToolbarWindow(bool rowOrder = true)
        : TScriptedWindow("1 2 3 4 | 5 6 | 7 8 9 | 10 11 13 | 15 12 14"), RowOrder(rowOrder)
    {
        SetToolCaptions({{1, "增加"}, {13, "效正"}, {12, "退出"}});
        HideToolButton(SpeedButton14);
        SpeedButton16 = InsertToolButton(SpeedButton13, u"SpeedButton16"_s, u"结案"_s);
    }
    bool RowOrder;
    QToolButton *SpeedButton16 = nullptr;
    QToolButton *Button(int n) const { return ToolButton(n); }
    bool Refused(const QString &flag) { return RefusedRight(flag); }
    void GrantAudit() { m_rights.Audit = u"Y"_s; }

protected:
    bool BrowsesRowOrder() const override { return RowOrder; }
    bool ReadsAtMenuClick() const override { return true; }
    QString NoRightWords() const override { return u"对不起！您没这个权限。请联系管理员。"_s; }
};

// A server-path window that saves in a bracket (or without one).
class TBracketWindow : public TServerWindow {
public:
    using TServerWindow::TServerWindow;
    TSaveResult Save(const QString &bracket, int &calls)
    {
        m_rules.saveBracket = bracket;
        return SaveInBracket([&] {
            ++calls;
            return TSaveResult::Ok(u"MM0001"_s);
        });
    }
};

// The toolbar as the user reads it: object names, "|" for a separator.
QStringList toolbarItems(QToolBar *bar)
{
    QStringList items;
    for (QAction *a : bar->actions())
        items << (a->isSeparator() ? u"|"_s : bar->widgetForAction(a)->objectName());
    return items;
}

} // namespace

class TestDocWindowShell : public QObject {
    Q_OBJECT

private slots:
    void toolbar_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("items");
        const auto names = [](const char *list) {
            QStringList out;
            for (const QString &item : QString::fromLatin1(list).split(u' '))
                out << (item == u"|"_s ? item : u"SpeedButton"_s + item);
            return out;
        };
        QTest::newRow("purchase chain") << u"1 2 3 4 5 6 | 13 14 | 7 8 9 10 11 | 12"_s
                                        << names("1 2 3 4 5 6 | 13 14 | 7 8 9 10 11 | 12");
        QTest::newRow("purchase order, with refresh") << u"1 2 3 4 5 6 | 13 14 | 7 8 9 15 10 11 12"_s
                                                      << names("1 2 3 4 5 6 | 13 14 | 7 8 9 15 10 11 12");
        QTest::newRow("stock documents") << u"1 2 3 4 | 5 6 | 7 | 8 9 | 10 | 11 | 13 | 14 | 12"_s
                                         << names("1 2 3 4 | 5 6 | 7 | 8 9 | 10 | 11 | 13 | 14 | 12");
        QTest::newRow("production documents") << u"1 2 3 4 | 5 6 | 7 8 9 | 10 11 13 | 15 12 14"_s
                                              << names("1 2 3 4 | 5 6 | 7 8 9 | 10 11 13 | 15 12 14");
    }

    void toolbar()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, items);
        const QByteArray text = order.toLatin1();
        TScriptedWindow w(text.constData());
        QCOMPARE(toolbarItems(w.Bar()), items);
        // Captions as the system words them, whatever the order.
        QCOMPARE(w.SpeedButton1->text(), u"增加 &A"_s);
        QCOMPARE(w.SpeedButton10->text(), u"审核"_s);
        QCOMPARE(w.SpeedButton12->text(), u"退出 &Q"_s);
        QCOMPARE(w.SpeedButton14->text(), u"减行 &-"_s);
        QCOMPARE(bool(w.SpeedButton15), order.contains(u"15"_s));
        if (w.SpeedButton15)
            QCOMPARE(w.SpeedButton15->text(), u"刷新 &R"_s);
        QCOMPARE(w.ShenHeYes->text(), u"审  核 &Y"_s);
        QCOMPARE(w.NPrD->text(), u"&D 打印报表设计"_s);
    }

    // The header form's controls written, read and cleared by field: flag
    // boxes under the usual "T"/"F" and under "True"/"False" matched in any
    // case, and memo boxes.
    void headerFormValues_data()
    {
        QTest::addColumn<QString>("control");   // "flag" or "memo"
        QTest::addColumn<bool>("words");        // flags as "True"/"False"
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("cleared");
        QTest::newRow("T ticks") << u"flag"_s << false << u"T"_s << u"T"_s << u"F"_s;
        QTest::newRow("T trimmed ticks") << u"flag"_s << false << u" T "_s << u"T"_s << u"F"_s;
        QTest::newRow("F") << u"flag"_s << false << u"F"_s << u"F"_s << u"F"_s;
        QTest::newRow("t is no T") << u"flag"_s << false << u"t"_s << u"F"_s << u"F"_s;
        QTest::newRow("True is no T") << u"flag"_s << false << u"True"_s << u"F"_s << u"F"_s;
        QTest::newRow("empty, T style") << u"flag"_s << false << QString() << u"F"_s << u"F"_s;
        QTest::newRow("True ticks") << u"flag"_s << true << u"True"_s << u"True"_s << u"False"_s;
        QTest::newRow("true in any case, trimmed") << u"flag"_s << true << u" TRUE "_s << u"True"_s << u"False"_s;
        QTest::newRow("False") << u"flag"_s << true << u"False"_s << u"False"_s << u"False"_s;
        QTest::newRow("T is no True") << u"flag"_s << true << u"T"_s << u"False"_s << u"False"_s;
        QTest::newRow("empty, True style") << u"flag"_s << true << QString() << u"False"_s << u"False"_s;
        QTest::newRow("memo lines") << u"memo"_s << false << u"第一行\n 第二行 "_s << u"第一行\n 第二行 "_s << QString();
        QTest::newRow("memo empty") << u"memo"_s << true << QString() << QString() << QString();
    }

    void headerFormValues()
    {
        QFETCH(QString, control);
        QFETCH(bool, words);
        QFETCH(QString, written);
        QFETCH(QString, read);
        QFETCH(QString, cleared);
        THeaderForm::TStyle style;
        if (words) {
            style.flagTrue = u"True"_s;
            style.flagFalse = u"False"_s;
            style.flagCase = Qt::CaseInsensitive;
        }
        THeaderForm form(style);
        QWidget panel;
        form.Build(&panel);
        QWidget *w = control == u"flag"_s ? static_cast<QWidget *>(new QCheckBox(&panel))
                                          : static_cast<QWidget *>(new QPlainTextEdit(&panel));
        form.Register(u"Field"_s, w);
        QVERIFY(form.SetValue(u"field"_s, written));
        QCOMPARE(form.Text(u"FIELD"_s), std::optional<QString>(read));
        if (auto *b = qobject_cast<QCheckBox *>(w))
            QCOMPARE(b->isChecked(), read == style.flagTrue);
        else
            QCOMPARE(static_cast<QPlainTextEdit *>(w)->toPlainText(), read);
        // What the user ticks or types is read the same way.
        if (auto *b = qobject_cast<QCheckBox *>(w)) {
            b->setChecked(true);
            QCOMPARE(form.Text(u"Field"_s), std::optional<QString>(style.flagTrue));
        }
        form.Clear();
        QCOMPARE(form.Text(u"Field"_s), std::optional<QString>(cleared));
    }

    // Labels placed as the style says, and line edits cleared as typed (undo
    // brings the text back) or afresh.
    void headerFormPlaceAndClear()
    {
        for (const bool gateWay : {false, true}) {
            THeaderForm::TStyle style;
            if (gateWay) {
                style.labelCellAlignment = Qt::AlignRight | Qt::AlignVCenter;
                style.clearByValue = true;
            }
            THeaderForm form(style);
            QWidget panel;
            form.Build(&panel);
            auto *e = new QLineEdit(&panel);
            form.Register(u"Name"_s, e);
            QLabel *label = form.Label(u"名称"_s);
            form.Place(0, 0, label, e);
            QGridLayout *grid = form.Grid();
            QCOMPARE(grid->itemAtPosition(0, 0)->widget(), label);
            QCOMPARE(grid->itemAtPosition(0, 0)->alignment(), style.labelCellAlignment);
            QCOMPARE(grid->itemAtPosition(0, 1)->widget(), e);
            QVERIFY(form.SetValue(u"Name"_s, u"老张"_s));
            QVERIFY(!e->isUndoAvailable());
            form.Clear();
            QCOMPARE(form.Text(u"Name"_s), std::optional<QString>(QString()));
            QCOMPARE(e->isUndoAvailable(), !gateWay);
        }
    }

    // Browse: the document buttons; edit: save, cancel and the line buttons.
    void editState()
    {
        TScriptedWindow w(u"1 2 3 4 5 6 | 13 14 | 7 8 9 15 10 11 12"_s.toLatin1().constData());
        const QList<QToolButton *> browse{w.SpeedButton1, w.SpeedButton2,  w.SpeedButton3,  w.SpeedButton4,
                                          w.SpeedButton7, w.SpeedButton8,  w.SpeedButton9,  w.SpeedButton10,
                                          w.SpeedButton11, w.SpeedButton12, w.SpeedButton15};
        const QList<QToolButton *> edit{w.SpeedButton5, w.SpeedButton6, w.SpeedButton13, w.SpeedButton14};
        for (bool editing : {false, true, false}) {
            QCOMPARE(w.IsEditing(), editing);
            QCOMPARE(w.HasUnsavedInput(), editing);
            for (QToolButton *b : browse)
                QVERIFY2(b->isEnabled() != editing, qPrintable(b->objectName()));
            for (QToolButton *b : edit)
                QVERIFY2(b->isEnabled() == editing, qPrintable(b->objectName()));
            w.ToggleEditMode();
        }
    }

    // Previous and next walk the window's own list; without one they do nothing.
    void browsing()
    {
        TScriptedWindow w;
        QAbstractItemModelTester check(w.List, QAbstractItemModelTester::FailureReportingMode::QtTest);
        w.List->LoadResult(TResultSet{{u"no"_s}, {{u"QG0003"_s}, {u"QG0002"_s}, {u"QG0001"_s}}});
        w.List->First();
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"QG0002"_s);
        w.SpeedButton8Click();
        w.SpeedButton8Click();   // past the oldest: stays on it
        QCOMPARE(w.DocNo(), u"QG0001"_s);
        w.SpeedButton9Click();
        QCOMPARE(w.DocNo(), u"QG0002"_s);
        // The state field and the audit menu follow the shown document.
        w.ShowDocStatus();
        w.UpdateAuditMenu();
        QCOMPARE(w.EditStatus->text(), u"未审核"_s);
        QCOMPARE(w.StatusText(), u"未审核"_s);
        QVERIFY(w.ShenHeYes->isEnabled());
        QVERIFY(!w.ShenHeNo->isEnabled());

        const int listed = w.Listed;
        w.ListShown = false;
        w.SpeedButton8Click();
        w.SpeedButton9Click();
        QCOMPARE(w.Listed, listed);
        QCOMPARE(w.DocNo(), u"QG0002"_s);
    }

    // A window's own toolbar: its captions, a button it does not offer (out of
    // sight, still switched by the edit state) and a button of its own in place.
    void ownToolbar()
    {
        TOwnToolbarWindow w;
        QStringList seen;
        for (QAction *a : w.Bar()->actions())
            if (a->isVisible())
                seen << (a->isSeparator() ? u"|"_s : w.Bar()->widgetForAction(a)->objectName());
        QCOMPARE(seen, (QStringList{u"SpeedButton1"_s, u"SpeedButton2"_s, u"SpeedButton3"_s, u"SpeedButton4"_s, u"|"_s,
                                    u"SpeedButton5"_s, u"SpeedButton6"_s, u"|"_s, u"SpeedButton7"_s, u"SpeedButton8"_s,
                                    u"SpeedButton9"_s, u"|"_s, u"SpeedButton10"_s, u"SpeedButton11"_s,
                                    u"SpeedButton13"_s, u"SpeedButton16"_s, u"|"_s, u"SpeedButton15"_s,
                                    u"SpeedButton12"_s}));
        QCOMPARE(w.SpeedButton1->text(), u"增加"_s);
        QCOMPARE(w.SpeedButton13->text(), u"效正"_s);
        QCOMPARE(w.SpeedButton2->text(), u"编辑 &E"_s);   // not named: the standard caption
        QCOMPARE(w.SpeedButton16->text(), u"结案"_s);
        QCOMPARE(w.Button(13), w.SpeedButton13);
        QCOMPARE(w.Button(16), nullptr);
        w.ToggleEditMode();
        QVERIFY(w.SpeedButton13->isEnabled());
        QVERIFY(w.SpeedButton14->isEnabled());
        w.ToggleEditMode();
        QVERIFY(!w.SpeedButton14->isEnabled());
        // A refused right in the window's own words.
        TMessageRecorder msgs;
        QVERIFY(w.Refused(u"N"_s));
        QVERIFY(!w.Refused(u"Y"_s));
        QCOMPARE(msgs.Texts(), QStringList{u"对不起！您没这个权限。请联系管理员。"_s});
        // Rights read at the click: granted at show, but no rights row now (no database) refuses.
        msgs.Clear();
        w.GrantAudit();
        w.SpeedButton10Click();
        QCOMPARE(msgs.Texts(), QStringList{u"对不起！您没这个权限。请联系管理员。"_s});
        QVERIFY(!w.PopupMenu2->isVisible());
    }

    // A list in the window's own row order: "前单" one row back, "后单" one row on.
    void browsingInRowOrder()
    {
        TOwnToolbarWindow w;
        w.List->LoadResult(TResultSet{{u"no"_s}, {{u"MM0003"_s}, {u"MM0002"_s}, {u"MM0001"_s}}});
        w.List->Last();
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"MM0002"_s);
        w.SpeedButton8Click();
        w.SpeedButton8Click();   // past the first row: stays on it
        QCOMPARE(w.DocNo(), u"MM0003"_s);
        w.SpeedButton9Click();
        QCOMPARE(w.DocNo(), u"MM0002"_s);
        TOwnToolbarWindow newestFirst(false);
        newestFirst.List->LoadResult(TResultSet{{u"no"_s}, {{u"MM0003"_s}, {u"MM0002"_s}}});
        newestFirst.List->First();
        newestFirst.SpeedButton8Click();
        QCOMPARE(newestFirst.DocNo(), u"MM0002"_s);
    }

    // The save's bracket: without a rule the save alone; with one that cannot
    // be opened (no server) nothing is sent and the save fails.
    void saveInBracket()
    {
        TBracketWindow w;
        int calls = 0;
        const TSaveResult alone = w.Save(QString(), calls);
        QVERIFY(alone);
        QCOMPARE(alone.docNo, u"MM0001"_s);
        QCOMPARE(calls, 1);
        calls = 0;
        const TSaveResult bracketed = w.Save(u"AppBCRMRP"_s, calls);
        QVERIFY(bracketed.IsFailed());
        QCOMPARE(calls, 0);
    }

    // Every answer of a save: done ends the edit; refused and busy are told
    // in the system's words and the window stays editing.
    void saveAnswers_data()
    {
        QTest::addColumn<TSaveResult>("answer");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("window");   // "shell", or the server path's layer

        QTest::newRow("done") << TSaveResult::Ok(u"QG0007"_s) << true << true << QString() << QString() << u"shell"_s;
        // A refusal says its rule as it stands; a failure says the program's
        // sentence, its cause only under the details.
        QTest::newRow("refused, in the system's words")
            << TSaveResult::Refuse(u"此单已审核\n约束冲突"_s) << true << false << u"此单已审核"_s << u"约束冲突"_s
            << u"shell"_s;
        QTest::newRow("lost connection: failed, its cause under the details")
            << TSaveResult::Failure(u"应用服务器已断开"_s) << true << false << u"数据处理不成功！"_s
            << u"应用服务器已断开"_s << u"shell"_s;
        QTest::newRow("the database failed: its words never in the box")
            << TSaveResult::Failure(u"near \"x\": syntax error"_s) << true << false << u"数据处理不成功！"_s
            << u"near \"x\": syntax error"_s << u"shell"_s;
        QTest::newRow("busy") << TSaveResult::BusyNow() << true << false
                              << u"服务器正忙，暂时不能为您服务，请稍候再执行！"_s << QString() << u"shell"_s;
        QTest::newRow("not sent (the window said why)") << TSaveResult::Ok() << false << false << QString()
                                                        << QString() << u"shell"_s;
        // The same answers through the server path's layer, in the window's words.
        QTest::newRow("server: done") << TSaveResult::Ok(u"QG0008"_s) << true << true << QString() << QString()
                                      << u"server"_s;
        QTest::newRow("server: refused, the rule's words")
            << TSaveResult::Refuse(u"此单已审核\n约束冲突"_s) << true << false << u"此单已审核"_s << u"约束冲突"_s
            << u"server"_s;
        QTest::newRow("server: failed, the window's sentence")
            << TSaveResult::Failure(u"应用服务器已断开"_s) << true << false << u"数据处理不成功！"_s
            << u"应用服务器已断开"_s << u"server"_s;
        QTest::newRow("server: busy, the server's words")
            << TSaveResult::BusyNow(u"服务器正忙，暂时不能为您服务，请稍候再执行！"_s) << true << false
            << u"服务器正忙，暂时不能为您服务，请稍候再执行！"_s << QString() << u"server"_s;
        QTest::newRow("server: refused, the sentence first")
            << TSaveResult::Refuse(u"此单已审核\n约束冲突"_s) << true << false << u"数据处理不成功！\n此单已审核"_s
            << u"约束冲突"_s << u"server, always"_s;
        QTest::newRow("server: refused without words, the sentence alone")
            << TSaveResult::Refuse() << true << false << u"数据处理不成功！"_s << QString() << u"server, always"_s;
        QTest::newRow("server: failed, the sentence first") << TSaveResult::Failure(u"disk I/O error"_s) << true
                                                           << false << u"数据处理不成功！"_s << u"disk I/O error"_s
                                                           << u"server, always"_s;
        QTest::newRow("server: busy, the sentence first")
            << TSaveResult::BusyNow(u"服务器正忙"_s) << true << false << u"数据处理不成功！\n服务器正忙"_s << QString()
            << u"server, always"_s;
    }

    void saveAnswers()
    {
        QFETCH(QString, window);
        if (window == u"shell"_s) {
            TScriptedWindow w;
            saveAnswer(w);
        } else {
            TServerWindow w(window);
            saveAnswer(w);
        }
    }

    // The print menu through the server path's layer: which template each
    // route prints, by the rights to see prices and amounts, and what the user
    // is told instead.
    void printRoutes_data()
    {
        QTest::addColumn<QString>("route");     // A, B, C, D: NPrA .. NPrD
        QTest::addColumn<int>("priced");        // TPricedPrint
        QTest::addColumn<int>("direct");        // TDirectPrint
        QTest::addColumn<QString>("jj");
        QTest::addColumn<QString>("je");
        QTest::addColumn<bool>("supervisor");
        QTest::addColumn<QString>("printed");   // "priced", "unpriced", or "" (nothing printed)
        QTest::addColumn<QString>("text");      // the box shown ("" none)
        QTest::addColumn<QString>("caption");

        const int rule = int(TPricedPrint::OneOrRefused), both = int(TPricedPrint::BothOrRefused),
                  open = int(TPricedPrint::Open);
        const int byRights = int(TDirectPrint::ByRights), unpriced = int(TDirectPrint::Unpriced),
                  priced = int(TDirectPrint::Priced);
        const QString noPrice = u"您没有查看单价或金额的权限,"_s;
        const QString noPrintRight = u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s;
        const QString noRight = u"对不起！您没有这个权限,请联系管理员。"_s;
        QTest::newRow("A: both rights, with prices") << u"A"_s << rule << unpriced << u"Y"_s << u"Y"_s << false
                                                     << u"priced"_s << QString() << QString();
        QTest::newRow("A: neither right, refused") << u"A"_s << rule << unpriced << u"N"_s << u"N"_s << false
                                                   << QString() << noPrice << u"系统提示"_s;
        QTest::newRow("A: prices only, without prices") << u"A"_s << rule << unpriced << u"Y"_s << u"N"_s << false
                                                        << u"unpriced"_s << QString() << QString();
        QTest::newRow("A: flags never set, with prices") << u"A"_s << rule << unpriced << QString() << QString()
                                                         << false << u"priced"_s << QString() << QString();
        QTest::newRow("A: amounts only, without prices") << u"A"_s << rule << unpriced << u"N"_s << u"Y"_s << false
                                                         << u"unpriced"_s << QString() << QString();
        QTest::newRow("A: both or none, one refused") << u"A"_s << both << byRights << u"Y"_s << u"N"_s << false
                                                      << QString() << noPrintRight << u"提示"_s;
        QTest::newRow("A: both or none, both") << u"A"_s << both << byRights << u"Y"_s << u"Y"_s << false
                                               << u"priced"_s << QString() << QString();
        QTest::newRow("A: open, whatever the rights") << u"A"_s << open << priced << u"N"_s << u"N"_s << false
                                                      << u"priced"_s << QString() << QString();
        QTest::newRow("B: without prices for anyone") << u"B"_s << rule << unpriced << u"N"_s << u"N"_s << false
                                                      << u"unpriced"_s << QString() << QString();
        QTest::newRow("C: by the rights, one refused") << u"C"_s << both << byRights << u"N"_s << u"Y"_s << false
                                                       << u"unpriced"_s << u"打印成功！"_s << u"提示"_s;
        QTest::newRow("C: by the rights, both") << u"C"_s << both << byRights << u"Y"_s << u"Y"_s << false
                                                << u"priced"_s << u"打印成功！"_s << u"提示"_s;
        QTest::newRow("C: always without prices") << u"C"_s << rule << unpriced << u"Y"_s << u"Y"_s << false
                                                  << u"unpriced"_s << u"打印成功！"_s << u"提示"_s;
        QTest::newRow("C: always with prices") << u"C"_s << open << priced << u"N"_s << u"N"_s << false
                                               << u"priced"_s << u"打印成功！"_s << u"提示"_s;
        QTest::newRow("D: not the supervisor, refused") << u"D"_s << rule << unpriced << u"Y"_s << u"Y"_s << false
                                                        << QString() << noRight << u"系统提示"_s;
        QTest::newRow("D: the supervisor designs the priced one") << u"D"_s << rule << unpriced << u"N"_s << u"N"_s
                                                                  << true << u"priced"_s << QString() << QString();
    }

    void printRoutes()
    {
        QFETCH(QString, route);
        QFETCH(int, priced);
        QFETCH(int, direct);
        QFETCH(QString, jj);
        QFETCH(QString, je);
        QFETCH(bool, supervisor);
        QFETCH(QString, printed);
        QFETCH(QString, text);
        QFETCH(QString, caption);
        TMessageRecorder msgs;
        TServerWindow w;
        w.List->LoadResult(TResultSet{{u"no"_s}, {{u"QG0001"_s}}});   // a document to print
        w.No = u"QG0001"_s;
        w.SetRights(jj, je, supervisor);
        w.Rules().priced = TPricedPrint(priced);
        w.Rules().direct = TDirectPrint(direct);
        w.Rules().pricedRefusal = u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s;
        w.Rules().directCaption = u"提示"_s;
        QList<Report::Job> jobs;
        SetReportOutputHook([&jobs](const Report::Job &job) {
            jobs << job;
            return true;
        });
        QAction *menu[] = {w.NPrA, w.NPrB, w.NPrC, w.NPrD};
        menu[route.at(0).unicode() - u'A']->trigger();
        SetReportOutputHook({});

        QCOMPARE(jobs.size(), printed.isEmpty() ? 0 : 1);
        if (!printed.isEmpty()) {
            const QString name = printed == u"priced"_s ? PricedTemplateName(4001) : UnpricedTemplateName(4001);
            QCOMPARE(QFileInfo(jobs[0].templatePath).fileName(), QFileInfo(name).fileName());
        }
        if (text.isEmpty()) {
            QVERIFY(msgs.Messages().isEmpty());
        } else {
            QCOMPARE(msgs.Texts(), QStringList{text});
            QCOMPARE(msgs.Messages().first().caption, caption);
        }
    }

private:
    template <class TWindow>
    void saveAnswer(TWindow &w)
    {
        QFETCH(TSaveResult, answer);
        QFETCH(bool, ready);
        QFETCH(bool, done);
        QFETCH(QString, text);
        QFETCH(QString, details);
        TMessageRecorder msgs;
        w.Answer = answer;
        w.Ready = ready;
        w.SpeedButton1Click();
        QVERIFY(w.IsEditing());

        // Through the close guard, as the title-bar X saves.
        QCOMPARE(w.SaveUnsavedInput(), done);
        QCOMPARE(w.Sent, ready ? 1 : 0);
        QCOMPARE(w.Saved, done ? 1 : 0);
        QCOMPARE(w.IsEditing(), !done);
        if (done)
            QCOMPARE(w.SavedNo, answer.docNo);
        if (text.isEmpty()) {
            QVERIFY(msgs.Messages().isEmpty());
        } else {
            QCOMPARE(msgs.Texts(), QStringList{text});
            QCOMPARE(msgs.Messages().first().caption, u"系统提示"_s);
            QCOMPARE(msgs.Messages().first().details, details);
        }
        // A refused save leaves the input to discard: the window's own cancel.
        if (!done) {
            w.DiscardUnsavedInput();
            QCOMPARE(w.Cancelled, 1);
            QVERIFY(!w.IsEditing());
        }
    }

private slots:
    // Void and delete take the same answers; only a done one reaches the window.
    void voidAnswers()
    {
        TMessageRecorder msgs;
        TScriptedWindow w;
        w.Answer = TSaveResult::Refuse(u"此单已作废"_s);
        w.SpeedButton3Click();
        QCOMPARE(w.Sent, 1);
        QCOMPARE(w.VoidedOrDeleted, 0);
        // A rule's refusal is said as the rule says it ...
        QCOMPARE(msgs.Texts(), QStringList{u"此单已作废"_s});
        msgs.Clear();
        // ... a failure with the program's sentence, its cause under the details.
        w.Answer = TSaveResult::Failure(u"disk I/O error"_s);
        w.SpeedButton4Click();
        QCOMPARE(w.VoidedOrDeleted, 0);
        QCOMPARE(msgs.Texts(), QStringList{u"数据处理不成功！"_s});
        QCOMPARE(msgs.Messages().first().details, u"disk I/O error"_s);
        msgs.Clear();
        w.Answer = TSaveResult::Ok();
        w.SpeedButton4Click();
        QCOMPARE(w.VoidedOrDeleted, 1);
        QVERIFY(msgs.Messages().isEmpty());
    }
};

QTEST_MAIN(TestDocWindowShell)
#include "tst_docwindowshell.moc"
