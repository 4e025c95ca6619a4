#pragma once
// Under X the clipboard lives only while the program that owns it runs, unless a clipboard
// manager (the owner of the "CLIPBOARD_MANAGER" selection) takes it over. These ask whether one
// runs and hand the program's clipboard to it, by the freedesktop.org SAVE_TARGETS request.
// Elsewhere (another window system, or none) no manager runs.

// A clipboard manager runs on the program's display.
bool ClipboardKeeperRunning();
// Asks the manager to take over what the program has on the clipboard and waits for its answer,
// at most timeoutMs, while the program's windows keep serving the manager's requests. True when
// the manager says it has taken it.
bool HandClipboardToKeeper(int timeoutMs);
