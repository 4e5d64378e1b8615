/*
 * Builds the messages that answer an action on a document, and computes the amount of a document
 * line. The DocMessages functions only fill a TDocMessage and show nothing; DocStateRefusal picks
 * among them, or returns no value when the state does not forbid the action, so showing the text
 * is left to the caller. DocPricedPrintAllowed differs in that it opens its box itself. Nothing is
 * remembered between calls.
 */
#include "core/docrules.h"

#include <cmath>
#include "platform/shell/typednumber.h"

#include "platform/shell/decimal.h"

#include "core/rights.h"
#include "platform/dataset/dataset.h"
#include "platform/shell/shell.h"

using namespace Qt::StringLiterals;

QString DocVerbText(TDocVerb verb)
{
    switch (verb) {
    case TDocVerb::Edit:
        return QStringLiteral("编辑");
    case TDocVerb::Void:
        return QStringLiteral("作废");
    case TDocVerb::Delete:
        return QStringLiteral("删除");
    case TDocVerb::Audit:
        return QStringLiteral("审核");
    }
    return {};
}

namespace DocMessages {

TDocMessage NoRight()
{
    return {DocTexts::NoRightMsg, DocTexts::Caption, QMessageBox::Critical};
}

TDocMessage NoRecord(TDocVerb verb)
{
    const QString tail = verb == TDocVerb::Delete ? QStringLiteral("记录") : QStringLiteral("的记录");
    return {QStringLiteral("没有您要") + DocVerbText(verb) + tail, DocTexts::Caption, QMessageBox::Information};
}

namespace {
// The pieces are joined as they are, so head brings its own comma and numberLabel its own leading
// space. Audited, Edit and number A1 give "此单已审核, 单据编号为 A1 不能编辑。".
QString stateRefusal(const QString &head, TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return head + numberLabel + QStringLiteral("为 ") + no + QStringLiteral(" 不能") + DocVerbText(verb)
           + QStringLiteral("。");
}
} // namespace

TDocMessage AuditedRefusal(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return {stateRefusal(QStringLiteral("此单已审核,"), verb, no, numberLabel), DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage VoidRefusal(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return {stateRefusal(QStringLiteral("此单已作废,"), verb, no, numberLabel), DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage OwnerRefusal(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    return {QStringLiteral("您没有权限") + DocVerbText(verb) + QStringLiteral(",") + numberLabel
                + QStringLiteral("为 ") + no + QStringLiteral("。"),
            verb == TDocVerb::Delete ? DocTexts::CaptionShort : DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage Confirm(TDocVerb verb, const QString &no, const QString &numberLabel)
{
    const QString v = DocVerbText(verb);
    return {QStringLiteral("确定要") + v + QStringLiteral(",") + numberLabel + QStringLiteral("为 ") + no
                + QStringLiteral(" 这条记录吗？一旦") + v + QStringLiteral("将无法恢复。"),
            DocTexts::CaptionShort, QMessageBox::Question};
}

TDocMessage Required(const QString &label)
{
    return {label + QStringLiteral(" 不能为空"), DocTexts::Caption, QMessageBox::Information};
}

TDocMessage NotANumber(int line, const QString &label)
{
    // The label goes in last, so a percent sign in a column title is not taken for a place marker.
    return {QStringLiteral("第 %1 行的 %2 不是有效的数字，请重新输入。").arg(line).arg(label), DocTexts::Caption,
            QMessageBox::Information};
}

TDocMessage TakenOverRefusal(TDocVerb verb, const QString &no, const QString &takenBy)
{
    return {stateRefusal(QStringLiteral("此单已转入") + takenBy + QStringLiteral(","), verb, no, DocTexts::NumberLabel),
            DocTexts::Caption, QMessageBox::Warning};
}

TDocMessage BadQuantity(const QString &qtyTitle, bool negative)
{
    return {qtyTitle + (negative ? QStringLiteral(" 不能为负数") : QStringLiteral(" 必须是数字")), DocTexts::Caption,
            QMessageBox::Information};
}

} // namespace DocMessages

bool DocPricedPrintAllowed(QWidget *parent, const QString &JJ, const QString &JE, bool &Priced)
{
    // Set before the rights are asked, so a refused caller also gets a defined value.
    Priced = false;
    if (!RightAllows(JJ) && !RightAllows(JE)) {
        Shell::Message(parent, DocTexts::NoPriceRight, DocTexts::Caption, QMessageBox::Information);
        return false;
    }
    // With JJ allowed and JE refused, the test above lets the print through and Priced stays
    // false.
    Priced = !RightRefuses(JJ) && !RightRefuses(JE);
    return true;
}

void CopyDocList(const TDataSet *from, TDataSet *to)
{
    TResultSet rs;
    rs.fields = from->FieldNames();
    rs.rows = from->Rows();
    to->LoadResult(rs);
    // The row number counts within the loaded rows, so it is set after them. A negative one means
    // no current row, and the target then stays where LoadResult left it.
    if (from->RecNo() >= 0)
        to->SetRecNo(from->RecNo());
}

std::optional<TDocMessage> DocStateRefusal(TDocVerb verb, const QString &status, const QString &no,
                                           bool deleteNeedsVoid, const QString &numberLabel)
{
    // Tested first: an empty state also differs from StatusVoid, so a delete that needs a void
    // document would otherwise answer "void it first" for a document that is gone.
    if (status.isEmpty())   // removed at another workstation meanwhile
        return DocMessages::NoRecord(verb);
    if (status == DocTexts::StatusAudited)
        return DocMessages::AuditedRefusal(verb, no, numberLabel);
    if (verb != TDocVerb::Delete && status == DocTexts::StatusVoid)
        return DocMessages::VoidRefusal(verb, no, numberLabel);
    // An unaudited document is stopped here only when deleteNeedsVoid is set; a void one passes
    // either way.
    if (verb == TDocVerb::Delete && deleteNeedsVoid && status != DocTexts::StatusVoid)
        return TDocMessage{DocTexts::VoidFirst, DocTexts::CaptionShort, QMessageBox::NoIcon};
    return std::nullopt;
}

double DocLineAmountShown(const QVariant &shl, const QVariant &zk, const QVariant &price)
{
    double n = 0;
    // Here n is only scratch space; the outcome of Read is what counts. One unreadable value is
    // enough to make the whole amount NaN.
    for (const QVariant *v : {&shl, &zk, &price})
        if (TypedNumber::Read(*v, n) == TypedNumber::TRead::NotANumber)
            return std::nan("");
    return DocLineAmount(shl, zk, price);
}

double DocLineAmount(const QVariant &shl, const QVariant &zk, const QVariant &price)
{
    const double gross = Decimal::Product(TypedNumber::OfStored(shl), TypedNumber::OfStored(price));
    const double d = TypedNumber::OfStored(zk);
    // A discount of 0 counts as none given, so the full price applies and the line is not free.
    // Quantity 2 at price 50 gives 100; with zk 90 it becomes 90, with zk 0 or empty it stays 100.
    return d != 0 ? Decimal::Percent(gross, d) : gross;
}
