#pragma once
// What the user types and clicks while the program waits for an answer.
// While a wait's notice is up (NoticeShown() to Open()), every click, key,
// wheel turn, input-method text and window close the user makes is dropped,
// never delivered after the wait: a second click on 保存 runs no second save,
// an Enter does not close the box that ends the wait unread. Keys and
// input-method text (every Chinese character a clerk types comes as the
// input method's commit) typed before the notice showed (the wait's first
// second, handled as the notice shows) are kept as type-ahead and delivered
// once the wait is over, unless a box shows first: a box discards the input
// queued before it. The input method's text is looked at however it comes:
// its plugin hands it to the focus widget with events the program receives
// as sent, not from the window system. Of what it gives before the notice the
// committed text is kept; a word still being typed during the wait is cleared
// when it is over, and the input method reset (QInputMethod::reset), so that
// it never joins the word typed after the wait. Text of the input method dropped
// during a wait leaves the input method in step: the box it was typed into
// shows no half-typed word and the input method starts its next word afresh.
// Passing still, while the gate is closed:
// - the release of a mouse button whose press was delivered before (a button
//   is not left drawn down, a grid not left selecting as the mouse moves);
// - the user's input to a box shown during the wait (it can be answered);
// - the program's own events (redraws, timers, the events it sends itself).
// Closing the gate handles no event: nothing of the caller's runs in it.
// (On the window thread.)

namespace InputGate {

// A wait begins: from now on the user's clicks are dropped; the keys and the
// input method's text handled until NoticeShown() are kept for after the wait.
// Closes nest: the gate opens at the outermost Open().
void Close();
// The wait's notice shows and what the user queued before it has been
// handled: from now on keys and input-method text are dropped too.
void NoticeShown();
// The wait is over: the user's input passes again; the kept keys are
// delivered when the program is back in its event loop.
void Open();
bool Closed();
// A box shows after a wait: the kept keys go, and what the user queued while
// the program was busy is dropped, so that the box is read before it is answered.
void Discard();

// A wait for a scope whose own progress shows at once: Close() and
// NoticeShown() as it begins, Open() as it ends.
class THold {
public:
    THold()
    {
        Close();
        NoticeShown();
    }
    ~THold() { Open(); }
    THold(const THold &) = delete;
    THold &operator=(const THold &) = delete;
};

} // namespace InputGate
