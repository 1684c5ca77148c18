// The zdldr and ct layouts rendered from the demo subject on every paper: every card of the
// comparison with each entry whole on one line, and every question's pupils of the two
// wrong-answer prints.
#include "../../../lib/report/report_test_util.h"
#include "dbf/table.h"
#include "demosubject.h"
#include "reports/correctrates/answerlists.h"
#include "reports/correctrates/correctratescreen.h"
#include "tempdir.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Serves as the test parameter as well as the table of expected page sizes.
struct Paper {
    const char *code;
    double width, height; // mm, portrait
};

// In the order of the paper positions: print turns the index into a position by adding 1, so b5 is
// 1 and lx is 5. Reordering the entries would select other papers.
const Paper kPapers[] = {
    {"b5", 182, 257}, {"a4", 210, 297}, {"a3", 297, 420}, {"b4", 257, 364}, {"lx", 241, 279}};

// The rows are what the runner was given, the PDF is what was drawn from them; the tests look for
// the first in the second.
struct Printout {
    QString pdf;
    QList<QMap<QString, QString>> rows;
};

// Runs each test once per paper. Building the demo subject is done once for the whole suite, and
// the static pointers share it between the runs.
class AnswerListLayouts : public ::testing::TestWithParam<Paper> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::ScratchDir;
        s_demo = new testsupport::DemoSubject;
        QString error;
        ASSERT_TRUE(testsupport::makeDemoSubject(s_dir->path(), s_demo, &error)) << error.toStdString();
        report::setLayoutDir(s_dir->file("report"));
    }
    static void TearDownTestSuite()
    {
        delete s_demo;
        delete s_dir;
    }
    const Paper &paper() const
    {
        // Looks up the entry in kPapers instead of returning GetParam, whose value is a copy kept
        // by the test framework. print subtracts addresses to get the position, which works only
        // inside the array. The search finds a match because the parameters come from the same
        // array.
        return *std::find_if(std::begin(kPapers), std::end(kPapers),
                             [&](const Paper &p) { return QByteArray(p.code) == GetParam().code; });
    }
    // Runs one of the lists on this paper to PDF and returns what was printed.
    Printout print(void (reports::AnswerLists::*action)(reports::CorrectRateScreen &, QWidget *))
    {
        ui::ScriptedPrompter prompter;
        reports::CorrectRateScreen screen(s_dir->path(), prompter);
        screen.open();
        // For a3, at index 2, this gives position 3.
        screen.paper().setPosition(int(&paper() - kPapers) + 1);
        Printout out;
        // Captures out by reference, which holds because the runner is called while the action
        // below is still running.
        reports::AnswerLists lists(prompter, [&](const QString &layout, const report::RowSource &rows,
                                                 const report::Values &values, const report::Output &,
                                                 int copies) {
            out.pdf = s_dir->file(layout + ".pdf");
            for (int r = 0; r < rows.rowCount(); ++r) {
                QMap<QString, QString> row;
                // The comparison and the wrong-answer lists have different columns. Those a layout
                // lacks are skipped, and value() later gives an empty string for them.
                for (const char *f : {"kh", "th", "dtms", "dcs"}) {
                    const int c = rows.columnIndex(f);
                    if (c >= 0)
                        row.insert(f, rows.text(r, c));
                }
                out.rows << row;
            }
            return report::run(layout, rows, values, report::Output::pdf(out.pdf), copies);
        });
        // The comparison is the one list that asks for a spreadsheet name. The empty answer
        // declines the file and the print still follows.
        if (action == &reports::AnswerLists::comparison)
            prompter.expectSaveFile("EXCEL", QStringLiteral("个人答题对照表"), "XLS", QString());
        (lists.*action)(screen, nullptr);
        return out;
    }
    void expectPaper(const QString &pdf) const
    {
        const reporttest::PdfInfo info = reporttest::pdfInfo(pdf);
        EXPECT_GT(info.pages, 0);
        EXPECT_NEAR(info.widthMm, paper().width, 1.5);
        EXPECT_NEAR(info.heightMm, paper().height, 1.5);
    }
    static testsupport::ScratchDir *s_dir;
    static testsupport::DemoSubject *s_demo;
};

testsupport::ScratchDir *AnswerListLayouts::s_dir = nullptr;
testsupport::DemoSubject *AnswerListLayouts::s_demo = nullptr;

// With -layout the text keeps the printed lines together, so words side by side on paper are
// neighbours here. The split also takes form feeds, which separate pages.
QList<QStringList> textLines(const QString &pdf)
{
    QList<QStringList> out;
    for (const QString &line : reporttest::pdfText(pdf, {"-layout"}).split(QRegularExpression("[\n\f]")))
        out << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return out;
}

// Drops order, line and repetition; use it where only the presence of a word matters.
QSet<QString> wordsOf(const QList<QStringList> &lines)
{
    QSet<QString> words;
    for (const QStringList &l : lines)
        words.unite(QSet<QString>(l.begin(), l.end()));
    return words;
}

} // namespace

TEST_P(AnswerListLayouts, ComparisonShowsEveryCardWithEachEntryWholeOnOneLine)
{
    const Printout run = print(&reports::AnswerLists::comparison);
    // Without rows the loops below would check nothing and the test would pass.
    ASSERT_FALSE(run.rows.isEmpty());
    expectPaper(run.pdf);
    const QList<QStringList> lines = textLines(run.pdf);
    const QSet<QString> words = wordsOf(lines);
    // Each entry is its question number followed by "letters(key)" on the same line.
    QSet<QString> pairs;
    // Collects each two neighbouring words of a line, such as "7 AB(A)". An entry broken across
    // two lines leaves no such pair.
    for (const QStringList &l : lines) {
        for (int i = 0; i + 1 < l.size(); ++i)
            pairs.insert(l[i] + ' ' + l[i + 1]);
    }
    int wrong = 0, entries = 0;
    for (const auto &row : run.rows) {
        EXPECT_TRUE(words.contains(row.value("kh"))) << row.value("kh").toStdString();
        for (const QString &line : row.value("dtms").split('\r')) {
            // The lines of dtms are separated by carriage returns and made of fixed-width entries,
            // so they are cut by position and not at blanks.
            for (int at = 0; at < line.size(); at += reports::kEntryWidth) {
                const QStringList parts = line.mid(at, reports::kEntryWidth).split(' ', Qt::SkipEmptyParts);
                ++entries;
                // An entry gives two parts while blanks follow the question number. From 100 on,
                // number and letters touch, as in "100ABCDE(ABCD)", and such an entry is counted
                // but not looked up. Only the first five misses are reported, to keep the output
                // readable.
                if (parts.size() == 2 && !pairs.contains(parts.join(' ')) && ++wrong <= 5)
                    ADD_FAILURE() << row.value("kh").toStdString() << ": " << parts.join(' ').toStdString();
            }
        }
    }
    // Guards against cards with hardly any entries, for which the search above would prove little.
    EXPECT_GT(entries, run.rows.size());
}

TEST_P(AnswerListLayouts, WrongAnswerListsShowEveryQuestionAndPupil)
{
    // Both lists use the same layout and so write the same PDF name; each is read before the next
    // one replaces it.
    for (auto action : {&reports::AnswerLists::wrongPupils, &reports::AnswerLists::wrongByOption}) {
        const Printout run = print(action);
        ASSERT_FALSE(run.rows.isEmpty());
        SCOPED_TRACE(run.pdf.toStdString());
        expectPaper(run.pdf);
        const QSet<QString> words = wordsOf(textLines(run.pdf));
        int wrong = 0;
        for (const auto &row : run.rows) {
            EXPECT_TRUE(words.contains(row.value("th").trimmed()));
            // Pupils are separated by blanks or carriage returns. They are looked up one by one,
            // as the layout may wrap the list at another place.
            for (const QString &token :
                 row.value("dcs").split(QRegularExpression("[\r ]+"), Qt::SkipEmptyParts)) {
                if (!words.contains(token) && ++wrong <= 5)
                    ADD_FAILURE() << "question " << row.value("th").toStdString() << ": "
                                  << token.toStdString();
            }
        }
    }
}

// Names each run after its paper code, so a failure shows the paper. The framework requires these
// names to be unique and free of special characters.
INSTANTIATE_TEST_SUITE_P(Papers, AnswerListLayouts, ::testing::ValuesIn(kPapers),
                         [](const ::testing::TestParamInfo<Paper> &info) {
                             return std::string(info.param.code);
                         });
