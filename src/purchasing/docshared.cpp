/*
 * Small rules shared by the document windows, kept free of window state: each function works only
 * from its arguments and, for prints, the user's rights. The refusals are returned as messages for
 * the caller to show, while the print check shows its own.
 */
#include "purchasing/docshared.h"

#include "core/rights.h"
#include "platform/dataset/dataset.h"
#include "platform/shell/shell.h"

using namespace Qt::StringLiterals;

bool DocPricedPrintAllowed(QWidget *parent, const QString &JJ, const QString &JE, bool &Priced)
{
    Priced = false;
    if (!RightAllows(JJ) && !RightAllows(JE)) {
        Shell::Message(parent, DocTexts::NoPriceRight, DocTexts::Caption, QMessageBox::Information);
        return false;
    }
    // With one right allowed and the other refused, the test above lets the user through and this
    // leaves Priced false, yet the result is still true.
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
    // A void document passes this test for Delete and the next one too, so it ends in nullopt.
    if (verb != TDocVerb::Delete && status == DocTexts::StatusVoid)
        return DocMessages::VoidRefusal(verb, no, numberLabel);
    if (verb == TDocVerb::Delete && deleteNeedsVoid && status != DocTexts::StatusVoid)
        return TDocMessage{DocTexts::VoidFirst, DocTexts::CaptionShort, QMessageBox::NoIcon};
    return std::nullopt;
}

double DocLineAmount(const QVariant &shl, const QVariant &zk, const QVariant &price)
{
    const double d = zk.toDouble();
    // A zk of 0 means no discount, not a free line: 10 pieces at 5 give 50, and with zk 90 they
    // give 45.
    const double factor = d != 0 ? d / 100.0 : 1.0;
    return shl.toDouble() * price.toDouble() * factor;
}
