// Answer codes: one character for what was marked in one question, in the key, the card data
// and the scores. Options A..E carry the weights 1, 2, 4, 8, 16; a set of options is one code.
// sm is the key's question kind: 'M' multiple choice, anything else single choice.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace examdata {

constexpr char kNoMark = '.';
constexpr char kErrorMark = '>';

// Weight of an option letter A..E (1, 2, 4, 8, 16); 0 for anything else.
int optionWeight(char letter);
// The options A..E a code stands for as a weight sum (0 for "."); -1 when the code is not a
// set of A..E: ">" , a single option F..O of a single-choice question, or no code at all.
int optionMask(char code, char sm);
// The code of a set of A..E given as a weight sum 1..31; '\0' for 0 or out of range.
char codeForMask(int mask);
// The code of a set of option letters in any order ("CE" -> 'T', "a" -> 'A', "" -> '.'); a
// single letter F..O is its own code. '\0' when the letters have no code (repeats, F..O in a
// set, other characters).
char codeForOptions(QByteArrayView letters);

// The daf field that scores a code ("wt" for ".", "f" or "bc" for "F"); empty when the code
// scores nothing (">" and characters that are no code).
QByteArray dafField(char code, char sm);
// The option letters of a code ("F" -> "F" or "BC", "T" -> "CE"); empty for ".", ">" and
// characters that are no code.
QByteArray optionLetters(char code, char sm);
// The key's 7-character pattern daa: positions 1-5 "A".."E" for the options of a set code,
// position 6 "F" for the single answer F, position 7 the single answer G..O; "......." when
// the code names no option.
QByteArray daaPattern(char code, char sm);

} // namespace examdata
