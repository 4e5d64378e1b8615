/*
 * Carries the outcome of a check or a save as one value together with its message box, and guards
 * rows that two users may edit at once. A check stops at its first refusal, a caught TDbError
 * becomes a result through Fail, and Show decides from the kind whether a box appears. ReadMark
 * takes a row's mark when a window reads it; CheckRow and ClaimRow hold it against the table
 * later, and RenameIn moves the marks on so that earlier readers are refused. The user written
 * into a mark comes from the shared LoginState at the time of the call. The rest builds tool bars,
 * button rows and key filters.
 */
#include "masterdata/mdcommon.h"

#include "core/answerbox.h"
#include "core/closeguard.h"
#include "core/loginstate.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/textcheck.h"
#include "platform/shell/shell.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace Qt::StringLiterals;

TMdResult TMdResult::Changed()
{
    return Refuse(RowMark::ListChangedText(), {}, QStringLiteral("提示"), QMessageBox::Warning);
}

TMdResult TMdResult::Fail(const QString &dbMessage)
{
    // The order of the tests decides the kind: a changed row or a refused value comes back as
    // Refused with a warning, and only what neither test recognises ends as Failed with the raw
    // message in details.
    if (RowMark::IsChangedText(dbMessage))
        return Refuse(dbMessage.trimmed(), {}, QStringLiteral("提示"), QMessageBox::Warning);
    // A value the database's own checks refused: the program's words, naming the field.
    if (const QString said = SchemaChecks::Refusal(dbMessage, {}); !said.isEmpty())
        return Refuse(said, {}, QStringLiteral("提示"), QMessageBox::Warning);
    return {Failed, QStringLiteral("数据处理不成功！"), QStringLiteral("系统提示"), QMessageBox::Critical, {},
            dbMessage};
}

TMdResult TMdResult::Fail(const TDbError &error)
{
    // The text overload runs first, so a changed row or a refused value keeps its own wording;
    // only a result that is still Failed has its text replaced from the error.
    TMdResult r = Fail(error.Message());
    if (r.kind == Failed)
        r.text = Answer::FailureText(TSaveResult::Failure(error), r.text);
    return r;
}

TMdResult TMdResult::FailSaying(const QString &reason)
{
    // An empty reason leaves the general sentence alone, without a trailing line break. Since
    // details stays empty, Show uses the plain box.
    QString text = QStringLiteral("数据处理不成功！");
    if (!reason.isEmpty())
        text += '\n' + reason;
    return {Failed, text, QStringLiteral("系统提示"), QMessageBox::Critical, {}, {}};
}

void TMdResult::Show(QWidget *parent) const
{
    // A Failed result without details, as from FailSaying or an empty database message, takes the
    // plain box instead of one with an empty details part.
    if (kind == Failed && !details.isEmpty())
        Shell::MessageWithDetails(parent, text, caption, icon, details);
    else if (kind == Refused || kind == Failed)
        Shell::Message(parent, text, caption, icon);
}

QString FuncIdCaption(const QString &title, int funcId)
{
    return title + QStringLiteral("(ID.") + QString::number(funcId) + ')';
}

namespace {
// The key filters let a digit, point or minus sign an input method gives in
// full-width mode pass as the one it stands for (the save reads it as that);
// what a filter cannot see (a paste, a drop, an input method's commit) is read
// at the save (masterdata/mdnumbers.h).
// An ASCII digit, or a full-width one (０..９) as an input method gives it.
bool isDigit(QChar c)
{
    return (c >= '0' && c <= '9') || (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19);
}
} // namespace

bool KeyFilterAccepts(TKeyFilter filter, QChar c)
{
    switch (filter) {
    case TKeyFilter::None:
        return true;
    case TKeyFilter::Decimal:
        return isDigit(c) || c == '.' || c == QChar(0xFF0E);   // ．
    case TKeyFilter::Account:
        return isDigit(c) || c == '-' || c == QChar(0xFF0D);   // －
    case TKeyFilter::FeatureCode:
        // Unlike the two number filters this one tests ASCII digits directly, so a full-width
        // digit is dropped here.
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
            // Tested before the character, because the key event of a shortcut can carry text too;
            // false lets the event go on to the box.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                return false;
            // True swallows the key. Backspace and Enter give a control character and arrow keys
            // give no text, so they fail the size or isPrint test and pass. With Decimal an "x" is
            // dropped and a "7" goes through.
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
    // The edit is the filter's parent and frees it. A second call adds a second filter, and a
    // character then has to pass both.
    if (filter != TKeyFilter::None)
        edit->installEventFilter(new TKeyFilterObject(filter, edit));
}

QVariant NullIfEmpty(const QString &text)
{
    // Only a text of length zero counts as empty; one made of blanks is kept as it is.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

TMdResult CheckTexts(const QVariantMap &values, const std::function<QString(const QString &field)> &caption,
                     const QString &table)
{
    // A QVariantMap runs in key order, so with several bad values the refusal names the field
    // whose name sorts first, whatever the order of the boxes in the window.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString name = caption ? caption(it.key()) : QString();
        if (const QString r = TextCheck::FieldRefusal(it.value(), name.isEmpty() ? it.key() : name, table, it.key());
            !r.isEmpty())
            return TMdResult::Refuse(r, it.key());
    }
    return TMdResult::Done();
}

QToolBar *NewListToolBar(QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return bar;
}

QToolBar *AddCaptionToolBar(QWidget *parent, QBoxLayout *layout, const QStringList &captions)
{
    // Spaces in a caption are ignored when it is compared, so "退 出" closes the window as "退出"
    // does, while the action keeps the spaced text.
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
    // The stretch goes in first to take up the spare width left of the buttons. No click is
    // connected here; the caller does that through save and exit.
    auto *row = new QHBoxLayout;
    row->addStretch();
    save = new QPushButton(u"保存 &S"_s, dialog);
    exit = new QPushButton(u"退出 &Q"_s, dialog);
    for (QPushButton *b : {save, exit}) {
        // A push button in a QDialog is auto-default by itself, and Enter in a text box could then
        // press it.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    return row;
}

// ---------------------------------------------------------------------------

QString ReadMark(const QVariantMap &row)
{
    // The loop is needed because a plain lookup in the map would miss a mark column written in
    // another letter case.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (RowMark::IsMarkColumn(it.key()))
            return RowMark::Of(it.value());
    return RowMark::Unchanged;
}

QString ReadMark(const TDataSet *dataSet)
{
    // RecNo is negative when there is no current row, so no field is read then.
    if (!dataSet || dataSet->RecNo() < 0)
        return RowMark::Unchanged;
    return RowMark::Of(dataSet->FieldByName(RowMark::Column));
}

TMdResult ClaimRow(TADOConnection &db, const QString &table, const QString &keyColumn, const QVariant &key,
                   const TReadMark &read)
{
    // Having no mark differs from having the mark of a never changed row: the first skips the
    // claim, the second still goes through it.
    if (!read)
        return TMdResult::Done();
    const TLoginState &login = LoginState();
    // An empty answer means the claim succeeded; the words of a refusal are replaced by those of
    // Changed().
    const QString refusal =
        RowMark::Claim(db, table, keyColumn, key, *read, login.LoginUserCode, login.LoginUserName, /*listRow*/ true);
    return refusal.isEmpty() ? TMdResult::Done() : TMdResult::Changed();
}

TMdResult CheckRow(TADOConnection &db, const QString &table, const QString &keyColumn, const QVariant &key,
                   const QString &read)
{
    // Done holds only for the moment of this read: the row may still change before ClaimRow runs.
    return RowMark::Stored(db, table, keyColumn, key) == RowMark::Of(read) ? TMdResult::Done() : TMdResult::Changed();
}

void RenameIn(TADOConnection &db, const QString &table, const QString &column, const QString &oldValue,
              const QString &newValue)
{
    // Several updates follow and no transaction is opened here, so only a transaction of the
    // caller makes the rename whole or nothing. The scheme also rests on newValue not matching
    // oldValue, otherwise a rewritten row would be found again by a later update.
    const TLoginState &login = LoginState();
    const QString mark = RowMark::Column;
    // Each row's mark moves on to the next count after its own. The rows are
    // rewritten one count at a time; a row rewritten no longer holds the old
    // value, so none is written twice. The never changed ones come last.
    QList<qint64> counts;
    const TResultSet marks = TADOQuery::Fetch(
        db, u"select distinct "_s + mark + u" from "_s + table + u" where "_s + column + u" = :old"_s,
        {{u"old"_s, oldValue}});
    for (const TRow &r : marks.rows) {
        // Marks that differ only after the count give the same n and need one update between them.
        // Rows without a positive count are left to the last update.
        const qint64 n = RowMark::Count(RowMark::Of(r.value(0)));
        if (n > 0 && !counts.contains(n))
            counts << n;
    }
    const QString update = u"update "_s + table + u" set "_s + column + u" = :new, "_s + mark + u" = :next where "_s
        + column + u" = :old"_s;
    for (const qint64 n : std::as_const(counts)) {
        const QString at = QString::number(n);
        // For n = 3 this takes the marks "3" and "3|" with anything behind it. The bar in the
        // pattern keeps out "30" and "31|x", which "3%" would match.
        db.Execute(update + u" and ("_s + mark + u" = :bare or "_s + mark + u" like :prefix)"_s,
                   {{u"new"_s, newValue},
                    {u"next"_s, RowMark::Next(at, login.LoginUserCode, login.LoginUserName)},
                    {u"old"_s, oldValue},
                    {u"bare"_s, at},
                    {u"prefix"_s, at + u"|%"_s}});
    }
    // No mark is tested here, so this must stay behind the loop: run first, it would take every
    // row and give those with higher counts the mark that follows Unchanged.
    db.Execute(update, {{u"new"_s, newValue},
                        {u"next"_s, RowMark::Next(RowMark::Unchanged, login.LoginUserCode, login.LoginUserName)},
                        {u"old"_s, oldValue}});
}
