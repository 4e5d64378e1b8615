#pragma once
// The statement of a report run: the member's statement with its filter
// places filled from the conditions of the window, every value bound.

#include "reports/reportconsts.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

// How the partner box filters. Code: the code of the partner that was picked
// (the box still shows the picked name). Name: a name typed (or a picked name
// changed by hand) filters by every partner of that exact name.
struct TPartyFilter {
    enum Kind { None, Code, Name };
    Kind kind = None;
    QString value;

    bool operator==(const TPartyFilter &) const = default;
};

// The partner filter from the boxes: the name shown, the hidden code and the
// name the last pick put into the box. Nothing is typed: none. The box still
// shows the picked name: the picked code. Anything else: the name as typed
// (trimmed), never a code left over from an earlier pick.
TPartyFilter DecidePartyFilter(const QString &nameText, const QString &codeText, const QString &pickedName);

struct TReportQuery {
    QDate From;
    QDate To;                  // inclusive: every moment of this day counts
    bool IncludeVoid = false;  // detail lists only; statistics never count void documents
    TPartyFilter Party;
};

struct TReportStatement {
    QString Sql;
    QVariantMap Params;
};

// Fills every {{t}} / {{a}} place of the member's statement with
//   [" and COALESCE(x.zf,'') <> 'Y'"] " and x.rq >= :fromN and x.rq < :toN" [partner]
// (N numbers the places; the end bound is the day after To).
TReportStatement BuildReportStatement(const TReportConsts &consts, const TReportQuery &query);
