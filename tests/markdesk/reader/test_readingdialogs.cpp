// The reading screens' windows bind their controls to the logic: options reach the loop, the
// counters and the grid follow it, the dialogs hand their fields over.
#include "data/tables.h"
#include "dbf/table.h"
#include "examfixture.h"
#include "reader/cardcountingdialog.h"
#include "reader/cardreading.h"
#include "reader/cardreadingdialog.h"
#include "reader/findexamnumberdialog.h"
#include "reader/readerclient.h"
#include "tempdir.h"
#include "ui/examnumberdialog.h"
#include "ui/scriptedprompter.h"
#include "ui/tablemodel.h"
#include "widgetcheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

using ui::Answer;

using testsupport::child;
using testsupport::shoot;

namespace {

// Four questions, the third of them multiple choice, the first two in section 1 and the last two
// in section 2. The card strings of the reading tests therefore end in four answer letters, and
// writeCards() is told 4 and 2.
const QList<fixture::KeyQuestion> kKey = {{'A', 'S', 1}, {'B', 'S', 1}, {'C', 'M', 2}, {'D', 'S', 2}};
const QString kInfo = QStringLiteral("提示信息");

// Answers "/ " with the statuses in turn and then "16", a data request with the next card.
void feed(reader::ScriptedReaderClient &r, QList<QByteArray> statuses, QList<QByteArray> cards)
{
    // The lists are captured by value and the lambda is mutable, because each takeFirst() uses up
    // one entry of its own copies. When the statuses run out the reader says "16", which is what
    // ends a reading loop. Anything else that is sent, such as a format line, gets the buffer back
    // unchanged.
    r.setResponder([statuses, cards](const QByteArray &sent, const QByteArray &buffer) mutable -> QByteArray {
        if (sent == "/ ")
            return statuses.isEmpty() ? QByteArray("16") : statuses.takeFirst();
        // Each "OK" needs a card of its own: with more statuses than cards, the data request comes
        // back empty.
        if (sent.startsWith("001"))
            return cards.isEmpty() ? QByteArray() : cards.takeFirst();
        return buffer;
    });
}

} // namespace

// One window is taken through reading, scoring and deleting in that order, because each step works
// on the rows the one before it left. Each prompt is scripted before the click that raises it,
// since the click runs the whole action before it returns.
TEST(CardReadingDialog, TheOptionsReachTheLoopAndTheGridAndCountersFollowIt)
{
    testsupport::ScratchDir dir;
    fixture::writeExam(dir.path(), kKey, kKey, 6, false, 150, 100, "fmt.dbf");
    fixture::writeFormat(dir.path(), "fmt.dbf", {"B"});
    ui::ScriptedPrompter p;
    reader::ScriptedReaderClient r;
    // With four digits ticked, 202301 gives 2023; with the class ticked the card gets 0307.
    feed(r, {"OK", "OK"}, {"A202301.000ABCD", "A555555.000DCBA"});
    // Two "OK" statuses feed the two cards; the third request gets "16", which raises this
    // question, and No ends the run.
    p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
    reader::CardReading logic(dir.path(), p, r);
    logic.open();
    reader::CardReadingDialog d(logic, p, r);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("读卡"));
    EXPECT_FALSE(child<QSpinBox>(d, "spi_kws")->isEnabled());
    // The tick only enables the spin box; its value is left as it starts. The numbers below,
    // 202301 cut to 2023 and 555555 to 5555, show that it starts at four.
    child<QCheckBox>(d, "check_kws")->setChecked(true);
    EXPECT_TRUE(child<QSpinBox>(d, "spi_kws")->isEnabled());
    child<QCheckBox>(d, "check_bj")->setChecked(true);
    child<QLineEdit>(d, "text_bj")->setText(QStringLiteral("0307"));
    child<QPushButton>(d, "Command_dk1")->click();
    auto *model = qobject_cast<ui::TableModel *>(d.grid()->model());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("2023"));
    // The second row is checked here, so the class text must hold for later cards of the run and
    // not just for the first.
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), QStringLiteral("0307"));
    // The first three columns are edited in place, the rest is shown only.
    for (int c = 0; c < model->columnCount(); ++c)
        EXPECT_EQ(bool(model->flags(model->index(0, c)) & Qt::ItemIsEditable), c < 3) << c;
    EXPECT_EQ(child<QLabel>(d, "label_ydk")->text(), QStringLiteral("2"));
    EXPECT_EQ(child<QLabel>(d, "label_bcdk")->text(), QStringLiteral("2"));
    // The label shows the last card's number as it was stored, after the cut to four digits, and
    // not the six digits that were read.
    EXPECT_EQ(child<QLabel>(d, "label_lrkh")->text(), QStringLiteral("5555"));
    // Both cards were read with the same class text, so the list has one entry and not one per
    // card; nothing is selected in it beforehand.
    EXPECT_EQ(child<QComboBox>(d, "combo_bj")->count(), 1);
    EXPECT_EQ(child<QComboBox>(d, "combo_bj")->currentIndex(), -1);
    // The legend splits after S.
    const QStringList first = child<QLabel>(d, "label_legend1")->text().split(QLatin1Char(' '));
    // F to S are 14 letters, so the first label holds 14 entries separated by single spaces. The
    // second goes on at T and ends at the underscore, the last code.
    ASSERT_EQ(first.size(), 14);
    EXPECT_TRUE(first.front().startsWith(QStringLiteral("F=")));
    EXPECT_TRUE(first.back().startsWith(QStringLiteral("S=")));
    EXPECT_TRUE(child<QLabel>(d, "label_legend2")->text().startsWith(QStringLiteral("T=CE")));
    EXPECT_TRUE(child<QLabel>(d, "label_legend2")->text().endsWith(QStringLiteral("_=ABCDE")));
    // Scoring through the window: the grid shows the new scores.
    p.expectMessage("判分完毕", 64, "提示");
    child<QPushButton>(d, "Command_pf")->click();
    EXPECT_FALSE(model->data(model->index(0, 4)).toString().trimmed().isEmpty());
    EXPECT_EQ(child<QLabel>(d, "label_pf")->text(), QStringLiteral("判分：2/2"));
    shoot(d, "card_reading.png");
    // A deleted card ends what the scoring count said.
    p.expectMessage("确定删除考号为2023的记录吗？", 292, kInfo, Answer::Yes);
    p.expectMessage("请再次确认删除考号为2023的记录", 292, kInfo, Answer::Yes);
    d.grid()->setCurrentIndex(model->index(0, 0));
    child<QPushButton>(d, "Command_sc")->click();
    EXPECT_EQ(model->rowCount(), 1);
    // "2/2" counted a table with two cards; with one of them gone it would be wrong, so the label
    // is emptied.
    EXPECT_TRUE(child<QLabel>(d, "label_pf")->text().isEmpty());
}

// A table of the screen that cannot be read is said once, and then only "关   闭" is of use:
// reading, scoring and the class tools would work on nothing or on a damaged file.
TEST(CardReadingDialog, ADamagedTableLeavesOnlyClose)
{
    // Each table is damaged in a fresh folder, so that the other two stay readable and the message
    // can only come from the one under test.
    for (const char *table : {"csk.dbf", "da.dbf", "cj.dbf"}) {
        SCOPED_TRACE(table);
        testsupport::ScratchDir dir;
        fixture::writeExam(dir.path(), kKey, kKey, 6, false, 150, 100, "fmt.dbf");
        fixture::writeFormat(dir.path(), "fmt.dbf", {"B"});
        // Writes one card whose four answers match the key, so that cj.dbf is a filled table
        // before its turn to be damaged.
        fixture::writeCards(dir.path(), 4, 2, {{"202301", 'A', "ABCD"}});
        const QString path = examdata::dataPath(dir.path(), QString::fromLatin1(table));
        ASSERT_TRUE(testsupport::damageTable(path, testsupport::Damage::NoFieldEnd));
        QString why;
        // Opening the table directly proves that the damage makes it unreadable, and fetches the
        // reason, which the screen's message must repeat word for word after its own opening
        // words.
        ASSERT_FALSE(dbf::Table::open(path, &why));
        const QString said = QString::fromLatin1(table) == QLatin1String("csk.dbf")
                                 ? QStringLiteral("参数表 data/csk.dbf 无法打开：")
                             : QString::fromLatin1(table) == QLatin1String("da.dbf")
                                 ? QStringLiteral("答案库 data/da.dbf 无法打开：")
                                 : QStringLiteral("成绩库 data/cj.dbf 无法打开：");
        ui::ScriptedPrompter p;
        reader::ScriptedReaderClient r;
        // Scripted before open(), which is where the tables are read, and only once: building the
        // dialog afterwards must not report the same table again.
        p.expectMessage(said + why, 16, QStringLiteral("错误"));
        reader::CardReading logic(dir.path(), p, r);
        logic.open();
        EXPECT_TRUE(logic.unreadable());
        reader::CardReadingDialog d(logic, p, r);
        EXPECT_EQ(testsupport::usableControls(d), QStringList{"Command_gb"});
        // Neither opening the screen nor building its window may talk to the reader when a table
        // is unreadable.
        EXPECT_TRUE(r.calls().isEmpty());
    }
}

TEST(CardCountingDialog, StartsAt30And0AndClosesWhenTheReaderIsOff)
{
    testsupport::ScratchDir dir;
    QDir(dir.path()).mkpath("gsk");
    auto list = dbf::Table::create(examdata::gskPath(dir.path(), "gsk.dbf"), examdata::gskFields());
    ASSERT_TRUE(list);
    list->setString(list->append(), "gsmc", QStringLiteral("六十题卡"));
    // Releases the table before the dialog reads the same file for its list of formats.
    list.reset();
    ui::ScriptedPrompter p;
    reader::ScriptedReaderClient r;
    reader::CardCountingDialog d(dir.path(), p, r);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("分卡"));
    EXPECT_EQ(d.needed()->value(), 30);
    EXPECT_EQ(d.current()->text(), QStringLiteral("0"));
    EXPECT_EQ(d.formats()->count(), 1);
    EXPECT_EQ(d.formats()->currentIndex(), -1);
    shoot(d, "card_counting.png");
    // No format is selected yet, so the click is refused with a message, and the window stays open
    // for the operator to choose one.
    p.expectMessage("请先选择格式文件", 64, kInfo);
    child<QPushButton>(d, "Command_fk")->click();
    EXPECT_TRUE(d.isVisible());
    // An empty version makes the reader count as switched off. There is still no format selected,
    // yet the message is now about the reader, so that check comes before the one for the format,
    // and it closes the window.
    r.setVersion("");
    p.expectMessage("请您打开光标阅读机。", 64, kInfo);
    child<QPushButton>(d, "Command_fk")->click();
    EXPECT_FALSE(d.isVisible());
}

TEST(FindExamNumberDialog, HandsItsFiveFieldsToTheSearch)
{
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter p;
    reader::ScriptedReaderClient r;
    // There is just one status and one card. The first search, refused for want of a number, must
    // not use them up, or the second would get "16" and find nothing.
    feed(r, {"OK"}, {"A202315ABCD"});
    reader::FindExamNumberDialog d(dir.path(), "def.fom", 6, p, r);
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("考号查找"));
    ASSERT_EQ(d.fields().size(), 5);
    d.fields()[0]->setText(QStringLiteral("20230015"));
    shoot(d, "find_exam_number.png");
    // The number was put in for the picture only; all five fields must be empty for the refusal
    // that follows.
    d.fields()[0]->clear();
    p.expectMessage("请输入要查找的考号，至少一个", 64, kInfo);
    child<QPushButton>(d, "Command_cz")->click();
    // A number in the fourth field alone is enough. Its five digits match the card's 202315, and
    // the message names the digits entered, not the card's full number. The window then stays open
    // until Command_tc is clicked.
    d.fields()[3]->setText(QStringLiteral("20231"));
    p.expectMessage("本张卡为考号20231的卡，请取出", 64, kInfo);
    child<QPushButton>(d, "Command_cz")->click();
    EXPECT_TRUE(d.isVisible());
    child<QPushButton>(d, "Command_tc")->click();
    EXPECT_FALSE(d.isVisible());
}

TEST(EnterExamNumberDialog, FitsTheScreen)
{
    ui::ScriptedPrompter p;
    // The dot stands in the place of a digit that could not be read, as in the numbers a misread
    // card gives.
    ui::ExamNumberDialog d(p, QStringLiteral("2023.015"));
    d.show();
    shoot(d, "enter_exam_number.png");
}
