// Reading the lines of a format file that markdesk itself looks at. Character positions count
// from 1 in the field F.
#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

namespace dbf {
class Table;
}

namespace examdata {

// The F values in record order, blanks on the right removed (blank lines stay as empty lines).
QList<QByteArray> formatLines(const dbf::Table &formatFile);
// The number at positions from..from+1 of a line (blanks around it allowed); nullopt when they
// hold no number.
std::optional<int> twoDigits(const QByteArray &line, int from);
// The count (positions 17-18) of the first "F" line: the exam-number width kws.
std::optional<int> examNumberWidth(const QList<QByteArray> &lines);
// The code letters (from position 6) of the "D" line whose data type (positions 3-4) is
// dataType and whose position 6 holds a character "A" or above; empty when there is none.
QByteArray singleMarkLetters(const QList<QByteArray> &lines, int dataType);
// The three characters at positions 3-5 of the first "M" line.
QByteArray markLineValue(const QList<QByteArray> &lines);

} // namespace examdata
