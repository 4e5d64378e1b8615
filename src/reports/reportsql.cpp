/*
 * Turns the two partner boxes into a filter, and a report's statement template into SQL with bound
 * values. DecidePartyFilter chooses between code and name. BuildReportStatement copies the text
 * between the {{x}} places and has conditions() write the WHERE part for each place and add its
 * parameters to the shared map.
 */
#include "reports/reportsql.h"
#include "platform/shell/typednumber.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

TPartyFilter DecidePartyFilter(const QString &nameText, const QString &codeText, const QString &pickedName)
{
    const QString name = nameText.trimmed();
    const QString code = codeText.trimmed();
    if (name.isEmpty())
        return {};
    if (!code.isEmpty() && name == pickedName.trimmed())
        return {TPartyFilter::Code, code};
    return {TPartyFilter::Name, name};
}

namespace {

QString conditions(const TReportConsts &c, const TReportQuery &q, const QString &alias, int n, QVariantMap &params)
{
    QString s;
    // COALESCE lets a row with a null zf through as not void.
    if (!(c.IsDetail() && q.IncludeVoid))
        s += u" and COALESCE("_s + alias + u".zf,'') <> 'Y'"_s;
    const QString from = u"from"_s + QString::number(n), to = u"to"_s + QString::number(n);
    s += u" and "_s + alias + u".rq >= :"_s + from + u" and "_s + alias + u".rq < :"_s + to;
    params.insert(from, q.From.toString(u"yyyy-MM-dd"_s));
    // The end is exclusive: To = 2024-01-31 binds 2024-02-01, so a row at 23:59 on the 31st still
    // counts.
    params.insert(to, q.To.addDays(1).toString(u"yyyy-MM-dd"_s));
    if (c.Party && q.Party.kind != TPartyFilter::None) {
        const QString p = u"party"_s + QString::number(n);
        const QString column = alias + u'.' + QLatin1String(c.PartyColumn);
        if (q.Party.kind == TPartyFilter::Code) {
            s += u" and "_s + column + u" = :"_s + p;
            // A code that is not a whole number is bound as text even when the partner table has
            // numeric codes.
            const std::optional<qint64> number = TypedNumber::Whole(q.Party.value);
            params.insert(p, c.Party->NumericCode && number ? QVariant(qlonglong(*number)) : QVariant(q.Party.value));
        } else {
            s += u" and "_s + column + u" in (select "_s + QLatin1String(c.Party->CodeField) + u" from "_s
                + QLatin1String(c.Party->Table) + u" where "_s + QLatin1String(c.Party->NameField) + u" = :"_s + p
                + u')';
            params.insert(p, q.Party.value);
        }
    }
    return s;
}

} // namespace

TReportStatement BuildReportStatement(const TReportConsts &consts, const TReportQuery &query)
{
    static const QRegularExpression marker(u"\\{\\{([a-z])\\}\\}"_s);
    TReportStatement st;
    const QString &text = consts.Statement;
    qsizetype last = 0;
    int n = 0;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        st.Sql += QStringView(text).mid(last, m.capturedStart() - last);
        // The running number keeps parameter names apart: the second place binds :from2 and :to2
        // beside :from1 and :to1.
        st.Sql += conditions(consts, query, m.captured(1), ++n, st.Params);
        last = m.capturedEnd();
    }
    st.Sql += QStringView(text).mid(last);
    return st;
}
