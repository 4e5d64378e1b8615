#include "docwindow/headerform.h"

#include "core/dialogparts.h"
#include "core/shownvalues.h"
#include "platform/grid/datebox.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/numberbox.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {
const QString MomentFormat = u"yyyy-MM-dd HH:mm:ss"_s;

// A double click on a pick field's name box clicks the "..." button kept in
// its "pickButton", while the button is enabled and would show with the owner.
class TPickClicks : public QObject {
public:
    explicit TPickClicks(QWidget *owner) : QObject(owner), m_owner(owner) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (auto *b = qobject_cast<QToolButton *>(watched->property("pickButton").value<QObject *>())) {
                if (b->isEnabled() && b->isVisibleTo(m_owner))
                    b->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_owner;
};
} // namespace

QGridLayout *THeaderForm::Build(QWidget *panel, int stretchPairs)
{
    Shell::InstallBoxLook();
    Shell::InstallTextLength();
    m_panel = panel;
    m_grid = new QGridLayout(panel);
    m_grid->setContentsMargins(4, 2, 4, 2);
    m_grid->setHorizontalSpacing(m_style.horizontalSpacing);
    m_grid->setVerticalSpacing(2);
    for (int p = 0; p < stretchPairs; ++p)
        m_grid->setColumnStretch(p * 2 + 1, 1);
    return m_grid;
}

QFrame *THeaderForm::NewPanel(QWidget *owner, const QString &name, int stretchPairs)
{
    auto *panel = new QFrame(owner);
    panel->setObjectName(name);
    Build(panel, stretchPairs);
    return panel;
}

// ============================================================== parts

QLabel *THeaderForm::Label(const QString &text, bool required, QWidget *parent) const
{
    auto *l = new QLabel(required ? text + m_style.requiredMark : text, parent ? parent : m_panel);
    if (m_style.labelAlignment)
        l->setAlignment(m_style.labelAlignment);
    return l;
}

QToolButton *THeaderForm::Dots(const QString &name, QWidget *parent) const
{
    auto *b = new QToolButton(parent ? parent : m_panel);
    b->setObjectName(name);
    b->setText(u"..."_s);
    return b;
}

QWidget *THeaderForm::Pair(QWidget *a, QWidget *b, QWidget *c, int aStretch, int bStretch, QWidget *parent) const
{
    auto *w = new QWidget(parent ? parent : m_panel);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    h->addWidget(a, aStretch);
    h->addWidget(b, bStretch);
    if (c)
        h->addWidget(c);
    auto *name = qobject_cast<QLineEdit *>(a);
    auto *dots = qobject_cast<QToolButton *>(c ? c : b);
    if (name && name->isReadOnly() && dots && dots->text() == u"..."_s) {
        name->setProperty("pickButton", QVariant::fromValue<QObject *>(dots));
        // It says how it is filled, and a double click on it picks.
        Shell::MarkPickBox(name, dots);
    }
    return w;
}

QWidget *THeaderForm::pickBox(const QString &field, const QString &buttonName, QWidget *owner, QWidget *parent,
                              QToolButton **button)
{
    auto *box = new QWidget(parent ? parent : m_panel);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    QLineEdit *e = AddEdit(field, true, box);
    h->addWidget(e, 1);
    QToolButton *b = Dots(buttonName, box);
    h->addWidget(b);
    if (!m_pickClicks)
        m_pickClicks = new TPickClicks(owner);
    e->installEventFilter(m_pickClicks);
    e->setProperty("pickButton", QVariant::fromValue<QObject *>(b));
    // Filled by its pick only: a key typed in it is refused with these words.
    e->setToolTip(HeaderTexts::PickTip);
    *button = b;
    return box;
}

// ============================================================== placement

void THeaderForm::Place(int r, int c, const QString &caption, bool required, QWidget *field, int span)
{
    Place(r, c, Label(caption, required), field, span);
}

void THeaderForm::Place(int r, int c, QWidget *label, QWidget *field, int span)
{
    m_grid->addWidget(label, r, c, m_style.labelCellAlignment);
    if (span == 1)
        m_grid->addWidget(field, r, c + 1);
    else
        m_grid->addWidget(field, r, c + 1, 1, span);
}

// ============================================================== fields

QLineEdit *THeaderForm::AddEdit(const QString &field, bool readOnly, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(m_style.editPrefix + field);
    e->setReadOnly(readOnly);
    Register(field, e);
    return e;
}

QLineEdit *THeaderForm::AddNumberEdit(const QString &field, const QString &caption, QWidget *parent)
{
    auto *e = new TNumberEdit(parent);
    e->setObjectName(m_style.editPrefix + field);
    e->SetCaption(caption);
    Register(field, e);
    return e;
}

QLineEdit *THeaderForm::AddShownEdit(const QString &field, QWidget *parent)
{
    QLineEdit *e = AddEdit(field, true, parent);
    e->setEnabled(false);
    return e;
}

void THeaderForm::MarkStateBox(QLineEdit *state)
{
    state->setFocusPolicy(Qt::NoFocus);
    QPalette p = state->palette();
    p.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0));
    state->setPalette(p);
}

QDateEdit *THeaderForm::AddDateEdit(const QString &field, const QString &name, QWidget *parent)
{
    auto *d = new TDateBox(parent);
    DateBox::BindColumn(d, field);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(u"yyyy/MM/dd"_s);
    d->setMinimumDate(m_style.noDate);
    d->setSpecialValueText(u" "_s);
    if (m_style.startEmpty)
        d->setDate(m_style.noDate);
    Register(field, d);
    return d;
}

void THeaderForm::Register(const QString &field, QWidget *control, bool written)
{
    m_fields.insert(field.toLower(), {field, control, written});
    if (control)
        control->setProperty(FieldProperty, field);
}

void THeaderForm::ShowsDates(const QString &field)
{
    const auto it = m_fields.find(field.toLower());
    if (it == m_fields.end())
        return;
    it->dates = true;
    if (it->control)
        it->control->setProperty(TypedDatesProperty, true);
    // Room for a moment as it is shown, before one is.
    if (auto *e = qobject_cast<QLineEdit *>(it->control))
        e->setMinimumWidth(qMax(e->minimumWidth(), BoxWidthForText(e, u"2026/12/31 23:59:59"_s)));
}

QWidget *THeaderForm::Control(const QString &field) const
{
    return m_fields.value(field.toLower()).control;
}

QLineEdit *THeaderForm::Edit(const QString &field) const
{
    return qobject_cast<QLineEdit *>(Control(field));
}

QDateEdit *THeaderForm::DateEdit(const QString &field) const
{
    return qobject_cast<QDateEdit *>(Control(field));
}

QStringList THeaderForm::Fields() const
{
    QStringList fields;
    for (const TEntry &e : m_fields)
        fields << e.field;
    return fields;
}

std::optional<QString> THeaderForm::Text(const QString &field) const
{
    QWidget *w = Control(field);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return ShownValues::StoredText(e);
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return b->isChecked() ? m_style.flagTrue : m_style.flagFalse;
    // An older row's text that is no date, left as it was, is written back as it is.
    if (auto *t = qobject_cast<QDateTimeEdit *>(w); t && !DateBox::KeptText(t).isEmpty())
        return DateBox::KeptText(t);
    if (auto *d = qobject_cast<QDateEdit *>(w))
        return d->date() == d->minimumDate() ? QString() : DateText(d->date());
    if (auto *t = qobject_cast<QDateTimeEdit *>(w))
        return t->dateTime() == t->minimumDateTime() ? QString() : t->dateTime().toString(MomentFormat);
    return std::nullopt;
}

bool THeaderForm::SetValue(const QString &field, const QVariant &value)
{
    const TEntry entry = m_fields.value(field.toLower());
    QWidget *w = entry.control;
    if (!w)
        return false;
    if (!entry.written)
        return true;
    if (auto *n = qobject_cast<TNumberEdit *>(w)) {
        // A number box shows its number as the lists show the field (the
        // settings' decimals; unit prices and amounts grouped in thousands);
        // left as shown, Text() reads back the stored value itself.
        ShownValues::Show(n, ValueText(value), ShownValues::TKind::Number,
                          ShownValues::ListFormat(nullptr, entry.field), entry.field);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        // A box no one types into (建单日期) and a box of dates show a date or
        // moment as every date is shown; the stored text is what Text() reads back.
        ShownValues::Show(e, ValueText(value),
                          e->isReadOnly() || entry.dates ? ShownValues::TKind::Date : ShownValues::TKind::Text, QString(),
                          entry.field);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setCurrentText(ValueText(value));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w)) {
        m->setPlainText(ValueText(value));
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        b->setChecked(ValueText(value).trimmed().compare(m_style.flagTrue, m_style.flagCase) == 0);
    } else if (auto *t = qobject_cast<QDateTimeEdit *>(w)) {
        // As the column stores it (a day alone is that day at 00:00:00); an
        // older row's text that is no date shown as it is, marked.
        DateBox::ShowStored(t, value, entry.field);
    }
    return true;
}

void THeaderForm::Clear()
{
    for (const TEntry &entry : std::as_const(m_fields)) {
        if (!entry.written)
            continue;
        auto *e = qobject_cast<QLineEdit *>(entry.control);
        if (e && !m_style.clearByValue)
            e->clear();
        else
            SetValue(entry.field, QString());
    }
}

QString THeaderForm::ValueText(const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return m_style.moments ? v.toDateTime().toString(MomentFormat) : v.toString();
    case QMetaType::QDate:
        return m_style.moments ? v.toDate().toString(Qt::ISODate) : v.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and the infinities (older rows, kept) as they are stored, to be
        // shown marked and written back as they were, never as 0.
        if (!TypedNumber::Of(v))
            return GridFormat::PlainText(v);
        return QString::number(TypedNumber::OfStored(v), 'g', 15);
    default:
        return v.toString();
    }
}

QDate THeaderForm::DateOf(const QVariant &v) const
{
    // The stored forms, read by the one reader of stored dates.
    return TypedDate::DayOfStored(v);
}

QString THeaderForm::DateText(const QDate &d) const
{
    return m_style.dateFormat.isEmpty() ? d.toString(Qt::ISODate) : d.toString(m_style.dateFormat);
}
