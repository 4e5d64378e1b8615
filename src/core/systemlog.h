#pragma once
// The operation log: one row in wwl_xtrj_log per save, void or delete that a
// document window or master list performs.

#include <QString>

// WindowTitle: the window's name (a shown title's "(ID.n)" is left out); OpenTime: when it was shown ("yyyy-MM-dd hh:mm:ss");
// Action: the caption of the action's button; KeyValue: the document number or code.
// Adds the user, the moment, IP and computer. Never reports an error.
void WriteSystemLog(const QString &WindowTitle, const QString &OpenTime, const QString &Action,
                    const QString &KeyValue);

// The moment format that windows use for OpenTime and the log uses for out_date.
QString LogMoment();
