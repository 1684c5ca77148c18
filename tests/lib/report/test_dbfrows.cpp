// The dbf adapter: a real table (with a memo file) printed through a layout.
#include "report_test_util.h"

#include <gtest/gtest.h>
#include <report/dbfrows.h>
#include <report/report.h>
#include <tempdir.h>
#include <textcodec/textcodec.h>

using namespace reporttest;

// Builds a small dbf table with a memo field in a scratch folder, prints it through DbfRows and a
// JSON layout, and reads the PDF back. The table is created first, then filled record by record,
// and only then wrapped by DbfRows, which takes the record numbers in printing order. The last
// step runs a layout that asks for a field the table does not have and expects a refusal.
TEST(DbfRows, PrintsTextNumbersAndMemosOfATable)
{
    testsupport::ScratchDir dir;
    QString error;
    auto table = dbf::Table::create(dir.file("curxmk.dbf"),
                                    {dbf::Field::character("kh", 15), dbf::Field::character("xm", 8),
                                     dbf::Field::numeric("zcj", 5, 1), dbf::Field::memo("nr01")},
                                    &error);
    ASSERT_TRUE(table) << error.toStdString();
    const struct {
        const char *kh, *xm;
        int zcj10;
        const char *memo;
    } recs[] = {{"2023000002", "李四", 905, "L1\rL2\r"},
                {"2023000001", "欧阳明月", 0, ""},
                {"2023000003", "王五", -1, "M1\r"}};
    for (const auto &r : recs) {
        const int n = table->append();
        ASSERT_GT(n, 0);
        ASSERT_TRUE(table->setString(n, "kh", r.kh));
        ASSERT_TRUE(table->setString(n, "xm", QString::fromUtf8(r.xm)));
        // A negative zcj10 leaves the field unset, while 0 is written and has to print as 0.00.
        // The raw value carries one decimal, so 905 is stored as 90.5, and the layout's two
        // decimals turn it into 90.50.
        if (r.zcj10 >= 0) {
            ASSERT_TRUE(table->setNumber(n, "zcj", textcodec::Fixed::fromRaw(r.zcj10, 1)));
        }
        if (*r.memo) {
            ASSERT_TRUE(table->setMemo(n, "nr01", QByteArray(r.memo)));
        }
    }
    report::setLayoutDir(dir.path());
    writeLayout(dir.path(), "dbflist", R"({"paper": "a4", "columns": [
        {"field": "KH", "heading": "考号", "width": 35}, {"field": "xm", "heading": "姓名", "width": 25},
        {"field": "zcj", "heading": "总分", "width": 20, "decimals": 2}, {"field": "nr01", "heading": "名单", "width": 30}]})");

    // In a given order of record numbers.
    const report::DbfRows rows(*table, {2, 1, 3});
    // Column lookup ignores case, so ZCJ finds zcj at index 2, and an absent field gives -1.
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.columnIndex("ZCJ"), 2);
    EXPECT_EQ(rows.columnIndex("bjdm"), -1);
    const QString pdf = dir.file("dbflist.pdf");
    const report::Result r = report::run("dbflist", rows, {}, report::Output::pdf(pdf));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QList<Word> words = pdfWords(pdf);
    // The records were appended as 2023000002, 2023000001, 2023000003. Record order {2, 1, 3}
    // therefore prints the numbers ascending, which table order would not.
    QStringList order;
    for (const Word &w : words)
        if (w.text.startsWith("2023"))
            order << w.text;
    EXPECT_EQ(order, QStringList({"2023000001", "2023000002", "2023000003"}));
    const QString text = pdfText(pdf);
    for (const char *s : {"欧阳明月", "李四", "90.50", "0.00", "L1", "L2", "M1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;

    // A field the table lacks is refused by name.
    writeLayout(dir.path(), "needsbjdm", R"({"paper": "a4", "columns": [{"field": "bjdm"}]})");
    const report::Result bad = report::run("needsbjdm", rows, {}, report::Output::pdf(dir.file("x.pdf")));
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains("bjdm"));
}
