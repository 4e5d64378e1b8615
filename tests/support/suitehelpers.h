#pragma once
// Small helpers the suites share: a table's rows as text, which a refusal
// test compares before and after, and a picture of a widget for looking at
// a window as a user would.

#include <QString>

class QWidget;
class TADOConnection;

// Every row of a table, one line each (cells joined by '|', null as
// "<null>"), the lines sorted.
QString DumpTable(TADOConnection &db, const QString &table);
// Saves a picture of the widget as <name>.png under ZUVO_SHOT_DIR; nothing
// when that is not set.
void Shot(QWidget *w, const QString &name);
