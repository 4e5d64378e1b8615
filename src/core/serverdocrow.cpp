/*
 * Sets provider and statement, binds the number, then opens; the row count after that is the
 * answer.
 */
#include "core/serverdocrow.h"

#include "platform/dataset/clientdataset.h"

using namespace Qt::StringLiterals;

bool OpenDocRow(TClientDataSet &d, TProvider *provider, const QString &statement, const QString &no)
{
    d.SetProvider(provider);
    d.SetStatement(statement);
    d.BindValue(u"no"_s, no);
    d.Open();
    return d.RecordCount() > 0;
}
