#pragma once
// The year-end carry-over, without any window: the stock movements (the narrow
// stock formula of core/stockformula.h) of the
// purchase and lending documents up to the cut-off day go into each goods
// record's opening quantity, and those documents are deleted. Documents dated
// after the cut-off day (and undated ones) are neither counted nor deleted, so
// no quantity is lost. Everything runs in one transaction. The database's
// checks of the goods are put aside for the writes and the quantities
// written checked as a set (platform/dataset/bulkchecks.h).

#include <QDate>
#include <QList>
#include <QString>

class TADOConnection;

struct TYearEndKind {
    QString topTable;
    QString lineTable;
    int sign;   // as the narrow stock formula counts it (core/stockformula.h): +1 in, -1 out, 0 not counted (deleted only)
};

// The document kinds the carry-over reads and deletes, in the order it deletes them.
const QList<TYearEndKind> &YearEndKinds();

// The statements by which the carry-over removes the documents it counted
// (a kind's lines, then its headers; :next the day after the cut-off), in
// the order it runs them.
QStringList YearEndDeletes();

// The whole of the cut-off day counts: documents whose date is before the next day.
// Throws TDbError after rolling back: nothing has changed then. A goods record
// whose opening quantity is empty makes the run fail before anything is written;
// one whose quantity to carry into is no number (an older row's, kept), or
// whose new quantity the checks refuse, too, named in the program's words
// (TDbError::Explained).
void YearEndCarryOver(TADOConnection &conn, const QDate &cutoff);
