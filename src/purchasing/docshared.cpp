#include "purchasing/docshared.h"

#include "core/rights.h"
#include "docwindow/docwindowshell.h"
#include "platform/dataset/dataset.h"
#include "platform/shell/shell.h"

#include <QMenu>

using namespace Qt::StringLiterals;

TDocPrintMenu NewDocPrintMenu(QWidget *owner, std::function<void()> priced, std::function<void()> unpriced,
                              std::function<void()> direct, std::function<void()> design)
{
    TDocPrintMenu m;
    m.menu = new QMenu(owner);
    m.priced = m.menu->addAction(u"&A 打印预览(有单价金额) "_s, owner, std::move(priced));
    m.unpriced = m.menu->addAction(u"&B 打印预览(无单价金额) "_s, owner, std::move(unpriced));
    m.direct = m.menu->addAction(u"&C 直接打印(无预览)"_s, owner, std::move(direct));
    m.design = m.menu->addAction(u"&D 打印报表设计"_s, owner, std::move(design));
    return m;
}

bool DocPricedPrintAllowed(QWidget *parent, const QString &JJ, const QString &JE, bool &Priced)
{
    Priced = false;
    if (!RightAllows(JJ) && !RightAllows(JE)) {
        Shell::Message(parent, DocTexts::NoPriceRight, DocTexts::Caption, QMessageBox::Information);
        return false;
    }
    Priced = !RightRefuses(JJ) && !RightRefuses(JE);
    return true;
}

void CopyDocList(const TDataSet *from, TDataSet *to)
{
    TResultSet rs;
    rs.fields = from->FieldNames();
    rs.rows = from->Rows();
    to->LoadResult(rs);
    if (from->RecNo() >= 0)
        to->SetRecNo(from->RecNo());
}

std::optional<TDocMessage> DocStateRefusal(TDocVerb verb, const QString &status, const QString &no,
                                           bool deleteNeedsVoid, const QString &numberLabel)
{
    if (status.isEmpty())   // removed at another workstation meanwhile
        return DocMessages::NoRecord(verb);
    if (status == DocTexts::StatusAudited)
        return DocMessages::AuditedRefusal(verb, no, numberLabel);
    if (verb != TDocVerb::Delete && status == DocTexts::StatusVoid)
        return DocMessages::VoidRefusal(verb, no, numberLabel);
    if (verb == TDocVerb::Delete && deleteNeedsVoid && status != DocTexts::StatusVoid)
        return TDocMessage{DocTexts::VoidFirst, DocTexts::CaptionShort, QMessageBox::NoIcon};
    return std::nullopt;
}

void ShowSaveRefusal(QWidget *parent, const TSaveResult &result)
{
    DocShell::ShowSaveRefusal(parent, result);
}

TSaveResult RunDocStep(const std::function<void()> &step)
{
    return DocShell::RunDocStep(step);
}

double DocLineAmount(const QVariant &shl, const QVariant &zk, const QVariant &price)
{
    const double d = zk.toDouble();
    const double factor = d != 0 ? d / 100.0 : 1.0;
    return shl.toDouble() * price.toDouble() * factor;
}
