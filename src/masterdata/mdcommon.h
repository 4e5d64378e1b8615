#pragma once
// Small pieces the master-data windows share: the outcome of a check or a
// save (the box to show when it was refused), the window caption with its
// function ID, and the key filters of the number boxes.

#include "core/closeguard.h"   // CloseFormWindow

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <QVariantMap>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

// What a check or a save answers. Ok: go on. Refused: a check stopped it, the
// box says why, nothing was written. Declined: the user answered No, nothing
// was written. Failed: the database refused, everything is as before.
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
    // A database or server error: the user hears that the work was not done;
    // the database's own words go to the box's details only.
    static TMdResult Fail(const QString &dbMessage);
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


