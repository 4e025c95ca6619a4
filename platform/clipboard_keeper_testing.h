#pragma once
// Test seam: a clipboard manager where the tests run without one. Empty functions put the real
// ones back.
#include <functional>

void SetClipboardKeeperForTesting(std::function<bool()> running, std::function<bool(int timeoutMs)> handOver);
