#pragma once
// The one answer of every save, void, delete and audit path: the posting
// engine, the server's document methods and the windows' save routines all
// return a TSaveResult. Refused and Busy carry the reason in the system's own
// words (what the window shows); a save that drew a number returns it in
// docNo. Nothing is answered through static "last error" state or integer
// codes passed by reference, and no exception crosses a window's boundary:
// a routine that catches a TDbError answers Refused with the error's text.
//
// A reason whose first line is empty (Failure) carries only a cause: the
// database's or the connection's own words, which a window folds away under
// its message box's details beneath its own "not done" text. Otherwise the
// first line is the refusal in the system's words (Said) and any further
// lines are its cause.

#include <QString>

struct TSaveResult {
    enum Kind { Done, Refused, Busy };

    Kind kind = Refused;
    QString reason;   // Refused, Busy: why, in the system's words (may be empty)
    QString docNo;    // Done: the number the document was saved under (when the path numbers);
                      // Refused: the number a failed first save drew, when it got that far

    static TSaveResult Ok(const QString &docNo = {}) { return {Done, {}, docNo}; }
    static TSaveResult Refuse(const QString &reason = {}) { return {Refused, reason, {}}; }
    static TSaveResult BusyNow(const QString &reason = {}) { return {Busy, reason, {}}; }
    // Refused for a cause the system has no words of its own for.
    static TSaveResult Failure(const QString &cause) { return {Refused, QStringLiteral("\n") + cause, {}}; }

    bool IsDone() const { return kind == Done; }
    bool IsRefused() const { return kind == Refused; }
    bool IsBusy() const { return kind == Busy; }
    explicit operator bool() const { return kind == Done; }

    // The reason's first line (the system's words; empty for a Failure) and the rest (the cause).
    QString Said() const { return reason.section(QLatin1Char('\n'), 0, 0).trimmed(); }
    QString Cause() const { return reason.section(QLatin1Char('\n'), 1).trimmed(); }
};
