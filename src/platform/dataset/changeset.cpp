/*
 * Turns change sets and apply results into JSON objects or variant maps and back, with the same
 * keys in both shapes. On the JSON path each cell goes through VariantToJson and JsonToVariant,
 * which call themselves for lists and maps; on the variant path cells go in as they are. A change
 * is known by its place in the "changes" list: the failed indexes and the marks of an apply result
 * refer to it, so the order must be kept. Malformed input raises no error here: an absent list or
 * map reads as empty, an absent number as 0.
 */
#include "platform/dataset/changeset.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QTime>

#include <cmath>

namespace {
const QString kBytesKey = QStringLiteral("$b");
// Whole numbers beyond this travel as {"$i": "digits"} so they keep every digit.
constexpr qint64 kExactDoubleLimit = qint64(1) << 53;
const QString kBigIntKey = QStringLiteral("$i");

QString kindName(TChange::Kind k)
{
    switch (k) {
    case TChange::Insert: return QStringLiteral("insert");
    case TChange::Modify: return QStringLiteral("modify");
    case TChange::Delete: return QStringLiteral("delete");
    }
    return {};
}

TChange::Kind kindFromName(const QString &n)
{
    // The match is exact, case included. Whatever is neither of these two names, a missing kind
    // too, is taken as an insert.
    if (n == QLatin1String("modify"))
        return TChange::Modify;
    if (n == QLatin1String("delete"))
        return TChange::Delete;
    return TChange::Insert;
}
} // namespace

QJsonValue VariantToJson(const QVariant &v)
{
    // An invalid variant and a typed NULL both become JSON null, so the type of a NULL does not
    // survive the trip: it comes back as an invalid variant.
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qint64 i = v.toLongLong();
        // JsonToVariant reads a number through a double, which holds every whole number only up to
        // 2^53. 9007199254740993 would come back as 9007199254740992, so it goes as digits;
        // 9007199254740992 itself still goes as a number.
        if (i > kExactDoubleLimit || i < -kExactDoubleLimit)
            return QJsonObject{{kBigIntKey, QString::number(i)}};
        return QJsonValue(i);
    }
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Compared unsigned, because as a qint64 a value above 9223372036854775807 would turn
        // negative and slip past the limit. The cast further down cannot overflow: the value is at
        // most 2^53 by then.
        const quint64 u = v.toULongLong();
        if (u > quint64(kExactDoubleLimit))
            return QJsonObject{{kBigIntKey, QString::number(u)}};
        return QJsonValue(qint64(u));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QByteArray:
        return QJsonObject{{kBytesKey, QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    // The text stops at whole seconds and names no time zone: 08:30:15.250 goes as 08:30:15.
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray a;
        const QVariantList list = v.toList();
        for (const QVariant &e : list)
            a.append(VariantToJson(e));
        return a;
    }
    case QMetaType::QVariantMap:
        return VariantMapToJson(v.toMap());
    // Plain texts come here too. Another type goes as the text QVariant makes of it, which is
    // empty for a type without a conversion.
    default:
        return v.toString();
    }
}

// Undoes VariantToJson by the JSON type alone. Dates and times therefore stay texts, and the
// caller has to convert them where it needs a date.
QVariant JsonToVariant(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // A whole number in the exact range comes back as an integer: 3.0 gives 3, while 2.5 stays
        // a double. The finite and range tests guard the cast, which is undefined for a double
        // that qint64 cannot hold.
        if (std::isfinite(d) && d <= double(kExactDoubleLimit) && d >= -double(kExactDoubleLimit)
            && d == std::trunc(d))
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray a = v.toArray();
        list.reserve(a.size());
        for (const QJsonValue &e : a)
            list.append(JsonToVariant(e));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        // The marked forms are told from an ordinary map by having exactly one key, so they are
        // tested before the object is read as a map. An object with "$b" and a second key stays a
        // map.
        if (o.size() == 1 && o.contains(kBytesKey))
            return QByteArray::fromBase64(o.value(kBytesKey).toString().toLatin1());
        if (o.size() == 1 && o.contains(kBigIntKey))
            return o.value(kBigIntKey).toString().toLongLong();
        return JsonToVariantMap(o);
    }
    }
    return {};
}

QJsonObject VariantMapToJson(const QVariantMap &m)
{
    QJsonObject o;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        o.insert(it.key(), VariantToJson(it.value()));
    return o;
}

QVariantMap JsonToVariantMap(const QJsonObject &o)
{
    QVariantMap m;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        m.insert(it.key(), JsonToVariant(it.value()));
    return m;
}

QJsonObject TChangeSet::ToJson() const
{
    QJsonArray list;
    for (const TChange &c : changes) {
        QJsonObject o{{QStringLiteral("kind"), kindName(c.kind)}};
        // Each kind sends only what it has: a delete no values, an insert no original, and only a
        // modification the list of changed fields.
        if (c.kind != TChange::Delete)
            o.insert(QStringLiteral("values"), VariantMapToJson(c.values));
        if (c.kind != TChange::Insert)
            o.insert(QStringLiteral("original"), VariantMapToJson(c.original));
        if (c.kind == TChange::Modify)
            o.insert(QStringLiteral("changed"), QJsonArray::fromStringList(c.changed));
        list.append(o);
    }
    return QJsonObject{{QStringLiteral("fields"), QJsonArray::fromStringList(fields)},
                       {QStringLiteral("changes"), list}};
}

TChangeSet TChangeSet::FromJson(const QJsonObject &o)
{
    TChangeSet cs;
    for (const QJsonValue &f : o.value(QStringLiteral("fields")).toArray())
        cs.fields << f.toString();
    // All three parts are read whatever the kind. A part the writer left out is an absent key,
    // which toObject and toArray turn into an empty one, so an insert ends up with an empty
    // original.
    for (const QJsonValue &v : o.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject co = v.toObject();
        TChange c;
        c.kind = kindFromName(co.value(QStringLiteral("kind")).toString());
        c.values = JsonToVariantMap(co.value(QStringLiteral("values")).toObject());
        c.original = JsonToVariantMap(co.value(QStringLiteral("original")).toObject());
        for (const QJsonValue &f : co.value(QStringLiteral("changed")).toArray())
            c.changed << f.toString();
        cs.changes.append(std::move(c));
    }
    return cs;
}

QJsonObject TApplyResult::ToJson() const
{
    QJsonArray failedList;
    for (int i : failed)
        failedList.append(i);
    // JSON object keys are texts, so the change index 3 is written as "3", and FromJson turns it
    // back with toInt.
    QJsonObject markList;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        markList.insert(QString::number(it.key()), it.value());
    return QJsonObject{{QStringLiteral("errorCount"), errorCount},
                       {QStringLiteral("messages"), QJsonArray::fromStringList(messages)},
                       {QStringLiteral("failed"), failedList},
                       {QStringLiteral("rolledBack"), rolledBack},
                       {QStringLiteral("marks"), markList}};
}

TApplyResult TApplyResult::FromJson(const QJsonObject &o)
{
    TApplyResult r;
    r.errorCount = o.value(QStringLiteral("errorCount")).toInt();
    for (const QJsonValue &m : o.value(QStringLiteral("messages")).toArray())
        r.messages << m.toString();
    for (const QJsonValue &f : o.value(QStringLiteral("failed")).toArray())
        r.failed << f.toInt();
    r.rolledBack = o.value(QStringLiteral("rolledBack")).toBool();
    const QJsonObject markList = o.value(QStringLiteral("marks")).toObject();
    for (auto it = markList.constBegin(); it != markList.constEnd(); ++it)
        r.marks.insert(it.key().toInt(), it.value().toString());
    return r;
}

// Builds the shape of ToJson but leaves the cells as variants: bytes, dates and large integers are
// neither tagged nor turned into text, so their types are still there for whoever encodes the map.
QVariantMap TChangeSet::ToVariant() const
{
    QVariantList list;
    for (const TChange &c : changes) {
        QVariantMap o{{QStringLiteral("kind"), kindName(c.kind)}};
        if (c.kind != TChange::Delete)
            o.insert(QStringLiteral("values"), c.values);
        if (c.kind != TChange::Insert)
            o.insert(QStringLiteral("original"), c.original);
        if (c.kind == TChange::Modify)
            o.insert(QStringLiteral("changed"), c.changed);
        list.append(o);
    }
    return QVariantMap{{QStringLiteral("fields"), fields}, {QStringLiteral("changes"), list}};
}

TChangeSet TChangeSet::FromVariant(const QVariantMap &m)
{
    TChangeSet cs;
    cs.fields = m.value(QStringLiteral("fields")).toStringList();
    const QVariantList list = m.value(QStringLiteral("changes")).toList();
    for (const QVariant &v : list) {
        const QVariantMap o = v.toMap();
        TChange c;
        c.kind = kindFromName(o.value(QStringLiteral("kind")).toString());
        c.values = o.value(QStringLiteral("values")).toMap();
        c.original = o.value(QStringLiteral("original")).toMap();
        c.changed = o.value(QStringLiteral("changed")).toStringList();
        cs.changes.append(std::move(c));
    }
    return cs;
}

QVariantMap TApplyResult::ToVariant() const
{
    QVariantList failedList;
    for (int i : failed)
        failedList.append(i);
    QVariantMap markList;
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        markList.insert(QString::number(it.key()), it.value());
    // These five keys are in every answer; the two further down are added only when they have
    // something to say.
    QVariantMap m{{QStringLiteral("errorCount"), errorCount},
                  {QStringLiteral("messages"), messages},
                  {QStringLiteral("failed"), failedList},
                  {QStringLiteral("rolledBack"), rolledBack},
                  {QStringLiteral("marks"), markList}};
    // (The keys an application server's answer says them with.)
    if (unreached != TUnreached::None)
        m.insert(QStringLiteral("unreachable"), UnreachedName(unreached));
    if (unknown)
        m.insert(QStringLiteral("unknown"), true);
    return m;
}

TApplyResult TApplyResult::FromVariant(const QVariantMap &m)
{
    TApplyResult r;
    r.errorCount = m.value(QStringLiteral("errorCount")).toInt();
    r.messages = m.value(QStringLiteral("messages")).toStringList();
    const QVariantList failedList = m.value(QStringLiteral("failed")).toList();
    for (const QVariant &f : failedList)
        r.failed << f.toInt();
    r.rolledBack = m.value(QStringLiteral("rolledBack")).toBool();
    const QVariantMap markList = m.value(QStringLiteral("marks")).toMap();
    for (auto it = markList.cbegin(); it != markList.cend(); ++it)
        r.marks.insert(it.key().toInt(), it.value().toString());
    r.unreached = UnreachedNamed(m.value(QStringLiteral("unreachable")).toString());
    r.unknown = m.value(QStringLiteral("unknown")).toBool();
    return r;
}
