#pragma once
// The one answer of every save, void, delete and audit path: the posting
// engine, the server's document methods and the windows' save routines all
// return a TSaveResult. Refused and Busy carry the reason in the system's own
// words (what the window shows); a save that drew a number returns it in
// docNo. Nothing is answered through static "last error" state or integer
// codes passed by reference, and no exception crosses a window's boundary:
// a routine that catches a TDbError answers Refused with the error's text.

#include <QString>

struct TSaveResult {
    enum Kind { Done, Refused, Busy };

    Kind kind = Refused;
    QString reason;   // Refused, Busy: why, in the system's words (may be empty)
    QString docNo;    // Done: the number the document was saved under (when the path numbers)

    static TSaveResult Ok(const QString &docNo = {}) { return {Done, {}, docNo}; }
    static TSaveResult Refuse(const QString &reason = {}) { return {Refused, reason, {}}; }
    static TSaveResult BusyNow(const QString &reason = {}) { return {Busy, reason, {}}; }

    bool IsDone() const { return kind == Done; }
    bool IsRefused() const { return kind == Refused; }
    bool IsBusy() const { return kind == Busy; }
    explicit operator bool() const { return kind == Done; }
};
