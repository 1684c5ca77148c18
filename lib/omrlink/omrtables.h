// Pure tables shared by the host link and the reader simulator: the mark code sets, the 4-bit
// reversal table and the Code 128 symbol widths with their keys and check symbol. No I/O.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace omr {

// Code sets 0..2 map a letter index ('A' = 0) to a bit mask of marks (1 = first option).
constexpr int kCodeSetCount = 3;
// Number of letters code set s defines (31, 16, 15); 0 for an unknown set.
int codeSetSize(int set);
// Mask of letter index i in code set s, or -1 when the set has no such letter.
int codeSetValue(int set, int letterIndex);
// Mask of a letter character ('A'..), or -1 when it is no letter of the set.
int codeSetValueOfChar(int set, char letter);
// First letter index whose mask equals value, or -1.
int codeSetLetterIndex(int set, int value);

// 4-bit value with its bits in reverse order (v in 0..15; other values give 0).
int reverse4(int v);

// Code 128: symbol values 0..105 have six element widths (bar first, 11 modules); the stop
// symbol 106 has seven (13 modules).
constexpr int kCode128Start[3] = {103, 104, 105};
constexpr int kCode128StartC = 105;
constexpr int kCode128Stop = 106;
// Widths of symbol value v (0..106). Empty span for other values.
std::span<const uint8_t> code128Widths(int value);
// Key of six widths w1..w6: w1*1024 + w2*256 + w3*64 + w4*16 + w5*4 + w6.
int code128Key(const int widths[6]);
// Symbol value (0..105) of a key, or -1 when no symbol has it (the stop is not looked up).
int code128ValueOfKey(int key);
// Check symbol for the given start value and data symbols: (start + sum i*v_i) mod 103.
int code128Check(int startValue, std::span<const int> data);
// Code set C symbols of a digit text (two digits a symbol; odd lengths get no extra handling:
// the last digit is dropped). Start, data, check and stop values in order.
std::vector<int> code128CSymbols(const char *digits, int length);

} // namespace omr
