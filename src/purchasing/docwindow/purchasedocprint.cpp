// The prints of the purchase chain's documents: a preview (or the design) of
// the kind's template, and the direct print.
#include "purchasing/docwindow/purchasedocwindow.h"

#include "core/datamodule.h"
#include "core/docrules.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/tablehelpers.h"
#include "platform/dataset/clientdataset.h"
#include "platform/shell/shell.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

bool TPurchaseDocWindow::openPrintData()
{
    // The result tells both print paths whether the reads went through; they stop on false, before
    // any report is started.
    return Guarded([this] {
        OpenPrintOther(HeaderText(u"gy_bh"_s).trimmed(), u"bm"_s, u"wwl_gys_main"_s);
        OpenPrintComp();
    });
}

void TPurchaseDocWindow::RunPrint(const QString &templateName, bool design)
{
    if (!openPrintData())
        return;
    // Data sets and names pair up by position, CDT as TOP and CDM as Main, so both lists must keep
    // the same order and length.
    RunReportFile(templateName, {CDT, CDM, fm_data->QueryPrintOther, fm_data->QueryPrintComp},
                  {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s},
                  AuditPrintVariables(), design, true, this);
}

void TPurchaseDocWindow::NPrAClick()
{
    bool priced = false;
    // The price and amount rights go in, and priced comes back to choose the template; it is used
    // only once printing is allowed.
    if (!DocPricedPrintAllowed(this, m_rights.JJ, m_rights.JE, priced))
        return;
    RunPrint(priced ? PricedTemplateName(m_consts.FuncId()) : UnpricedTemplateName(m_consts.FuncId()), false);
}

void TPurchaseDocWindow::NPrCClick()
{
    // The check for an empty header runs first, so with nothing to print the supplier and company
    // reads are skipped.
    if (SaysNothingToPrint({CDT}, {u"TOP"_s}, this) || !openPrintData())
        return;
    // The direct print uses the unpriced template whatever the user's rights, so it does not ask
    // about prices.
    PrintDirect(UnpricedTemplateName(m_consts.FuncId()), {CDT, CDM, fm_data->QueryPrintOther, fm_data->QueryPrintComp},
                {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s}, AuditPrintVariables(),
                CheckBoxPrint->isChecked(), ProductTitle);
}

