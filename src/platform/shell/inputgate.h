#pragma once
// What the user types and clicks while the program waits for an answer.
// While a wait's notice is up (Close() to Open()), every click, key, wheel
// turn and window close the user makes is dropped, never delivered after the
// wait: a second click on 保存 runs no second save, an Enter does not close
// the box that ends the wait unread. Keys typed before the notice showed (the
// wait's first second) are kept as type-ahead and delivered once the wait is
// over, unless a box shows first: a box discards the input queued before it.
// The program's own events (redraws, timers, the events it sends itself) pass.
// (On the window thread.)

namespace InputGate {

// The notice of a wait shows: the keys queued so far are kept, the clicks
// queued so far are dropped, and from now on the user's input is dropped.
// Closes nest: the gate opens at the outermost Open().
void Close();
// The wait is over: the user's input passes again; the kept keys are
// delivered when the program is back in its event loop.
void Open();
bool Closed();
// A box shows after a wait: the kept keys go, and what the user queued while
// the program was busy is dropped, so that the box is read before it is answered.
void Discard();

// Close() for a scope.
class THold {
public:
    THold() { Close(); }
    ~THold() { Open(); }
    THold(const THold &) = delete;
    THold &operator=(const THold &) = delete;
};

} // namespace InputGate
