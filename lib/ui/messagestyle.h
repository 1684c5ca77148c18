// Message-box styles by name. The numbers are those of the old system's message box: buttons
// (style & 0xF) plus icon (& 0xF0) plus default button (& 0xF00). Stored reactions and the tests
// carry these numbers, so a value here never changes.
#pragma once

namespace ui {

// The parts of a style number.
inline constexpr int kButtonsOk = 0;
inline constexpr int kButtonsOkCancel = 1;
inline constexpr int kButtonsAbortRetryIgnore = 2;
inline constexpr int kButtonsYesNoCancel = 3;
inline constexpr int kButtonsYesNo = 4;
inline constexpr int kButtonsRetryCancel = 5;
inline constexpr int kIconStop = 16;
inline constexpr int kIconQuestion = 32;
inline constexpr int kIconExclamation = 48;
inline constexpr int kIconInformation = 64;
inline constexpr int kDefaultSecond = 256;
inline constexpr int kDefaultThird = 512;

// The styles the suite shows.
inline constexpr int kPlain = kButtonsOk;                                     // 0: OK, no icon
inline constexpr int kStop = kButtonsOk | kIconStop;                          // 16: an error
inline constexpr int kExclamation = kButtonsOk | kIconExclamation;            // 48: a warning
inline constexpr int kInformation = kButtonsOk | kIconInformation;            // 64
inline constexpr int kQuestionOkCancel = kButtonsOkCancel | kIconQuestion;    // 33
inline constexpr int kQuestionYesNoCancel = kButtonsYesNoCancel | kIconQuestion; // 35
inline constexpr int kQuestionYesNo = kButtonsYesNo | kIconQuestion;          // 36: Enter says Yes
inline constexpr int kQuestionYesNoDefaultNo = kQuestionYesNo | kDefaultSecond; // 292: Enter says No
// 548: a third default button the box does not have, so Yes stays the default; its own name
// because the screens pass it where the old system did and the tests see it.
inline constexpr int kQuestionYesNoDefaultThird = kQuestionYesNo | kDefaultThird;

} // namespace ui
