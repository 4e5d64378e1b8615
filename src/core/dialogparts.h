#pragma once
// What the data dialogs share: boxes kept by field, captions that carry the
// red mark of a required field, a box with its "..." button beside it; and a
// body that scrolls where the free part of the desktop cannot hold it, so that
// the dialog's buttons under it stay in view.

#include <QHash>
#include <QScrollArea>
#include <QString>

class QBoxLayout;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The boxes and captions of one dialog; the boxes go into the dialog's map by
// lower-case field.
class TFieldRows {
public:
    TFieldRows(QWidget *owner, QHash<QString, QLineEdit *> &boxes) : m_owner(owner), m_boxes(boxes) {}
    // A line edit named as its field (in parent, else the owner), kept under the field.
    QLineEdit *Line(const QString &field, QWidget *parent = nullptr) const;
    // A caption; a required field's carries a red "*".
    QLabel *Label(const QString &text, bool required = false, QWidget *parent = nullptr) const;
    // The box with a narrow "..." button at its right (not a default button).
    QHBoxLayout *Picked(QLineEdit *box, QPushButton *&button) const;

private:
    QWidget *m_owner;
    QHash<QString, QLineEdit *> &m_boxes;
};

// The scrolling body of a dialog: it asks for the whole size of what it holds
// (a QScrollArea asks for no more than 36 × 24 lines) and scrolls when the
// dialog is made smaller than that.
class TDialogBody : public QScrollArea {
    Q_OBJECT
public:
    explicit TDialogBody(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// A scrolling body added to the dialog's layout (stretching); answers the
// widget to lay the dialog's controls out in. The buttons go into the layout
// after it.
QWidget *AddScrollingBody(QDialog *dialog, QBoxLayout *dialogLayout);

// The width a line edit takes to show that many Chinese characters whole (its
// frame and margins as its style draws them).
int BoxWidthFor(const QLineEdit *box, int chineseCharacters);
// The width a line edit takes to show text whole.
int BoxWidthForText(const QLineEdit *box, const QString &text);

// Sizes the dialog as its layout asks, no larger than the free part of its
// screen less the window manager's frame (Shell::DesktopRoom); a body that is
// cut short gets room for its scroll bar. Call once the dialog is built.
void FitDialogToDesktop(QDialog *dialog);
