#pragma once
// THeaderForm: the header panel of a document window. It lays out labelled
// fields in a grid (a required field's label carries a red "*"), makes the
// "..." pick buttons and the pairs of a name box with its button, and keeps
// the header controls by field name: line edits, memo boxes (QPlainTextEdit),
// date boxes, date-and-time boxes, combo boxes and flag boxes ("T" when ticked,
// "F" when not, or the style's own words), read, written and cleared by name.
// It owns nothing but the names; the controls belong to the panel as usual.
//
// Values become text as the windows show them: numbers with up to 15
// significant digits, everything else as the value's own text (with Moments,
// a date as yyyy-MM-dd and a date and time as yyyy-MM-dd HH:mm:ss). A box
// that cannot be typed into shows such a date text as every date is shown
// (yyyy/MM/dd, yyyy/MM/dd HH:mm:ss) and reads back the text it was given; so
// does a typed box of dates (ShowsDates), which reads a date or moment typed
// in the shown form as the stored text (core/shownvalues.h). A date box at its
// "no date" reads as empty; a value that is no date empties it.
//
// A number box (AddNumberEdit, or any TNumberEdit registered) shows a number as
// the lists show its field (core/shownvalues.h's ListFormat: the settings'
// decimals, unit prices and amounts grouped in thousands, quantities not) and
// reads back the stored value while its text is as shown; a number typed is
// read without its group separators.
//
// A box that takes no typing is drawn on the window's ground (Shell::InstallBoxLook,
// which a header form installs when it is built).

#include "platform/shell/pickbox.h"
#include "platform/shell/boxlook.h"
#include "platform/shell/textlength.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QVariant>

#include <optional>

class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace HeaderTexts {
// The tip of a pick field's name box: it is filled by its "..." button only.
inline const QString &PickTip = Shell::PickBoxTip;
} // namespace HeaderTexts

class THeaderForm {
public:
    struct TStyle {
        QString editPrefix = QStringLiteral("DBEdit_");                 // a line edit's name before its field
        QString requiredMark = QStringLiteral(" <font color=red>*</font>");
        Qt::Alignment labelAlignment = {};                             // none: the label's own
        Qt::Alignment labelCellAlignment = {};   // where Place puts a label in its cell; none: filling it
        int horizontalSpacing = 6;
        bool moments = false;                 // dates and date-times as their ISO-like text
        QDate noDate = QDate(1900, 1, 1);     // a new date box's "no date" (its minimum)
        QString dateFormat;                   // how a date is written; empty: ISO (read: TypedDate::OfStored)
        bool startEmpty = false;              // a new date box starts at "no date"
        // A flag box reads flagTrue when ticked, flagFalse when not; a value
        // ticks it when, trimmed, it matches flagTrue under flagCase.
        QString flagTrue = QStringLiteral("T");
        QString flagFalse = QStringLiteral("F");
        Qt::CaseSensitivity flagCase = Qt::CaseSensitive;
        // Clear() writes an empty text into line edits as SetValue does (their
        // undo history goes with the old text) instead of clearing them as a
        // delete key would.
        bool clearByValue = false;

        // The usual style with line edits named prefix + field.
        static TStyle Prefixed(const QString &prefix)
        {
            TStyle s;
            s.editPrefix = prefix;
            return s;
        }
        // The usual style, dates and date-times shown as their ISO-like text.
        static TStyle Moments()
        {
            TStyle s;
            s.moments = true;
            return s;
        }
    };

    THeaderForm() = default;
    explicit THeaderForm(const TStyle &style) : m_style(style) {}

    const TStyle &Style() const { return m_style; }

    // The panel's grid, the usual margins; stretchPairs label-and-field pairs
    // a row whose field columns share the width.
    QGridLayout *Build(QWidget *panel, int stretchPairs = 0);
    // A new header panel of owner named name, built as Build does.
    QFrame *NewPanel(QWidget *owner, const QString &name, int stretchPairs = 0);
    // A grid the window laid out itself.
    void Adopt(QWidget *panel, QGridLayout *grid)
    {
        Shell::InstallBoxLook();
        Shell::InstallTextLength();
        m_panel = panel;
        m_grid = grid;
    }
    QWidget *Panel() const { return m_panel; }
    QGridLayout *Grid() const { return m_grid; }

    // ---- parts
    QLabel *Label(const QString &text, bool required = false, QWidget *parent = nullptr) const;
    QToolButton *Dots(const QString &name, QWidget *parent = nullptr) const;
    template <class R, class Slot>
    QToolButton *Dots(const QString &name, R *receiver, Slot slot, QWidget *parent = nullptr) const
    {
        QToolButton *b = Dots(name, parent);
        QObject::connect(b, &QToolButton::clicked, receiver, slot);
        return b;
    }
    // One cell holding a, b and c side by side (a takes the width). A
    // read-only name box a beside its "..." button (the last of b and c) is a
    // pick box: it says how it is filled (HeaderTexts::PickTip), as every pick
    // box of every window does.
    QWidget *Pair(QWidget *a, QWidget *b, QWidget *c = nullptr, int aStretch = 1, int bStretch = 0,
                  QWidget *parent = nullptr) const;
    // A read-only name box and its "..." button in one cell; a double click on
    // the box clicks the button while it is enabled and would show with owner.
    template <class R, class Slot>
    QWidget *PickField(const QString &field, const QString &buttonName, QWidget *owner, R *receiver, Slot slot,
                       QWidget *parent = nullptr, QToolButton **button = nullptr)
    {
        QToolButton *b = nullptr;
        QWidget *box = pickBox(field, buttonName, owner, parent, &b);
        QObject::connect(b, &QToolButton::clicked, receiver, slot);
        if (button)
            *button = b;
        return box;
    }

    // ---- placement
    // A label and its field in row r from column c; the field spans span columns.
    void Place(int r, int c, const QString &caption, bool required, QWidget *field, int span = 1);
    void Place(int r, int c, QWidget *label, QWidget *field, int span = 1);

    // ---- fields
    // Where the fields bound but never shown live.
    void SetHiddenHolder(QWidget *holder) { m_hidden = holder; }
    // A line edit named editPrefix + field, registered under the field.
    QLineEdit *AddEdit(const QString &field, bool readOnly, QWidget *parent = nullptr);
    // A box a number is typed into (platform/grid/numberbox.h), named as
    // AddEdit names its boxes; a text that is no number is named by caption.
    QLineEdit *AddNumberEdit(const QString &field, const QString &caption, QWidget *parent = nullptr);
    // A read-only line edit in the hidden holder.
    QLineEdit *AddHiddenEdit(const QString &field) { return AddEdit(field, true, m_hidden); }
    // A line edit that only shows (the maker, the creation moment): read-only and disabled.
    QLineEdit *AddShownEdit(const QString &field, QWidget *parent = nullptr);
    // The state box: never focused, on the pale ground of the boxes that only show.
    static void MarkStateBox(QLineEdit *state);
    // A date box named name, registered under the field.
    QDateEdit *AddDateEdit(const QString &field, const QString &name, QWidget *parent = nullptr);
    // Registers a control; one that is not written shows something of its own
    // (it is found and read by name but never written or cleared). The
    // control says its field (FieldProperty).
    void Register(const QString &field, QWidget *control, bool written = true);
    // The registered line edit of field is typed into and holds a date or a
    // moment as a text (a register's 进入日期), with room to show a moment whole;
    // it says so (TypedDatesProperty).
    void ShowsDates(const QString &field);
    // What a registered control edits, and that a line edit is typed dates:
    // read by the test that compares the schema's marks of the day and moment
    // columns with the controls that edit them (tst_datemarks).
    static constexpr const char *FieldProperty = "zuvoField";
    static constexpr const char *TypedDatesProperty = "zuvoTypedDates";

    QWidget *Control(const QString &field) const;
    QLineEdit *Edit(const QString &field) const;
    QDateEdit *DateEdit(const QString &field) const;
    bool Has(const QString &field) const { return m_fields.contains(field.toLower()); }
    // The fields as registered, in no particular order.
    QStringList Fields() const;

    // The text a field's control shows; none when the field has no control.
    std::optional<QString> Text(const QString &field) const;
    // The value shown in the field's control; false when it has none.
    bool SetValue(const QString &field, const QVariant &value);
    // Every written control emptied.
    void Clear();

    QString ValueText(const QVariant &v) const;
    QDate DateOf(const QVariant &v) const;
    QString DateText(const QDate &d) const;

private:
    struct TEntry {
        QString field;
        QWidget *control = nullptr;
        bool written = true;
        bool dates = false;
    };
    QWidget *pickBox(const QString &field, const QString &buttonName, QWidget *owner, QWidget *parent,
                     QToolButton **button);

    TStyle m_style;
    QWidget *m_panel = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_hidden = nullptr;
    QObject *m_pickClicks = nullptr;   // the pick fields' double clicks
    QHash<QString, TEntry> m_fields;   // lower-case field -> control
};
