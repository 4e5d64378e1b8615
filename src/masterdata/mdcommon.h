#pragma once
// Small pieces the master-data windows share: the outcome of a check or a
// save (the box to show when it was refused), the window caption with its
// function ID, the key filters of the number boxes, and the change marks of
// the rows two users may edit at once.

#include "core/closeguard.h"   // CloseFormWindow
#include "platform/dataset/rowmark.h"   // TReadMark

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <QVariantMap>
#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class TADOConnection;
class TDataSet;

// What a check or a save answers. Ok: go on. Refused: a check stopped it, the
// box says why, nothing was written. Declined: the user answered No, nothing
// was written. Failed: the database refused, everything is as before.
class TDbError;

struct TMdResult {
    enum Kind { Ok, Refused, Declined, Failed };
    Kind kind = Ok;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::Information;
    QString focusField;   // the box to put the cursor in after a refusal
    QString details;      // a failure's cause as the database gave it: under the box's details, never in text

    bool IsOk() const { return kind == Ok; }
    static TMdResult Done() { return {}; }
    static TMdResult Refuse(const QString &text, const QString &field = {},
                            const QString &caption = QStringLiteral("提示"),
                            QMessageBox::Icon icon = QMessageBox::Information)
    {
        return {Refused, text, caption, icon, field, {}};
    }
    static TMdResult Decline() { return {Declined, {}, {}, QMessageBox::NoIcon, {}, {}}; }
    // The row was changed by another user since the window showed it (or is
    // gone): "该资料已被其他用户修改，请刷新后再修改。" under "提示" with the warning icon.
    static TMdResult Changed();
    // A database or server error: the user hears that the work was not done;
    // the database's own words go to the box's details only. A provider's or
    // server's refusal because the row changed meanwhile is Changed().
    static TMdResult Fail(const QString &dbMessage);
    // The same from the error: what cannot be reached is said as that (Answer::FailureText).
    static TMdResult Fail(const TDbError &error);
    // A failure whose reason the program itself words: said in the box.
    static TMdResult FailSaying(const QString &reason);
    // Shows the box of a refusal or failure (nothing for Ok and Declined).
    void Show(QWidget *parent) const;
};

// "title(ID.2010)": the caption every numbered window carries.
QString FuncIdCaption(const QString &title, int funcId);

// Key filters of the typed boxes: only the characters named pass, pasted
// text is not filtered.
enum class TKeyFilter { None, Decimal, Account, FeatureCode };
void ApplyKeyFilter(QLineEdit *edit, TKeyFilter filter);
bool KeyFilterAccepts(TKeyFilter filter, QChar c);

// The trimmed text of a value (NULL reads as empty).
inline QString Trimmed(const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed(); }

// An empty text becomes NULL, everything else stays as typed (the number
// columns keep NULL instead of an empty text).
QVariant NullIfEmpty(const QString &text);

// The text check every save runs before it asks for the write lock
// (platform/dataset/textcheck.h): the refusal "<字段>含有不能保存的字符。" of the
// first value that may not be stored, or "<字段>的内容超过了32767个字符，不能保存。"
// of one longer than its column of table takes (a memo any), its box to go
// to; Done when all may be. caption names a field as its window shows it
// (empty: the field's name).
TMdResult CheckTexts(const QVariantMap &values, const std::function<QString(const QString &field)> &caption = {},
                     const QString &table = {});

// The tool bar of a list window: its buttons show the text beside the icon.
QToolBar *NewListToolBar(QWidget *parent);

// A raised button with text at the end of bar; a click runs slot of receiver.
template <class T>
QToolButton *AddBarButton(QToolBar *bar, const QString &text, T *receiver, void (T::*slot)())
{
    auto *b = new QToolButton(bar);
    b->setText(text);
    b->setAutoRaise(true);
    bar->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, receiver, slot);
    return b;
}

// A tool bar of captioned actions that do nothing yet, added to layout.
QToolBar *AddCaptionToolBar(QWidget *parent, QBoxLayout *layout, const QStringList &captions);

// The "保存 &S" / "退出 &Q" row at the foot of the goods dialogs, to the right;
// neither button is the default. The row is added to layout and returned.
QHBoxLayout *AddSaveExitRow(QWidget *dialog, QBoxLayout *layout, QPushButton *&save, QPushButton *&exit);

// ---- two users on one row (platform/dataset/rowmark.h)
// A window keeps the change mark of the row it shows or edits; every update or
// delete of that row claims it inside its transaction and is refused
// (TMdResult::Changed) when another user changed the row since.

// The mark a row was read with: its RowVer value, any letter case ("0" without one).
QString ReadMark(const QVariantMap &row);
// The mark of the dataset's current row.
QString ReadMark(const TDataSet *dataSet);
// Claims the row whose keyColumn holds key for the login user, inside the
// caller's transaction: Done, or Changed when its mark is no longer read.
// Without a read mark (the program's own work) nothing is checked or moved on.
// Throws TDbError.
TMdResult ClaimRow(TADOConnection &db, const QString &table, const QString &keyColumn, const QVariant &key,
                   const TReadMark &read);
// Whether the row still holds the mark read: Done, or Changed (one read). For
// a save whose checks read other rows, so that a row changed meanwhile is said
// so before any check it may fail; the claim inside the transaction decides.
// Throws TDbError.
TMdResult CheckRow(TADOConnection &db, const QString &table, const QString &keyColumn, const QVariant &key,
                   const QString &read);
// Rewrites column from oldValue to newValue in every row of table that holds
// it (a rename that other rows follow); each row rewritten counts as a change
// by the login user, so a window that showed one of them before is refused.
// Throws TDbError.
void RenameIn(TADOConnection &db, const QString &table, const QString &column, const QString &oldValue,
              const QString &newValue);
