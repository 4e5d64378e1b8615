#pragma once
// Pick dialogs: a window asks for a value from another list by a kind string;
// the list, shown modally, leaves up to three values with SetPickResult.

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;

// Opens the list of a kind ("GetCkName", "GetGYSName", ...) and hands back what it
// stored. The results are cleared before the list opens, so a list closed without
// a choice hands back three empty texts. An unknown kind opens nothing.
// The four-result form serves callers that take a fourth value: it repeats the third.
void PickBasicData(const QString &Context, const QString &Kind, QString &Result1, QString &Result2,
                   QString &Result3);
void PickBasicData(const QString &Context, const QString &Kind, QString &Result1, QString &Result2,
                   QString &Result3, QString &Result4);

void SetPickResult(const QString &Value1, const QString &Value2, const QString &Value3);
void GetPickContext(QString &Context);
void SetColSelectContext(const QString &Right, const QString &Mode);
void GetColSelectContext(QString &Right, QString &Mode);

// Window families register the list of each kind: caption, whether it takes the
// caller's context, and a factory for the modal window.
struct TPickKind {
    QString kind;
    QString caption;
    bool withContext = false;
    std::function<QDialog *()> create;
};
void RegisterPickKind(const TPickKind &kind);
bool PickKindRegistered(const QString &kind);
// Every kind registered, in order.
QStringList RegisteredPickKinds();
