#pragma once
// Small pieces the master-data windows share: the outcome of a check or a
// save (the box to show when it was refused), the window caption with its
// function ID, and the key filters of the number boxes.

#include <QMessageBox>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QLineEdit;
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

    bool IsOk() const { return kind == Ok; }
    static TMdResult Done() { return {}; }
    static TMdResult Refuse(const QString &text, const QString &field = {},
                            const QString &caption = QStringLiteral("提示"),
                            QMessageBox::Icon icon = QMessageBox::Information)
    {
        return {Refused, text, caption, icon, field};
    }
    static TMdResult Decline() { return {Declined, {}, {}, QMessageBox::NoIcon, {}}; }
    // A database error: the user hears that the work was not done and why.
    static TMdResult Fail(const QString &dbMessage);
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

// Closes a window: the MDI frame around it, or the widget itself.
void CloseFormWindow(QWidget *content);
