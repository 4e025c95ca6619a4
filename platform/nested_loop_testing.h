#pragma once
// The nested loops' seam: the tests' harness finds a nested loop left running and ends it.
#include "platform/nested_loop.h"

#include <cstdint>

// The innermost nested loop when the window's thread runs in it now, with no loop of a modal
// window inside it: a number of its own (0: none) and its name.
uint64_t RunningNestedLoop(const char** what = nullptr);
// Ends that loop as its own end does, if it still runs.
void EndNestedLoop(uint64_t loop);
