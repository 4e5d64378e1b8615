#include "docwindow/docwindowshell.h"
#include "platform/dataset/writers.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/docrules.h"
#include "core/loginstate.h"
#include "core/systemlog.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/shell.h"

#include <QPointer>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

// ============================================================== two users on one document

void TDocWindowShell::NoteSourceTaken(const QString &sourceNo, const QString &mark)
{
    const QString no = sourceNo.trimmed();
    if (!no.isEmpty() && !m_taken.contains(no))
        m_taken.insert(no, RowMark::Of(mark));
}

void TDocWindowShell::NoteSourceLineTaken(const QString &sourceNo, const QString &goods, const QString &line,
                                          const QString &carried)
{
    if (!sourceNo.trimmed().isEmpty())
        m_taken.insert(RowMark::LineKey(sourceNo, goods, line), RowMark::Of(carried));
}

QString TDocWindowShell::ReadMark() const
{
    const QString no = DocNo();
    return !no.isEmpty() && no == m_readMarkOf ? m_readMark : u"-"_s;
}

void TDocWindowShell::NoteReadMark(const QVariant &stored, const QString &no)
{
    m_readMark = RowMark::Of(stored);
    m_readMarkOf = no.trimmed();
    ++m_markNotes;
}

void TDocWindowShell::NoteReadMark(const TDataSet *header)
{
    if (header && header->Active() && !header->IsEmpty())
        NoteReadMark(header->FieldByName(RowMark::Column), header->AsString(DocKeyField()));
    else
        NoteReadMark(QVariant(), QString());
}

QString TDocWindowShell::StoredMark() const
{
    return RowMark::Stored(fm_data->ADOMain, DocTable(), DocKeyField(), DocNo());
}

TDocWindowShell::TShownDoc TDocWindowShell::ReadShownDoc() const
{
    const QString maker = MakerField();
    if (maker.isEmpty()) {
        TShownDoc doc;
        doc.mark = StoredMark();
        return doc;
    }
    // One statement: the mark, the state and whether the maker is the login's.
    TSqlRows q = fm_data->ADOMain.Query(u"SELECT "_s + RowMark::Column + u", zt, zf, CASE WHEN "_s + maker
                                            + u" = :who THEN 1 ELSE 0 END FROM "_s + DocTable() + u" WHERE "_s
                                            + DocKeyField() + u" = :no"_s,
                                        {{u"who"_s, LoginState().LoginUserCode}, {u"no"_s, DocNo()}});
    if (!q.next())
        return {};
    return {RowMark::Of(q.value(0)), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() == 1};
}

const TDocWindowShell::TShownDoc &TDocWindowShell::CheckedDoc() const
{
    const QString no = DocNo();
    // What may have changed the document since: a commit of this program, or
    // a request to the server that may write.
    quint64 commits = 0;
    if (fm_data) {
        commits = fm_data->ADOMain.CommitCount();
        if (fm_data->Socket)
            for (const QString &op : {Protocol::Op::Execute, Protocol::Op::Apply, Protocol::Op::Call})
                commits += fm_data->Socket->Sent(op);
    }
    if (m_inAction && m_checkedMark && m_checkedMark->no == no && m_checkedMark->commits == commits
        && m_checkedMark->notes == m_markNotes)
        return m_checkedMark->doc;
    TCheckedMark read{no, ReadShownDoc(), commits, m_markNotes};
    if (m_inAction) {
        m_checkedMark = std::move(read);
        return m_checkedMark->doc;
    }
    m_lastShownDoc = std::move(read.doc);
    return m_lastShownDoc;
}

QString TDocWindowShell::CheckedMark()
{
    return CheckedDoc().mark;
}

bool TDocWindowShell::CheckedMadeByUser()
{
    try {
        return CheckedDoc().byUser;
    } catch (...) {
        return false;   // a maker that cannot be read is no maker
    }
}

void TDocWindowShell::AdoptOwnMark()
{
    const QString no = DocNo();
    if (no.isEmpty())
        return;
    QString stored;
    try {
        stored = StoredMark();
    } catch (const TDbError &) {
        return;   // read at the next action: a claim that cannot be checked is refused there
    }
    if (stored.isEmpty())
        return;
    // A document just added (not the one the mark was read for) is taken while
    // no change followed its save; the shown one when the change is the one made now.
    const bool same = no == m_readMarkOf;
    const bool own = same ? RowMark::Follows(stored, m_readMark) : RowMark::Count(stored) == 0;
    if (own) {
        m_readMark = stored;
        m_readMarkOf = no;
    }
}

bool TDocWindowShell::ShownDocUnchanged()
{
    const QString no = DocNo();
    if (no.isEmpty())
        return true;   // nothing shown: the window's own refusals say so
    QString stored;
    try {
        stored = CheckedMark();
    } catch (const TDbError &e) {
        ShowFailure(e);
        return false;
    }
    if (!stored.isEmpty() && stored == ReadMark())
        return true;
    if (stored.isEmpty()) {
        // Gone since the window read it: another user deleted it. (Never read:
        // the window's own refusal names the missing document.)
        if (no != m_readMarkOf)
            return true;
        Answer::ShowChanged(this, RowMark::DocDeletedText());
        return false;
    }
    Answer::ShowChanged(this, RowMark::DocChangedText(stored));
    return false;
}

bool TDocWindowShell::ShownDocGone()
{
    const QString no = DocNo();
    if (no.isEmpty() || no != m_readMarkOf || DocTable().isEmpty())
        return false;   // never read here: the window's own refusal names it
    if (!CheckedMark().isEmpty())
        return false;
    Answer::ShowChanged(this, RowMark::DocDeletedText());
    return true;
}

void TDocWindowShell::RunAction(const std::function<void()> &action)
{
    // (An action may close the window, 退出 among them: it is not touched then.)
    struct TClickScope {
        QPointer<TDocWindowShell> w;
        bool outer;
        explicit TClickScope(TDocWindowShell *window) : w(window), outer(!window->m_inAction)
        {
            w->m_inAction = true;
        }
        ~TClickScope()
        {
            if (!outer || !w)
                return;
            w->m_inAction = false;
            w->m_checkedMark.reset();
        }
    } scope(this);
    // A database found unreachable is waited for, and said, once per click.
    Answer::TClickScope once;
    std::optional<TADOConnection::TActionScope> oneWait;
    if (fm_data)
        oneWait.emplace(fm_data->ADOMain);
    const quint64 unreached = fm_data ? fm_data->ADOMain.UnreachedCount() : 0;
    const quint64 boxes = Shell::BoxesShown();
    // The click's own token goes with whatever it writes: a write whose answer
    // is lost is found out by it at the next click (TakeLostAction).
    const auto unknownResults = [] {
        return fm_data ? fm_data->ADOMain.UnknownCommits() + (fm_data->Socket ? fm_data->Socket->UnknownResults() : 0)
                       : quint64(0);
    };
    std::optional<TCarriedToken> carried;
    const quint64 unknown = unknownResults();
    const bool saveUnknown = m_saveUnknown;
    const QString shown = DocNo();
    if (scope.outer) {
        m_clickToken = SaveToken::Draw();
        m_lostPost = TLostPost::Other;
        carried.emplace(m_clickToken, m_rights.UserCode);
    }
    try {
        if (!scope.outer || !TakeLostAction())
            action();
    } catch (const TDbError &e) {
        if (scope.w)
            ShowFailure(e);
    }
    carried.reset();
    // A write of the click went without its answer (a save's own is the save's: m_saveUnknown).
    if (scope.outer && scope.w) {
        if (unknownResults() != unknown && !(m_saveUnknown && !saveUnknown))
            m_lostAction = TLostAction{m_clickToken, shown, m_lostPost};
        m_clickToken.clear();
    }
    // A click that found the database or the server out of reach ends in that
    // box, also where its steps took the failure quietly (and said nothing).
    if (scope.outer && scope.w && fm_data && fm_data->ADOMain.UnreachedCount() != unreached
        && !Answer::TClickScope::SaidUnreached() && Shell::BoxesShown() == boxes) {
        const TUnreached found = Answer::TClickScope::FoundUnreached();
        ShowFailure(TDbError::Unreachable(found == TUnreached::None ? fm_data->ADOMain.LastUnreached() : found,
                                          QStringLiteral("本次操作没有得到回答")));
    }
}

bool TDocWindowShell::TakeLostAction()
{
    if (!m_lostAction)
        return false;
    const TLostAction lost = *m_lostAction;
    if (m_editing || lost.no.isEmpty() || DocNo() != lost.no) {
        // Another document shown since (read with its own mark): nothing to find out.
        m_lostAction.reset();
        return false;
    }
    QString stored;
    try {
        stored = StoredUnderToken(lost.token, QString());
    } catch (const TDbError &e) {
        ShowFailure(e);   // still not known: said, and looked up again at the next click
        return true;
    }
    m_lostAction.reset();
    if (stored.isEmpty())
        return false;   // not done: the click goes on, as the document stands
    // Done: the document as stored, the clerk's own change taken as hers.
    const quint64 boxes = Shell::BoxesShown();
    const int notes = m_markNotes;
    m_afterDone = true;
    if (lost.post == TLostPost::VoidOrDelete) {
        DocVoidedOrDeleted(TSaveResult::Ok(lost.no));
    } else {
        // Read again, with its mark (a window that keeps its rows' marks itself among them).
        try {
            ReloadShownDoc();
        } catch (const TDbError &) {
        }
    }
    if (m_markNotes == notes)
        AdoptOwnMark();
    if (lost.post == TLostPost::Audit || lost.post == TLostPost::Unaudit) {
        try {
            LogAudit(lost.post == TLostPost::Audit);
        } catch (const std::exception &) {
        }
    }
    m_afterDone = false;
    ShowDocStatus();
    UpdateAuditMenu();
    if (Shell::BoxesShown() == boxes)
        Shell::Message(this, Answer::LostActionDoneText, ShellTexts::CaptionShort, QMessageBox::Information);
    return true;
}

void TDocWindowShell::TakeStoredDoc()
{
    const QString no = DocNo();
    if (m_editing || no.isEmpty() || no != m_readMarkOf)
        return;
    QString stored;
    try {
        stored = StoredMark();
    } catch (const TDbError &) {
        return;   // the next action says what cannot be reached
    }
    if (stored == m_readMark)
        return;
    try {
        ReloadShownDoc();
    } catch (const TDbError &e) {
        ShowFailure(e);
    }
}

bool TDocWindowShell::DocAnswers()
{
    if (DocNo().isEmpty())
        return true;   // nothing shown: the window's own refusals say so
    try {
        CheckedMark();
    } catch (const TDbError &e) {
        ShowFailure(e);
        return false;
    }
    return true;
}

TSaveResult TDocWindowShell::RunClaimed(const std::function<TSaveResult(TADOConnection &)> &write)
{
    const QString no = DocNo();
    const QString read = ReadMark();
    TSaveResult answer;
    const TSaveResult done = DocShell::RunDocStep([&] {
        try {
            TADOConnection &conn = fm_data->ADOMain;
            TTransaction trans(conn);
            const QString refusal =
                RowMark::Claim(conn, DocTable(), DocKeyField(), no, read, m_rights.UserCode, m_rights.UserName);
            answer = refusal.isEmpty() ? write(conn) : TSaveResult::Refuse(refusal);
            if (answer)
                trans.Commit();   // otherwise rolled back, the claim with it
        } catch (const SaveToken::TStoredAlready &) {
            answer = TSaveResult::Ok(no);   // an earlier send of this very action was done (its token is stored)
        }
    });
    return done ? answer : done;
}

ZUVO_WRITER("document actions: 审核, 弃审, 作废, 删除", "every document family's header");

TSaveResult TDocWindowShell::WriteDocState(TStateChange change, const QString &lineTable, const QString &numberLabel)
{
    const QString no = DocNo();
    const QString t = DocTable(), k = DocKeyField();
    const QString notVoid = u" AND COALESCE(zf, '') <> 'Y'"_s;
    const QString unaudited = u" AND COALESCE(zt, 'N') = 'N'"_s;
    const TSaveResult result = RunClaimed([&](TADOConnection &conn) {
        const QVariantMap byNo{{u"no"_s, no}};
        const QString which = u" WHERE "_s + k + u" = :no"_s;
        int n = 0;
        switch (change) {
        case TStateChange::Void:
            n = conn.Execute(u"UPDATE "_s + t + u" SET zf = 'Y'"_s + which + unaudited + notVoid, byNo);
            break;
        case TStateChange::Delete:
            n = conn.Execute(u"DELETE FROM "_s + t + which + unaudited, byNo);
            if (n > 0 && !lineTable.isEmpty())
                conn.Execute(u"DELETE FROM "_s + lineTable + which, byNo);
            break;
        case TStateChange::Audit:
            n = conn.Execute(u"UPDATE "_s + t + u" SET zt = 'Y'"_s + which + unaudited + notVoid, byNo);
            break;
        case TStateChange::Unaudit:
            n = conn.Execute(u"UPDATE "_s + t + u" SET zt = 'N'"_s + which + u" AND COALESCE(zt, 'N') <> 'N'"_s + notVoid,
                             byNo);
            break;
        }
        if (n > 0)
            return TSaveResult::Ok(no);
        // The state said no: its refusal, as the state stands in this transaction.
        QString zt, zf;
        ReadDocState(zt, zf);
        const QString status = zt.trimmed().isEmpty() ? QString()
                               : zf.trimmed() == u"Y"_s ? DocTexts::StatusVoid
                               : zt.trimmed() != u"N"_s ? DocTexts::StatusAudited
                                                        : DocTexts::StatusUnaudited;
        const TDocVerb verb = change == TStateChange::Void     ? TDocVerb::Void
                              : change == TStateChange::Delete ? TDocVerb::Delete
                                                               : TDocVerb::Audit;
        const bool asked = change == TStateChange::Unaudit ? status == DocTexts::StatusVoid || status.isEmpty()
                                                           : true;
        const auto refusal = asked ? DocStateRefusal(verb, status, no, false, numberLabel) : std::nullopt;
        return TSaveResult::Refuse(refusal ? refusal->text : QString());
    });
    // An audit whose answer was lost is logged when the next click finds it done.
    if (result.IsFailed() && result.unknown && (change == TStateChange::Audit || change == TStateChange::Unaudit))
        m_lostPost = change == TStateChange::Audit ? TLostPost::Audit : TLostPost::Unaudit;
    return result;
}

void TDocWindowShell::ShowSaveAnswer(const TSaveResult &result)
{
    DocShell::ShowSaveRefusal(this, result);
}

TSaveResult TDocWindowShell::WriteAudit(bool audited)
{
    return WriteDocState(audited ? TStateChange::Audit : TStateChange::Unaudit);
}

TSaveResult TDocWindowShell::AuditDocument(bool audited)
{
    const TSaveResult result = WriteAudit(audited);
    if (result) {
        AdoptOwnMark();
        LogAudit(audited);
    } else if (result.IsFailed() && result.unknown) {
        m_lostPost = audited ? TLostPost::Audit : TLostPost::Unaudit;   // logged when found done
    }
    return result;
}

void TDocWindowShell::LogAudit(bool audited)
{
    WriteAuditLog(windowTitle(), m_openTime, audited, DocNo());
}

QStringList TDocWindowShell::AuditPrintVariables() const
{
    QString zt, zf;
    ReadDocState(zt, zf);
    return {u"auditor="_s + (zt.trimmed() == u"Y"_s ? LastAuditorName(windowTitle(), DocNo()) : QString())};
}
