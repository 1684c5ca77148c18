// The cards of the reading kill test: their answers follow from the exam number, so a record can
// be told whole.
#pragma once

#include <QByteArray>

inline QByteArray answersFor(const QByteArray &kh)
{
    const QByteArray codes = "ABCD.";
    QByteArray out;
    const int n = kh.toInt();
    for (int j = 0; j < 4; ++j)
        out += codes[(n / (j + 1)) % codes.size()];
    return out;
}
