#pragma once
// What the document windows that keep their header and lines in datasets of
// their own do alike: the lines grid's frame, its right-click menu, removing
// the current line on the user's word, the first checks of edit, void and
// delete, and the basic-data picks written into header fields.

#include "core/docrules.h"
#include "docwindow/docwindowshell.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QMenu;
class QWidget;
class TClientDataSet;
struct TColumnEh;
class TDBGridEh;

namespace DocLines {

// The columns on the lines grid, kept in their own order (the position
// follows it), one footer row, the footer and odd-row colours, bound to lines.
void SetUpGrid(TDBGridEh *grid, const QVector<TColumnEh> &columns, TClientDataSet *lines);
// A read-only column without a title button, appended to columns and
// returned for the window's own touches.
TColumnEh &AddColumn(QVector<TColumnEh> &columns, const QString &field, const QString &title, int width);
// The menu drops down where the grid is right-clicked.
void PopupOnRightClick(TDBGridEh *grid, QMenu *menu);
// Removes the current line once the user agrees; says so when there is none.
void DeleteCurrentLine(QWidget *parent, TClientDataSet *lines);

// The first checks of edit, void and delete: the right, then a shown document.
// action becomes the verb's action once the right allows it. False when
// refused; the refusal went to tell.
bool BeginDocAction(const TDocWindowShell::TRights &rights, TDocVerb verb, int &action, TClientDataSet *header,
                    const QString &no, const std::function<void(const TDocMessage &)> &tell);

// A basic-data pick: the list of kind for the window funcId; its results
// (up to three) written into fields, in order, through set.
struct TPick {
    QString kind;
    QStringList fields;
};
inline const TPick Currency{QStringLiteral("GetBBName"), {QStringLiteral("bbcnname"), QStringLiteral("bbid"), QStringLiteral("bbru")}};
inline const TPick Tax{QStringLiteral("GetShuiBieName"), {QStringLiteral("sbmc"), QStringLiteral("sbid"), QStringLiteral("sblv")}};
void Pick(const QString &funcId, const QString &kind, const QStringList &fields,
          const std::function<void(const QString &, const QString &)> &set);

} // namespace DocLines
