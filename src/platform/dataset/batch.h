#pragma once
// Statements sent together and their answers (TADOConnection::RunBatch, the
// program's PostgreSQL driver's pipelines).

#include "platform/dataset/dataset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

// One statement of a batch (TADOConnection::RunBatch): its text, one
// statement, its values by name (":name"), or in order for its '?' places.
struct TBatchStatement {
    QString sql;
    QVariantMap params = {};
    QVariantList values = {};
};
// A statement's answer in a batch: its columns and rows, and the rows it
// inserted, changed or deleted (-1: not known).
struct TBatchAnswer {
    QStringList fields;
    QVector<TRow> rows;
    int affected = -1;
};
