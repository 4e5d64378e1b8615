/*
 * Carries the work shared by document windows that hold a header in CDT, its lines in CDM and a
 * browse list in BrowseList. Picks and id lookups write into the header through SetHeaderText and
 * SetHeaderValue, which a derived window can extend to keep CDT in step. Derived windows ask
 * InputChanged whether a change in the lines calls for recalculation, and run BeginDocAction
 * before their own checks of a document's state and maker.
 */
#include "purchasing/docwindow/localdocwindow.h"
#include "platform/shell/typednumber.h"

#include "core/datamodule.h"
#include "core/docrules.h"
#include "core/tablehelpers.h"
#include "docwindow/doclines.h"
#include "purchasing/docstatements.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

TLocalDocWindow::TLocalDocWindow(const THeaderForm::TStyle &headerStyle, QWidget *parent)
    : TDocWindowShell(parent), m_header(headerStyle)
{
}

void TLocalDocWindow::LoadListedDoc()
{
    if (m_editing)
        return;
    // The copy comes first because the purchase window takes the number of the document to load
    // from BrowseList's current row.
    CopyDocList(fm_data->QDJFindMtoD3, BrowseList);
    ShowListedDoc();
}

QString TLocalDocWindow::DocNo() const
{
    return DBEdit1->text().trimmed();
}

TDataSet *TLocalDocWindow::BrowseDataSet() const
{
    return BrowseList;
}

void TLocalDocWindow::SetUpLineGrid(const QVector<TColumnEh> &columns)
{
    DocLines::SetUpGrid(DBGridEh1, columns, CDM);
}

bool TLocalDocWindow::InputChanged(const QModelIndex &from, const QModelIndex &to, const QStringList &inputs) const
{
    // Writing calculated fields makes CDM report changes too; while m_computing is set these do
    // not count as input.
    if (m_computing)
        return false;
    for (const QString &f : inputs) {
        const int c = CDM->FieldIndex(f);
        // Only columns are compared: for a change over columns 3 to 5, an input at 4 counts and
        // one at 6 does not. A field CDM lacks has a negative index and is skipped.
        if (c >= 0 && c >= from.column() && c <= to.column())
            return true;
    }
    return false;
}

bool TLocalDocWindow::BeginDocAction(TDocVerb verb)
{
    return DocLines::BeginDocAction(m_rights, verb, m_action, CDT, DocNo(),
                                    [this](const TDocMessage &m) { ShowMessage(m); })
        && DocAnswers();
}

void TLocalDocWindow::pick(const QString &kind, const QStringList &fields)
{
    DocLines::Pick(FuncId(), kind, fields, [this](const QString &f, const QString &v) { SetHeaderText(f, v); });
}

void TLocalDocWindow::FillIdNames(const QString &handlerField, const QString &bbid, const QString &sbid,
                                  const QString &ygid, bool ratesAsNumbers)
{
    // One shared query serves all three lookups, so each result is written to the header before
    // the next Open replaces it. Nothing is caught here; the purchase window makes the call inside
    // Guarded.
    TADOQuery *q = fm_data->QPublicFindOther;
    auto rate = [ratesAsNumbers](const QVariant &v) {
        return ratesAsNumbers ? QVariant(v.isNull() ? 0.0 : TypedNumber::OfStored(v)) : v;
    };
    if (!ygid.trimmed().isEmpty()) {
        q->Open(DocSql::HandlerName(), {{u"id"_s, ygid.trimmed()}});
        SetHeaderValue(handlerField, q->AsString(u"name"_s));
    }
    if (!sbid.trimmed().isEmpty()) {
        q->Open(DocSql::TaxOf(), {{u"id"_s, sbid.trimmed()}});
        SetHeaderValue(u"sbmc"_s, q->AsString(u"sbmc"_s));
        SetHeaderValue(u"sblv"_s, rate(q->FieldByName(u"sblv"_s)));
    }
    if (!bbid.trimmed().isEmpty()) {
        q->Open(DocSql::CurrencyOf(), {{u"id"_s, bbid.trimmed()}});
        SetHeaderValue(u"bbcnname"_s, q->AsString(u"bbcnname"_s));
        SetHeaderValue(u"bbru"_s, rate(q->FieldByName(u"bbru"_s)));
    }
}

void TLocalDocWindow::ShowMessage(const TDocMessage &m)
{
    Shell::Message(this, m.text, m.caption, m.icon);
}

void TLocalDocWindow::SpeedButton14Click()
{
    DocLines::DeleteCurrentLine(this, CDM);
}

void TLocalDocWindow::BitBtnBBClick()
{
    pick(DocLines::Currency.kind, DocLines::Currency.fields);
}

void TLocalDocWindow::BitBtnSBClick()
{
    pick(DocLines::Tax.kind, DocLines::Tax.fields);
}
