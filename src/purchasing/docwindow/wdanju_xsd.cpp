/*
 * Guards plans and inquiries against changes that would contradict later documents. An edit or
 * void is checked in ActionRefused, an un-audit in UnauditRefusal, and both ask TakenOverBy only
 * for kinds whose descriptor has guardTakenOver, which is the plan. ShenHeNoClick drives the
 * un-audit: it reads the state, makes sure the shown document is unchanged, looks for a refusal,
 * then runs the audit change and says what came of it.
 */
#include "purchasing/docwindow/wdanju_xsd.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/tablehelpers.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/shell/shell.h"
#include "purchasing/engine/postingengine.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

namespace {
using TExtraVoidDelete = TSaveResult (*)(const QString &, const QString &, const QString &, const QString &, int,
                                         const QString &, const QString &, const QString &, int, const TReadMark &);

// For plain ASCII names only; the Chinese titles below go through fromUtf8, as Latin-1 would
// garble them.
QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// The document titles of the kinds that hold lines of the document: "采购询价单、采购订货单".
QString kindTitles(const QList<TPurchaseDocKind> &kinds)
{
    QStringList titles;
    for (TPurchaseDocKind k : kinds)
        titles << QString::fromUtf8(PurchaseDoc(k).title);
    return titles.join(u"、"_s);
}
} // namespace

TPlanInquiryWindow::TPlanInquiryWindow(const TDocKindConsts &consts, TPurchaseDocKind kind, QWidget *parent)
    : TPurchaseDocWindow(consts, parent), m_kind(kind)
{
}

TSaveResult TPlanInquiryWindow::CallVoidDeleteRoutine(const QString &no, const QString &source)
{
    const TDocKindConsts &c = Consts();
    // Both routines are overloaded, so the casts pick the versions that take the extra table. The
    // flag 2 passed below keeps that table out of the deletion.
    const TExtraVoidDelete routine = m_kind == TPurchaseDocKind::Plan ? TExtraVoidDelete(&VoidDeletePlanDoc)
                                                                      : TExtraVoidDelete(&VoidDeleteInquiryDoc);
    return routine(L(c.MasterTable()), L(c.DetailTable()), L(ExtraDeleteTable), L(ExtraDeleteKey), 2,
                   L(c.KeyField()), no, source, PendingAction(), ReadMark());
}

bool TPlanInquiryWindow::ActionRefused(TDocVerb verb, const QString &no)
{
    if (verb == TDocVerb::Delete || !PurchaseDoc(m_kind).guardTakenOver)
        return false;   // only a void document is deleted, and a void one holds nothing
    QList<TPurchaseDocKind> by;
    try {
        by = TakenOverBy(fm_data->ADOMain, m_kind, no);
    } catch (const TDbError &e) {
        ShowFailure(e);   // unreadable: refused, and said as what failed (never as "no right")
        return true;
    }
    if (by.isEmpty())
        return false;
    ShowMessage(DocMessages::TakenOverRefusal(verb, no, kindTitles(by)));
    return true;
}

QString TPlanInquiryWindow::UnauditRefusal(const QString &no)
{
    QString falt, falt2;
    GetDocState(u"Falt"_s, u"Falt2"_s, L(Consts().MasterTable()), L(Consts().KeyField()), no, falt, falt2);
    falt = falt.trimmed();
    falt2 = falt2.trimmed();
    // Asking for a refusal also refreshes the settled boxes from the database: the first shows
    // Falt for a plan and Falt2 for an inquiry, the second, where the window has one, Falt2.
    DBCheckBoxEh1->setChecked((m_kind == TPurchaseDocKind::Plan ? falt : falt2) == u"T"_s);
    if (DBCheckBoxEh2)
        DBCheckBoxEh2->setChecked(falt2 == u"T"_s);
    QList<TPurchaseDocKind> by;
    try {
        if (PurchaseDoc(m_kind).guardTakenOver)
            by = TakenOverBy(fm_data->ADOMain, m_kind, no);
    } catch (const TDbError &) {
        return DocTexts::Failed;
    }
    const bool ordered = by.contains(TPurchaseDocKind::Order);
    if (m_kind == TPurchaseDocKind::Inquiry)   // partly ordered: still allowed
        return falt2 != u"F"_s ? DocTexts::Settled : QString();
    // From here on it is a plan, and both flags must be 'F' with no lines taken. With Falt and
    // Falt2 both 'F' and one line in a non-void inquiry, the flag tests pass and the last test
    // still refuses it as inquired.
    if (falt2 == u"T"_s)
        return DocTexts::OrderedNoUnaudit;
    if (falt != u"F"_s)
        return DocTexts::InquiredNoUnaudit;
    if (falt2 != u"F"_s || ordered)
        return DocTexts::OrderedNoUnaudit;
    if (by.contains(TPurchaseDocKind::Inquiry))
        return DocTexts::InquiredNoUnaudit;
    return {};
}

void TPlanInquiryWindow::ShenHeNoClick()
{
    const QString no = DocNo();
    QString zt, zf;
    // Without a number the read is skipped and zt stays empty, so the next test handles it like a
    // removed document.
    if (!no.isEmpty()
        && !ReadReached([&] {
               GetDocState(u"zt"_s, u"zf"_s, L(Consts().MasterTable()), L(Consts().KeyField()), no, zt, zf);
           }))
        return;   // the database not reached: said, and the window keeps its state
    if (zt.trimmed().isEmpty()) {   // nothing shown, or removed at another workstation meanwhile
        ShowDocStatus();
        UpdateAuditMenu();
        return;
    }
    // Changed by another user since it was shown: said, nothing done.
    if (!ShownDocUnchanged()) {
        ShowDocStatus();
        UpdateAuditMenu();
        return;
    }
    QString refusal = UnauditRefusal(no);
    if (refusal.isEmpty()) {
        // Refused in the statement itself when lines were taken (or the
        // document changed) meanwhile.
        const TSaveResult result = AuditDocument(false);
        // A refusal without a text means the state changed after the first check, so the reason is
        // looked up again.
        if (result.IsRefused())
            refusal = result.Said().isEmpty() ? UnauditRefusal(no) : result.Said();
        else if (result.IsFailed() && result.unreached != TUnreached::None) {
            DocShell::ShowSaveRefusal(this, result);   // what cannot be reached, once per click
            return;
        } else if (result.IsFailed())
            refusal = DocTexts::Failed;
    }
    if (RowMark::IsChangedText(refusal))
        Answer::ShowChanged(this, refusal);
    else if (!refusal.isEmpty())
        Shell::Message(this, refusal, DocTexts::CaptionShort, QMessageBox::NoIcon);
    ShowDocStatus();
    UpdateAuditMenu();
}

void TPlanInquiryWindow::BitBtn4Click()
{
    if (Consts().Transfer == TDocTransfer::FromPlan && IsEditing())
        PurchaseDocs::RunTransfer(PurchaseDocs::TTransferKind::PlanToInquiry, this);
}
