#pragma once
// The message boxes' seam: tests answer every box here instead of showing it.
#include "platform/message_box.h"

// What a box would show. MessageDlg calls fill flags with the nearest MB_ form too.
struct MessageBoxCall {
    QString text, caption;
    unsigned flags = 0;
    enum Kind { Box, Dialog, Exception } kind = Box;
    unsigned buttons = 0;           // MessageDlg's button set (Dialog only)
    TMsgDlgType dlgType = mtCustom; // Dialog only
    QWidget* owner = nullptr;
};
using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;

// Tests answer boxes here; nullptr restores the real dialog.
void SetMessageBoxHandler(MessageBoxHandler handler);
