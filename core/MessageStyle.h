#pragma once

namespace orv {

// Message box styles, as the program has always named them.
enum MessageBoxStyle : unsigned {
    kMbOk = 0x00,
    kMbYesNo = 0x04,
    kMbRetryCancel = 0x05,
    kMbIconError = 0x10,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbDefButton2 = 0x100,  // the second button is the default
};

// Buttons a message box returns.
enum DialogResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdRetry = 4,
    kIdYes = 6,
    kIdNo = 7,
};

}  // namespace orv
