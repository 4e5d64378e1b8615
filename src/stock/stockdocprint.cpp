// The prints of the stock documents: a preview (or the design) of the kind's
// template, and the direct print.
#include "stock/stockdocwindow.h"

#include "core/datamodule.h"
#include "core/docrules.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/tablehelpers.h"
#include "platform/dataset/clientdataset.h"
#include "platform/shell/shell.h"

using namespace Qt::StringLiterals;

// Opens the extra data a printout needs and sends it with the document's header and lines to a
// report template. Preview and design go through RunPrint, the direct print through PrintDirect,
// and both stop when this step fails. Priced documents also load their other party, a department
// for registers and a processor for notes, so they pass four datasets where the rest pass three.
bool TStockDocWindow::openPrintData()
{
    return Guarded([this] {
        if (!m_consts.IsPriced())
            OpenPrintComp();
        else if (m_consts.IsRegister())
            OpenPrintOther(HeaderText(u"bm_bh"_s).trimmed(), u"bmid"_s, u"wwl_bm"_s);
        else
            OpenPrintOther(HeaderText(u"gy_bh"_s).trimmed(), u"bm"_s, u"wwl_gys_main"_s);
        if (m_consts.IsPriced())
            OpenPrintComp();
    });
}

void TStockDocWindow::RunPrint(const QString &templateName, bool design)
{
    if (!openPrintData())
        return;
    // QueryPrintOther is not opened for these kinds, so it is left out. Datasets and names pair up
    // by position.
    if (!m_consts.IsPriced()) {
        RunReportFile(templateName, {CDT, CDM, fm_data->QueryPrintComp}, {u"TOP"_s, u"Main"_s, u"OtherDanJuNameComp"_s},
                      AuditPrintVariables(), design, true, this);
        return;
    }
    RunReportFile(templateName, {CDT, CDM, fm_data->QueryPrintOther, fm_data->QueryPrintComp},
                  {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s},
                  AuditPrintVariables(), design, true, this);
}

void TStockDocWindow::NPrAClick()
{
    // A stocktake has no prices to hide, so no question is asked, and its one template is filed
    // under the priced name.
    if (m_consts.IsStocktake()) {
        RunPrint(PricedTemplateName(m_consts.FuncId), false);
        return;
    }
    bool priced = false;
    if (!DocPricedPrintAllowed(this, m_rights.JJ, m_rights.JE, priced))
        return;
    RunPrint(priced ? PricedTemplateName(m_consts.FuncId) : UnpricedTemplateName(m_consts.FuncId), false);
}

void TStockDocWindow::NPrCClick()
{
    // The check for an empty document comes first, so no query is opened for nothing.
    if (SaysNothingToPrint({CDT}, {u"TOP"_s}, this) || !openPrintData())
        return;
    // The direct print asks nothing about prices and takes the unpriced template whatever the
    // user's rights.
    if (m_consts.IsPriced())
        PrintDirect(UnpricedTemplateName(m_consts.FuncId), {CDT, CDM, fm_data->QueryPrintOther, fm_data->QueryPrintComp},
                    {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s}, AuditPrintVariables(), true,
                    ProductTitle);
    else
        PrintDirect(m_consts.IsStocktake() ? PricedTemplateName(m_consts.FuncId) : UnpricedTemplateName(m_consts.FuncId),
                    {CDT, CDM, fm_data->QueryPrintComp}, {u"TOP"_s, u"Main"_s, u"OtherDanJuNameComp"_s},
                    AuditPrintVariables(), true, ProductTitle);
}

void TStockDocWindow::NPrDClick()
{
    if (m_rights.UserCode != m_rights.Supervisor) {
        ShowMessage(DocMessages::NoRight());
        return;
    }
    // Whoever may not see prices designs the template without them.
    const bool priced = m_consts.IsStocktake() || (!RightRefuses(m_rights.JJ) && !RightRefuses(m_rights.JE));
    RunPrint(priced ? PricedTemplateName(m_consts.FuncId) : UnpricedTemplateName(m_consts.FuncId), true);
}

