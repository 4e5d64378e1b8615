/*
 * Turns filter conditions into row texts and back, supplies the operators a column kind may use
 * with their names, and orders cell texts. An operator is carried as its number, which serves as
 * the index into the name list and as the third field of a row text. The list functions handle one
 * row at a time through ToRowText and FromRowText.
 */
#include "platform/grid/gridfilter.h"
#include "platform/shell/typednumber.h"

#include <QCollator>
#include <QLocale>

const QStringList &FilterOperatorNames()
{
    static const QStringList names{
        QStringLiteral("等于"),   QStringLiteral("不等于"),     QStringLiteral("大于"),
        QStringLiteral("大于或等于"), QStringLiteral("小于"),   QStringLiteral("小于或等于"),
        QStringLiteral("始于"),   QStringLiteral("并非起始于"), QStringLiteral("止于"),
        QStringLiteral("并非结束于"), QStringLiteral("包含"),   QStringLiteral("不包含"),
    };
    return names;
}

QString FilterOperatorName(int op)
{
    // A number outside the list gives an empty name.
    return FilterOperatorNames().value(op);
}

QVector<int> FilterOperatorsForKind(TColumnKind kind)
{
    switch (kind) {
    case TColumnKind::Number:
    case TColumnKind::Date:
    case TColumnKind::DateTime:
        return {0, 1, 2, 3, 4, 5};
    case TColumnKind::Bool:
        return {0, 1};
    default:
        return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    }
}

QString TFilterCondition::ToRowText() const
{
    return (Or ? QStringLiteral("1") : QStringLiteral("0")) + u';' + FieldName + u';' + QString::number(Operator)
           + u';' + Value + u';';
}

bool TFilterCondition::FromRowText(const QString &text, TFilterCondition &out)
{
    const int a = text.indexOf(u';');
    if (a < 0)
        return false;
    const int b = text.indexOf(u';', a + 1);
    if (b < 0)
        return false;
    // The first three ';' bound link, field and operator; what follows is the value. So
    // "1;Name;10;a;b;" reads as OR, Name, 10 and "a;b".
    const int c = text.indexOf(u';', b + 1);
    if (c < 0)
        return false;
    // An unreadable number becomes -1 and fails the range check below. `out` is written after the
    // last check, so a refused row leaves it untouched.
    const qint64 op = TypedNumber::Whole(text.mid(b + 1, c - b - 1)).value_or(-1);
    if (op < 0 || op >= FilterOperatorCount)
        return false;
    QString value = text.mid(c + 1);
    // Takes off just the one ';' that ToRowText adds: the value "a;" is written "a;;" and comes
    // back whole.
    if (value.endsWith(u';'))
        value.chop(1);
    out.Or = text.left(a) != QLatin1String("0");
    out.FieldName = text.mid(a + 1, b - a - 1);
    out.Operator = int(op);
    out.Value = value;
    return true;
}

QStringList FilterRowsToText(const QVector<TFilterCondition> &conditions)
{
    QStringList rows;
    rows.reserve(conditions.size());
    for (const TFilterCondition &c : conditions)
        rows << c.ToRowText();
    return rows;
}

QVector<TFilterCondition> FilterRowsFromText(const QStringList &rows)
{
    QVector<TFilterCondition> out;
    for (const QString &r : rows) {
        TFilterCondition c;
        // A malformed row is dropped, so the result can be shorter than the input.
        if (TFilterCondition::FromRowText(r, c))
            out << c;
    }
    return out;
}

int CompareText(const QString &a, const QString &b)
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    if (r != 0 || a == b)
        return r;
    // The collation may call distinct texts equal; keep them apart.
    return QString::compare(a, b);
}
