#pragma once
// The document families as the two-clerk and the outage suites drive them:
// the program on a fresh database with the application server in-process,
// the clerks, and per family a stored document, a window showing it, a value
// typed into it and the value stored. One table for every suite that works
// across the families' windows.

#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "docwindow/docwindowshell.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/rowmark.h"
#include "platform/remote/socketconnection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPrintRecorder;
class TDataSet;

namespace DocFamilies {

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- the clerks

struct TClerk {
    QString code, name;
};
// The maker of every document and the second clerk of the table.
inline const TClerk Clerk{u"MG002"_s, u"张三"_s};
// The supervisor (the delivered code): edits, voids and audits any document.
inline const TClerk Supervisor{u"MG417"_s, u"主管"_s};
// The privileged users of the delivered settings.
inline const TClerk OrderCloser{u"MA-603"_s, u"结案员"_s};      // closes out orders, keeps their remark
inline const TClerk PlanCloser{u"MA-917"_s, u"计划结案员"_s};   // closes out weekly plans
inline const TClerk Deducter{u"MA-284"_s, u"扣款员"_s};         // the deductions of audited dormitory documents

// The rows every fixture starts with: the clerks, goods, partners and basic data.
extern const QStringList Seed;

// ---------------------------------------------------------------- the fixture

// The program on a fresh database with the application server in-process
// (inProcessServer false: none; the suite points the program at its own);
// every clerk holds every right of every function. configure, when given,
// writes the program's settings before its data module is made (with
// createDatabase false it makes the database too: the program's folder
// comes with none).
class TFixture {
public:
    explicit TFixture(bool inProcessServer = true, const std::function<void(TTestProgram &)> &configure = {},
                      bool createDatabase = true)
        : m_prog(createDatabase)
    {
        if (configure)
            configure(m_prog);
        m_prog.DataModule();
        m_prog.Seed(Seed);
        // Every right of every function, in two statements (a fixture is made per row).
        const QString clerks = u"'MG002', 'MG417', 'MA-603', 'MA-917', 'MA-284'"_s;
        db().Execute(u"delete from wwl_user1 where bm in ("_s + clerks + u")"_s);
        db().Execute(u"insert into wwl_user1 (bm, F_ID, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP) "
                      "select u.bm, d.F_ID, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y' from wwl_user u "
                      "cross join (select distinct trim(F_ID) as F_ID from Wwl_dj) d where u.bm in ("_s
                      + clerks + u")"_s);
        if (inProcessServer) {
            m_server = std::make_unique<TAppServer>(m_prog.DatabaseFile());
            QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
            PointAtTestServer(m_prog, m_server->Port());
        }
        As(Clerk);
    }
    ~TFixture()
    {
        for (QWidget *w : std::as_const(m_windows))
            delete w;
        if (fm_data && fm_data->Socket)
            fm_data->Socket->Close();
        m_server.reset();
    }

    TADOConnection &db() { return fm_data->ADOMain; }
    TTestProgram &Program() { return m_prog; }

    // The clerk at the keyboard from now on: the login (a window reads it when
    // shown, the posting engine at each save) and the server session.
    void As(const TClerk &c)
    {
        SetTestClerk(c.code, c.name, QDate::currentDate().toString(Qt::ISODate));
        fm_data->SetServerCredentials(c.code, u"pw"_s);
    }

    void StopServer()
    {
        if (fm_data->Socket)
            fm_data->Socket->Close();
        m_server.reset();
    }

    // A window of the fixture, shown (and so reading its rights and its document).
    template <class W, class... A>
    W *Open(A &&...args)
    {
        auto *w = new W(std::forward<A>(args)...);
        m_windows << w;
        w->resize(1100, 700);
        w->show();
        return w;
    }
    // A window the fixture forgets now (the maker's window of a document).
    void Close(QWidget *w)
    {
        m_windows.removeAll(w);
        delete w;
    }

    QString Dump(const QStringList &tables)
    {
        QStringList out;
        for (const QString &t : tables)
            out << t << DumpTable(db(), t);
        return out.join(u'\n');
    }
    QString Mark(const QString &table, const QString &key, const QString &no)
    {
        return RowMark::Stored(db(), table, key, no);
    }

private:
    TTestProgram m_prog;
    std::unique_ptr<TAppServer> m_server;
    QList<QWidget *> m_windows;
};

// ---------------------------------------------------------------- the families

using TWindow = TDocWindowShell;

// A family of document windows as the table drives it. "Lines" are the
// document's lines; for a kind without lines (the gate's records, the
// production order's paper form) two fields of the header stand for them.
struct TFamily {
    const char *name;
    QString table, key;      // the header and its number column
    QStringList tables;      // what an action of the family writes
    // A stored document with two lines, unaudited, made by Clerk; its number.
    std::function<QString(TFixture &)> make = {};
    // A window in the add state with a new document typed in, not saved (empty:
    // the table adds none through the window).
    std::function<TWindow *(TFixture &)> add = {};
    // What the window says after a done save (the purchase chain: its own sentence).
    QString savedText = ShellTexts::Saved;
    // A window showing the document (opened as the clerk logged in now).
    std::function<TWindow *(TFixture &, const QString &)> open = {};
    // Line i's value typed into the window, as the window holds it, as stored.
    std::function<void(TWindow *, int, const QString &)> type = {};
    std::function<QString(TWindow *, int)> typed = {};
    std::function<QString(TFixture &, const QString &, int)> stored = {};
    // Removes the second line in the edit state (empty: the kind has no lines to remove).
    std::function<void(TWindow *)> removeSecondLine = {};
    // The window's lines (empty: the kind's window has no lines grid).
    std::function<TDataSet *(TWindow *)> lines = {};
    bool voids = true;       // the kind has void and audit
    // 前单 and 打印 ask the database (false: the window moves in the list it
    // holds, or prints what it shows, so an outage does not meet them).
    bool previousReads = true;
    bool printReads = true;
    // Who edits besides the maker (the supervisor; the registers: only the supervisor).
    TClerk first = Supervisor;
    TClerk second = Clerk;
    // The production kinds' close-out: who, and the click.
    std::optional<TClerk> closer = std::nullopt;
    std::function<void(TWindow *)> closeOut = {};
    // The order's remark: who, and the click with a text.
    std::optional<TClerk> remarker = std::nullopt;
    std::function<void(TWindow *)> remark = {};
    // The dormitory's deduction edit: the line field it types.
    QString deductionField = {};
    // Every row of the table; false for a further member of a window class
    // another member stands for: its own tables and kind, by an edit of
    // another line and a void.
    bool full = true;
};

// A family marked as a further member of a window class (full = false).
TFamily further(TFamily fam);
// Numbers compare as numbers ("70" and "70.0" alike), anything else as text.
bool same(const QString &a, const QString &b);
QString cellText(const QVariant &v);

// A click of a window's button or menu item as the user makes it (through the
// window's toolbar, the gate's and engineering records' of their own too).
enum class TPress { Add, Edit, Save, Cancel, Void, Delete, Audit, Unaudit, Print, Previous };
void Press(TWindow *w, TPress p);

// An audited stocktake PD24050009 with two lines, adjustments' source.
void auditedStocktake(TFixture &f);

// Every family, and one by its name (null: none).
const std::vector<TFamily> &Families();
const TFamily *family(const QString &name);

// ---------------------------------------------------------------- outages
// What the suites that take the database or the server away under the
// families' windows (tst_frozen, tst_outage) check alike.

// The action's name as its button says it.
const char *actionName(TPress a);
// The family's tables as stored. The test's own read asks the program's
// connection first whether the database still holds it: within a second of
// its last use a connection the database ended meanwhile would say so once.
QString dump(TFixture &f, const TFamily &fam);
// The one box said: what cannot be reached, in its main text, under the
// program's usual caption.
void saysUnreached(const TMessageRecorder &rec, const QString &sentence);
// A stored document of the family (its first clerk's, number no) shown in
// its second clerk's window w; with editing, in editing with "70" typed as
// the first line's value.
void showStored(TFixture &f, TMessageRecorder &rec, const TFamily &fam, bool editing, QString &no, TWindow *&w);
// The database or the server back again after a click it did not answer
// (nothing written meanwhile: the family's tables as before): the same click
// is done, with no failure said.
void doneOnceBack(TFixture &f, TMessageRecorder &rec, const TPrintRecorder &prints, const TFamily &fam, TWindow *w,
                  TPress act, const QString &no, const QString &before);

} // namespace DocFamilies
