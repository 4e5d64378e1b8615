// Answers lost between a window and the database or the application server,
// over the document families' windows, on the database of the run (SQLite,
// and PostgreSQL as the _pg run). Every save and every click carries a token
// of its own, stored with what it changes in its transaction; after an answer
// that was lost the next click looks that token up, and only that:
// - two workstations of one user code on one document (the program lets
//   several share a code): the first's 保存 goes without its answer and was
//   not done, the second has saved meanwhile; the first's next 保存 says it
//   meets another's change, with what she typed kept, never that her save was
//   done. With one workstation whose save was done, the next 保存 shows it
//   stored, never as another's change;
// - a 作废 or 审核 whose change went in and whose answer was lost: the next
//   click shows it done, never as a change another user made, and the
//   document goes on from there (the next action is the clerk's own).
// On the program's own connection the answer goes after the commit (the
// connection counts as broken for the rest of the click); on the server's
// path the server's reply is dropped.

#include "families.h"

#include "core/answerbox.h"
#include "core/doctexts.h"
#include "docwindow/serverdocwindow.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"

#include <QLineEdit>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <utility>

using namespace DocFamilies;

namespace {

// The family's tables as another workstation reads them (a connection of its own).
QString dumpWith(TADOConnection &conn, const TFamily &fam)
{
    QStringList out;
    for (const QString &t : fam.tables)
        out << t << DumpTable(conn, t);
    return out.join(u'\n');
}

// Takes the answer away once. Done: the answer of the write that changed
// the family's tables (after its commit). Any: the answer of the next save
// whatever it did (on the program's connection it is not done: its
// transaction fails at its first statement, rolled back).
class TLoseAnswer {
public:
    enum TWhat { Done, Any };
    TLoseAnswer(TFixture &f, const TFamily &fam, TADOConnection &other, TWhat what)
        : m_f(f), m_fam(fam), m_other(other), m_before(dumpWith(other, fam))
    {
        const auto lost = [] {
            return TDbError::Unreachable(TUnreached::Database, u"测试：回答丢失"_s).SetResultUnknown();
        };
        if (what == Done) {
            f.db().SetCommittedHook([this, lost] {
                if (!m_armed || dumpHere() == m_before)
                    return;
                m_armed = false;
                m_f.db().NoteUnreached();   // the connection broke: the rest of the click reaches nothing
                throw lost();
            });
        } else {
            f.db().SetStatementHook([this, lost] {
                if (m_armed && m_f.db().InTransaction()) {
                    m_armed = false;
                    throw lost();
                }
            });
        }
        fm_data->Socket->SetReplyLostHook([this, what](const QString &method) {
            if (!m_armed || method == u"FindSaveToken"_s)
                return false;
            static const QStringList saves{u"YHPDanJu"_s, u"QingGouDan"_s, u"MRPDanJu"_s, u"HDanJu"_s,
                                           u"DanJuDataSaveEditDelZuoFeiMainCGD"_s, u"GateRecord"_s};
            if (what == Done ? dumpWith(m_other, m_fam) == m_before : !saves.contains(method))
                return false;
            m_armed = false;
            return true;
        });
    }
    ~TLoseAnswer()
    {
        if (!fm_data)
            return;
        m_f.db().SetCommittedHook({});
        m_f.db().SetStatementHook({});
        if (fm_data->Socket)
            fm_data->Socket->SetReplyLostHook({});
    }
    TLoseAnswer(const TLoseAnswer &) = delete;
    TLoseAnswer &operator=(const TLoseAnswer &) = delete;
    bool Taken() const { return !m_armed; }

private:
    // The family's tables as another workstation reads them now, from the
    // thread that asks (the program's connection calls its committed hook
    // on a thread of its own on PostgreSQL: a connection of that thread's own).
    QString dumpHere()
    {
        if (QThread::currentThread() == m_thread)
            return dumpWith(m_other, m_fam);
        static std::atomic<int> n{0};
        TADOConnection probe(u"lostanswers-probe-"_s + QString::number(++n), m_f.Program().DatabaseFile());
        return dumpWith(probe, m_fam);
    }

    TFixture &m_f;
    const TFamily &m_fam;
    TADOConnection &m_other;
    QString m_before;
    QThread *m_thread = QThread::currentThread();   // the one m_other belongs to
    bool m_armed = true;
};

bool anySays(const TMessageRecorder &rec, const QString &words)
{
    for (const QString &t : rec.Texts())
        if (t.contains(words))
            return true;
    return false;
}

} // namespace

class TestLostAnswers : public QObject {
    Q_OBJECT
private slots:
    void lostSaveOfOneCode_data();
    void lostSaveOfOneCode();
    void lostActionFoundDone_data();
    void lostActionFoundDone();
};

void TestLostAnswers::lostSaveOfOneCode_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("two");
    for (const TFamily &fam : Families()) {
        if (!(fam.full && fam.open && fam.type && fam.stored))
            continue;
        QTest::addRow("%s: one workstation, its save done", fam.name) << QString::fromLatin1(fam.name) << false;
        QTest::addRow("%s: two of one code, the other's save meanwhile", fam.name)
            << QString::fromLatin1(fam.name) << true;
    }
}

void TestLostAnswers::lostSaveOfOneCode()
{
    QFETCH(QString, family);
    QFETCH(bool, two);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    TADOConnection other(u"lostanswers-other"_s, f.Program().DatabaseFile());
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, true, no, w);   // editing, 70 typed
    if (QTest::currentTestFailed())
        return;
    if (two) {
        // The same user code at a second workstation: edits the same document and saves it first.
        TWindow *second = fam.open(f, no);
        QCOMPARE(second->DocNo(), no);
        rec.Clear();
        Press(second, TPress::Edit);
        QVERIFY2(second->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        fam.type(second, 0, u"80"_s);
        Press(second, TPress::Save);
        QVERIFY2(!second->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), u"80"_s), qPrintable(fam.stored(f, no, 0)));
    }
    const QString before = dumpWith(other, fam);
    {
        TLoseAnswer lose(f, fam, other, two ? TLoseAnswer::Any : TLoseAnswer::Done);
        rec.Clear();
        Press(w, TPress::Save);
        QVERIFY2(lose.Taken(), "the save's answer was not taken away");
    }
    QVERIFY2(anySays(rec, Answer::UnknownResultText), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(w->IsEditing());
    QVERIFY2(same(fam.stored(f, no, 0), two ? u"80"_s : u"70"_s), qPrintable(fam.stored(f, no, 0)));
    if (two)
        QCOMPARE(dumpWith(other, fam), before);   // not done
    const QString after = dumpWith(other, fam);

    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress::Save);
    const QString said = rec.Texts().join(u" | ");
    QVERIFY2(!anySays(rec, u"无法连接"_s) && !anySays(rec, u"不成功"_s), qPrintable(said));
    if (two) {
        // Another's change: said as that, what was typed kept, the other's save as it stands.
        QVERIFY2(!anySays(rec, Answer::LostSaveStoredText) && !anySays(rec, fam.savedText), qPrintable(said));
        QVERIFY2(anySays(rec, RowMark::DocChangedText(f.Mark(fam.table, fam.key, no))), qPrintable(said));
        QVERIFY(w->IsEditing());
        QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
        QVERIFY2(same(fam.stored(f, no, 0), u"80"_s), qPrintable(fam.stored(f, no, 0)));
        QCOMPARE(dumpWith(other, fam), after);
        return;
    }
    // Her own save: shown as stored, never as another's change.
    QVERIFY2(!anySays(rec, u"该单据已被"_s), qPrintable(said));
    QVERIFY2(anySays(rec, fam.savedText) || anySays(rec, Answer::LostSaveStoredText), qPrintable(said));
    QVERIFY2(!w->IsEditing(), qPrintable(said));
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    QCOMPARE(dumpWith(other, fam), after);
}

void TestLostAnswers::lostActionFoundDone_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("action");
    for (const TFamily &fam : Families()) {
        if (!fam.full || !fam.voids)
            continue;
        for (TPress a : {TPress::Void, TPress::Audit})
            QTest::addRow("%s: %s", fam.name, actionName(a)) << QString::fromLatin1(fam.name) << int(a);
    }
}

void TestLostAnswers::lostActionFoundDone()
{
    QFETCH(QString, family);
    QFETCH(int, action);
    const TFamily &fam = *::family(family);
    const auto act = TPress(action);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    TADOConnection other(u"lostanswers-other"_s, f.Program().DatabaseFile());
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, false, no, w);
    if (QTest::currentTestFailed())
        return;
    const QString before = dumpWith(other, fam);
    {
        TLoseAnswer lose(f, fam, other, TLoseAnswer::Done);
        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        Press(w, act);
        QVERIFY2(lose.Taken(), qPrintable(u"no answer was taken away: "_s + rec.Texts().join(u" | ")));
    }
    QVERIFY2(!anySays(rec, u"该单据已被"_s), qPrintable(rec.Texts().join(u" | ")));
    const QString done = dumpWith(other, fam);
    QVERIFY(done != before);

    // The next click: the action found done, never another's change. The same
    // button again; after an audit a window that shows the document audited
    // already (it read its state as the click ended) offers 反审核 instead,
    // and that is the next click then (it ends in the answer found).
    const bool sameOffered = act != TPress::Audit || w->ShenHeYes->isEnabled();
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, sameOffered ? act : TPress::Unaudit);
    const QString said = rec.Texts().join(u" | ");
    for (const QString &words : {u"该单据已被"_s, u"无法连接"_s, u"不成功"_s, u"已审核,"_s, u"已作废,"_s})
        QVERIFY2(!anySays(rec, words), qPrintable(said));
    QCOMPARE(dumpWith(other, fam), done);
    if (!sameOffered)
        QVERIFY2(anySays(rec, Answer::LostActionDoneText), qPrintable(said));
    if (w->EditStatus && w->EditStatus->isVisible())
        QCOMPARE(w->EditStatus->text().trimmed(), act == TPress::Void ? DocTexts::StatusVoid : DocTexts::StatusAudited);
    if (act != TPress::Audit)
        return;
    // The document goes on from there: the clerk's own audit is hers to take back.
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress::Unaudit);
    QVERIFY2(!anySays(rec, u"该单据已被"_s) && !anySays(rec, u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(dumpWith(other, fam) != done, qPrintable(rec.Texts().join(u" | ")));
}

QTEST_MAIN(TestLostAnswers)
#include "tst_lostanswers.moc"
