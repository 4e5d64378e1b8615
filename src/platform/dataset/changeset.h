#pragma once
// The change log of a client dataset, as it travels to a provider: inserted
// rows, modified rows with their original values, deleted rows.

#include "platform/dataset/dberror.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

struct TChange {
    enum Kind { Insert, Modify, Delete };
    Kind kind = Insert;
    QVariantMap values;     // Insert: every field; Modify: every field as it is now
    QVariantMap original;   // Modify, Delete: every field as it was read
    QStringList changed;    // Modify: the fields whose value changed
};

struct TChangeSet {
    QStringList fields;
    QVector<TChange> changes;

    bool IsEmpty() const { return changes.isEmpty(); }
    QJsonObject ToJson() const;
    static TChangeSet FromJson(const QJsonObject &o);
    // The same shape as variants (the wire codec of platform/remote writes these).
    QVariantMap ToVariant() const;
    static TChangeSet FromVariant(const QVariantMap &m);
};

// A provider's answer to ApplyUpdates.
struct TApplyResult {
    int errorCount = 0;
    QStringList messages;   // one per failed change
    QVector<int> failed;    // indexes into TChangeSet::changes of the failed changes
    bool rolledBack = false; // more errors than allowed: nothing was written
    // The change mark each written change of a row that keeps one gave it
    // (index into TChangeSet::changes -> mark), so that the dataset that sent
    // it holds the stored mark without reading the row again.
    QHash<int, QString> marks;
    // Rolled back because the database could not be reached or was busy (its
    // own limit ended the work), and whether a commit went without its answer.
    TUnreached unreached = TUnreached::None;
    bool unknown = false;

    QJsonObject ToJson() const;
    static TApplyResult FromJson(const QJsonObject &o);
    QVariantMap ToVariant() const;
    static TApplyResult FromVariant(const QVariantMap &m);
};

// QVariant <-> JSON for values that cross the wire: NULL, booleans, numbers,
// texts, bytes (as {"$b": base64}), dates (as ISO texts) and lists of these.
QJsonValue VariantToJson(const QVariant &v);
QVariant JsonToVariant(const QJsonValue &v);
QJsonObject VariantMapToJson(const QVariantMap &m);
QVariantMap JsonToVariantMap(const QJsonObject &o);
