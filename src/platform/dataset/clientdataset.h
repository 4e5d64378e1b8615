#pragma once
// TClientDataSet: a dataset fed by a provider, keeping a change log of the
// rows inserted, modified (with their original values) and deleted since it
// was opened or last applied. ApplyUpdates sends the log to the provider.

#include "platform/dataset/changeset.h"
#include "platform/dataset/dataset.h"

#include <QVariantMap>

class TProvider;

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *parent = nullptr);

    void SetProvider(TProvider *provider) { m_provider = provider; }
    TProvider *Provider() const { return m_provider; }
    void SetCommandText(const QString &sql) { m_commandText = sql; m_params.clear(); }
    // With a provider of the application server the command is the name of
    // one of the provider's statements; the server holds its SQL.
    void SetStatement(const QString &name) { SetCommandText(name); }
    const QString &CommandText() const { return m_commandText; }
    void BindValue(const QString &name, const QVariant &value);
    void SetParams(const QVariantMap &params) { m_params = params; }

    // Opens through the provider; the change log starts empty. Throws TDbError.
    void Open();
    // Two halves of an Open with this statement and these params, for a
    // window that reads several datasets before it replaces what any of them
    // shows: Read changes nothing (throws TDbError), Take opens the dataset
    // on the rows read.
    TResultSet Read(const QString &statement, const QVariantMap &params) const;
    void Take(const QString &statement, const QVariantMap &params, TResultSet &&rows);
    // Runs the command text through the provider (no rows); rows affected. Throws TDbError.
    int Execute();
    void Close() override;

    // Opens an empty dataset with the given fields (no provider needed).
    void CreateDataSet(const QStringList &fields);

    // --- editing (logged) ---
    int Append();                    // a new empty row at the end; becomes current; its index
    int AppendRecord(const QVariantMap &values);
    void Delete();                   // the current row
    void DeleteRow(int row);
    void SetValue(int row, const QString &field, const QVariant &value) override;

    // --- change log ---
    int ChangeCount() const;
    TChangeSet Delta() const;
    // Sends the change log; on success (errors <= maxErrors, -1 for any) the log
    // is merged. Answers the error count; the log stays when changes were rolled back.
    int ApplyUpdates(int maxErrors);
    const QStringList &LastApplyMessages() const { return m_lastMessages; }
    void MergeChangeLog();           // accept the current rows as unchanged
    void CancelUpdates();            // back to the rows as read

    // --- indexes (title-click sorting of client-dataset grids) ---
    void AddIndex(const QString &name, const QString &field, bool descending);
    void DeleteIndex(const QString &name);
    QStringList IndexNames() const;
    void SetIndexName(const QString &name);   // empty: reading order
    const QString &IndexName() const { return m_indexName; }
    bool IndexDescending(const QString &name) const;

protected:
    void rowsPermuted(const QVector<int> &newToOld) override;

private:
    enum RowState { Unchanged, Inserted, Modified };
    struct Index { QString name; QString field; bool descending; };

    TProvider *m_provider = nullptr;
    QString m_commandText;
    QVariantMap m_params;
    QVector<RowState> m_state;          // parallel to m_rows
    QVector<TRow> m_original;           // parallel to m_rows (rows as read)
    QVector<TRow> m_deleted;            // originals of deleted rows that were read
    QVector<int> m_deletedSeq;          // parallel to m_deleted: their place in reading order
    QVector<int> m_seq;                 // parallel to m_rows: reading order (new rows last)
    int m_nextSeq = 0;
    QVector<Index> m_indexes;
    QString m_indexName;
    QStringList m_lastMessages;

    // Where each change of the last Delta() came from: a row (>= 0) or a deleted row (-1 - i).
    mutable QVector<int> m_deltaSource;

    void resetLog();                    // the current rows become the rows as read
    bool rowDiffers(int row) const;
    void permute(const QVector<int> &newToOld);
    void applyIndex();
    void mergeExcept(const QVector<int> &failedChanges, const QHash<int, QString> &marks = {});
};
