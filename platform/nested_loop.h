#pragma once
// The nested event loops the program runs without a modal window of its own: a bar dragged or
// sized, a drag and drop, the wait for a picture read on a thread. Each runs inside a
// TNestedLoop, which knows how to end it as the user's Escape would, so that a loop nobody ends
// can be found and ended (platform/nested_loop_testing.h) instead of holding the window's thread.
#include <functional>

class TNestedLoop {
public:
    // Made just before the loop starts, on the window's thread: what names the loop, end ends it
    // (called from inside the loop).
    TNestedLoop(const char* what, std::function<void()> end);
    ~TNestedLoop();
    TNestedLoop(const TNestedLoop&) = delete;
    TNestedLoop& operator=(const TNestedLoop&) = delete;
};
