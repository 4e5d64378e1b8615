#pragma once
// The pages of the document audit overview: for a date range, the unaudited,
// audited and void documents of ten kinds, one row per document and business
// type of its lines, newest first. The server holds the statements: the
// statement "Page" of the providers DP_shenhe_n, DP_shenhe_y and DP_shenhe_zf.

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace AuditOverview {

enum class TPage { Unaudited, Audited, Void };

struct TPageDef {
    TPage page;
    QString caption;        // tab page
    QString dataset;        // client dataset of the data module
    QString provider;       // server provider
};
const QList<TPageDef> &Pages();

// Header and line tables of the kinds read, in statement order.
const QList<QPair<QString, QString>> &DocumentTables();

// The server statement of every page, with the parameters d1 (first day) and d2 (the day after the last).
inline const QString PageStatement = QStringLiteral("Page");
QVariantMap RangeParams(const QDate &from, const QDate &to);

} // namespace AuditOverview
