#pragma once
// Internal parts of TDBGridEh: the cell painter/editor and the footer strip.

#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class TDBGridEh;

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridDelegate(TDBGridEh *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // The cell editor opened last, while it is open.
    QWidget *OpenEditor() const;
    // A marked cell's words as its tip (GridShow::StoredValueMark); a text
    // its column's width cuts, whole.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // Why the cell's stored value is marked; empty when it is not.
    QString storedMark(const QModelIndex &index) const;
    // The cell's text when the cell shows only part of it; empty when it shows whole.
    QString cutText(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    TDBGridEh *m_grid;
    mutable QPointer<QWidget> m_editor;
};

class TGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TGridFooter(TDBGridEh *grid);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A sum that leaves rows out says why as its tip.
    bool event(QEvent *event) override;

private:
    // Each footer cell shown: its grid column, its rectangle, its footer row
    // and where the columns that scroll begin to be drawn.
    void forEachCell(const std::function<void(int col, const QRect &cell, int row, int clipLeft)> &visit) const;

    TDBGridEh *m_grid;
};
