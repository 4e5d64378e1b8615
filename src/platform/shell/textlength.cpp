#include "platform/shell/textlength.h"

#include "platform/shell/shell.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QValidator>
#include <limits>

using namespace Qt::StringLiterals;

namespace Shell {

namespace {

// The box's own maximum, held here: the box itself takes any length, so that
// nothing is cut before this validator sees the whole text.
class TLengthValidator : public QValidator {
public:
    TLengthValidator(int limit, QLineEdit *box) : QValidator(box), m_limit(limit), m_box(box) {}
    int Limit() const { return m_limit; }

    State validate(QString &input, int &) const override
    {
        const qsizetype length = Characters(input);
        if (length <= m_limit) {
            m_taken = length;
            return Acceptable;
        }
        // More than one character at once (the box holds the text being
        // validated already: the length it took last counts), into the box the
        // clerk works in: a paste, a drop or an input method's commit. It is
        // said once it is undone.
        if (m_box && m_box->hasFocus() && length - m_taken > 1) {
            const QPointer<QLineEdit> box = m_box;
            const int limit = m_limit;
            QTimer::singleShot(0, m_box, [box, limit] {
                if (box)
                    Message(box->window(), PasteRefusal(CaptionOf(box), limit), u"系统提示"_s,
                            QMessageBox::Information);
            });
        }
        return Invalid;
    }

private:
    int m_limit;
    QPointer<QLineEdit> m_box;
    mutable qsizetype m_taken = 0;   // the length of the text the box took last
};

bool guarded(const QLineEdit *box)
{
    // The text field of a date or number spin box is the spin box's own.
    for (const QObject *p = box->parent(); p; p = p->parent()) {
        if (qobject_cast<const QAbstractSpinBox *>(p))
            return false;
        if (p->isWidgetType())
            break;
    }
    return !box->validator();
}

class TTextLength : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        auto *box = qobject_cast<QLineEdit *>(watched);
        if (!box || !guarded(box))
            return false;
        const int limit = box->maxLength();
        auto *validator = new TLengthValidator(limit, box);
        int unused = 0;
        QString text = box->text();
        validator->validate(text, unused);   // what it holds now
        box->setValidator(validator);
        box->setMaxLength(std::numeric_limits<int>::max());
        return false;
    }
};

QString plainCaption(QString text)
{
    static const QRegularExpression tag(u"<[^>]*>"_s);
    text.remove(tag);   // a red asterisk of a required field
    text.remove(u'&');
    text = text.trimmed();
    while (!text.isEmpty() && (text.endsWith(u'：') || text.endsWith(u':') || text.endsWith(u'*')))
        text = text.chopped(1).trimmed();
    return text;
}

const QLabel *asLabel(const QLayoutItem *item)
{
    return item && item->widget() ? qobject_cast<const QLabel *>(item->widget()) : nullptr;
}

// The widget that stands for box in layout (box, or the widget holding it).
const QWidget *standIn(const QWidget *box, const QLayout *layout)
{
    for (const QWidget *w = box; w; w = w->parentWidget())
        if (layout->indexOf(const_cast<QWidget *>(w)) >= 0)
            return w;
    return nullptr;
}

// The label before box in the layout that holds it: the cell to its left in
// a grid's row, the field's label in a form, the widget before it in a row.
QString layoutCaption(const QWidget *box)
{
    for (const QWidget *holder = box->parentWidget(); holder; holder = holder->parentWidget()) {
        const QLayout *top = holder->layout();
        if (!top)
            continue;
        QList<const QLayout *> layouts{top};
        for (qsizetype i = 0; i < layouts.size(); ++i) {
            const QLayout *l = layouts[i];
            for (int k = 0; k < l->count(); ++k)
                if (const QLayout *inner = l->itemAt(k)->layout())
                    layouts << inner;
            const QWidget *w = standIn(box, l);
            if (!w)
                continue;
            const int at = l->indexOf(const_cast<QWidget *>(w));
            if (const auto *grid = qobject_cast<const QGridLayout *>(l)) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(at, &row, &column, &rows, &columns);
                for (int c = column - 1; c >= 0; --c)
                    if (const QLabel *label = asLabel(grid->itemAtPosition(row, c)))
                        return label->text();
            } else if (const auto *form = qobject_cast<const QFormLayout *>(l)) {
                if (const auto *label = qobject_cast<const QLabel *>(form->labelForField(const_cast<QWidget *>(w))))
                    return label->text();
            } else if (at > 0) {
                if (const QLabel *label = asLabel(l->itemAt(at - 1)))
                    return label->text();
            }
        }
    }
    return {};
}

} // namespace

void InstallTextLength()
{
    static QPointer<TTextLength> installed;
    if (installed || !qApp)
        return;
    installed = new TTextLength(qApp);
    qApp->installEventFilter(installed);
}

int TextLimit(const QLineEdit *box)
{
    if (const auto *v = dynamic_cast<const TLengthValidator *>(box->validator()))
        return v->Limit();
    return box->maxLength();
}

QString CaptionOf(const QWidget *box)
{
    if (!box)
        return {};
    // A label the window gave the box (or the widget holding it) as its buddy.
    const QWidget *window = box->window();
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        const QWidget *buddy = label->buddy();
        if (buddy && (buddy == box || buddy->isAncestorOf(box)))
            return plainCaption(label->text());
    }
    if (!box->accessibleName().isEmpty())
        return plainCaption(box->accessibleName());
    return plainCaption(layoutCaption(box));
}

qsizetype Characters(QStringView text)
{
    qsizetype n = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --n;
            ++i;
        }
    return n;
}

QString PasteRefusal(const QString &caption, int max)
{
    return (caption.isEmpty() ? u"这一栏"_s : caption) + u"的内容超过了%1个字符，不能粘贴。"_s.arg(max);
}

} // namespace Shell
