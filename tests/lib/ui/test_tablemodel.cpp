// The grid model over a table: headings, editable columns, writes that reach the file, order.
#include "dbf/table.h"
#include "tempdir.h"
#include "textcodec/textcodec.h"
#include "ui/tablemodel.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using textcodec::Fixed;

namespace {

// Gives each test a fresh file of three records. Records count from 1 and model rows from 0, so
// row 0 is record 1 (王五, 0003), followed by 张三 with 0001 and 李四 with 0002. The numbers are out of
// order on purpose for the sorting test, and zgf and qk are left blank so that tests can tell an
// untouched field from a written one.
class TableModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file(QStringLiteral("xmk.dbf"));
        QString error;
        table = dbf::Table::create(path,
                                   {dbf::Field::character("kh", 8), dbf::Field::character("xm", 5),
                                    dbf::Field::numeric("zgf", 5, 1), dbf::Field::logical("qk")},
                                   &error);
        // A fatal failure in SetUp keeps the test body from running with a null table.
        ASSERT_TRUE(table) << error.toStdString();
        const char *names[] = {"王五", "张三", "李四"};
        const char *numbers[] = {"0003", "0001", "0002"};
        for (int i = 0; i < 3; ++i) {
            const int r = table->append();
            // append() returns the new record's number; anything below 1 means no record was
            // added.
            ASSERT_GT(r, 0);
            table->setText(r, "kh", numbers[i]);
            table->setString(r, "xm", QString::fromUtf8(names[i]));
        }
    }

    // Opens the file a second time while the first table is still open, so callers see what has
    // actually been written and not what the first table holds in memory.
    std::unique_ptr<dbf::Table> reopened()
    {
        QString error;
        auto t = dbf::Table::open(path, &error);
        EXPECT_TRUE(t) << error.toStdString();
        return t;
    }

    // Declared ahead of the table: members are destroyed in reverse order, so the table is closed
    // before its folder goes away.
    testsupport::ScratchDir dir;
    QString path;
    std::unique_ptr<dbf::Table> table;
    // The grid's order differs from the file's, where kh comes first. Column 2 in the tests is
    // therefore zgf, and kh in column 1 is the one that cannot be edited.
    QList<ui::GridColumn> columns{{"xm", QStringLiteral("姓名"), true},
                                  {"kh", QStringLiteral("考号"), false},
                                  {"zgf", QStringLiteral("主观分"), true},
                                  {"qk", QStringLiteral("缺考"), true}};
};

} // namespace

TEST_F(TableModelTest, ShowsChosenColumnsWithTheirHeadings)
{
    ui::TableModel m(table.get(), columns);
    ASSERT_EQ(m.rowCount(), 3);
    ASSERT_EQ(m.columnCount(), 4);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("主观分"));
    EXPECT_EQ(m.data(m.index(1, 0)).toString(), QStringLiteral("张三"));
    EXPECT_EQ(m.data(m.index(1, 1)).toString(), QStringLiteral("0001"));
    EXPECT_EQ(m.data(m.index(1, 2)).toString(), QString()); // blank number stays blank
    EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    // The logical field is a check box, so it is switched through the check state role instead of
    // typed text.
    EXPECT_TRUE(m.flags(m.index(0, 3)) & Qt::ItemIsUserCheckable);
}

TEST_F(TableModelTest, EditsReachTheFileAtOnce)
{
    ui::TableModel m(table.get(), columns);
    EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("赵六")));
    // One decimal fits the field, so 12.25 is stored as 12.3, which is raw 123 with one decimal.
    // The last check below sees that the grid shows the stored value, not the typed one.
    EXPECT_TRUE(m.setData(m.index(0, 2), QStringLiteral("12.25")));
    EXPECT_TRUE(m.setData(m.index(0, 3), Qt::Checked, Qt::CheckStateRole));
    auto t = reopened();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->string(1, "xm"), QStringLiteral("赵六"));
    EXPECT_EQ(t->number(1, "zgf"), Fixed::fromRaw(123, 1)); // halves upward
    EXPECT_EQ(t->logical(1, "qk"), true);
    EXPECT_EQ(m.data(m.index(0, 2)).toString(), QStringLiteral("12.3"));
}

TEST_F(TableModelTest, RefusedEditsLeaveTheTableAsItWas)
{
    ui::TableModel m(table.get(), columns);
    QSignalSpy refused(&m, &ui::TableModel::editRefused);
    EXPECT_FALSE(m.setData(m.index(0, 1), QStringLiteral("9999"))); // not an editable column
    EXPECT_FALSE(m.setData(m.index(0, 2), QStringLiteral("abc")));  // not a number
    // Two edits failed but one signal came: a column closed to editing is refused silently, and
    // only the unusable value is reported.
    EXPECT_EQ(refused.count(), 1);
    // Read-only for the whole model overrides the editable mark of a single column.
    m.setReadOnly(true);
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.setData(m.index(0, 0), QStringLiteral("赵六")));
    auto t = reopened();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(1, "kh"), QByteArray("0003"));
    // Still blank: the refused "abc" was not turned into a zero.
    EXPECT_FALSE(t->number(1, "zgf").has_value());
    EXPECT_EQ(t->string(1, "xm"), QStringLiteral("王五"));
}

TEST_F(TableModelTest, DatesWithTwoDigitYearsRoundTrip)
{
    QString error;
    auto t = dbf::Table::create(dir.file(QStringLiteral("dates.dbf")), {dbf::Field::date("rq")}, &error);
    ASSERT_TRUE(t) << error.toStdString();
    ASSERT_GT(t->append(), 0);
    ui::TableModel m(t.get(), {{"rq", QStringLiteral("日期"), true}});
    struct Case {
        const char *typed, *stored, *shown;
    };
    // Two-digit years up to 49 belong to 20xx and from 50 on to 19xx. Four-digit years are taken
    // as typed, with or without dots. Display always drops the century, so 2100.02.28 shows as
    // 00.02.28.
    const Case cases[] = {
        {"00.02.29", "20000229", "00.02.29"}, // shown as 2000-02-29 is, so it must be taken back
        {"49.12.31", "20491231", "49.12.31"}, {"50.01.01", "19500101", "50.01.01"},
        {"96.02.29", "19960229", "96.02.29"}, {"2100.02.28", "21000228", "00.02.28"},
        {"20240229", "20240229", "24.02.29"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(m.setData(m.index(0, 0), QString::fromLatin1(c.typed)));
        EXPECT_EQ(t->text(1, 0), QByteArray(c.stored));
        EXPECT_EQ(m.data(m.index(0, 0)).toString(), QString::fromLatin1(c.shown));
    }
    // No such days, whatever the century.
    for (const char *bad : {"99.02.29", "01.02.29", "00.13.01", "0a.01.01", "1900.02.29"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(m.setData(m.index(0, 0), QString::fromLatin1(bad)));
        // The last good date from the loop above must survive each refused one.
        EXPECT_EQ(t->text(1, 0), QByteArray("20240229"));
    }
}

TEST_F(TableModelTest, TextLongerThanTheFieldIsCutWithoutSplittingACharacter)
{
    ui::TableModel m(table.get(), columns);
    EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("欧阳修远"))); // 8 bytes into C(5)
    auto t = reopened();
    ASSERT_TRUE(t);
    // Each character takes two bytes in GBK, so two fill four of the five bytes. The fifth would
    // hold half of the third character and is a blank instead. The raw bytes are compared so that
    // this blank is seen.
    EXPECT_EQ(t->raw(1, t->fieldIndex("xm")), textcodec::toGbk(QStringLiteral("欧阳")) + ' ');
}

TEST_F(TableModelTest, OrderHeldInMemoryMapsRowsToRecords)
{
    ui::TableModel m(table.get(), columns);
    // Sorting by kh gives the records as 2, 3, 1. Row 0 is thus record 2, and record 1 sits in row
    // 2.
    m.setOrder(table->sortedBy({dbf::SortKey{"kh", false}}));
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), QStringLiteral("0001"));
    EXPECT_EQ(m.recnoAt(0), 2);
    EXPECT_EQ(m.rowOf(1), 2);
    // An edit in an ordered row lands on the record shown there.
    EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("孙七")));
    EXPECT_EQ(table->string(2, "xm"), QStringLiteral("孙七"));
    ASSERT_TRUE(table->remove(1));
    // The record was removed through the table, behind the model's back, so the model must be told
    // to count its rows again.
    m.refresh();
    EXPECT_EQ(m.rowCount(), 2);
}

TEST_F(TableModelTest, AGridStoresTheTypedValueWhenTheCellIsLeft)
{
    ui::TableModel m(table.get(), columns);
    QTableView view;
    view.setModel(&m);
    view.show();
    // The editor is looked up by keyboard focus below, so the window has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Row 2, column 2: the zgf field of record 3.
    const QModelIndex cell = m.index(2, 2);
    view.setCurrentIndex(cell);
    view.edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("7.5"));
    EXPECT_FALSE(reopened()->number(3, "zgf").has_value()); // still typing
    // Tab makes the view's delegate commit the editor's text to the model before it closes the
    // editor.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(reopened()->number(3, "zgf"), Fixed::fromRaw(75, 1));
}
