#pragma once
// One document's row as the application server answers it: a statement of the
// document window's provider with the document number bound as "no" (the
// state of a document, its audit and void marks, read afresh before an action).

class QString;
class TClientDataSet;
class TProvider;

// Opens d on provider's statement with the document number bound as "no";
// true when the server answers a row (the cursor stands on the first one).
// Throws TDbError.
bool OpenDocRow(TClientDataSet &d, TProvider *provider, const QString &statement, const QString &no);
