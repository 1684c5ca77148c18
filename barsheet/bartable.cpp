// Reading and checking the bar table file.
#include "barsheet/bartable.h"

#include <QFile>
#include <QFileInfo>

namespace barsheet {

namespace {
constexpr int kMaxLines = 109;
constexpr int kMaxLineLength = 20;
} // namespace

BarTableResult parseBarTable(QByteArrayView text)
{
    BarTableResult result;
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < text.size() && lines.size() < kMaxLines) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        lines.append(line.first(qMin(line.size(), qsizetype(kMaxLineLength))).toByteArray());
        pos = end + 1;
    }
    if (lines.size() < kSymbolsNeeded) {
        result.error = QStringLiteral("条码表文件 EAN128.txt 只有 %1 行，需要 %2 行！")
                           .arg(lines.size())
                           .arg(kSymbolsNeeded);
        return result;
    }
    for (int value = 0; value < kSymbolsNeeded; ++value) {
        const QByteArray &line = lines.at(value);
        Widths widths{};
        bool good = line.size() >= 6;
        for (int i = 0; good && i < 6; ++i) {
            const char c = line.at(i);
            good = c >= '1' && c <= '4';
            widths[i] = c - '0';
        }
        if (!good) {
            result.error = QStringLiteral("条码表文件 EAN128.txt 第 %1 行错误：应以 6 个 1 到 4 的数字开头！")
                               .arg(value + 1);
            result.table.widths.clear();
            return result;
        }
        // Every Code 128 symbol is 11 modules wide: a changed digit gives barcodes no scanner reads.
        if (widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + widths[5] != 11) {
            result.error = QStringLiteral("条码表文件 EAN128.txt 第 %1 行错误：6 个宽度之和应为 11！").arg(value + 1);
            result.table.widths.clear();
            return result;
        }
        // Two values with one pattern print a code that a scanner reads as either or not at all.
        const qsizetype same = result.table.widths.indexOf(widths);
        if (same >= 0) {
            result.error = QStringLiteral("条码表文件 EAN128.txt 第 %1 行与第 %2 行的宽度相同，每个值的宽度应各不相同！")
                               .arg(same + 1)
                               .arg(value + 1);
            result.table.widths.clear();
            return result;
        }
        result.table.widths.append(widths);
    }
    // Widths after value 105 are the stop symbol (2331112, 13 modules); the stop is drawn from its
    // own pattern, so other text there is left alone. An extra line anywhere above shifts every
    // symbol by one, and value 105 then stands where the stop belongs.
    if (lines.size() > kSymbolsNeeded && lines.at(kSymbolsNeeded).at(0) >= '0' &&
        lines.at(kSymbolsNeeded).at(0) <= '9') {
        const QByteArray &stop = lines.at(kSymbolsNeeded);
        int sum = 0;
        bool good = stop.size() >= 7;
        for (int i = 0; good && i < 7; ++i) {
            good = stop.at(i) >= '1' && stop.at(i) <= '4';
            sum += stop.at(i) - '0';
        }
        if (!good || sum != 13) {
            result.error = QStringLiteral("条码表文件 EAN128.txt 第 %1 行错误：终止符应为 7 个宽度之和为 13 "
                                          "的数字（多了或少了一行？）！")
                               .arg(kSymbolsNeeded + 1);
            result.table.widths.clear();
            return result;
        }
    }
    result.ok = true;
    return result;
}

BarTableResult loadBarTable(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        BarTableResult result;
        result.error = QStringLiteral("找不到条码表文件 %1！").arg(QFileInfo(path).fileName());
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        BarTableResult result;
        result.error =
            QStringLiteral("无法打开条码表文件 %1：%2").arg(QFileInfo(path).fileName(), file.errorString());
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        BarTableResult result;
        result.error =
            QStringLiteral("无法读取条码表文件 %1：%2").arg(QFileInfo(path).fileName(), file.errorString());
        return result;
    }
    return parseBarTable(bytes);
}

} // namespace barsheet
