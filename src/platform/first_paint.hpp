#pragma once
// What can wait for the window's first paint: a worker that opens a library before the window
// has drawn itself takes the processor from that drawing and holds the loader's lock, which the
// toolkit needs for its own modules as it starts.

namespace ferrow::platform {

// The program will show a window: from now on, workers that ask wait_for_first_paint() wait
// until first_paint_done(). Called on the GUI thread, which itself never waits. Without it
// (tests, tools) nothing ever waits.
void expect_first_paint();

// True from expect_first_paint() until first_paint_done(): start-up work that needs a library
// opened after the paint can be left for then.
bool first_paint_pending();

// The window has drawn itself: waiting workers go on, and the libraries registered below are
// opened on a worker. Returns at once.
void first_paint_done();

// Blocks a worker until the first paint (at most a few seconds: a window that never paints, with
// a start-up message instead, must not hold the workers forever). Returns at once on the GUI
// thread, after the paint, and when no window is expected.
void wait_for_first_paint();

// A library opened on demand (platform/linux/on_demand) registers here how to open it, so that
// its opening, which comes at its first call in any case, happens just after the first paint
// rather than at the first call of a worker or of the user.
void register_deferred_library(void (*open)());

}  // namespace ferrow::platform
