// The Item Analysis dialog's rules over a small scored subject: what it reads, what it leaves
// out, and what reaches paper and the spreadsheet.
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "oracles.h"
#include "report/report.h"
#include "reports/itemanalysisscreen.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using reports::ItemAnalysisScreen;
using ui::Answer;
using ui::ScriptedPrompter;

namespace {

// One row of cj before scoring. Subject works out the scores from paper and answers, so a test
// states just what was marked.
struct Card {
    const char *kh;
    const char *bjdm;
    char paper;
    const char *answers; // one code per question
};

// A program folder with csk, da (papers A and B), mrz and a scored cj: every question is worth
// two points, and a card scores them where its code equals its paper's key.
class Subject {
public:
    // Both keys must have the same length, because the number of questions is taken from keyA
    // alone, and each card needs at least that many codes. The keys and the sameKey flag are
    // independent arguments: a test that sets the flag has to pass equal keys itself.
    Subject(const QByteArray &keyA, const QByteArray &keyB, bool sameKey, const QList<Card> &cards)
    {
        QDir().mkpath(m_dir.file(QStringLiteral("data")));
        QDir().mkpath(m_dir.file(QStringLiteral("gsk")));
        const int n = int(keyA.size());
        auto csk = examdata::openOrCreateCsk(data("csk.dbf"));
        csk->setNumber(1, "kgts", textcodec::Fixed::fromInt(n));
        // With dax at 1 the loader is expected to merge the papers into one pass named "AB"; with
        // 0 each paper gets its own.
        csk->setNumber(1, "dax", textcodec::Fixed::fromInt(sameKey ? 1 : 0));
        csk->setNumber(1, "kws", textcodec::Fixed::fromInt(4));
        auto da = dbf::Table::create(data("da.dbf"), examdata::daFields());
        // All rows of paper A come first, then those of paper B with th starting at 1 again. The
        // rows written here carry no paper letter, so the order is what tells the papers apart:
        // with four questions, question 1 of paper B is the fifth row.
        for (const QByteArray &key : {keyA, keyB}) {
            for (int j = 0; j < n; ++j) {
                const int r = da->append();
                da->setNumber(r, "th", textcodec::Fixed::fromInt(j + 1));
                da->setText(r, "da", key.mid(j, 1));
                da->setNumber(r, "bf", textcodec::Fixed::fromInt(1));
                da->setNumber(r, "df", textcodec::Fixed::fromInt(2));
                da->setText(r, "sm", "S");
            }
        }
        auto mrz = dbf::Table::create(data("mrz.dbf"), examdata::mrzFields());
        mrz->append();
        auto cj = dbf::Table::create(data("cj.dbf"), examdata::cjFields(n, 1));
        // The question fields are what makes this a scored cj. A table with the basic fields alone
        // is refused as not yet scored, which a test below relies on.
        for (int j = 1; j <= n; ++j)
            cj->addField(examdata::cjQuestionField(j));
        for (const Card &c : cards) {
            const int r = cj->append();
            cj->setText(r, "kh", c.kh);
            cj->setText(r, "bjdm", c.bjdm);
            cj->setText(r, "da", examdata::cjAnswers(c.paper, c.answers));
            const QByteArray &key = c.paper == 'A' ? keyA : keyB;
            int total = 0;
            for (int j = 0; j < n; ++j) {
                // Codes such as "." and ">" equal no key letter and score 0. Card 1003, "ABBA"
                // against "ABCD", gets 2 + 2 + 0 + 0 = 4.
                const int s = c.answers[j] == key[j] ? 2 : 0;
                total += s;
                cj->setNumber(r, examdata::cjQuestionField(j + 1).name, textcodec::Fixed::fromInt(s, 1));
            }
            // The cards have no other marks, so the same total goes into both kgf and zcj.
            cj->setNumber(r, "kgf", textcodec::Fixed::fromInt(total, 1));
            cj->setNumber(r, "zcj", textcodec::Fixed::fromInt(total, 1));
        }
    }
    QString dir() const { return m_dir.path(); }
    QString data(const char *name) const { return m_dir.file(QStringLiteral("data/") + QLatin1String(name)); }
    QString file(const QString &name) const { return m_dir.file(name); }

private:
    testsupport::ScratchDir m_dir;
};

// Seven cards on paper A and three on paper B, five in each class. Card 1005 is blank throughout
// and is the one counted as absent; 2005 has a single odd code and still takes part. The expected
// counts in the tests below follow from this table, so a changed card changes them too.
const QList<Card> kCards{
    {"1001", "1", 'A', "ABCD"}, {"1002", "1", 'A', "ABCA"}, {"1003", "1", 'A', "ABBA"},
    {"1004", "1", 'A', "ACBA"}, {"1005", "1", 'A', "...."}, {"2001", "2", 'B', "DCBA"},
    {"2002", "2", 'B', "DCBB"}, {"2003", "2", 'B', "DAAB"}, {"2004", "2", 'A', "BBCD"},
    {"2005", "2", 'A', "A>CD"},
};

class ItemAnalysisScreenTest : public ::testing::Test {
protected:
    // The layouts must be found before a test prints, so the folder is set ahead of each test.
    void SetUp() override { report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report")); }
};

TEST_F(ItemAnalysisScreenTest, PapersAreMergedOnlyWhenTheyShareTheKeyAndAbsentCardsAreLeftOut)
{
    Subject separate("ABCD", "DCBA", false, kCards);
    reports::ItemLoad load = reports::loadItems(separate.dir());
    ASSERT_TRUE(load.error.isEmpty()) << load.error.toStdString();
    EXPECT_EQ(load.absent, 1);
    ASSERT_EQ(load.passes.size(), 2);
    EXPECT_EQ(load.passes[0].paper, "A");
    // Seven cards on paper A less the blank one.
    EXPECT_EQ(load.passes[0].candidates(), 6);
    EXPECT_EQ(load.passes[1].paper, "B");
    EXPECT_EQ(load.passes[1].candidates(), 3);
    // Shows that the second run of rows in da was taken as the key of paper B.
    EXPECT_EQ(load.passes[1].key.value(0), "D");
    // Without a card format the options run from A to D at least.
    EXPECT_EQ(load.passes[0].options.value(0), "ABCD");

    Subject same("ABCD", "ABCD", true, kCards);
    load = reports::loadItems(same.dir());
    ASSERT_EQ(load.passes.size(), 1);
    EXPECT_EQ(load.passes[0].paper, "AB");
    // Six cards from paper A and three from paper B. Against the key "ABCD" the paper B cards all
    // score 0 and still count, so being absent depends on blank answers and not on a zero total.
    EXPECT_EQ(load.passes[0].candidates(), 9);

    // The class is matched without its surrounding spaces. Class 2 has three cards on paper B and
    // two on paper A, none blank.
    load = reports::loadItems(same.dir(), " 2 ");
    ASSERT_EQ(load.passes.size(), 1);
    EXPECT_EQ(load.passes[0].candidates(), 5);
}

TEST_F(ItemAnalysisScreenTest, RefusesWhatItCannotAnalyse)
{
    Subject s("ABCD", "ABCD", true, kCards);
    // Cards read but not scored: no question scores in cj.
    auto cj = dbf::Table::create(s.data("cj.dbf"), examdata::cjFields(4, 1));
    // Closes the new table so that the screen opens a finished file.
    cj.reset();
    {
        // The block ends the first screen before cj.dbf is removed below, so nothing of it still
        // holds the file.
        ScriptedPrompter prompter;
        // The expected message is scripted before open(), because the screen shows it during that
        // call.
        prompter.expectMessage(QStringLiteral("成绩库尚未判分，请先判分再做试题分析"), 64, QStringLiteral("提示信息"));
        ItemAnalysisScreen screen(s.dir(), prompter);
        EXPECT_FALSE(screen.open());
    }
    QFile::remove(s.data("cj.dbf"));
    ScriptedPrompter prompter;
    prompter.expectMessage(QStringLiteral("成绩库不存在"), 64, QStringLiteral("提示信息"));
    ItemAnalysisScreen screen(s.dir(), prompter);
    EXPECT_FALSE(screen.open());
}

TEST_F(ItemAnalysisScreenTest, PdfShowsEveryQuestionWithItsFiguresAndTheSpreadsheetOneRowEach)
{
    Subject s("ABCD", "ABCD", true, kCards);
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(s.dir(), prompter);
    ASSERT_TRUE(screen.open());
    // The entry for everybody comes first, so the position of a class in this list is one higher
    // than its place among the classes.
    EXPECT_EQ(screen.classChoices(), (QStringList{"全部", "1", "2"}));

    // Position 0 means no paper is chosen. The refusal has to come before a file name is asked
    // for, as no save dialog is scripted yet.
    screen.setPaper(0);
    prompter.expectMessage(QStringLiteral("请先选择打印纸"), 64, QStringLiteral("提示信息"));
    EXPECT_FALSE(screen.savePdf());

    screen.setPaper(2);
    const QString pdf = s.file(QStringLiteral("items.pdf"));
    prompter.expectSaveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"), pdf);
    ASSERT_TRUE(screen.savePdf()) << screen.lastError().toStdString();
    const QString text = testsupport::pdfText(pdf);
    // The papers share their key, so a single result covers all cards and the PDF is one file
    // under the chosen name.
    const QList<reports::PaperResult> results = screen.results();
    ASSERT_EQ(results.size(), 1);
    for (const reports::ItemResult &item : results[0].items) {
        SCOPED_TRACE(item.question);
        // The row: number, key, full score, p, D, r, in that order on one line.
        const QString row = QStringLiteral("(?m)^\\s*%1\\s+%2\\s+2\\s+%3\\s+%4\\s+%5\\s")
                                .arg(item.question)
                                .arg(QString::fromLatin1(item.key), reports::figure(item.p), reports::figure(item.d),
                                     reports::figure(item.rpb));
        // The figures are formatted with the same reports::figure the test calls, so missing
        // values are compared as printed too. The pattern is tied to a line start, which keeps
        // question 1 from matching inside another number.
        EXPECT_TRUE(text.contains(QRegularExpression(row))) << text.toStdString();
        // A flagged question has at least one reason, so first() is valid here.
        if (item.flagged) {
            EXPECT_TRUE(text.contains(item.reasons.first()));
        }
    }
    // Nine candidates: the figures come with the warning of a small group.
    EXPECT_TRUE(text.contains(QStringLiteral("考生不足10人"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("总分分布")));

    const QString xls = s.file(QStringLiteral("items.xls"));
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("试题分析"), QStringLiteral("XLS"), xls);
    ASSERT_TRUE(screen.exportSheet());
    const QJsonArray rows = testsupport::xlrdRows(xls);
    // A heading row and one row for each of the four questions, so the row index below equals the
    // question number.
    ASSERT_EQ(rows.size(), 5) << QJsonDocument(rows).toJson().toStdString();
    const QJsonArray head = rows[0].toArray();
    EXPECT_EQ(head[1].toString(), QStringLiteral("题号"));
    EXPECT_EQ(head[4].toString(), QStringLiteral("难度"));
    for (int j = 1; j <= 4; ++j) {
        const QJsonArray row = rows[j].toArray();
        EXPECT_EQ(row[1].toDouble(), j);
        // The tolerance leaves room for a figure rounded to two decimals: question 1 has 5 of 9
        // right, 0.5556, and 0.56 is 0.0044 away.
        EXPECT_NEAR(row[4].toDouble(), results[0].items[j - 1].p, 0.005);
    }

    // The paper chosen is kept when the dialog is left.
    screen.exit();
    // A position that was not saved reads as 0 and fails the comparison with 2.
    EXPECT_EQ(examdata::readPaperPosition(s.dir()).value_or(0), 2);
}

} // namespace

#include "reports/itemanalysisdialog.h"

#include <QComboBox>
#include <QLabel>

namespace {

TEST_F(ItemAnalysisScreenTest, DialogShowsTheFiguresOfTheClassChosen)
{
    Subject s("ABCD", "ABCD", true, kCards);
    ScriptedPrompter prompter;
    reports::ItemAnalysisDialog dialog(s.dir(), prompter);
    ASSERT_TRUE(dialog.ready());
    auto *classes = dialog.findChild<QComboBox *>(QStringLiteral("combo_bj"));
    auto *summary = dialog.findChild<QLabel *>(QStringLiteral("label_summary"));
    // The widgets are found by object name, so renaming one in the dialog ends the test here and
    // not in a null pointer.
    ASSERT_TRUE(classes && summary);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("考生 9 人")));
    // Index 2 is class "2", after the entry for everybody and class "1". The summary must change
    // within this call, as no events are processed before it is read.
    classes->setCurrentIndex(2);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("考生 5 人"))) << summary->text().toStdString();
    // A picture of the dialog is saved only on request, when GRAB_DIR names a folder.
    if (!qEnvironmentVariableIsEmpty("GRAB_DIR"))
        dialog.grab().save(qEnvironmentVariable("GRAB_DIR") + QStringLiteral("/stfx.png"));
}

} // namespace

#include "demosubject.h"

namespace {

// The demo subject on every paper: each layout shows every question with the figures computed,
// and the paper's reliability and mean.
TEST(ItemAnalysisDemo, EveryPaperShowsEveryQuestionOfTheDemoSubject)
{
    // This test does not use the fixture above, so it sets the layout folder itself.
    report::setLayoutDir(QStringLiteral(MARKHALL_DIST "/report"));
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    ScriptedPrompter prompter;
    ItemAnalysisScreen screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open()) << screen.lastError().toStdString();
    const QList<reports::PaperResult> results = screen.results();
    // Without a result the inner loops would check nothing and the test would pass.
    ASSERT_FALSE(results.isEmpty());
    for (int paper = 1; paper <= 5; ++paper) {
        screen.setPaper(paper);
        SCOPED_TRACE(screen.layoutName().toStdString());
        // Each paper size writes its own file, so text printed for an earlier one cannot satisfy
        // the checks.
        const QString pdf = dir.file(QStringLiteral("demo%1.pdf").arg(paper));
        prompter.expectSaveFile(QStringLiteral("PDF"), QStringLiteral("试题分析"), QStringLiteral("PDF"), pdf);
        ASSERT_TRUE(screen.savePdf()) << screen.lastError().toStdString();
        for (const reports::PaperResult &r : results) {
            // One save dialog covers all results. A single result keeps the chosen name; with
            // several, each goes to a file with its paper letter added, such as demo1-A.pdf and
            // demo1-B.pdf.
            const QString file = results.size() == 1 ? pdf
                                                     : dir.file(QStringLiteral("demo%1-%2.pdf")
                                                                    .arg(paper)
                                                                    .arg(QString::fromLatin1(r.paper)));
            const QString text = testsupport::pdfText(file);
            ASSERT_FALSE(text.isEmpty()) << file.toStdString();
            EXPECT_TRUE(text.contains(reports::figure(r.reliability)));
            EXPECT_TRUE(text.contains(reports::figure(r.mean)));
            for (const reports::ItemResult &item : r.items) {
                // The full score may be any text without spaces, as it is not compared here. The
                // key is escaped so that a character with a meaning in patterns is matched
                // literally.
                const QString row = QStringLiteral("(?m)^\\s*%1\\s+%2\\s+\\S+\\s+%3\\s+%4\\s+%5\\s")
                                        .arg(item.question)
                                        .arg(QRegularExpression::escape(QString::fromLatin1(item.key)),
                                             reports::figure(item.p), reports::figure(item.d),
                                             reports::figure(item.rpb));
                EXPECT_TRUE(text.contains(QRegularExpression(row))) << item.question << "\n" << text.toStdString();
                if (item.flagged) {
                    EXPECT_TRUE(text.contains(item.reasons.first())) << item.question;
                }
            }
        }
    }
}

} // namespace
