// The rows of a full Excel 5.0/95 sheet that the sheet benchmarks write and read.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <sheet/sheet.h>

namespace bigsheet {

// As many data rows as an Excel 5.0/95 sheet holds under its heading row.
constexpr int kRows = sheet::kMaxRows - 1;
constexpr int kCols = 60;

// Ten text columns (exam number, Chinese name, class ...) and fifty scores with one decimal.
inline const QList<sheet::Row> &rows()
{
    static const QList<sheet::Row> data = [] {
        QList<sheet::Row> out;
        out.reserve(kRows);
        const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王小明"),
                                 QStringLiteral("欧阳娜娜")};
        for (int r = 0; r < kRows; ++r) {
            sheet::Row row;
            row.reserve(kCols);
            for (int c = 0; c < kCols; ++c) {
                if (c == 0)
                    row << sheet::Cell(QByteArray::number(2014100000 + r));
                else if (c < 10)
                    row << sheet::Cell(names[(r + c) % 4] + QString::number(c));
                else
                    row << sheet::Cell(double((r * 7 + c * 13) % 1000) / 10.0);
            }
            out << row;
        }
        return out;
    }();
    return data;
}

// The heading row: 列1 to 列60.
inline QStringList columns()
{
    QStringList c;
    for (int i = 0; i < kCols; ++i)
        c << QStringLiteral("列%1").arg(i + 1);
    return c;
}

} // namespace bigsheet
