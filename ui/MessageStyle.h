#pragma once

namespace orv {

// Message box styles, as the program has always named them.
enum MessageBoxStyle : unsigned {
    kMbOk = 0x00,
    kMbRetryCancel = 0x05,
    kMbIconError = 0x10,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};

// Buttons a message box returns.
enum DialogResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdRetry = 4,
};

}  // namespace orv
