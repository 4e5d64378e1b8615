#pragma once
// The data clear: which kinds of data the clear window offers and what each
// deletes. The run is one transaction: either every chosen kind is emptied or
// nothing has changed. The supervisor's user and rights rows always stay.

#include <QList>
#include <QString>
#include <QStringList>

class TADOConnection;

struct TClearKind {
    QString caption;       // the check box
    bool visible;          // hidden boxes still follow "全部选择"
    QStringList tables;    // emptied in this order; none: the box deletes nothing
    bool keepSupervisor;   // the statements keep the rows of the supervisor's code
};

// Every check box of the window's group, in the order their statements run.
const QList<TClearKind> &ClearKinds();

// The statements that clearing the kind runs (for the supervisor's code given).
QStringList ClearStatements(const TClearKind &kind);

// The place in ClearKinds() of the first box with this caption; -1 when there is none.
int ClearKindIndex(const QString &caption);

// Empties the chosen kinds (places in ClearKinds()), in the order of ClearKinds(),
// in one transaction. Throws TDbError (after rolling back) when a statement fails.
void ClearData(TADOConnection &conn, const QList<int> &chosen, const QString &supervisorCode);
