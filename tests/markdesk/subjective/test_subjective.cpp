// The Subjective Score screen and its import: the opening checks, cj made from the name library,
// entry by class with the totals, clearing, deleting, closing, and the import's matching rules.
#include "data/namelibrary.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "fixtures.h"
#include "sheet/sheet.h"
#include "subjective/subjectiveimport.h"
#include "subjective/subjectivescore.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using subjective::SubjectiveImport;
using subjective::SubjectiveScore;
using textcodec::Fixed;

namespace {

const QString kTitle = QStringLiteral("提示信息");
const QString kDone = QStringLiteral("导入完成，请退出本模块");

// Scores carry one decimal place, so 30.5 reads back as "30.5" and 0 as "0.0", which is the form
// the expected texts below use.
Fixed score(double v)
{
    return Fixed::fromDouble(v, 1);
}

// Every test starts from a scratch program folder whose parameter table csk is filled in.
// writeScores lays down a score table, xls makes a source sheet, and scores() reads the table back
// from disk, so a result is judged by what was stored and not by what a screen or import still
// holds in memory.
class SubjectiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::makeProgramFolder(dir.path());
        auto csk = examdata::openOrCreateCsk(examdata::dataPath(dir.path(), "csk.dbf"));
        ASSERT_TRUE(csk);
        // kgts is 5 here, and the field lists of cj in these tests are made with the same 5;
        // change them together.
        csk->setNumber(1, "kgts", Fixed::fromInt(5));
        csk->setNumber(1, "zfs", Fixed::fromInt(100, 1));
    }
    QString cjPath() const { return examdata::dataPath(dir.path(), "cj.dbf"); }
    // cj with kgf set, as the Card Reading screen leaves it: rows of kh, xm, bjdm, kgf.
    void writeScores(const QList<std::tuple<QString, QString, QString, double>> &rows)
    {
        // Creating the table replaces one already there, which the tests that call this in a loop
        // rely on to start each round afresh.
        auto cj = dbf::Table::create(cjPath(), examdata::cjFields(5, 1));
        ASSERT_TRUE(cj);
        for (const auto &[kh, xm, bjdm, kgf] : rows) {
            const int r = cj->append();
            cj->setString(r, "kh", kh);
            cj->setString(r, "xm", xm);
            cj->setString(r, "bjdm", bjdm);
            cj->setNumber(r, "kgf", score(kgf));
            cj->setNumber(r, "zgf", score(0));
            // With zgf still 0 the total zcj equals kgf, so the table is consistent before a test
            // changes anything.
            cj->setNumber(r, "zcj", score(kgf));
        }
    }
    // kh -> (zgf, zcj) text, and the record count.
    QMap<QString, QString> scores() const
    {
        // The key is exam number and class, the value holds zgf, zcj and the name: "1501/01" gives
        // "12.5 52.5 甲". Records count from 1. A table that cannot be opened gives an empty map,
        // and since the map sorts its keys, the order of the records is not checked.
        QMap<QString, QString> out;
        auto cj = dbf::Table::open(cjPath());
        for (int r = 1; cj && r <= cj->recordCount(); ++r) {
            const QString key = cj->string(r, "kh").trimmed() + '/' + cj->string(r, "bjdm").trimmed();
            // A second record with the same key would overwrite the first in the map and go
            // unseen, so it is reported as a failure here.
            if (out.contains(key))
                ADD_FAILURE() << "two records " << key.toStdString();
            out.insert(key, QString::fromLatin1(cj->numberOr0(r, "zgf").toText() + ' ' +
                                                cj->numberOr0(r, "zcj").toText()) +
                                ' ' + cj->string(r, "xm").trimmed());
        }
        return out;
    }
    QString xls(const QStringList &titles, const QList<sheet::Row> &rows)
    {
        // The running number gives each sheet of a test its own file, so a later one does not
        // replace an earlier one.
        const QString path = dir.file(QStringLiteral("scores%1.xls").arg(++m_files));
        EXPECT_TRUE(sheet::writeBiff2(path, titles, rows));
        return path;
    }
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
    int m_files = 0;
};

} // namespace

TEST_F(SubjectiveTest, OpeningRefusesWithoutParametersOrClasses)
{
    {
        // First case: the folder has no csk. The screen refuses before it makes a score table, so
        // cj.dbf must not exist afterwards.
        testsupport::ScratchDir empty;
        fixtures::makeProgramFolder(empty.path());
        ui::ScriptedPrompter p;
        SubjectiveScore screen(empty.path(), p);
        p.expectMessage(QStringLiteral("本科目没有做参数设置，请先设置参数"), 64, kTitle);
        EXPECT_FALSE(screen.open());
        EXPECT_FALSE(screen.editable());
        EXPECT_FALSE(QFile::exists(empty.file("data/cj.dbf")));
    }
    {
        testsupport::ScratchDir blank;
        fixtures::makeProgramFolder(blank.path());
        // Second case: csk exists but has no record, which brings a different message and title.
        ASSERT_TRUE(dbf::Table::create(examdata::dataPath(blank.path(), "csk.dbf"), examdata::cskFields()));
        ui::ScriptedPrompter p;
        SubjectiveScore screen(blank.path(), p);
        p.expectMessage(QStringLiteral("参数库中没有记录"), 64, QStringLiteral("提示"));
        EXPECT_FALSE(screen.open());
        EXPECT_FALSE(screen.editable());
    }
    // No name library and no cards: the table is made, but there is no class to enter.
    SubjectiveScore screen(dir.path(), prompter);
    prompter.expectMessage(QStringLiteral("请先做成绩录入"), 64, kTitle);
    // Third case: the parameters are there, so cj is made and the screen counts as editable, but
    // without a class it is not ready. editable() and ready() therefore answer different questions
    // and must not be swapped.
    EXPECT_FALSE(screen.open());
    EXPECT_FALSE(screen.ready());
    EXPECT_TRUE(screen.editable());
    auto cj = dbf::Table::open(cjPath());
    ASSERT_TRUE(cj);
    EXPECT_EQ(cj->fields(), examdata::cjSubjectiveFields(5));
}

// A new subject: the name library becomes the score table, scores typed for two classes become
// totals on close.
TEST_F(SubjectiveTest, ANewSubjectListsTheNameLibraryAndClosingTotalsEveryClass)
{
    // Written out of order on purpose: 1503 becomes record 1, 1501 record 2, 1502 record 3 and
    // 1504 record 4. Sorted by exam number the record numbers are then 2, 3, 1, 4. The name of
    // 1502 has five characters, ten bytes in GBK, and so does not fit a field of eight.
    fixtures::writeLibrary(dir.path(), {{"1503", QStringLiteral("丙"), "02"},
                                        {"1501", QStringLiteral("甲"), "01"},
                                        {"1502", QStringLiteral("乙乙乙乙乙"), "01"},
                                        {"1504", QStringLiteral("丁"), "02"}});
    SubjectiveScore screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    // The list of classes begins with an empty entry, and choosing that one while working by class
    // is refused below.
    EXPECT_EQ(screen.classes(), (QStringList{"", "01", "02"}));
    dbf::Table *cj = screen.table();
    ASSERT_EQ(cj->recordCount(), 4);
    EXPECT_EQ(screen.order(), (QList<int>{2, 3, 1, 4}));                  // by exam number
    EXPECT_EQ(cj->string(3, "xm").trimmed(), QStringLiteral("乙乙乙乙")); // C(8) keeps whole characters

    screen.setByClass(true);
    prompter.expectMessage(QStringLiteral("请先选择班级再操作!"), 64, kTitle);
    EXPECT_FALSE(screen.chooseClass(QString()));
    ASSERT_TRUE(screen.chooseClass("01"));
    EXPECT_EQ(screen.order(), (QList<int>{2, 3}));
    // order() holds record numbers, not positions, and only those of the chosen class, so this
    // loop reaches records 2 and 3 alone.
    for (int r : screen.order())
        cj->setNumber(r, "zgf", score(30.5));
    ASSERT_TRUE(screen.chooseClass("02"));
    EXPECT_EQ(screen.order(), (QList<int>{1, 4}));
    // Record 1 is exam number 1503. Record 4 of the same class is left alone and must end with
    // 0.0.
    cj->setNumber(1, "zgf", score(12));
    // Class 02 is the chosen one at this point, yet the totals of class 01 must be worked out as
    // well. There is no kgf yet, so each total equals the subjective score typed in.
    screen.close();
    EXPECT_EQ(scores(), (QMap<QString, QString>{{"1501/01", QStringLiteral("30.5 30.5 甲")},
                                                {"1502/01", QStringLiteral("30.5 30.5 乙乙乙乙")},
                                                {"1503/02", QStringLiteral("12.0 12.0 丙")},
                                                {"1504/02", QStringLiteral("0.0 0.0 丁")}}));
}

TEST_F(SubjectiveTest, ClearingTakesTheChosenClassOrEverything)
{
    writeScores({{"1", "a", "01", 40}, {"2", "b", "02", 50}, {"3", "c", "02", 60}});
    // The second round goes on with the table the first one left; setting all three scores to 9
    // again gives both rounds the same start.
    for (const bool byClass : {true, false}) {
        SubjectiveScore screen(dir.path(), prompter);
        ASSERT_TRUE(screen.open());
        for (int r = 1; r <= 3; ++r)
            screen.table()->setNumber(r, "zgf", score(9));
        ASSERT_TRUE(screen.save());
        if (byClass) {
            screen.setByClass(true);
            // The blanks around the class are intended: the choice must still find class 02.
            ASSERT_TRUE(screen.chooseClass(" 02 "));
        }
        ASSERT_TRUE(screen.clearScores());
        screen.close();
        // Clearing sets zgf to 0 and takes it out of the total. By class, record 1 in class 01
        // keeps 9 and 40 + 9 = 49; without a class it drops back to 40 like the others.
        EXPECT_EQ(scores(), (QMap<QString, QString>{{"1/01", byClass ? "9.0 49.0 a" : "0.0 40.0 a"},
                                                    {"2/02", "0.0 50.0 b"},
                                                    {"3/02", "0.0 60.0 c"}}));
    }
}

TEST_F(SubjectiveTest, DeleteAsksAndClosingRemovesRecordsWithoutExamNumber)
{
    // The second record has a name but no exam number. Nobody deletes it in this test; closing the
    // screen has to drop it.
    writeScores({{"1", "a", "01", 40}, {"", "left by an import", "", 0}, {"3", "c", "01", 60}});
    SubjectiveScore screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    // The question names the exam number of the record, while deleteRecord takes the record
    // number; here the two happen to be equal. No must leave the record in place.
    prompter.expectMessage(QStringLiteral("确认删除考号为3的考生记录吗?"), 292, kTitle, ui::Answer::No);
    EXPECT_FALSE(screen.deleteRecord(3));
    prompter.expectMessage(QStringLiteral("确认删除考号为1的考生记录吗?"), 292, kTitle, ui::Answer::Yes);
    EXPECT_TRUE(screen.deleteRecord(1));
    screen.close();
    // Record 1 went by the answer Yes and the one without exam number by closing, so only exam
    // number 3 is left.
    EXPECT_EQ(scores().keys(), QStringList{"3/01"});
}

TEST_F(SubjectiveTest, BrowseChecksThePathBeforeTheDialog)
{
    writeScores({{"1", "a", "01", 40}});
    SubjectiveScore screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    int opened = 0;
    // Takes the place of the real dialog and only counts, so the test sees whether browse() got as
    // far as opening it.
    screen.setImportDialog([&](SubjectiveImport &) { ++opened; });
    const QString blankMessage =
        QStringLiteral("源文件的路径或文件名出现空格，请检查\n注意不要把源文件放在桌面上或我的文档中");
    // Neither this file nor scores.txt exists; both are turned down by the text of the path alone.
    // Here the blank is in the folder name, which counts as much as one in the file name.
    prompter.expectOpenFile(dir.file("My Desktop/scores.xls")).expectMessage(blankMessage, 64, kTitle);
    screen.browse();
    prompter.expectOpenFile(dir.file("scores.txt"))
        .expectMessage(QStringLiteral("请选择DBF文件或EXCEL文件"), 64, kTitle);
    screen.browse();
    // A refused path is not kept, so the source stays empty until a file passes both checks.
    EXPECT_TRUE(screen.sourcePath().isEmpty());
    const QString good = xls({"kh", "zgf"}, {{"1", 5}});
    prompter.expectOpenFile(good);
    screen.browse();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(screen.sourcePath(), good);
    ASSERT_TRUE(screen.table()); // open again after the dialog
}

TEST_F(SubjectiveTest, ImportMatchesByNumberAndClassAndAddsScoredStrangers)
{
    // The existing totals are 40, 50 and 60. An imported score is added to kgf, so 12.5 for 1501
    // must give 52.5.
    writeScores({{"1501", QStringLiteral("甲"), "01", 40},
                 {"1502", QStringLiteral("乙"), "01", 50},
                 {"1503", QStringLiteral("丙"), "02", 60}});
    fixtures::writeLibrary(dir.path(), {{"1509", QStringLiteral("庚"), "03"}});
    // A text in place of a score counts as 0 for a candidate already in the table (1503), but a
    // stranger with such a text is not added (1510). The last row has a score but no exam number
    // and is passed over.
    const QString path = xls({QStringLiteral("考号"), QStringLiteral("班级"), QStringLiteral("得分")},
                             {{"1501", "01", 12.5},
                              {"1502", "09", 7}, // another class: a new record without name, keeping class 09
                              {"1503", "02", "absent"},
                              {"1509", "03", 8}, // in the name library: the new record is named
                              {"1510", "03", "缺考"},
                              {"", "01", 3}});
    // In the second round the records added for 1502/09 and 1509/03 are already there, so they
    // must be matched and not added once more. scores() fails on a doubled key.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round); // importing twice gives the same table
        SubjectiveImport import(dir.path(), path, cjPath(), prompter);
        ASSERT_TRUE(import.load());
        import.mapping().mapDirect(prompter, {0}, subjective::kTargetKh);
        import.mapping().mapDirect(prompter, {1}, subjective::kTargetBjdm);
        import.mapping().mapDirect(prompter, {2}, subjective::kTargetZgf);
        prompter.expectMessage(kDone, 64, kTitle);
        ASSERT_TRUE(import.importRows());
        EXPECT_EQ(scores(), (QMap<QString, QString>{{"1501/01", QStringLiteral("12.5 52.5 甲")},
                                                    {"1502/01", QStringLiteral("0.0 50.0 乙")},
                                                    {"1503/02", QStringLiteral("0.0 60.0 丙")},
                                                    {"1502/09", "7.0 7.0 "},
                                                    {"1509/03", QStringLiteral("8.0 8.0 庚")}}));
    }
}

TEST_F(SubjectiveTest, WithoutAClassColumnTheExamNumberAloneMatches)
{
    // The two candidates are in different classes and both must be found. The sheet's third column
    // is not mapped, so x and y must not replace the names 甲 and 乙.
    writeScores({{"1501", QStringLiteral("甲"), "01", 40}, {"1502", QStringLiteral("乙"), "02", 50}});
    const QString path = xls({"kh", "zgf", "name"}, {{"1501", 20, "x"}, {"1502", 30, "y"}});
    SubjectiveImport import(dir.path(), path, cjPath(), prompter);
    ASSERT_TRUE(import.load());
    import.mapping().mapDirect(prompter, {0}, subjective::kTargetKh);
    import.mapping().mapDirect(prompter, {1}, subjective::kTargetZgf);
    prompter.expectMessage(kDone, 64, kTitle);
    ASSERT_TRUE(import.importRows());
    EXPECT_EQ(scores(), (QMap<QString, QString>{{"1501/01", QStringLiteral("20.0 60.0 甲")},
                                                {"1502/02", QStringLiteral("30.0 80.0 乙")}}));

    // A mapping without the subjective score sets 0 on every match.
    SubjectiveImport noScore(dir.path(), path, cjPath(), prompter);
    ASSERT_TRUE(noScore.load());
    noScore.mapping().mapDirect(prompter, {0}, subjective::kTargetKh);
    prompter.expectMessage(kDone, 64, kTitle);
    ASSERT_TRUE(noScore.importRows());
    // The scores 20 and 30 of the first import are overwritten by 0 and the totals follow, back to
    // 40 and 50.
    EXPECT_EQ(scores(), (QMap<QString, QString>{{"1501/01", QStringLiteral("0.0 40.0 甲")},
                                                {"1502/02", QStringLiteral("0.0 50.0 乙")}}));
}

// A table LibreOffice saved (no code-page mark, text in UTF-8) matches by its Chinese class
// codes as the same table in GBK does, and a new record keeps the class code readable.
TEST_F(SubjectiveTest, ATableSourceInUtf8WithoutCodePageMarkMatchesItsChineseClasses)
{
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "GBK");
        // Each round begins with a new table, otherwise the record added for 1502 in the first
        // round would already be there in the second.
        writeScores({{"1501", QStringLiteral("甲"), QStringLiteral("高一1"), 40}});
        const QString path = dir.file(utf8 ? "lo.dbf" : "gbk.dbf");
        {
            // The inner block ends the life of the table object before the header is changed
            // below, so the two do not work on the file at the same time.
            auto t = dbf::Table::create(path, {dbf::Field::character("KH", 10), dbf::Field::character("BJ", 10),
                                               dbf::Field::numeric("DF", 5, 1)});
            ASSERT_TRUE(t);
            for (const auto &[kh, bj, df] : {std::tuple{"1501", QStringLiteral("高一1"), 12.5},
                                             std::tuple{"1502", QStringLiteral("高一2"), 8.0}}) {
                dbf::Record rec = t->blankRecord();
                // The bytes are encoded here and stored as they are. 高一1 takes 7 bytes in UTF-8
                // and 5 in GBK, so both fit the field of 10.
                const QByteArray code = utf8 ? bj.toUtf8() : textcodec::toGbk(bj);
                ASSERT_TRUE(rec.setText("KH", kh) && rec.setText("BJ", code) &&
                            rec.setNumber("DF", Fixed::fromDouble(df, 1)) && t->appendRecord(rec));
            }
        }
        QFile f(path);
        // Byte 29 of a DBF header holds the code-page mark, and 0 means none. It is cleared in
        // both rounds, so the encoding can only be told from the text itself. The length must be
        // given, because "\0" taken as a C string is empty.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(29) && f.write("\0", 1) == 1);
        f.close();
        SubjectiveImport import(dir.path(), path, cjPath(), prompter);
        ASSERT_TRUE(import.load());
        import.mapping().mapDirect(prompter, {0}, subjective::kTargetKh);
        import.mapping().mapDirect(prompter, {1}, subjective::kTargetBjdm);
        import.mapping().mapDirect(prompter, {2}, subjective::kTargetZgf);
        prompter.expectMessage(kDone, 64, kTitle);
        ASSERT_TRUE(import.importRows());
        // Matching by class gives 40 + 12.5 = 52.5 for 1501. 1502 is new, has no name, and its
        // class must read back as 高一2 in both encodings.
        EXPECT_EQ(scores(), (QMap<QString, QString>{{QStringLiteral("1501/高一1"), QStringLiteral("12.5 52.5 甲")},
                                                    {QStringLiteral("1502/高一2"), "8.0 8.0 "}}));
    }
}

TEST_F(SubjectiveTest, FixedValuesAndTheCutOfTheImportTexts)
{
    // The two exam numbers are what the fixed value and the sheet's text make together: XY with
    // abcdefg, and abXYZ with cdefg.
    writeScores({{"XYabcdefg", "a", "", 1}, {"abXYZcdefg", "b", "", 2}});
    const QString path = xls({"kh", "zgf"}, {{"abcdefg", 5}, {"cdefg", 6}});
    struct Case {
        QString value;
        int position;
        QString expected;
    };
    // Position 1 puts the fixed value in front of the text. XY finds candidate a, 1 + 5 = 6; abXYZ
    // finds candidate b, 2 + 6 = 8.
    for (const Case &c : {Case{"XY", 1, "5.0 6.0 a"}, Case{"abXYZ", 1, "6.0 8.0 b"}}) {
        SubjectiveImport import(dir.path(), path, cjPath(), prompter);
        ASSERT_TRUE(import.load());
        import.mapping().mapFixed(prompter, {0}, subjective::kTargetKh, c.value, c.position);
        import.mapping().mapDirect(prompter, {1}, subjective::kTargetZgf);
        prompter.expectMessage(kDone, 64, kTitle);
        ASSERT_TRUE(import.importRows());
        // Only one of the two sheet rows meets its candidate in each round, so the test looks for
        // that one result and not at the whole table.
        EXPECT_TRUE(scores().values().contains(c.expected)) << c.value.toStdString();
    }
}

TEST_F(SubjectiveTest, BadInputLeavesTheScoreTableAsItWas)
{
    writeScores({{"1501", QStringLiteral("甲"), "01", 40}});
    // The file is compared byte for byte, so even a rewrite with the same scores but other bytes
    // would be noticed.
    const QByteArray before = testsupport::readAll(cjPath());
    // The good row stands before the bad one: if rows were written as they are read, 1501 would
    // already have its 5 when 123456 is refused.
    const QString big = xls({"kh", "zgf"}, {{"1501", 5}, {"1502", 123456}});
    SubjectiveImport import(dir.path(), big, cjPath(), prompter);
    ASSERT_TRUE(import.load());
    // One import object is refused three times, each time a step further: nothing mapped, then the
    // score without the exam number, then both mapped but a value out of range. A refused run must
    // leave the mapping usable for the next.
    prompter.expectMessage(QStringLiteral("请选择对应的导入字段"), 64, kTitle);
    EXPECT_FALSE(import.importRows());
    import.mapping().mapDirect(prompter, {1}, subjective::kTargetZgf);
    prompter.expectMessage(registry::msg::kNoExamNumber, 64, kTitle);
    EXPECT_FALSE(import.importRows());
    import.mapping().mapDirect(prompter, {0}, subjective::kTargetKh);
    // The row is counted as in the sheet, where the titles are row 1, so the second data row is
    // row 3.
    prompter.expectMessage(QStringLiteral("源文件第3行的主观分“123456”超出成绩库的范围，没有导入任何记录"),
                           64, kTitle);
    EXPECT_FALSE(import.importRows());
    EXPECT_EQ(testsupport::readAll(cjPath()), before);

    QFile damaged(dir.file("damaged.dbf"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Begins with the byte of a plain DBF table, but the rest makes no usable header, so the file
    // is turned down on reading and not by its name.
    damaged.write(QByteArray(40, '\x03'));
    damaged.close();
    // Records what is shown in place of expecting an exact text, since only the beginning of this
    // message is fixed here.
    fixtures::RecordingPrompter p;
    SubjectiveImport bad(dir.path(), dir.file("damaged.dbf"), cjPath(), p);
    EXPECT_FALSE(bad.load());
    ASSERT_EQ(p.messages.size(), 1);
    EXPECT_TRUE(p.messages[0].startsWith(QStringLiteral("无法读取源文件")));
    EXPECT_EQ(testsupport::readAll(cjPath()), before);
}

// A name library that cannot be read is said, and nothing is built on it: no nameless score
// table, no import that adds candidates without their names, and only "关  闭" is of use.
TEST_F(SubjectiveTest, ADamagedNameLibraryIsSaidAndNothingIsBuiltOnIt)
{
    // All rounds share the fixture's folder, so the score table and the name library are set up
    // anew for each kind of damage.
    for (const testsupport::Damage d : testsupport::kDamages) {
        SCOPED_TRACE(testsupport::damageName(d));
        // Without a score table the screen has to build one, which is the moment it needs the name
        // library.
        QFile::remove(cjPath());
        fixtures::writeLibrary(dir.path(), {{"1501", QStringLiteral("甲"), "01"}, {"1502", QStringLiteral("乙"), "01"}});
        const QString xmkPath = examdata::dataPath(dir.path(), "xmk.dbf");
        ASSERT_TRUE(testsupport::damageTable(xmkPath, d));
        QString why;
        // Opening the damaged library directly gives the reason that the expected message is made
        // from, so the test does not repeat its wording for each kind of damage.
        ASSERT_FALSE(dbf::Table::open(xmkPath, &why));
        const QString said = examdata::NameLibrary::unreadableMessage(why);
        {
            ui::ScriptedPrompter p;
            SubjectiveScore screen(dir.path(), p);
            p.expectMessage(said, 16, QStringLiteral("错误"));
            EXPECT_FALSE(screen.open());
            EXPECT_TRUE(screen.unreadable());
            EXPECT_FALSE(screen.ready());
            EXPECT_FALSE(screen.editable());
            EXPECT_EQ(screen.table(), nullptr);
            // The score table is made all the same, but with no records: the names are missing, so
            // nobody is listed. The screen gives out no table and is neither ready nor editable.
            auto cj = dbf::Table::open(cjPath());
            ASSERT_TRUE(cj);
            EXPECT_EQ(cj->recordCount(), 0);
        }

        // Replaces the empty table the screen has just made, so the import has a candidate to
        // match.
        writeScores({{"1501", QStringLiteral("甲"), "01", 40}});
        const QByteArray before = testsupport::readAll(cjPath());
        // 1501 is in the score table and could be matched without the library, but 1502 is a
        // stranger whose name would have to come from it. The whole import is refused, so 1501
        // does not get its 12.5 either.
        const QString path = xls({QStringLiteral("考号"), QStringLiteral("班级"), QStringLiteral("得分")},
                                 {{"1501", "01", 12.5}, {"1502", "01", 7}});
        ui::ScriptedPrompter p;
        SubjectiveImport import(dir.path(), path, cjPath(), p);
        ASSERT_TRUE(import.load());
        import.mapping().mapDirect(p, {0}, subjective::kTargetKh);
        import.mapping().mapDirect(p, {1}, subjective::kTargetBjdm);
        import.mapping().mapDirect(p, {2}, subjective::kTargetZgf);
        p.expectMessage(QStringLiteral("成绩库没有改变，导入失败：") + said, 16, QStringLiteral("错误"));
        EXPECT_FALSE(import.importRows());
        // The message says the score table has not changed; the byte comparison holds the import
        // to that.
        EXPECT_EQ(testsupport::readAll(cjPath()), before);
    }
}
