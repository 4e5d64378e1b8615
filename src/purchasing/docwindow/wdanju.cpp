/*
 * Adds to the family window what the purchase order needs: a menu that starts transfers from plans
 * or inquiries, and the pair of source table names handed to the save and void/delete routines.
 * The hooks BeforePost and BeforeVoidDelete derive that pair from the header's DJID through
 * settleSourceTables; SetSourceTables can also set it directly.
 */
#include "purchasing/docwindow/wdanju.h"

#include "core/rights.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

Twdj_lld::Twdj_lld(QWidget *parent, const TDocKindConsts &consts) : TPurchaseDocWindow(consts, parent)
{
    PopupMenu4 = new QMenu(this);
    MenuItem1 = PopupMenu4->addAction(u"&A 从计划单转入"_s, this, &Twdj_lld::MenuItem1Click);
    MenuItem2 = PopupMenu4->addAction(u"&B 从询价单转入"_s, this, &Twdj_lld::MenuItem2Click);
}

void Twdj_lld::SetSourceTables(const QString &topTable, const QString &mainTable)
{
    m_sourceTop = topTable;
    m_sourceMain = mainTable;
}

void Twdj_lld::BitBtn4Click()
{
    if (RightRefuses(Rights().Audit)) {
        ShowMessage(DocMessages::NoRight());
        return;
    }
    PopupMenu4->popup(BitBtn4->mapToGlobal(QPoint(0, BitBtn4->height())));
}

void Twdj_lld::MenuItem1Click()
{
    PurchaseDocs::RunTransfer(PurchaseDocs::TTransferKind::PlanToOrder, this);
}

void Twdj_lld::MenuItem2Click()
{
    PurchaseDocs::RunTransfer(PurchaseDocs::TTransferKind::InquiryToOrder, this);
}

// The order of the steps matters. An order with DJID "X1" but a blank ZRDH first gets the inquiry
// tables; when posting, DJID then becomes "L1" and the last test replaces them with the plan
// tables. Before a void or delete the header is left as it is. Any other DJID keeps the tables set
// earlier.
void Twdj_lld::settleSourceTables(bool markUnsourced)
{
    const QString djid = HeaderText(u"DJID"_s).trimmed();
    if (djid == u"J1"_s)
        SetSourceTables(PlanTopTable, PlanMainTable);
    else if (djid == u"X1"_s)
        SetSourceTables(InquiryTopTable, InquiryMainTable);
    if (markUnsourced && HeaderText(u"ZRDH"_s).trimmed().isEmpty())
        SetHeaderText(u"DJID"_s, u"L1"_s);
    if (HeaderText(u"DJID"_s).trimmed() == u"L1"_s)
        SetSourceTables(PlanTopTable, PlanMainTable);
}

void Twdj_lld::BeforePost()
{
    settleSourceTables(true);
}

void Twdj_lld::BeforeVoidDelete()
{
    settleSourceTables(false);
}

TSaveResult Twdj_lld::CallSaveRoutine(const TDocChanges &header, const TDocChanges &lines, const QString &no,
                                      const QString &source, const QVariant &date)
{
    const TDocKindConsts &c = Consts();
    const QString key = QLatin1String(c.KeyField());
    // The key goes in twice because header and lines share one key name.
    return c.OrderSave(header, lines, QLatin1String(c.MasterTable()), QLatin1String(c.DetailTable()), key, key,
                       QLatin1String(c.Prefix()), FuncId(), no, source, date, m_sourceTop, m_sourceMain,
                       PendingAction(), ReadMark(), TakenSources());
}

TSaveResult Twdj_lld::CallVoidDeleteRoutine(const QString &no, const QString &source)
{
    const TDocKindConsts &c = Consts();
    return c.OrderVoidDelete(QLatin1String(c.MasterTable()), QLatin1String(c.DetailTable()),
                             QLatin1String(c.KeyField()), no, source, m_sourceTop, m_sourceMain, PendingAction(),
                             ReadMark());
}

void Twdj_lld::closeEvent(QCloseEvent *event)
{
    TPurchaseDocWindow::closeEvent(event);
    m_sourceTop.clear();
    m_sourceMain.clear();
}
