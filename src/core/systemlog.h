#pragma once
// The operation log: one row in wwl_xtrj_log per save, void or delete that a
// document window or master list performs.

#include "platform/dataset/batch.h"

#include <QList>
#include <QString>

// WindowTitle: the window's name (a shown title's "(ID.n)" is left out); OpenTime: when it was shown ("yyyy-MM-dd hh:mm:ss");
// Action: the caption of the action's button; KeyValue: the document number or code.
// Adds the user, the moment, IP and computer. Never reports an error.
void WriteSystemLog(const QString &WindowTitle, const QString &OpenTime, const QString &Action,
                    const QString &KeyValue);

// The moment format that windows use for OpenTime and the log uses for out_date.
QString LogMoment();

// Audits are logged too, under "审核" or "反审核", so that a print can name who
// audited the shown document.
inline const QString AuditLogAction = QStringLiteral("审核");
inline const QString UnauditLogAction = QStringLiteral("反审核");
void WriteAuditLog(const QString &WindowTitle, const QString &OpenTime, bool Audited, const QString &KeyValue);
// The row WriteAuditLog writes, as a statement an audit writes with its own
// transaction (none for an empty KeyValue).
QList<TBatchStatement> AuditLogRow(const QString &WindowTitle, const QString &OpenTime, bool Audited,
                                   const QString &KeyValue);
// The user name of the last audit of the window's document KeyValue, or empty
// when it was un-audited since, was never audited here, or the log cannot be read.
QString LastAuditorName(const QString &WindowTitle, const QString &KeyValue);
