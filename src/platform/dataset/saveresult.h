#pragma once
// The one answer of every save, void, delete and audit path: the posting
// engine, the server's document methods and the windows' save routines all
// return a TSaveResult. Nothing is answered through static "last error" state
// or integer codes passed by reference, and no exception crosses a window's
// boundary.
//
// Refused and Failed are two different answers, never mixed:
// - Refused: a rule of the program said no ("此单已审核…", "您没有权限…").
//   The reason's first line (Said) is the rule's text, which the window shows
//   as it stands; any further lines are its cause.
// - Failed: the database or the server could not do it. The reason is only
//   the cause, the database's or the connection's own words: the window says
//   its own sentence for the action and folds the cause away under the
//   box's details. A routine that catches a TDbError answers Failed.
//   A failure to reach the database server or the application server keeps
//   which one (unreached), and whether a write may have been done without
//   its answer (unknown): the window then says what cannot be reached.
// Busy: the server said it is busy (its reason, if any, in the system's words).
//
// A server method hands its answer to the client as one text (Wire): a
// failure's cause follows an empty first line; the client reads it back with
// FromWire.

#include "platform/dataset/dberror.h"

#include <QString>

struct TSaveResult {
    enum Kind { Done, Refused, Busy, Failed };

    Kind kind = Refused;
    QString reason;   // Refused, Busy: why, in the system's words (may be empty); Failed: the cause
    QString docNo;    // Done: the number the document was saved under (when the path numbers);
                      // Refused: the number a failed first save drew, when it got that far
    TUnreached unreached = TUnreached::None;   // Failed: what could not be reached
    bool unknown = false;                      // Failed: a write went without its answer

    static TSaveResult Ok(const QString &docNo = {}) { return {Done, {}, docNo}; }
    static TSaveResult Refuse(const QString &reason = {}) { return {Refused, reason, {}}; }
    static TSaveResult BusyNow(const QString &reason = {}) { return {Busy, reason, {}}; }
    // The database or the server could not do it; cause: their own words.
    static TSaveResult Failure(const QString &cause) { return {Failed, cause.trimmed(), {}}; }
    // The same from the error itself: what it could not reach is kept.
    static TSaveResult Failure(const TDbError &e)
    {
        TSaveResult r{Failed, e.Message().trimmed(), {}};
        r.unreached = e.Unreached();
        r.unknown = e.ResultUnknown();
        return r;
    }

    bool IsDone() const { return kind == Done; }
    bool IsRefused() const { return kind == Refused; }
    bool IsBusy() const { return kind == Busy; }
    bool IsFailed() const { return kind == Failed; }
    explicit operator bool() const { return kind == Done; }

    // A refusal's first line (the rule's words; empty for a failure) and the
    // rest (the cause; a failure's whole reason).
    QString Said() const
    {
        return kind == Failed ? QString() : reason.section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    QString Cause() const
    {
        return kind == Failed ? reason.trimmed() : reason.section(QLatin1Char('\n'), 1).trimmed();
    }

    // The reason as a server method's answer carries it: a failure's cause
    // after an empty first line, a refusal's reason as it stands.
    QString Wire() const { return kind == Failed ? QStringLiteral("\n") + reason : reason; }
    // Refused or Failed, from the reason of a method's answer without a
    // number (see Wire). A reason whose first line is empty is a failure: the
    // server's words, if any, are its cause; a method that answered neither a
    // number nor a reason did not do it either.
    static TSaveResult FromWire(const QString &reason)
    {
        const QString said = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (said.isEmpty())
            return Failure(reason.section(QLatin1Char('\n'), 1));
        return Refuse(reason.trimmed());
    }
};
