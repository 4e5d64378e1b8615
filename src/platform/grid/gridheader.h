#pragma once
// The grid's title row: multi-line and grouped titles, title colours, sort
// markers, and under the titles the filter row with one editable drop-down per
// column. Internal to TDBGridEh (its main part and its frozen part each have one).

#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QPair>
#include <QPointer>
#include <QVariant>
#include <QVector>

class TDBGridEh;

class TTitleFilterEdit : public QComboBox {
    Q_OBJECT
public:
    TTitleFilterEdit(TDBGridEh *grid, int modelColumn, QWidget *parent);
    int ModelColumn() const { return m_column; }
    void Detach() { m_grid = nullptr; }
    void ShowFilterText(const QString &text);
    void showPopup() override;

private:
    void applyTyped();
    void applyPicked(int index);

    TDBGridEh *m_grid;
    int m_column;
    bool m_popupUsed = false;
    QVector<QVariant> m_values;   // item i+1 holds m_values[i]; item 0 clears
};

class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    TGridHeader(TDBGridEh *grid, QWidget *parent);

    // The titles' height: as many lines as the longest title takes, wrapped
    // within its column's width, so that every title shows whole.
    int TitleHeight() const;
    int FilterHeight() const;
    // The titles or the columns' widths changed: their height is measured anew.
    void TitlesChanged() { m_titleHeight = -1; }
    void UpdateFilterEditors();
    void RefreshFilterTexts();
    QSize sizeHint() const override;
    // The grid is going away: from now on the header paints and places nothing of it.
    void Detach();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // A title's text keeps this much of its column's width free: 3 px at the
    // left, 12 at the right for the sort marker.
    static constexpr int TitleMargins = 15;
    int lineHeight() const;
    int bandHeight() const;
    bool anyGroup() const;
    // The height the titles' text takes: its longest title wrapped in its column.
    int textHeight() const;

    TDBGridEh *m_grid;
    QVector<QPointer<TTitleFilterEdit>> m_editors;   // by model column
    mutable int m_titleHeight = -1;                  // measured once after each change
    // A title's wrapped height by its text and room, in the header's font.
    mutable QHash<QPair<QString, int>, int> m_wrapped;
};
