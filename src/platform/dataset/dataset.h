#pragma once
// TDataSet: rows of named fields held in memory, with a current row, shown in
// grids as a table model. The queries of the local connection (TADOQuery) and
// the client datasets of providers (TClientDataSet) are datasets.
// A row's change mark (platform/dataset/rowmark.h) is a field like the others
// for the program (FieldByName, Value) but no column of the model: it is
// kept last, past columnCount(), so no grid, export or print shows it.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>

using TRow = QVector<QVariant>;

// The rows and field names a statement or provider answers.
struct TResultSet {
    QStringList fields;
    QVector<TRow> rows;
};

class TDataSet : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr);

    // --- model (the header's DisplayRole gives the field name) ---
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Editing through the model is off unless the window allows it.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // --- state ---
    bool Active() const { return m_active; }
    virtual void Close();
    // Loads a result as the dataset's content (Active afterwards, cursor on the first row).
    void LoadResult(const TResultSet &result);
    void LoadResult(TResultSet &&result);   // takes the rows over without copying them
    const QStringList &FieldNames() const { return m_fields; }
    int FieldIndex(const QString &field) const;   // case-insensitive; -1 when absent
    bool HasField(const QString &field) const { return FieldIndex(field) >= 0; }

    // --- cursor ---
    int RecordCount() const { return m_rows.size(); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int RecNo() const { return m_recNo; }   // 0-based; -1 when empty
    void SetRecNo(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // Moves to the first row whose field equals value (texts compared as given). False: cursor stays.
    bool Locate(const QString &field, const QVariant &value);

    // --- values ---
    QVariant FieldByName(const QString &field) const;        // current row
    QString AsString(const QString &field) const;           // current row, empty for NULL
    double AsFloat(const QString &field) const;
    QVariant Value(int row, const QString &field) const;
    QVariant Value(int row, int column) const;
    const TRow &Row(int row) const { return m_rows.at(row); }
    const QVector<TRow> &Rows() const { return m_rows; }
    // Writes a value of the current row (or of row) – client datasets log it.
    void SetFieldValue(const QString &field, const QVariant &value);
    virtual void SetValue(int row, const QString &field, const QVariant &value);

    // Sorts the rows by one field (the cursor follows its row).
    void SortBy(const QString &field, Qt::SortOrder order);

signals:
    void CursorMoved(int row);

protected:
    // Subclasses that keep more per row (the change log) move it with the rows.
    virtual void rowsPermuted(const QVector<int> & /*newToOld*/) {}
    void setCell(int row, int column, const QVariant &value);
    void appendRowRaw(const TRow &row);
    void removeRowRaw(int row);
    void setFieldsRaw(const QStringList &fields);
    // Puts a change-mark field last and out of the model's columns.
    void hideMark();

    QStringList m_fields;
    QVector<TRow> m_rows;
    int m_recNo = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_active = false;
    bool m_readOnly = true;
    bool m_markHidden = false;   // the last field is the change mark, not a model column
};
