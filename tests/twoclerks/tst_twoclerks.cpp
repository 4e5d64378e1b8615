// Two clerks on one document, across the document families: one table of
// windows, run on the database of the run (SQLite, and PostgreSQL as the _pg
// run). Two real windows of a family show the same stored document; the second
// clerk enters the edit state, the first saves an edit (or voids, audits,
// removes a line, closes out, keeps the remark, edits the deductions), then
// the second saves an edit of the same line or of another line. The second is
// refused with who changed the document and when (caption "提示", warning
// icon), nothing of it is written, and its window stays in the edit state with
// what was typed. Beside the table: a window's own second action is never
// refused, 编辑 without the database or the server says so and stays in browse
// mode, another document's transfer into a source leaves an edit of the source
// free and its taken quantities as the transfer left them, and one test clicks
// through two windows as a user does.

#include "enginechain.h"
#include "families.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/baobiaoconfig.h"
#include "core/answerbox.h"
#include "core/datamodule.h"
#include "docwindow/docwindowshell.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/gate/gateforms.h"
#include "facilities/utilities/facilitydoc.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/orderpaperform.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/requisition/qgdlines.h"
#include "stock/stockdockinds.h"
#include "stock/stockdocwindow.h"
#include "stock/stocktakewindow.h"
#include "stock/yhpdocwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;


using namespace DocFamilies;

namespace {

// ---------------------------------------------------------------- what the first clerk does

enum class TFirst {
    EditSameLine,    // edits line 1; the second then edits line 1 too
    EditOtherLine,   // edits line 1; the second then edits line 2
    Void,
    Audit,
    RemoveLine,      // removes line 2 in an edit; the second then edits line 2
    CloseOut,        // audits and closes out; the second then saves her edit
    Remark,          // the order's remark on an audited order; the second then un-audits it
    Deduction,       // the deductions of an audited document; the second then saves its own
};

const char *firstName(TFirst a)
{
    switch (a) {
    case TFirst::EditSameLine: return "edit, same line";
    case TFirst::EditOtherLine: return "edit, other line";
    case TFirst::Void: return "void";
    case TFirst::Audit: return "audit";
    case TFirst::RemoveLine: return "line removed";
    case TFirst::CloseOut: return "close-out";
    case TFirst::Remark: return "remark";
    case TFirst::Deduction: return "deductions";
    }
    return "";
}

bool applies(const TFamily &fam, TFirst a)
{
    if (!fam.full && a != TFirst::EditOtherLine && a != TFirst::Void)
        return false;
    switch (a) {
    case TFirst::Void:
    case TFirst::Audit: return fam.voids;
    case TFirst::RemoveLine: return bool(fam.removeSecondLine);
    case TFirst::CloseOut: return fam.closer.has_value();
    case TFirst::Remark: return fam.remarker.has_value();
    case TFirst::Deduction: return !fam.deductionField.isEmpty();
    default: return true;
    }
}

// The box another user's change shows: RowMark's words of the stored mark
// (who and when), caption "提示", the warning icon; no other box.
void saysChanged(const TMessageRecorder &rec, const QString &stored, const TClerk &by)
{
    const QStringList texts = rec.Texts();
    QVERIFY2(rec.Messages().size() == 1, qPrintable(texts.join(u" | ")));
    const Shell::MessageRecord &m = rec.Messages().first();
    QCOMPARE(m.text, RowMark::DocChangedText(stored));
    QVERIFY2(m.text.startsWith(u"该单据已被"_s + by.name + u"于"_s), qPrintable(m.text));
    QCOMPARE(m.caption, u"提示"_s);
    QCOMPARE(m.icon, QMessageBox::Warning);
}

// The stored document audited by the supervisor in a window of its own.
void audit(TFixture &f, const TFamily &fam, const QString &no)
{
    f.As(Supervisor);
    TWindow *w = fam.open(f, no);
    w->ShenHeYesClick();
    f.Close(w);
}

} // namespace

class TestTwoClerks : public QObject {
    Q_OBJECT
private slots:
    void secondIsRefused_data();
    void secondIsRefused();
    void ownSecondAction_data();
    void ownSecondAction();
    void ownCloseOutAndRemark_data();
    void ownCloseOutAndRemark();
    void editWithoutDatabase_data();
    void editWithoutDatabase();
    void transferIntoSourceMeanwhile_data();
    void transferIntoSourceMeanwhile();
    void twoWindowsByClicks();
    void cancelAfterRefusedSave_data();
    void cancelAfterRefusedSave();
    void deletedMeanwhile_data();
    void deletedMeanwhile();
};

void TestTwoClerks::secondIsRefused_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("first");
    for (const TFamily &fam : Families())
        for (TFirst a : {TFirst::EditSameLine, TFirst::EditOtherLine, TFirst::Void, TFirst::Audit, TFirst::RemoveLine,
                         TFirst::CloseOut, TFirst::Remark, TFirst::Deduction})
            if (applies(fam, a))
                QTest::addRow("%s: %s", fam.name, firstName(a)) << QString::fromLatin1(fam.name) << int(a);
}

// Both windows show the document; the second clerk is in the edit state when
// the first acts. The second's save is refused with who and when, writes
// nothing and keeps the window in the edit state with what was typed.
void TestTwoClerks::secondIsRefused()
{
    QFETCH(QString, family);
    QFETCH(int, first);
    const TFamily &fam = *::family(family);
    const TFirst act = TFirst(first);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    QVERIFY(!no.isEmpty());
    const bool onAudited = act == TFirst::Remark || act == TFirst::Deduction;
    if (onAudited)
        audit(f, fam, no);
    const TClerk firstClerk = act == TFirst::CloseOut ? *fam.closer
                            : act == TFirst::Remark   ? *fam.remarker
                            : act == TFirst::Deduction ? Deducter
                                                       : fam.first;
    const TClerk secondClerk = act == TFirst::Deduction ? Deducter : fam.second;
    // The second clerk saves an edit, except on an audited document: there
    // she un-audits it (the deduction edit: saves her own deductions).
    const bool secondSaves = !onAudited || act == TFirst::Deduction;
    const int secondLine = act == TFirst::EditSameLine || act == TFirst::Void ? 0 : 1;

    f.As(firstClerk);
    TWindow *a = fam.open(f, no);
    f.As(secondClerk);
    TWindow *b = fam.open(f, no);
    QCOMPARE(a->DocNo(), no);
    QCOMPARE(b->DocNo(), no);
    const QString read = f.Mark(fam.table, fam.key, no);
    if (secondSaves) {
        b->SpeedButton2Click();
        QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    }

    // The first clerk's action, done.
    f.As(firstClerk);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    switch (act) {
    case TFirst::EditSameLine:
    case TFirst::EditOtherLine:
    case TFirst::Deduction:
        a->SpeedButton2Click();
        QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        if (act == TFirst::Deduction)
            static_cast<TFacilityDocWindow *>(a)->CDM->SetValue(0, fam.deductionField, u"王五"_s);
        else
            fam.type(a, 0, u"70"_s);
        a->SpeedButton5Click();
        QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        if (act != TFirst::Deduction)
            QVERIFY(same(fam.stored(f, no, 0), u"70"_s));
        break;
    case TFirst::Void: a->SpeedButton3Click(); break;
    case TFirst::Audit: a->ShenHeYesClick(); break;
    case TFirst::RemoveLine:
        a->SpeedButton2Click();
        QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        rec.Answer(QMessageBox::Yes);
        fam.removeSecondLine(a);
        a->SpeedButton5Click();
        QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        QCOMPARE(fam.stored(f, no, 1), u"<gone>"_s);
        break;
    case TFirst::CloseOut:
        a->ShenHeYesClick();
        rec.Answer(QMessageBox::Yes);
        fam.closeOut(a);
        break;
    case TFirst::Remark: fam.remark(a); break;
    }
    const QString changed = f.Mark(fam.table, fam.key, no);
    const int steps = act == TFirst::CloseOut ? 2 : 1;   // the close-out's audit first
    QVERIFY2(RowMark::Count(changed) == RowMark::Count(read) + steps && RowMark::Who(changed) == firstClerk.name,
             qPrintable(read + u" -> "_s + changed + u": "_s + rec.Texts().join(u" | ")));
    const QString after = f.Dump(fam.tables);

    // The second clerk's action: refused with the first's name and time.
    f.As(secondClerk);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    if (secondSaves) {
        if (act == TFirst::Deduction)
            static_cast<TFacilityDocWindow *>(b)->CDM->SetValue(1, fam.deductionField, u"赵六"_s);
        else
            fam.type(b, secondLine, u"60"_s);
        b->SpeedButton5Click();
    } else {
        b->ShenHeNoClick();
    }
    saysChanged(rec, changed, firstClerk);
    QCOMPARE(f.Dump(fam.tables), after);
    if (secondSaves) {
        QVERIFY(b->IsEditing());
        if (act == TFirst::Deduction)
            QCOMPARE(cellText(static_cast<TFacilityDocWindow *>(b)->CDM->Value(1, fam.deductionField)), u"赵六"_s);
        else
            QVERIFY2(same(fam.typed(b, secondLine), u"60"_s), qPrintable(fam.typed(b, secondLine)));
    }
}

void TestTwoClerks::ownSecondAction_data()
{
    QTest::addColumn<QString>("family");
    for (const TFamily &fam : Families())
        if (fam.full)
            QTest::newRow(fam.name) << QString::fromLatin1(fam.name);
}

// A window's own change is no other user's: after its save it edits and
// saves again, after its audit it un-audits, without a word of another user.
void TestTwoClerks::ownSecondAction()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    for (const QString &v : {u"70"_s, u"65"_s}) {
        rec.Clear();
        w->SpeedButton2Click();
        QVERIFY2(w->IsEditing(), qPrintable(v + u": "_s + rec.Texts().join(u" | ")));
        fam.type(w, 0, v);
        w->SpeedButton5Click();
        QVERIFY2(!w->IsEditing(), qPrintable(v + u": "_s + rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), v), qPrintable(fam.stored(f, no, 0)));
    }
    QCOMPARE(RowMark::Count(f.Mark(fam.table, fam.key, no)), 2);
    if (!fam.voids)
        return;
    rec.Clear();
    w->ShenHeYesClick();
    w->ShenHeNoClick();
    for (const QString &t : rec.Texts())
        QVERIFY2(!RowMark::IsChangedText(t), qPrintable(t));
    QCOMPARE(RowMark::Count(f.Mark(fam.table, fam.key, no)), 4);
    QCOMPARE(RowMark::Who(f.Mark(fam.table, fam.key, no)), fam.second.name);
    // ... and edits once more.
    rec.Clear();
    w->SpeedButton2Click();
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(w, 1, u"30"_s);
    w->SpeedButton5Click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 1), u"30"_s));
}

void TestTwoClerks::ownCloseOutAndRemark_data()
{
    QTest::addColumn<QString>("family");
    for (const TFamily &fam : Families())
        if (fam.closer)
            QTest::newRow(fam.name) << QString::fromLatin1(fam.name);
}

// The close-out user audits, closes out and (the order) keeps the remark in
// one window: each action after the window's own is done.
void TestTwoClerks::ownCloseOutAndRemark()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(*fam.closer);
    TWindow *w = fam.open(f, no);
    rec.Answer(QMessageBox::Yes);
    w->ShenHeYesClick();
    rec.Answer(QMessageBox::Yes);
    fam.closeOut(w);
    int steps = 2;
    if (fam.remarker && fam.remarker->code == fam.closer->code) {
        fam.remark(w);
        fam.remark(w);
        steps += 2;
    }
    for (const QString &t : rec.Texts())
        QVERIFY2(!RowMark::IsChangedText(t) && !t.contains(u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    const QString mark = f.Mark(fam.table, fam.key, no);
    QCOMPARE(RowMark::Count(mark), steps);
    QCOMPARE(RowMark::Who(mark), fam.closer->name);
}

void TestTwoClerks::editWithoutDatabase_data()
{
    ownSecondAction_data();
}

// 编辑 cannot read the document's state: the database (for a window on the
// database) or the server (for a window on the server) is gone. The window
// says so in the program's words and stays in browse mode.
void TestTwoClerks::editWithoutDatabase()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    const QString gone = u"connection to the database lost"_s;
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    const bool onServer = dynamic_cast<TServerDocWindow *>(w) != nullptr;
    if (onServer)
        f.StopServer();
    else
        f.db().SetStatementHook([gone] { throw TDbError(gone); });
    rec.Clear();
    w->SpeedButton2Click();
    f.db().SetStatementHook({});
    QVERIFY(!w->IsEditing());
    // One box: the failure in the program's words (the family's sentence for
    // a failed action; a server that cannot be reached, said as that), no
    // rule's refusal; the cause under the details.
    static const QStringList failed{ShellTexts::Failed, u"操作没有成功，数据没有改变。"_s};
    QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u" | ")));
    const Shell::MessageRecord &m = rec.Messages().first();
    if (onServer)
        QCOMPARE(m.text, Answer::AppServerUnreachedText);
    else
        QVERIFY2(failed.contains(m.text), qPrintable(m.text));
    QVERIFY2(onServer ? !m.details.isEmpty() : m.details.contains(gone), qPrintable(m.details));
    // The database back, 编辑 goes on as before.
    if (onServer)
        return;
    rec.Clear();
    w->SpeedButton2Click();
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
}

void TestTwoClerks::transferIntoSourceMeanwhile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("kind");   // the document that takes lines from it
    QTest::newRow("order, a receipt takes line 1") << u"order"_s << int(TPurchaseDocKind::Receipt);
    QTest::newRow("receipt, a return takes line 1") << u"receipt"_s << int(TPurchaseDocKind::Return);
}

// The source is open in the edit state when another document takes lines
// from it. What the posting engine writes into the source (its taken
// quantities and flags) is no change of it: the edit of the source saves, and
// keeps the taken quantities as the transfer left them.
void TestTwoClerks::transferIntoSourceMeanwhile()
{
    QFETCH(QString, family);
    QFETCH(int, kind);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    if (TPurchaseDocKind(kind) == TPurchaseDocKind::Return)
        f.db().Execute(u"update wwl_jhd_top set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});   // a return takes from audited receipts
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    const QString read = f.Mark(fam.table, fam.key, no);
    rec.Clear();
    w->SpeedButton2Click();
    if (TPurchaseDocKind(kind) == TPurchaseDocKind::Return) {
        // An audited receipt is not edited; the transfer still leaves its mark alone.
        QVERIFY(!w->IsEditing());
    } else {
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    }

    // Another document takes 30 of line 1, through the engine as its window saves it.
    f.As(Supervisor);
    TDocEdit taker(TPurchaseDocKind(kind), QString(), f.db());
    taker.Top.AppendRecord({{u"jhbh"_s, u"自动编号"_s}, {u"rq"_s, QDate::currentDate()}, {u"gy_bh"_s, u"GG0001"_s},
                            {u"ygid"_s, 1000}, {u"user_name_bh"_s, Supervisor.code}, {u"bbid"_s, 1}, {u"sbid"_s, 1},
                            {u"ZRDH"_s, no}});
    taker.AppendLine({u"G1"_s, 30, {}, 1}, no);
    QCOMPARE(taker.Save(), 0);
    const QString taken = cellText(f.db().Scalar(
        u"select JHSHL from "_s + fam.tables.value(1) + u" where jhbh = :no and DNo = '1'"_s, {{u"no"_s, no}}));
    QVERIFY2(same(taken, u"30"_s), qPrintable(taken));
    QCOMPARE(f.Mark(fam.table, fam.key, no), read);
    if (!w->IsEditing())
        return;

    // The source's own edit saves, and the taken quantity stays.
    f.As(fam.second);
    rec.Clear();
    fam.type(w, 1, u"45"_s);
    w->SpeedButton5Click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 1), u"45"_s));
    QVERIFY(same(cellText(f.db().Scalar(u"select JHSHL from "_s + fam.tables.value(1)
                                            + u" where jhbh = :no and DNo = '1'"_s,
                                        {{u"no"_s, no}})),
                 u"30"_s));
}

// Two receipt windows on one database, clicked and typed into as a user does:
// the toolbar buttons by mouse, the quantity through the grid's cell editor.
void TestTwoClerks::twoWindowsByClicks()
{
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const TFamily &fam = *::family(u"receipt"_s);
    const QString no = fam.make(f);
    f.As(Supervisor);
    auto *a = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    f.As(Clerk);
    auto *b = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    auto typeCell = [](TPurchaseDocWindow *w, int row, const QString &text) {
        TDBGridEh *g = w->DBGridEh1;
        const QModelIndex idx = g->model()->index(row, w->CDM->FieldIndex(u"shl"_s));
        g->setCurrentIndex(idx);
        g->edit(idx);
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);   // committed by the delegate a moment later
        QTRY_VERIFY(same(cellText(w->CDM->Value(row, u"shl"_s)), text));
    };
    auto click = [](QToolButton *button) {
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    };

    click(b->SpeedButton2);
    QVERIFY(b->IsEditing());
    f.As(Supervisor);
    a->activateWindow();
    click(a->SpeedButton2);
    QVERIFY(a->IsEditing());
    typeCell(a, 0, u"70"_s);
    rec.Clear();
    click(a->SpeedButton5);
    QCOMPARE(rec.Texts(), QStringList{u"数据处理成功！"_s});
    QVERIFY(same(fam.stored(f, no, 0), u"70"_s));
    const QString after = f.Dump(fam.tables);

    f.As(Clerk);
    b->activateWindow();
    typeCell(b, 0, u"60"_s);
    rec.Clear();
    click(b->SpeedButton5);
    saysChanged(rec, f.Mark(fam.table, fam.key, no), Supervisor);
    QCOMPARE(f.Dump(fam.tables), after);
    QVERIFY(b->IsEditing());
    QVERIFY(same(cellText(b->CDM->Value(0, u"shl"_s)), u"60"_s));
    // Cancelled, the window takes the stored document and its mark: it shows
    // the other user's value, and 编辑 begins from it without reopening.
    rec.Answer(QMessageBox::Yes);
    click(b->SpeedButton6);
    QVERIFY(!b->IsEditing());
    QVERIFY(same(cellText(b->CDM->Value(0, u"shl"_s)), u"70"_s));
    rec.Clear();
    click(b->SpeedButton2);
    QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    typeCell(b, 0, u"60"_s);
    rec.Clear();
    click(b->SpeedButton5);
    QCOMPARE(rec.Texts(), QStringList{u"数据处理成功！"_s});
    QVERIFY(same(fam.stored(f, no, 0), u"60"_s));
}

void TestTwoClerks::cancelAfterRefusedSave_data()
{
    ownSecondAction_data();
}

// The second clerk's save is refused (the first saved meanwhile); 取消 takes
// the stored document and its mark, so her next 编辑 begins from it and saves,
// without reopening the window (some windows have no 刷新).
void TestTwoClerks::cancelAfterRefusedSave()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.first);
    TWindow *a = fam.open(f, no);
    f.As(fam.second);
    TWindow *b = fam.open(f, no);
    Press(b, TPress::Edit);
    QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));

    f.As(fam.first);
    Press(a, TPress::Edit);
    QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(a, 0, u"70"_s);
    Press(a, TPress::Save);
    QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 0), u"70"_s));

    f.As(fam.second);
    fam.type(b, 0, u"60"_s);
    rec.Clear();
    Press(b, TPress::Save);
    saysChanged(rec, f.Mark(fam.table, fam.key, no), fam.first);
    QVERIFY(b->IsEditing());

    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(b, TPress::Cancel);
    QVERIFY(!b->IsEditing());
    QVERIFY2(same(fam.typed(b, 0), u"70"_s), qPrintable(fam.typed(b, 0)));
    rec.Clear();
    Press(b, TPress::Edit);
    QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(b, 0, u"60"_s);
    Press(b, TPress::Save);
    QVERIFY2(!b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 0), u"60"_s));
}

void TestTwoClerks::deletedMeanwhile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("editing");   // 保存 of an edit begun before (else 编辑)
    for (const TFamily &fam : Families())
        if (fam.full && fam.voids) {
            QTest::addRow("%s: 编辑", fam.name) << QString::fromLatin1(fam.name) << false;
            QTest::addRow("%s: 保存", fam.name) << QString::fromLatin1(fam.name) << true;
        }
}

// Another user deletes the document the window shows: 编辑, or the save of an
// edit begun before, says that another user deleted it (never that there is
// no such document, which reads as the clerk's own mistake); nothing is
// written and the window keeps what was typed.
void TestTwoClerks::deletedMeanwhile()
{
    QFETCH(QString, family);
    QFETCH(bool, editing);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    if (editing) {
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        fam.type(w, 0, u"60"_s);
    }
    f.db().Execute(u"delete from "_s + fam.table + u" where cast("_s + fam.key + u" as varchar(20)) = :no"_s,
                   {{u"no"_s, no}});
    const QString after = f.Dump(fam.tables);
    rec.Clear();
    Press(w, editing ? TPress::Save : TPress::Edit);
    const QStringList texts = rec.Texts();
    QVERIFY2(rec.Messages().size() == 1, qPrintable(texts.join(u" | ")));
    QCOMPARE(texts.first(), RowMark::DocDeletedText());
    QCOMPARE(rec.Messages().first().caption, u"提示"_s);
    QCOMPARE(f.Dump(fam.tables), after);
    QCOMPARE(w->IsEditing(), editing);
    if (editing)
        QVERIFY2(same(fam.typed(w, 0), u"60"_s), qPrintable(fam.typed(w, 0)));
}

QTEST_MAIN(TestTwoClerks)
#include "tst_twoclerks.moc"
