#pragma once
// Conditions of the grid's custom filter: a list of (link, field, operator,
// value) rows taken left to right. A row is kept as the text
// "link;field;operator;value;" (link "0" = 并且 AND, "1" = 或者 OR).

#include "platform/grid/gridtypes.h"

#include <QString>
#include <QStringList>
#include <QVector>

enum class TFilterOperator {
    Equal = 0,        // 等于
    NotEqual,         // 不等于
    Greater,          // 大于
    GreaterEqual,     // 大于或等于
    Less,             // 小于
    LessEqual,        // 小于或等于
    BeginsWith,       // 始于
    NotBeginsWith,    // 并非起始于
    EndsWith,         // 止于
    NotEndsWith,      // 并非结束于
    Contains,         // 包含
    NotContains,      // 不包含
};
constexpr int FilterOperatorCount = 12;

// The operators' names in number order.
const QStringList &FilterOperatorNames();
QString FilterOperatorName(int op);
// The operators offered for a column of a kind, in number order:
// text all twelve, numbers and dates 0-5, booleans 0 and 1.
QVector<int> FilterOperatorsForKind(TColumnKind kind);

struct TFilterCondition {
    bool Or = false;          // link to the rows before it (ignored on the first row)
    QString FieldName;
    int Operator = 0;
    QString Value;

    QString ToRowText() const;
    // Reads "link;field;operator;value;"; a value may itself hold ';'. False when malformed.
    static bool FromRowText(const QString &text, TFilterCondition &out);
    bool operator==(const TFilterCondition &o) const = default;
};

QStringList FilterRowsToText(const QVector<TFilterCondition> &conditions);
QVector<TFilterCondition> FilterRowsFromText(const QStringList &rows);

// Compares two cell texts the way the program orders text (Chinese collation,
// case-sensitive).
int CompareText(const QString &a, const QString &b);
