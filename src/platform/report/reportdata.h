#pragma once
// What a print is filled with: the caller's datasets under their alias names,
// a few named values, and helpers that read and format them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractItemModel;

namespace Report {

// A field as the calling window shows it: the field, its caption there and,
// for a number, the display format the screen shows it with ("#,##0.00").
struct ShownField {
    QString field;
    QString caption;
    QString format = {};
};

// One dataset of a print. The model's horizontal header (DisplayRole) names
// the fields; EditRole (else DisplayRole) gives the values.
struct Source {
    QString alias;                       // "TOP", "Main", "OtherDanJuName", "明细表信息", ...
    QAbstractItemModel *model = nullptr;
    int currentRow = -1;                 // the row header bands show; -1: the first
    QList<ShownField> shown;             // what the window shows of it, in order; empty: not known
};

struct Input {
    QList<Source> sources;
    QHash<QString, QString> variables;   // [name] in templates, e.g. the day texts b1 … b7
    QString title;                       // [title] unless the template names its own; heads the default layout
    bool withoutPrices = false;          // the default layout leaves out prices and amounts
    // The display formats of unit prices, amounts and quantities ("0.00"); the
    // default layout prints those fields with them. Empty: numbers as they are.
    QString priceFormat;
    QString amountFormat;
    QString quantityFormat;

    const Source *Find(const QString &alias) const;   // alias compared without regard to case
    void Add(const QString &alias, QAbstractItemModel *model, int currentRow = -1);
};

// Field access on a model, as the layout needs it.
class Table {
public:
    Table() = default;
    explicit Table(const Source *source);
    bool Valid() const { return m_model != nullptr; }
    int RowCount() const { return m_rows; }
    int CurrentRow() const;
    const QStringList &Fields() const { return m_fields; }
    int FieldIndex(const QString &field) const;   // without regard to case; -1 when absent
    QVariant Value(int row, int column) const;
    QVariant Value(int row, const QString &field) const;
    double Sum(const QString &field) const;
    // The rows Sum leaves out: a value that is no number (an older row's
    // text, NaN, an infinity), never counted as 0.
    int LeftOut(const QString &field) const;
    // Every filled value of the column is a number (texts that look like numbers are not).
    bool IsNumeric(int column, int sampleRows = 500) const;

private:
    QAbstractItemModel *m_model = nullptr;
    int m_current = -1;
    int m_rows = 0;
    QStringList m_fields;
};

// A value as printed: numbers without trailing zeros (at most six decimals),
// dates as yyyy/MM/dd, moments as yyyy/MM/dd HH:mm:ss; with a format, numbers
// as "0.00" / "#,##0.00" / "0.##" (text before and after the pattern is kept)
// and dates and moments as Qt date patterns ("yyyy年MM月dd日").
QString FormatValue(const QVariant &value, const QString &format = QString());
bool IsNumber(const QVariant &value);

} // namespace Report
