#include "masterdata/mdcommon.h"

#include "core/closeguard.h"

#include "platform/shell/shell.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace Qt::StringLiterals;

TMdResult TMdResult::Fail(const QString &dbMessage)
{
    return {Failed, QStringLiteral("数据处理不成功！"), QStringLiteral("系统提示"), QMessageBox::Critical, {},
            dbMessage};
}

TMdResult TMdResult::FailSaying(const QString &reason)
{
    QString text = QStringLiteral("数据处理不成功！");
    if (!reason.isEmpty())
        text += '\n' + reason;
    return {Failed, text, QStringLiteral("系统提示"), QMessageBox::Critical, {}, {}};
}

void TMdResult::Show(QWidget *parent) const
{
    if (kind == Failed && !details.isEmpty())
        Shell::MessageWithDetails(parent, text, caption, icon, details);
    else if (kind == Refused || kind == Failed)
        Shell::Message(parent, text, caption, icon);
}

QString FuncIdCaption(const QString &title, int funcId)
{
    return title + QStringLiteral("(ID.") + QString::number(funcId) + ')';
}

bool KeyFilterAccepts(TKeyFilter filter, QChar c)
{
    switch (filter) {
    case TKeyFilter::None:
        return true;
    case TKeyFilter::Decimal:
        return (c >= '0' && c <= '9') || c == '.';
    case TKeyFilter::Account:
        return (c >= '0' && c <= '9') || c == '-';
    case TKeyFilter::FeatureCode:
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '('
            || c == ')' || c == '-';
    }
    return true;
}

namespace {
// Drops typed characters that the box's filter does not take; editing keys,
// shortcuts and pasted text pass.
class TKeyFilterObject : public QObject {
public:
    TKeyFilterObject(TKeyFilter filter, QObject *parent) : QObject(parent), m_filter(filter) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return false;
            if (text.size() == 1 && text.at(0).isPrint() && !KeyFilterAccepts(m_filter, text.at(0)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TKeyFilter m_filter;
};
} // namespace

void ApplyKeyFilter(QLineEdit *edit, TKeyFilter filter)
{
    if (filter != TKeyFilter::None)
        edit->installEventFilter(new TKeyFilterObject(filter, edit));
}

QVariant NullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QToolBar *NewListToolBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return bar;
}

QToolBar *AddCaptionToolBar(QWidget *parent, QBoxLayout *layout, const QStringList &captions)
{
    auto *bar = new QToolBar(parent);
    for (const QString &caption : captions) {
        QAction *a = bar->addAction(caption);
        // "退出" closes the window; the others have nothing behind them and
        // are shown disabled.
        if (QString(caption).remove(u' ') == u"退出"_s)
            QObject::connect(a, &QAction::triggered, parent, [parent] { CloseFormWindow(parent); });
        else
            a->setEnabled(false);
    }
    layout->addWidget(bar);
    return bar;
}

QHBoxLayout *AddSaveExitRow(QWidget *dialog, QBoxLayout *layout, QPushButton *&save, QPushButton *&exit)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    save = new QPushButton(u"保存 &S"_s, dialog);
    exit = new QPushButton(u"退出 &Q"_s, dialog);
    for (QPushButton *b : {save, exit}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    return row;
}

