/*
 * Turns a column, an operator and a typed text into a condition with a bound parameter. A column
 * missing from the allowed list returns the filter before valid is set. The LIKE operators are
 * told apart by op >= StartsWith, so the order of TMatchOp matters.
 */
#include "masterdata/mdsearch.h"

using namespace Qt::StringLiterals;

QStringList MatchOpCaptions()
{
    // Same order as the cases in BuildSearchFilter; a new operator needs its place in both.
    return {u"等于"_s, u"不等于"_s, u"大于"_s,   u"大于或等于"_s, u"小于"_s,   u"小于或等于"_s,
            u"始于"_s, u"并非起始于"_s, u"止于"_s, u"并非结束于"_s, u"包含"_s, u"不包含"_s};
}

TSqlFilter BuildSearchFilter(const QString &column, TMatchOp op, const QString &text, const QStringList &allowed,
                             const QString &param, TLikeText like)
{
    TSqlFilter f;
    QString col;
    // col takes the spelling of the allowed list, not the caller's, since it goes into the SQL as
    // text.
    for (const QString &a : allowed)
        if (a.compare(column, Qt::CaseInsensitive) == 0)
            col = a;
    if (col.isEmpty())
        return f;
    const QString mark = ':' + param;
    QString value = text;
    QString piece;
    // The text of a LIKE operator, its "%" and "_" escaped when it is taken as typed.
    QString likeText = text;
    if (like == TLikeText::Literal) {
        // Backslashes are doubled first; done last, this would double those just put before "%"
        // and "_". A typed 5%_ becomes 5\%\_.
        likeText.replace(u'\\', u"\\\\"_s);
        likeText.replace(u'%', u"\\%"_s);
        likeText.replace(u'_', u"\\_"_s);
    }
    switch (op) {
    case TMatchOp::Equal: piece = u" = "_s; break;
    case TMatchOp::NotEqual: piece = u" <> "_s; break;
    case TMatchOp::Greater: piece = u" > "_s; break;
    case TMatchOp::GreaterEqual: piece = u" >= "_s; break;
    case TMatchOp::Less: piece = u" < "_s; break;
    case TMatchOp::LessEqual: piece = u" <= "_s; break;
    case TMatchOp::StartsWith: piece = u" like "_s; value = likeText + '%'; break;
    case TMatchOp::NotStartsWith: piece = u" not like "_s; value = likeText + '%'; break;
    case TMatchOp::EndsWith: piece = u" like "_s; value = '%' + likeText; break;
    case TMatchOp::NotEndsWith: piece = u" not like "_s; value = '%' + likeText; break;
    case TMatchOp::Contains: piece = u" like "_s; value = '%' + likeText + '%'; break;
    case TMatchOp::NotContains: piece = u" not like "_s; value = '%' + likeText + '%'; break;
    }
    f.valid = true;
    // An empty search box lists every row, a column without a value included.
    if (text.isEmpty() && op >= TMatchOp::StartsWith) {
        // The pattern "%" would miss NULL columns, and "not like" with it would find nothing. No
        // parameter is bound for this condition.
        f.where = u"1 = 1"_s;
        return f;
    }
    f.where = col + piece + mark;
    // Declares the backslash as the escape sign the text above was prepared with; standard SQL has
    // none by default.
    if (like == TLikeText::Literal && op >= TMatchOp::StartsWith)
        f.where += u" escape '\\'"_s;
    f.params.insert(param, value);
    return f;
}
