#include "platform/dataset/linerules.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"

#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace LineRules {

namespace {

QVariant valueOf(const QVariantMap &values, const char *field, bool *present = nullptr)
{
    const QLatin1String name(field);
    auto it = values.constFind(QString(name));
    if (it == values.cend())
        for (it = values.cbegin(); it != values.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                break;
    if (present)
        *present = it != values.cend();
    return it != values.cend() ? it.value() : QVariant();
}

QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

// "第 3 行的 ", or for a line without a row "货品 HP0001 那一行的 ".
QString lineName(const TLine &line, const QString &goods)
{
    if (line.row > 0)
        return u"第 %1 行的 "_s.arg(line.row);
    return u"货品 %1 那一行的 "_s.arg(goods);
}

} // namespace

bool NumberOf(const QVariant &value, double &number)
{
    number = 0;
    if (!value.isValid() || value.isNull())
        return true;
    bool ok = false;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return true;
        number = t.toDouble(&ok);
    } else {
        number = value.toDouble(&ok);
    }
    return ok && std::isfinite(number);
}

namespace {
// Which of the codes stand in the goods list: one query for up to 200 codes.
QSet<QString> existingGoods(TADOConnection &conn, const QStringList &codes)
{
    QSet<QString> found;
    constexpr qsizetype Chunk = 200;
    for (qsizetype from = 0; from < codes.size(); from += Chunk) {
        const QStringList part = codes.mid(from, Chunk);
        QStringList marks;
        QVariantMap params;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QString name = u"g"_s + QString::number(i);
            marks << u':' + name;
            params.insert(name, part[i]);
        }
        QSqlQuery q = conn.Query(u"select bm from wwl_main where bm in ("_s + marks.join(u',') + u')', params);
        while (q.next())
            found.insert(q.value(0).toString());
    }
    return found;
}
} // namespace

QString Check(TADOConnection &conn, const TRules &rules, const QVector<TLine> &lines)
{
    // The goods the lines name, looked up together before the lines are read in turn.
    QStringList wanted;
    QSet<QString> seen;
    for (const TLine &line : lines) {
        const QString goods = textOf(valueOf(line.values, rules.goodsField));
        if (line.checkGoods && !goods.isEmpty() && !seen.contains(goods)) {
            seen.insert(goods);
            wanted << goods;
        }
    }
    const QSet<QString> existing = wanted.isEmpty() ? QSet<QString>() : existingGoods(conn, wanted);
    for (const TLine &line : lines) {
        const QString goods = textOf(valueOf(line.values, rules.goodsField));
        if (goods.isEmpty())
            return lineName(line, goods) + u"货品编码 不能为空。"_s;
        for (const TNumber &n : rules.numbers) {
            bool present = false;
            const QVariant v = valueOf(line.values, n.field, &present);
            if (!present)
                continue;
            double d = 0;
            const QString caption = QString::fromUtf8(n.caption);
            if (!NumberOf(v, d))
                return lineName(line, goods) + caption + u" 不是有效的数字，请重新输入。"_s;
            if (n.sign == TSign::Positive && !(d > 0))
                return lineName(line, goods) + caption + u" 必须大于 0，请重新输入。"_s;
            if (n.sign == TSign::NotNegative && d < 0)
                return lineName(line, goods) + caption + u" 不能小于 0，请重新输入。"_s;
        }
        if (line.checkGoods && !existing.contains(goods))
            return lineName(line, goods) + u"货品编码 "_s + goods
                + u" 在货品资料中不存在（可能已被删除），请删除该行后再保存。"_s;
    }
    return {};
}

QVector<TLine> ChangedLines(const TChangeSet &changes, const TRules &rules)
{
    QVector<TLine> lines;
    for (const TChange &c : changes.changes) {
        if (c.kind == TChange::Delete)
            continue;
        TLine line;
        line.values = c.values;
        if (rules.rowField) {
            bool ok = false;
            const int row = textOf(valueOf(c.values, rules.rowField)).toInt(&ok);
            line.row = ok && row > 0 ? row : 0;
        }
        if (c.kind == TChange::Modify) {
            line.checkGoods = false;
            for (const QString &f : c.changed)
                if (f.compare(QLatin1String(rules.goodsField), Qt::CaseInsensitive) == 0)
                    line.checkGoods = true;
        }
        lines << line;
    }
    return lines;
}

QVector<TLine> ShownLines(const QVector<QVariantMap> &lines, const TRules &rules, const QStringList &keptGoods)
{
    QVector<TLine> out;
    out.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        out << TLine{i + 1, lines[i], !keptGoods.contains(textOf(valueOf(lines[i], rules.goodsField)))};
    return out;
}

QVector<TLine> ShownLines(const QVariantList &lines, const TRules &rules, const QStringList &keptGoods)
{
    QVector<QVariantMap> maps;
    maps.reserve(lines.size());
    for (const QVariant &v : lines)
        maps << v.toMap();
    return ShownLines(maps, rules, keptGoods);
}

QStringList StoredGoods(TADOConnection &conn, const QString &lineTable, const QString &keyField,
                        const QString &goodsField, const QString &number)
{
    QStringList codes;
    QSqlQuery q = conn.Query(u"select distinct "_s + goodsField + u" from "_s + lineTable + u" where "_s + keyField
                                 + u" = :no"_s,
                             {{u"no"_s, number}});
    while (q.next()) {
        const QString code = textOf(q.value(0));
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

} // namespace LineRules
