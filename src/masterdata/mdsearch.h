#pragma once
// The search conditions of the master lists: a column chosen from the list's
// own columns, an operator and the user's text. The column must be one of the
// list's columns (table and column names only ever come from constants); the
// text always travels as a bound parameter, so quotes and the like are simply
// searched for. "%" and "_" in the text keep their pattern meaning, as in the
// lists' LIKE searches, unless the search asks for the text as typed.

#include <QString>
#include <QStringList>
#include <QVariantMap>

enum class TMatchOp {
    Equal,          // "等于"
    NotEqual,       // "不等于"
    Greater,        // "大于"
    GreaterEqual,   // "大于或等于"
    Less,           // "小于"
    LessEqual,      // "小于或等于"
    StartsWith,     // "始于" (this and the operators after it are LIKE operators)
    NotStartsWith,  // "并非起始于"
    EndsWith,       // "止于"
    NotEndsWith,    // "并非结束于"
    Contains,       // "包含"
    NotContains,    // "不包含"
};

// The operator captions in the order of TMatchOp.
QStringList MatchOpCaptions();

// A where-condition with its parameters; valid is false when the column is not
// one of the allowed columns (nothing may be run then).
struct TSqlFilter {
    bool valid = false;
    QString where;          // "<column> like :text" and the like
    QVariantMap params;
};

// How the LIKE operators read the user's text: "%" and "_" as patterns, or
// every character as typed.
enum class TLikeText { Pattern, Literal };

// Builds "<column> <op> :<param>" for a column among allowed (compared without
// regard to case; the allowed spelling is used).
TSqlFilter BuildSearchFilter(const QString &column, TMatchOp op, const QString &text, const QStringList &allowed,
                             const QString &param = QStringLiteral("text"), TLikeText like = TLikeText::Pattern);
