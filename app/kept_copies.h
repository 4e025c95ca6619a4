#pragma once
// What the safe writer did on its own that the user must hear of, or must agree to: files put
// back after a save cut short, and old kept copies to remove.

// Days a kept copy whose document has gone, or was saved again, is kept before it is removed.
constexpr int KeptCopyDays = 30;

class QObject;

// Asks the user whether to remove the old kept copies that may go, naming them (No keeps them and
// asks again after KeptCopyDays), and from now on, while window lives, tells each file put back
// (those put back before, settings read at start among them, at once); the boxes are shown from
// the event loop. Called when the main window is shown.
void StartKeptCopyNotices(QObject* window);
