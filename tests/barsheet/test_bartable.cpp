// The bar table file: the installed table, and the lines that must be refused.
#include "barsheet/bartable.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <gtest/gtest.h>

using namespace barsheet;

namespace {

QByteArray installedTable()
{
    return testsupport::readAll(QStringLiteral(MARKHALL_SOURCE_DIR "/install/barsheet/EAN128.txt"));
}

QByteArray replaceLine(QByteArray text, int lineNumber, const QByteArray &line)
{
    QList<QByteArray> lines = text.split('\n');
    lines[lineNumber - 1] = line;
    return lines.join('\n');
}

} // namespace

TEST(BarTable, InstalledTableMatchesTheCodeWidths)
{
    const BarTableResult r = parseBarTable(installedTable());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.table.widths.size(), kSymbolsNeeded);
    EXPECT_EQ(r.table.widths[0], (Widths{2, 1, 2, 2, 2, 2}));
    EXPECT_EQ(r.table.widths[105], (Widths{2, 1, 1, 2, 3, 2}));
    for (int v = 0; v < kSymbolsNeeded; ++v) {
        int modules = 0;
        for (int e : r.table.widths[v])
            modules += e;
        EXPECT_EQ(modules, 11) << "value " << v;
    }
}

TEST(BarTable, WindowsLineEndsAndLongLinesAreRead)
{
    QByteArray text = installedTable();
    text.replace("\n", "\r\n");
    text = replaceLine(text, 3, "222221 value 2 with a remark");
    const BarTableResult r = parseBarTable(text);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.table.widths[2], (Widths{2, 2, 2, 2, 2, 1}));
}

TEST(BarTable, BadTablesAreReportedWithTheLine)
{
    const struct {
        const char *what;
        int line;
        QByteArray replacement;
        const char *expected;
    } cases[] = {
        {"five digits", 13, "11223", "第 13 行"},   {"letter", 1, "2122x2", "第 1 行"},
        {"width 5", 106, "211532", "第 106 行"},    {"width 0", 50, "230131", "第 50 行"},
        {"leading blank", 7, " 122312", "第 7 行"}, {"empty line ends the table early", 40, "", "只有 39 行"},
        // Widths that no longer add up to the symbol's 11 modules print barcodes nobody reads.
        {"a digit changed", 86, "224211", "第 86 行"}, {"stop of 14 modules", 107, "2331113", "第 107 行"},
        // An extra first line shifts every symbol; a copy of value 0 is caught as a repeat.
        {"extra first line", 1, "212222\n212222", "第 1 行与第 2 行"},
        {"extra blank-free line", 1, "xx\n212222", "第 1 行"},
        // A value with another's widths prints a code that scanners read as either or not at all.
        {"value 12 repeats value 13", 13, "122132", "第 13 行与第 14 行"},
        {"last repeats the first", 106, "212222", "第 1 行与第 106 行"},
    };
    for (const auto &c : cases) {
        const BarTableResult r = parseBarTable(replaceLine(installedTable(), c.line, c.replacement));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.expected)))
            << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(ui::englishWords(r.error).isEmpty()) << r.error.toStdString();
    }
}

TEST(BarTable, TextAfterTheStartSymbolIsNotChecked)
{
    // Line 107 holds the stop pattern in our file; the stop is drawn from its own pattern, so a
    // remark there is left alone, and so are the lines after it.
    EXPECT_TRUE(parseBarTable(replaceLine(installedTable(), 107, "stop")).ok);
    const BarTableResult r = parseBarTable(installedTable() + "\n2122\nremark\n");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

TEST(BarTable, MissingFileIsReported)
{
    testsupport::ScratchDir dir;
    const BarTableResult r = loadBarTable(dir.file(QStringLiteral("EAN128.txt")));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("EAN128.txt"))) << r.error.toStdString();
}
