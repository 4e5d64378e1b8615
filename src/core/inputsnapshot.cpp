/*
 * Turns the input controls under a root widget into a map from widget to text, so that two
 * readings can be compared. Take() keeps the root and a first reading, Differs() makes a second
 * one through the same read() and compares them, and Clear() drops both.
 */
#include "core/inputsnapshot.h"

#include "platform/grid/dbgrideh.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

QHash<QWidget *, QString> TInputSnapshot::read(QWidget *root)
{
    QHash<QWidget *, QString> values;
    if (!root)
        return values;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // A combo box's own line box is the combo box's text.
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // A spin box's inner editor is left out too: the spin box branch below records that
            // text.
            if (!qobject_cast<QComboBox *>(e->parentWidget()) && !qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
                values.insert(w, e->text());
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
            values.insert(w, p->toPlainText());
        } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
            values.insert(w, t->toPlainText());
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            values.insert(w, c->currentText());
        } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
            values.insert(w, s->text());
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            if (b->isCheckable())
                values.insert(w, b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        } else if (auto *g = qobject_cast<TDBGridEh *>(w); g && g->Editing() && g->DataSet()) {
            // A document's lines: how many, and what each holds.
            const QAbstractItemModel *m = g->DataSet();
            // The leading row count tells 2 rows of 2 cells from 1 row of 4 holding the same
            // texts.
            QStringList cells{QString::number(m->rowCount())};
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->index(r, c).data().toString();
            values.insert(w, cells.join(QChar(0x1F)));
        }
    }
    return values;
}

void TInputSnapshot::Take(QWidget *root)
{
    m_root = root;
    m_values = read(root);
}

void TInputSnapshot::Clear()
{
    m_root = nullptr;
    m_values.clear();
}

bool TInputSnapshot::Differs() const
{
    // The QPointer also turns null when the root widget is destroyed, so a closed form reports no
    // difference.
    if (!m_root)
        return false;
    const auto now = read(m_root);
    // Only controls in the first reading count. One that is gone by now, or a grid that has
    // stopped editing, is missing from the second and is no difference.
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        const auto found = now.constFind(it.key());
        if (found != now.constEnd() && *found != *it)
            return true;
    }
    return false;
}
