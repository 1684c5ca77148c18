// Score bands and echelon lists: the band model, the checks, the tables and exports the Score
// Band dialog writes, and the print-outs of the demo subject read back with pdftotext.
#include "reports/bands/scoreband.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "demosubject.h"
#include "oracles.h"
#include "report/sink.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using reports::BandLimits;
using reports::ScoreBandScreen;
using textcodec::Fixed;
using ui::ScriptedPrompter;

namespace {

const QString kInfo = QStringLiteral("提示信息");
const QString kWarning = QStringLiteral("警告信息");

// Totals are built with one decimal, so 9.9 and 10 stay exact neighbours on the two sides of a
// band edge and no binary rounding can move a pupil into another band.
Fixed score(double v) { return Fixed::fromDouble(v, 1); }

TEST(BandModel, BandsLabelsAndBoundaries)
{
    struct Case {
        // The initialiser order is upper, lower, width, so {100, 10, 15} is 10 to 100 in steps of
        // 15. The trace message of the test below prints the lower limit first.
        BandLimits limits;
        int n;
        std::map<int, QString> xm, kk; // 1-based elements
        QStringList echelon;           // rows 1 .. n + 2
        QList<std::pair<double, int>> scores;
    };
    // An uneven division rounds up and leaves the last inner band narrower: 0 to 100 by 15 gives 7
    // bands, the seventh being 90--100. With one band below and one above, 90 by 5 gives 18 + 2 =
    // 20, which fills every label. Where fewer bands are in use, the spare short labels are blank
    // while the spare long ones read 分数段 and their number.
    const QList<Case> cases = {
        {{100, 10, 10},
         9,
         {{1, "10下"}, {2, "10--20"}, {10, "90--100"}, {11, "100以上"}, {12, ""}, {20, ""}},
         {{1, "分10以下"}, {2, "分10至20"}, {10, "分90至100"}, {11, "分100以上"}, {12, "分数段12"}, {20, "分数段20"}},
         {},
         {{9.9, 0}, {10, 1}, {19.9, 1}, {20, 2}, {89.5, 8}, {99.9, 9}, {100, 10}, {150, 10}, {0, 0}}},
        {{100, 0, 15},
         7,
         {{1, "0下"}, {2, "0--15"}, {7, "75--90"}, {8, "90--100"}, {9, "100以上"}, {10, ""}},
         {{1, "分0以下"}, {7, "分75至90"}, {8, "分90至100"}, {9, "分100以上"}, {10, "分数段10"}},
         {"  0以下", "  0-- 14", " 15-- 29", " 30-- 44", " 45-- 59", " 60-- 74", " 75-- 89", " 90-- 99", "100以上"},
         {{0, 1}, {14.9, 1}, {15, 2}, {89.9, 6}, {90, 7}, {99.5, 7}, {100, 8}}},
        {{90, 0, 5}, 18, {{19, "85--90"}, {20, "90以上"}}, {{20, "分90以上"}}, {}, {{89.9, 18}, {90, 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limits.lower << "/" << c.limits.upper << "/" << c.limits.width);
        EXPECT_EQ(c.limits.innerBands(), c.n);
        const QStringList xm = c.limits.shortLabels();
        const QStringList kk = c.limits.longLabels();
        ASSERT_EQ(xm.size(), 20);
        ASSERT_EQ(kk.size(), 20);
        // Only the listed elements are compared. The keys count from 1 and the lists from 0, hence
        // k - 1.
        for (const auto &[k, text] : c.xm)
            EXPECT_EQ(xm[k - 1], text) << "xm " << k;
        for (const auto &[k, text] : c.kk)
            EXPECT_EQ(kk[k - 1], text) << "kk " << k;
        // Echelon labels count rows from 1 and name the last whole mark of a band, so 0 to 15
        // reads 0-- 14, although 14.9 belongs to it too. Cases with an empty list skip this loop.
        for (int row = 1; row <= c.echelon.size(); ++row)
            EXPECT_EQ(textcodec::fromGbk(c.limits.echelonLabel(row)), c.echelon[row - 1])
                << "row " << row;
        // bandOf counts from 0, which is below the lower limit, up to n + 1, which is at or above
        // the upper one. A score on an edge goes to the higher band: with 10 to 100 by 10, 19.9
        // gives 1 and 20 gives 2.
        for (const auto &[value, band] : c.scores)
            EXPECT_EQ(c.limits.bandOf(score(value)), band) << value;
    }
}

TEST(BandModel, ChecksInOrder)
{
    struct Case {
        BandLimits limits;
        bool byClass, chosen;
        QString text; // empty: accepted
        int style;
    };
    // Each of the first four rows mends the fault the row before it reported and leaves the later
    // ones in, so the text returned proves the order of the checks. {50, 50, 1} passes the test
    // for lower above upper, because equal limits are not greater, and then fails because a width
    // of 1 is not below a difference of 0. A width of 89 is the largest that 10 to 100 accepts.
    const QList<Case> cases = {
        {{0, -1, 0}, true, false, QStringLiteral("请您选择您要统计的班级。"), 48},
        {{0, -1, 0}, false, false, QStringLiteral("上限值不能为负或为零！"), 16},
        {{100, -1, 0}, false, false, QStringLiteral("下限值不能小于零！"), 16},
        {{100, 10, 0}, false, false, QStringLiteral("段距不能小于或等于零！"), 16},
        {{10, 20, 5}, false, false, QStringLiteral("分数的下限值不能大于上限值！"), 16},
        {{100, 10, 90}, false, false, QStringLiteral("段距不能大于或等于上限和下限的差！"), 16},
        {{50, 50, 1}, false, false, QStringLiteral("段距不能大于或等于上限和下限的差！"), 16},
        {{100, 10, 89}, true, true, QString(), 0},
    };
    for (const Case &c : cases) {
        const auto r = reports::checkLimits(c.limits, c.byClass, c.chosen);
        // An accepted case must return no message at all, and there is then nothing to dereference
        // for the checks further down.
        if (c.text.isEmpty()) {
            EXPECT_FALSE(r) << r->text.toStdString();
            continue;
        }
        ASSERT_TRUE(r) << c.text.toStdString();
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->style, c.style);
        // The title follows the style: the missing class is a notice with style 48, while a wrong
        // limit is a warning with style 16.
        EXPECT_EQ(r->title, c.style == 48 ? kInfo : kWarning);
    }
}

TEST(BandModel, EchelonLayoutsByPaperAndClassCount)
{
    // The first argument is the paper position and the second the class count. A4 takes 4 classes
    // a sheet, so 7 classes need two sheets and 8 slots, the last one unused.
    EXPECT_EQ(reports::echelonSlots(2, 7), 8);
    EXPECT_EQ(reports::echelonLayouts(2, 7), (QStringList{"a4td4", "a4td8"}));
    // B5 takes 3 classes a sheet, and the six sheets up to td18 are one class short of 19. The
    // seventh layout ends at 20 and not 21, since 20 slots is the limit on any paper.
    EXPECT_EQ(reports::echelonLayouts(1, 19), (QStringList{"b5td3", "b5td6", "b5td9", "b5td12", "b5td15", "b5td18", "b5td20"}));
    EXPECT_EQ(reports::echelonLayouts(3, 6), (QStringList{"a3td6"}));
    EXPECT_EQ(reports::echelonLayouts(4, 11), (QStringList{"b4td5", "b4td10", "b4td15"}));
    EXPECT_EQ(reports::echelonSlots(5, 20), 20);
    // Too many classes give 0 slots and an empty layout list, not a partial one.
    EXPECT_EQ(reports::echelonSlots(5, 21), 0);
    EXPECT_TRUE(reports::echelonLayouts(2, 21).isEmpty());
}

TEST(BandModel, EchelonLineHasFixedColumns)
{
    const QByteArray name = textcodec::toGbk(QStringLiteral("张三"));
    // The columns are counted in GBK bytes: rank 6, score 8, two spaces, name 8, year rank 6 and a
    // carriage return, 31 in all. 张三 takes 4 bytes and is padded by 4, which together with the 4
    // blanks before 12 makes the eight spaces seen here.
    EXPECT_EQ(reports::echelonLine(3, score(89.5), name, 8, 12), QByteArray("     3    89.5  ") + name + "        12\r");
    EXPECT_EQ(reports::echelonLine(10, score(100), "", 8, 100).size(), 31);
}

// A program folder with csk, mrz and a cj of the given totals by class; xmk when names are given.
class BandFolder {
public:
    struct Pupil {
        QByteArray kh, bjdm;
        double zcj;
        QByteArray xm; // name in cj
    };

    // Builds the tables a screen needs before it can open. Without csk the screen must ask for the
    // settings first. The default paper, 2, is A4, which is why the prints in these tests carry a4
    // names unless a test changes the paper.
    explicit BandFolder(const QList<Pupil> &pupils, bool withCsk = true, int paper = 2)
    {
        QDir().mkpath(m_dir.file("data"));
        if (withCsk)
            examdata::openOrCreateCsk(data("csk.dbf"));
        // A created table has no records, so the one settings record has to be appended before its
        // dtz can be set.
        auto mrz = dbf::Table::create(data("mrz.dbf"), examdata::mrzFields());
        mrz->append();
        mrz->setNumber(1, "dtz", Fixed::fromInt(paper));
        auto cj = dbf::Table::create(data("cj.dbf"), examdata::cjFields(10, 1));
        for (const Pupil &p : pupils) {
            const int r = cj->append();
            cj->setText(r, "kh", p.kh);
            cj->setText(r, "bjdm", p.bjdm);
            cj->setText(r, "xm", p.xm);
            cj->setNumber(r, "zcj", score(p.zcj));
        }
    }
    // A name library with every pupil in it, all called the same.
    void nameEveryPupil(const QList<Pupil> &pupils) const
    {
        auto xmk = dbf::Table::create(data("xmk.dbf"), examdata::xmkFields());
        for (const Pupil &p : pupils) {
            const int r = xmk->append();
            xmk->setText(r, "kh", p.kh);
            // This differs from every name the tests put into cj, so a name copied over from the
            // library can be told from the one that was there before.
            xmk->setText(r, "xm", "name");
        }
    }
    QString dir() const { return m_dir.path(); }
    // An empty name gives the data folder itself, which the kill test uses to list what is left in
    // it.
    QString data(const QString &name) const { return m_dir.file(QStringLiteral("data/") + name); }
    QString file(const QString &name) const { return m_dir.file(name); }

private:
    testsupport::ScratchDir m_dir;
};

class ScoreBandScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));
    }
    // The files are numbered with leading zeros, so sorting by name is also the order of printing
    // and the last entry is the newest print.
    QStringList prints() const { return QDir(m_prints.path()).entryList({"*.pdf"}, QDir::Files, QDir::Name); }
    QString print(const QString &name) const { return QDir(m_prints.path()).filePath(name); }

    // Must stay declared before m_sink, which takes its path: members are built in declaration
    // order. The folder lies apart from the program folder, so prints never show up when a test
    // compares that folder before and after.
    testsupport::ScratchDir m_prints;
    // Every preview a numbered PDF file in m_prints.
    report::FolderSink m_sink{m_prints.path()};
};

TEST_F(ScoreBandScreenTest, OpeningReportsMissingTables)
{
    {
        // cj exists here but is empty, and still the settings message is the one expected, so csk
        // is looked at before the scores.
        BandFolder f({}, false);
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("请先做参数设置"), 64, kInfo);
        ScoreBandScreen screen(f.dir(), prompter);
        screen.setSink(m_sink);
        screen.open();
        EXPECT_TRUE(screen.classes().isEmpty());
    }
    {
        BandFolder f({});
        QFile::remove(f.data("cj.dbf"));
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("该成绩库不存在"), 64, kInfo);
        ScoreBandScreen screen(f.dir(), prompter);
        screen.setSink(m_sink);
        screen.open();
        EXPECT_FALSE(screen.printsEnabled());
    }
    {
        BandFolder f({});
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("成绩库中无数据"), 64, kInfo);
        ScoreBandScreen screen(f.dir(), prompter);
        screen.setSink(m_sink);
        screen.open();
        // An empty cj leaves the print buttons on, unlike a missing one. Each print then refuses
        // by itself with its own message, which is why one is queued before each call.
        EXPECT_TRUE(screen.printsEnabled());
        prompter.expectMessage(QStringLiteral("数据库中没有数据"), 64, kInfo);
        EXPECT_FALSE(screen.bandPrint());
        prompter.expectMessage(QStringLiteral("数据库中没有数据"), 64, kInfo);
        EXPECT_FALSE(screen.echelonPrint());
    }
}

// 5,000 random totals in five classes: the export's cells against a plain count, blanks where no
// pupil is in a band, and the total row.
TEST_F(ScoreBandScreenTest, RandomTotalsCountedAsAPlainRecount)
{
    // The fixed seed makes a failing run repeatable. The distributions may map the same numbers
    // differently in another standard library, so nothing below relies on particular totals.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> tenths(0, 1200);
    std::uniform_int_distribution<int> klass(1, 5);
    QList<BandFolder::Pupil> pupils;
    for (int i = 0; i < 5000; ++i) {
        // Few low scores, so that some cells stay empty.
        int t = tenths(rng);
        // i % 7 is nonzero for six pupils in seven, and these are lifted: 12.3 becomes 42.3. The
        // seventh keeps its low score, so the bands under 30 are thin but not ruled out.
        if (t < 300 && i % 7)
            t += 300;
        pupils.append({QByteArray::number(10000 + i), QByteArray::number(klass(rng)), t / 10.0, "x"});
    }
    BandFolder f(pupils);
    ScriptedPrompter prompter;
    ScoreBandScreen screen(f.dir(), prompter);
    screen.setSink(m_sink);
    screen.open();
    ASSERT_EQ(screen.classes(), (QStringList{"1", "2", "3", "4", "5"}));
    // limits() hands out the screen's own limits to be changed in place. 10 to 100 by 15 gives 6
    // inner bands, so 8 columns carry counts.
    screen.limits() = {100, 10, 15};
    const QString xls = f.file("bands.xls");
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("分数段统计表"), QStringLiteral("XLS"), xls);
    ASSERT_TRUE(screen.bandPrint()) << screen.lastError().toStdString();
    // The counts pass through a work table, which must be gone once the print is done.
    EXPECT_FALSE(QFile::exists(screen.tjkPath()));
    EXPECT_EQ(prints(), QStringList{"0001-a4fsdz.pdf"});

    // The plain recount: band edges L, L+W, ..., U.
    const QList<double> edges{10, 25, 40, 55, 70, 85, 100};
    // Counts the edges at or below the score without calling the band model, so a fault there
    // cannot hide in the expected values: 9.9 gives 0, 10 gives 1 and 100 gives 7.
    auto band = [&](double s) {
        int b = 0;
        while (b < edges.size() && s >= edges[b])
            ++b;
        return b;
    };
    std::map<QString, QList<int>> expected;
    for (const BandFolder::Pupil &p : pupils) {
        QList<int> &row = expected[QString::fromLatin1(p.bjdm)];
        // The first pupil of a class grows the row to eight zeros; for later ones the size is
        // already right and the counts stay.
        row.resize(8);
        ++row[band(p.zcj)];
        QList<int> &total = expected[QStringLiteral("计")];
        total.resize(8);
        ++total[band(p.zcj)];
    }
    const QJsonArray rows = testsupport::xlrdRows(xls);
    // Headings, five classes and the total. The headings always name twenty bands, used or not, so
    // column 20 has one although only eight bands exist here.
    ASSERT_EQ(rows.size(), 7);
    const QJsonArray head = rows[0].toArray();
    EXPECT_EQ(head[0].toString(), QStringLiteral("班级代码"));
    EXPECT_EQ(head[1].toString(), QStringLiteral("分10以下"));
    EXPECT_EQ(head[8].toString(), QStringLiteral("分100以上"));
    EXPECT_EQ(head[20].toString(), QStringLiteral("分数段20"));
    const QString text = testsupport::pdfText(print("0001-a4fsdz.pdf"));
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        const QString code = row[0].toString();
        SCOPED_TRACE(code.toStdString());
        ASSERT_TRUE(expected.count(code));
        QStringList printed{code};
        for (int b = 0; b < 8; ++b) {
            const int want = expected[code][b];
            // Column 0 is the class code, so band b sits in column b + 1. A row that ends early
            // counts as blank from there on.
            const QString cell = b + 1 < row.size() ? row[b + 1].toString() : QString();
            EXPECT_EQ(cell, want ? QString::number(want) : QString()) << "band " << b;
            if (want)
                printed << QString::number(want);
        }
        // The printed row shows the same counts in the same order.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(?m)^\\s*") + printed.join(QStringLiteral("\\s+")) +
                                                     QStringLiteral("\\s*$"))))
            << text.toStdString();
    }
    EXPECT_EQ(rows[6].toArray()[0].toString(), QStringLiteral("计"));
}

TEST_F(ScoreBandScreenTest, ByClassOneRowAndTheLimitsOfTwentyBands)
{
    BandFolder f({{"1", "1", 5, "a"}, {"2", "1", 20, "b"}, {"3", "2", 100, "c"}, {"4", "2", 55.5, "d"}});
    const QByteArray before = testsupport::readAll(f.data("cj.dbf"));
    ScriptedPrompter prompter;
    ScoreBandScreen screen(f.dir(), prompter);
    screen.setSink(m_sink);
    screen.open();

    screen.setByClass(true);
    prompter.expectMessage(QStringLiteral("请您选择您要统计的班级。"), 48, kInfo);
    EXPECT_FALSE(screen.bandPrint());
    // The index counts from 0 in the sorted class list, so 1 picks class 2.
    screen.chooseClass(1);
    EXPECT_EQ(screen.title(), QStringLiteral("2班分数段统计表"));
    const QString xls = f.file("class2.xls");
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("2班分数段统计表"), QStringLiteral("XLS"), xls);
    ASSERT_TRUE(screen.bandPrint()) << screen.lastError().toStdString();
    const QJsonArray rows = testsupport::xlrdRows(xls);
    ASSERT_EQ(rows.size(), 2); // headings and class 2, no total
    EXPECT_EQ(rows[1].toArray()[0].toString(), QStringLiteral("2"));
    // No limits were set in this test, so the columns rest on the ones the screen starts with, 10
    // to 100 by 10. 55.5 is in band 5, hence column 6, and 100 is in band 10, hence column 11.
    EXPECT_EQ(rows[1].toArray()[6].toString(), QStringLiteral("1")); // 55.5 in 50..60
    EXPECT_EQ(rows[1].toArray()[11].toString(), QStringLiteral("1")); // 100 and above
    EXPECT_EQ(rows[1].toArray()[1].toString(), QString());

    screen.setByClass(false);
    EXPECT_EQ(screen.title(), QStringLiteral("分数段统计表"));
    // 20 bands print; 21 are refused, and so is a paper not chosen, before anything is written.
    screen.limits() = {90, 0, 5};
    screen.setLandscape(true);
    screen.setCopies(2);
    // Each copy offers its own export, so two are queued. The empty path stands for a person who
    // declines to save; the print goes on and still succeeds.
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("分数段统计表"), QStringLiteral("XLS"), {});
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("分数段统计表"), QStringLiteral("XLS"), {});
    ASSERT_TRUE(screen.bandPrint()) << screen.lastError().toStdString();
    // 95 by 5 is 19 inner bands, 21 with the two ends, one more than the table has columns for.
    screen.limits() = {95, 0, 5};
    prompter.expectMessage(QStringLiteral("划分的分数段太多,请分段统计"), 64, kInfo);
    EXPECT_FALSE(screen.bandPrint());
    screen.limits() = {90, 0, 5};
    screen.paper().setPosition(0);
    prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, kInfo);
    EXPECT_FALSE(screen.bandPrint());
    // One upright print for class 2 and two landscape copies. The refused calls added no file.
    EXPECT_EQ(prints(), (QStringList{"0001-a4fsdz.pdf", "0002-a4fsdh.pdf", "0003-a4fsdh.pdf"}));
    const QString text = testsupport::pdfText(print("0002-a4fsdh.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("85--90"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("90以上")));
    EXPECT_EQ(testsupport::readAll(f.data("cj.dbf")), before);

    screen.limits() = {100, 20, 10};
    // Leaving the field has its own check, apart from the one made when printing: the text has no
    // exclamation mark, the style is 48 instead of 16 and the title is shorter. The message is
    // queued first because leaveLower shows it at once.
    prompter.expectMessage(QStringLiteral("分数的下限值不能大于上限值"), 48, QStringLiteral("警告"));
    screen.limits().lower = 120;
    screen.leaveLower();
}

// Seven classes on A4: two layouts, slot 8 blank; every row's cells as tall as its fullest one.
TEST_F(ScoreBandScreenTest, EchelonOfSevenClassesOnA4)
{
    // Class k: 30 + 3k, 50 + 3k, 70 + 3k; class 3 also 85 and 95.5 (the best of the year).
    QList<BandFolder::Pupil> pupils;
    for (int k = 1; k <= 7; ++k)
        for (int i = 0; i < 3; ++i)
            pupils.append({QByteArray::number(k * 100 + i), QByteArray::number(k), 30.0 + k * 3 + i * 20, "old"});
    // 85 is also the total of pupil 502 (30 + 15 + 40), which gives the year ranking a tie across
    // two classes.
    pupils.append({"998", "3", 85, "old"});
    pupils.append({"999", "3", 95.5, "old"}); // not in the name library
    BandFolder f(pupils);
    {
        auto xmk = dbf::Table::create(f.data("xmk.dbf"), examdata::xmkFields());
        for (const BandFolder::Pupil &p : pupils) {
            // cj already holds the name "old" for this pupil. Leaving it out of the library shows
            // that an unknown pupil's name is cleared, not kept.
            if (p.kh == "999")
                continue;
            const int r = xmk->append();
            xmk->setText(r, "kh", p.kh);
            // Nine bytes for 998: cut to cj's eight at a character boundary.
            xmk->setText(r, "xm", textcodec::toGbk(p.kh == "998" ? QStringLiteral("甲乙丙丁x")
                                                                 : QStringLiteral("学生%1").arg(QString::fromLatin1(p.kh))));
        }
    }
    ScriptedPrompter prompter;
    ScoreBandScreen screen(f.dir(), prompter);
    screen.setSink(m_sink);
    screen.open();
    screen.limits() = {100, 40, 20}; // bands: <40, 40-59, 60-79, 80-99, >=100
    ASSERT_TRUE(screen.echelonPrint()) << screen.lastError().toStdString();
    EXPECT_EQ(prints(), (QStringList{"0001-a4td4.pdf", "0002-a4td8.pdf"}));

    auto cj = dbf::Table::open(f.data("cj.dbf"));
    ASSERT_TRUE(cj);
    std::map<QByteArray, int> recOf;
    // Records count from 1 and text fields come back padded, so the numbers are trimmed to serve
    // as keys.
    for (int r = 1; r <= cj->recordCount(); ++r)
        recOf[textcodec::trimmed(cj->text(r, "kh"))] = r;
    EXPECT_EQ(cj->string(recOf["101"], "xm"), QStringLiteral("学生101"));
    EXPECT_EQ(cj->string(recOf["998"], "xm"), QStringLiteral("甲乙丙丁"));
    EXPECT_EQ(cj->text(recOf["999"], "xm").trimmed(), QByteArray());
    EXPECT_EQ(cj->numberOr0(recOf["999"], "bjmc").raw, 1);
    EXPECT_EQ(cj->numberOr0(recOf["999"], "njmc").raw, 1);
    EXPECT_EQ(cj->numberOr0(recOf["998"], "njmc").raw, 4); // 91, 88, then 85 shared with class 5
    EXPECT_EQ(cj->numberOr0(recOf["102"], "bjmc").raw, 1);

    auto tdd = dbf::Table::open(screen.tddPath());
    ASSERT_TRUE(tdd);
    ASSERT_EQ(tdd->recordCount(), 5);
    // The fields run to the slots of the last sheet, 8, and not to the 7 classes, because layout
    // a4td8 refers to slot 8 too. There is no ninth, so the width follows the paper and the class
    // count.
    EXPECT_TRUE(tdd->hasField("nr07"));
    ASSERT_TRUE(tdd->hasField("fsd08"));
    ASSERT_TRUE(tdd->hasField("nr08"));
    EXPECT_FALSE(tdd->hasField("nr09"));
    for (int r = 1; r <= 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(tdd->numberOr0(r, "dd").raw, r);
        EXPECT_EQ(tdd->text(r, "fsd08").trimmed(), QByteArray());
        EXPECT_TRUE(tdd->memo(r, "nr08").isEmpty());
        // Every cell of the row holds as many lines as the fullest one.
        for (int k = 2; k <= 7; ++k)
            EXPECT_EQ(tdd->memo(r, "nr0" + QByteArray::number(k)).count('\r'), tdd->memo(r, "nr01").count('\r'))
                << "class " << k;
    }
    EXPECT_EQ(textcodec::fromGbk(tdd->text(1, "fsd")), QStringLiteral(" 40以下"));
    EXPECT_EQ(textcodec::fromGbk(tdd->text(4, "fsd")), QStringLiteral(" 80-- 99"));
    EXPECT_EQ(textcodec::fromGbk(tdd->text(5, "fsd")), QStringLiteral("100以上"));
    // Row 4 (80..99) holds 85 and 95.5 of class 3, the lower first; the other classes have two
    // empty lines there.
    const QByteArray row4class3 = tdd->memo(4, "nr03");
    // The class rank comes first and the year rank last. Pupil 999 has no name, so ten blanks
    // stand between score and rank, and the columns still line up.
    EXPECT_EQ(row4class3, QByteArray("     2    85.0  ") + textcodec::toGbk(QStringLiteral("甲乙丙丁")) +
                              "     4\r     1    95.5          " + "     1\r");
    // Class 2 tops out at 76 and has nobody in this band. It gets two bare line ends to match the
    // two pupils of class 3, which keeps the cells of the row equally tall.
    EXPECT_EQ(tdd->memo(4, "nr02"), QByteArray(2, '\r'));
    // 学生102 is 7 bytes in GBK, so one blank fills the name to 8. The year rank is read back from
    // cj, which ties the printed line to the stored rank.
    EXPECT_EQ(tdd->memo(3, "nr01"), QByteArray("     1    73.0  ") + textcodec::toGbk(QStringLiteral("学生102")) +
                                        QByteArray(" ") + QByteArray::number(cj->numberOr0(recOf["102"], "njmc").raw).rightJustified(6, ' ') + "\r");

    const QString first = testsupport::pdfText(print("0001-a4td4.pdf"));
    const QString second = testsupport::pdfText(print("0002-a4td8.pdf"));
    // pdftotext may put spaces between the characters of a name, so the patterns allow them. Class
    // 7 belongs to slots 5 to 8, so its pupil may appear on the second sheet only.
    const QRegularExpression pupil701(QStringLiteral("学\\s*生\\s*701"));
    EXPECT_TRUE(first.contains(QStringLiteral("各班级梯队表")));
    EXPECT_TRUE(first.contains(QRegularExpression(QStringLiteral("甲\\s*乙\\s*丙\\s*丁")))) << first.toStdString();
    EXPECT_TRUE(second.contains(pupil701)) << second.toStdString();
    EXPECT_FALSE(first.contains(pupil701));
}

TEST_F(ScoreBandScreenTest, EchelonRefusesWhatItCannotPrint)
{
    QList<BandFolder::Pupil> pupils;
    for (int k = 1; k <= 21; ++k)
        pupils.append({QByteArray::number(k), QByteArray::number(k), 50, "a"});
    BandFolder f(pupils);
    const QByteArray before = testsupport::readAll(f.data("cj.dbf"));
    ScriptedPrompter prompter;
    ScoreBandScreen screen(f.dir(), prompter);
    screen.setSink(m_sink);
    screen.open();
    prompter.expectMessage(QStringLiteral("梯队表最多容纳20个班级，成绩库中有21个班级，请分批打印"), 64, kInfo);
    EXPECT_FALSE(screen.echelonPrint());
    // The 21 classes are still there, yet now the limits are what is refused, so they are checked
    // before the classes are counted.
    screen.limits() = {1000, 0, 100};
    prompter.expectMessage(QStringLiteral("梯队表的分数上限不能大于999"), 16, kWarning);
    EXPECT_FALSE(screen.echelonPrint());
    screen.limits() = {990, 0, 10}; // 101 bands
    prompter.expectMessage(QStringLiteral("划分的分数段太多,请分段统计"), 64, kInfo);
    EXPECT_FALSE(screen.echelonPrint());
    // The echelon print writes ranks and names into cj, so a refusal has to come before that step.
    // The bytes must be the same and no tdd may have been started.
    EXPECT_EQ(testsupport::readAll(f.data("cj.dbf")), before);
    EXPECT_FALSE(QFile::exists(screen.tddPath()));
    EXPECT_TRUE(prints().isEmpty());
}

// 取消 at any step of the echelon print leaves every table as it was: cj unranked, the tdd of an
// earlier print, no copy beside them. The run that is not stopped writes both.
TEST_F(ScoreBandScreenTest, AStopAtAnyStepLeavesEveryTableAsItWas)
{
    QList<BandFolder::Pupil> pupils;
    // 37 shares no factor with 1000, so the totals are 0.0 to 99.9, each exactly once, spread over
    // four classes without ties.
    for (int i = 0; i < 1000; ++i)
        pupils.append({QByteArray::number(5000 + i), QByteArray::number(i % 4 + 1), (i * 37 % 1000) / 10.0, "old"});
    BandFolder f(pupils);
    f.nameEveryPupil(pupils);
    const QByteArray unranked = testsupport::readAll(f.data("cj.dbf"));
    {
        ScriptedPrompter prompter;
        ScoreBandScreen screen(f.dir(), prompter);
        screen.setSink(m_sink);
        screen.open();
        // Two inner bands give a tdd of 4 rows, while the later runs ask for 12, so the old table
        // and the new one cannot be confused.
        screen.limits() = {100, 0, 50};
        ASSERT_TRUE(screen.echelonPrint()) << screen.lastError().toStdString();
    }
    {
        // The first print ranked cj, so its old bytes are put back; otherwise a finished later run
        // might write the same content and the last comparison would prove nothing. The inner
        // block closes the file, and so flushes it, before the digest is taken.
        QFile cj(f.data("cj.dbf"));
        ASSERT_TRUE(cj.open(QIODevice::WriteOnly) && cj.write(unranked) == unranked.size());
    }
    const QStringList before = testsupport::treeDigest(f.dir());
    const QByteArray tddBefore = testsupport::readAll(f.file("tdd.fpt"));
    ASSERT_FALSE(tddBefore.isEmpty());
    const qsizetype printed = prints().size();

    int stops = 0;
    // Each pass cancels one step later than the one before, until a run gets through. A stopped
    // run must leave everything as it was, so every pass starts from the same tables. The break
    // skips the increment, so stops ends as the number of stopped runs.
    for (;; ++stops) {
        SCOPED_TRACE(stops);
        ScriptedPrompter prompter;
        prompter.setStopWorkAfter(stops);
        ScoreBandScreen screen(f.dir(), prompter);
        screen.setSink(m_sink);
        screen.open();
        screen.limits() = {100, 0, 10};
        const bool done = screen.echelonPrint();
        EXPECT_EQ(prompter.works(), QStringList{QStringLiteral("正在排列各班级梯队…")});
        if (done)
            break;
        // Keeps a print that never finishes from looping here forever.
        ASSERT_LT(stops, 100);
        EXPECT_TRUE(prompter.prompts().isEmpty()); // a stop is the person's: nothing to tell
        EXPECT_EQ(testsupport::treeDigest(f.dir()), before);
        EXPECT_EQ(prints().size(), printed);
    }
    EXPECT_GE(stops, 10); // the names by hundreds of records, then every band's row
    const QStringList after = testsupport::treeDigest(f.dir());
    EXPECT_NE(testsupport::readAll(f.data("cj.dbf")), unranked);
    EXPECT_NE(testsupport::readAll(f.file("tdd.fpt")), tddBefore);
    EXPECT_EQ(dbf::Table::open(f.file("tdd.dbf"))->recordCount(), 12);
    EXPECT_EQ(after.size(), before.size()); // no copy left beside the tables

    // The band print stops while it counts: no export is offered and nothing printed.
    ScriptedPrompter prompter;
    // Stops at the first step. No save dialog is queued, and the empty prompt list shows that none
    // was asked for. The comparison is with the state after the finished echelon print, since that
    // run did change the tables.
    prompter.setStopWorkAfter(0);
    ScoreBandScreen screen(f.dir(), prompter);
    screen.setSink(m_sink);
    screen.open();
    EXPECT_FALSE(screen.bandPrint());
    EXPECT_EQ(prompter.works(), QStringList{QStringLiteral("正在统计分数段…")});
    EXPECT_TRUE(prompter.prompts().isEmpty());
    EXPECT_EQ(testsupport::treeDigest(f.dir()), after);
}

// Killed at any moment while it writes ranks and names, cj stays a whole table: the old one or
// the new one, every record there.
TEST(EchelonRanks, AKillLeavesCjWhole)
{
    QList<BandFolder::Pupil> pupils;
    for (int i = 0; i < 3000; ++i)
        pupils.append({QByteArray::number(100000 + i), QByteArray::number(i % 9), (i * 37 % 1000) / 10.0, "n"});
    BandFolder f(pupils);
    f.nameEveryPupil(pupils);
    std::mt19937 rng(11);
    // Microseconds, so the kill lands up to 60 ms into the child's loop, at a different point of
    // the writing in each round.
    std::uniform_int_distribution<int> delay(0, 60000);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QString error;
            // The child never leaves this loop and so never returns into the test runner. SIGKILL
            // cannot be caught, so none of its clean-up runs, just as in a power cut or a crash.
            for (;;)
                reports::writeEchelonRanks(f.dir(), &error);
        }
        usleep(useconds_t(delay(rng)));
        kill(child, SIGKILL);
        // Waits until the child is really gone, so it cannot still be writing when the table is
        // opened, and leaves no zombie behind.
        waitpid(child, nullptr, 0);
        auto cj = dbf::Table::open(f.data("cj.dbf"));
        ASSERT_TRUE(cj) << round;
        ASSERT_EQ(cj->recordCount(), 3000) << round;
        // The last record would be the first to suffer from a file cut short. "n" is the table
        // from before any finished write and "name" the one after it.
        const QByteArray xm = cj->text(3000, "xm").trimmed();
        EXPECT_TRUE(xm == "n" || xm == "name") << round;
    }
    QString error;
    // Killed runs may leave a half-written copy behind. A normal run must still succeed after them
    // and clear it away, so the folder, hidden files included, holds just the four tables.
    ASSERT_TRUE(reports::writeEchelonRanks(f.dir(), &error)) << error.toStdString();
    const QStringList left = QDir(f.data("")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"cj.dbf", "csk.dbf", "mrz.dbf", "xmk.dbf"}));
}

// A name as pdftotext gives a mono grid: its characters may come apart.
QString loose(const QString &name)
{
    QStringList parts;
    for (const QChar c : name)
        parts << QRegularExpression::escape(QString(c));
    return parts.join(QStringLiteral("\\s*"));
}

// The demo subject on every band layout and, with twenty classes, on every echelon layout:
// every count printed equals the table's, every pupil is listed exactly once.
TEST_F(ScoreBandScreenTest, DemoSubjectOnEveryLayout)
{
    // Six classes serve the band layouts and twenty, the most an echelon list takes, reach the
    // last echelon layout of each paper.
    for (const int classes : {6, 20}) {
        SCOPED_TRACE(classes);
        testsupport::ScratchDir dir;
        testsupport::DemoSubject demo;
        testsupport::DemoOptions options;
        options.classes = classes;
        options.perClass = classes == 6 ? 50 : 12;
        QString error;
        ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error, options)) << error.toStdString();
        ScriptedPrompter prompter;
        ScoreBandScreen screen(dir.path(), prompter);
        screen.setSink(m_sink);
        screen.open();
        // A tenth of the full score is the width: a full score of 150 gives bands of 15, ten
        // inside and two at the ends, which stays within the twenty columns.
        screen.limits() = {int(demo.fullScore), 0, int(demo.fullScore) / 10};
        for (int paper = 1; paper <= 5; ++paper) {
            screen.paper().setPosition(paper);
            for (const bool landscape : {false, true}) {
                // The band print is tried with six classes only; with twenty, the loop ends at
                // once and the echelon print follows.
                if (classes != 6)
                    break;
                screen.setLandscape(landscape);
                const QString xls = dir.file(QStringLiteral("b%1%2.xls").arg(paper).arg(landscape));
                prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("分数段统计表"), QStringLiteral("XLS"), xls);
                ASSERT_TRUE(screen.bandPrint()) << screen.lastError().toStdString();
                // Both class counts print into the same folder and the numbering runs on, so the
                // newest file is the one just made.
                const QString pdf = print(prints().last());
                SCOPED_TRACE(pdf.toStdString());
                const QString text = testsupport::pdfText(pdf);
                const QJsonArray rows = testsupport::xlrdRows(xls);
                ASSERT_EQ(rows.size(), 8); // headings, six classes, 计
                for (int r = 1; r < rows.size(); ++r) {
                    QStringList cells;
                    for (const QJsonValue &v : rows[r].toArray())
                        if (!v.toString().isEmpty())
                            cells << QRegularExpression::escape(v.toString());
                    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("(?m)^\\s*") +
                                                                 cells.join(QStringLiteral("\\s+")) +
                                                                 QStringLiteral("\\s*$"))))
                        << cells.join(' ').toStdString() << "\n"
                        << text.toStdString();
                }
            }
            // Remembers how many files there were, so that the ones added by this print can be cut
            // out of the shared folder.
            const int before = int(prints().size());
            ASSERT_TRUE(screen.echelonPrint()) << screen.lastError().toStdString();
            const QStringList files = prints().mid(before);
            EXPECT_EQ(files.size(), reports::echelonLayouts(paper, classes).size());
            QString all;
            for (const QString &file : files)
                all += testsupport::pdfText(print(file));
            // Every pupil's line once, as its class rank, score, name and year rank.
            auto cj = dbf::Table::open(examdata::dataPath(dir.path(), QStringLiteral("cj.dbf")));
            ASSERT_TRUE(cj);
            // Pupils of different classes can share ranks, score and name and so give the same
            // line. The map keeps how often each is due instead of assuming once.
            std::map<QString, int> lines;
            for (int r = 1; r <= cj->recordCount(); ++r) {
                // cj is read after the print because the print itself stores the ranks and names
                // used here. One decimal is forced so that a whole score looks as printed, 85.0.
                // The closing lookahead keeps year rank 1 from matching the start of 12.
                const QString line = QStringLiteral("%1\\s+%2\\s+%3\\s+%4(?!\\d)")
                                         .arg(cj->numberOr0(r, "bjmc").raw)
                                         .arg(QString::fromLatin1(cj->numberOr0(r, "zcj").rescaled(1).toText()))
                                         .arg(loose(cj->string(r, "xm").trimmed()))
                                         .arg(cj->numberOr0(r, "njmc").raw);
                ++lines[line];
            }
            for (const auto &[line, times] : lines) {
                // The lookbehind does the same at the front: class rank 1 must not match the end
                // of 11.
                const QRegularExpression pattern(QStringLiteral("(?<!\\d)") + line);
                int found = 0;
                for (auto it = pattern.globalMatch(all); it.hasNext(); it.next())
                    ++found;
                EXPECT_EQ(found, times) << line.toStdString() << " paper " << paper;
            }
        }
    }
}

} // namespace
