// The five class-sheet layouts rendered from the demo subject: every pupil of every class on its
// sheet, the summary, each grid line with the numbers of the statistics, and the grid's lines
// joined on the page.
#include "../../../lib/report/report_test_util.h"
#include "dbf/table.h"
#include "handover.h"
#include "reports/classsheets/classsheet.h"
#include "tempdir.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Paper {
    const char *code;
    double width, height; // mm, portrait
    const char *grid;     // the grid its layout prints
};

const Paper kPapers[] = {{"b5", 182, 257, "kkk1"},
                         {"a4", 210, 297, "kkk1"},
                         {"a3", 297, 420, "kkk"},
                         {"b4", 257, 364, "kkk"},
                         {"lx", 241, 279, "kkk"}};

struct Sheet {
    QString pdf;
    report::Values values;
    QStringList kh; // the pupils handed to the layout
};

// The words of every line of pdftotext -layout.
QList<QStringList> textLines(const QString &text)
{
    QList<QStringList> out;
    for (const QString &line : text.split(QRegularExpression("[\n\f]")))
        out << line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return out;
}

// A grid line as words: the box-drawing characters separate like blanks.
QStringList gridWords(const QString &line)
{
    QString plain = line;
    plain.replace(QStringLiteral("│"), QStringLiteral(" ")).replace(QStringLiteral("┃"), QStringLiteral(" "));
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

class ClassSheetLayouts : public ::testing::TestWithParam<Paper> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::ScratchDir;
        s_demo = new handover::Demo;
        QString error;
        ASSERT_TRUE(handover::make(s_dir->path(), s_demo, &error)) << error.toStdString();
        report::setLayoutDir(s_dir->file("report"));
        // zcjtmp as the score report hands it over: the nine fields of the whole selection.
        auto dkcj = dbf::Table::open(s_dir->file("dkcj.dbf"), &error);
        ASSERT_TRUE(dkcj) << error.toStdString();
        ASSERT_TRUE(dkcj->copyTo(s_dir->file("zcjtmpdd.dbf"), dkcj->sortedBy({{"pxx", false}}),
                                 {"kh", "xm", "bjdm", "zgf", "kgf", "zcj", "bjmc", "njmc", "da"}));
        s_prepared =
            new reports::Prepared{s_dir->file("zcjtmpdd.dbf"), s_demo->scoreSheet.values, s_dir->path()};
        s_prepared->values.insert({{"qb", 0}, {"pxfs", 1}, {"pp", 1}});
    }
    static void TearDownTestSuite()
    {
        delete s_prepared;
        delete s_demo;
        delete s_dir;
    }
    // Every class's sheet on the paper, each to a PDF of its own.
    static QList<Sheet> render(const Paper &paper)
    {
        QList<Sheet> sheets;
        ui::ScriptedPrompter prompter;
        reports::ClassSheetPrint print(
            *s_prepared, prompter,
            [&](const QString &layout, const report::RowSource &rows, const report::Values &values,
                const report::Output &, int copies) {
                Sheet s{s_dir->file(QStringLiteral("%1-%2.pdf").arg(layout).arg(sheets.size())), values, {}};
                const int kh = rows.columnIndex("kh");
                for (int r = 0; r < rows.rowCount(); ++r)
                    s.kh << rows.text(r, kh);
                sheets << s;
                return report::run(layout, rows, values, report::Output::pdf(s.pdf), copies);
            });
        print.paper().setPosition(int(&paper - kPapers) + 1);
        EXPECT_TRUE(print.previewByClass());
        return sheets;
    }
    static testsupport::ScratchDir *s_dir;
    static handover::Demo *s_demo;
    static reports::Prepared *s_prepared;
};

testsupport::ScratchDir *ClassSheetLayouts::s_dir = nullptr;
handover::Demo *ClassSheetLayouts::s_demo = nullptr;
reports::Prepared *ClassSheetLayouts::s_prepared = nullptr;

} // namespace

TEST_P(ClassSheetLayouts, EveryPupilTheSummaryAndTheGridOfEachClass)
{
    const Paper &paper = *std::find_if(std::begin(kPapers), std::end(kPapers),
                                       [&](const Paper &p) { return QByteArray(p.code) == GetParam().code; });
    const QList<Sheet> sheets = render(paper);
    const QList<QByteArray> classes = testsupport::demoClasses(s_demo->subject);
    ASSERT_EQ(sheets.size(), classes.size());
    for (int c = 0; c < sheets.size(); ++c) {
        const Sheet &sheet = sheets[c];
        SCOPED_TRACE(sheet.pdf.toStdString());
        const reporttest::PdfInfo info = reporttest::pdfInfo(sheet.pdf);
        EXPECT_NEAR(info.widthMm, paper.width, 1.5);
        EXPECT_NEAR(info.heightMm, paper.height, 1.5);
        const QString text = reporttest::pdfText(sheet.pdf, {"-layout"});
        const QList<QStringList> lines = textLines(text);
        QSet<QString> words;
        for (const QStringList &l : lines)
            words.unite(QSet<QString>(l.begin(), l.end()));

        // Every pupil of the class, those without a card included, and no other.
        int pupils = 0;
        for (const testsupport::DemoPupil &p : s_demo->subject.pupils) {
            if (p.bjdm != classes[c])
                continue;
            ++pupils;
            EXPECT_TRUE(words.contains(QString::fromLatin1(p.kh))) << p.kh.constData();
        }
        EXPECT_EQ(sheet.kh.size(), pupils);
        EXPECT_TRUE(text.contains(sheet.values.value("xxbj").toString().section(QLatin1Char(' '), 0, 0)));
        for (const QString &piece :
             sheet.values.value("ks1").toString().split(QRegularExpression("[\r ]+"), Qt::SkipEmptyParts))
            EXPECT_TRUE(text.contains(piece)) << piece.toStdString();

        // Each line of the grid, header and numbers, is one line of the page.
        const QString grid = sheet.values.value(paper.grid).toString();
        const QStringList gridLines = grid.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        EXPECT_EQ(gridLines.size(),
                  1 + (2 * s_demo->subject.options.questions + (paper.grid == QByteArray("kkk") ? 2 : 1)) /
                          (paper.grid == QByteArray("kkk") ? 3 : 2));
        QStringList joined; // the header's "正答%" comes apart into two words
        for (const QStringList &l : lines)
            joined << l.join(QString());
        int missing = 0;
        for (const QString &line : gridLines) {
            const bool found = line == gridLines.first() ? joined.contains(gridWords(line).join(QString()))
                                                         : lines.contains(gridWords(line));
            if (!found && ++missing <= 3)
                ADD_FAILURE() << "not on the page: " << line.toStdString();
        }
    }
}

// The vertical lines of the grid run unbroken from the header to the last line: the box-drawing
// characters of one line join those of the next.
TEST_P(ClassSheetLayouts, GridLinesJoinFromLineToLine)
{
    const Paper &paper = *std::find_if(std::begin(kPapers), std::end(kPapers),
                                       [&](const Paper &p) { return QByteArray(p.code) == GetParam().code; });
    const QList<Sheet> sheets = render(paper);
    ASSERT_FALSE(sheets.isEmpty());
    const QList<reporttest::Word> words = reporttest::pdfWords(sheets[0].pdf);
    const auto header =
        std::find_if(words.begin(), words.end(), [](const auto &w) { return w.text == "题号"; });
    ASSERT_NE(header, words.end());
    const auto next = std::find_if(header, words.end(), [](const auto &w) { return w.text == "答案"; });
    ASSERT_NE(next, words.end());
    const double cw = (next->x - header->x) / 6; // "题号" and "│" take six columns
    // The question numbers of the first cell of every line: right-aligned in the four columns
    // after the first bar.
    double lastY = header->y;
    int lines = 0;
    for (const auto &w : words) {
        if (w.page == header->page && w.y > header->y && w.x >= header->x - cw / 2 &&
            w.x < header->x + 4 * cw && QRegularExpression("^\\d+$").match(w.text).hasMatch()) {
            lastY = std::max(lastY, w.y);
            ++lines;
        }
    }
    const int questions = 2 * s_demo->subject.options.questions;
    ASSERT_EQ(lines, paper.grid == QByteArray("kkk") ? (questions + 2) / 3 : (questions + 1) / 2);

    const int dpi = 100;
    const QString prefix = s_dir->file(QStringLiteral("grid-%1").arg(paper.code));
    int code = 0;
    testsupport::runProgram("pdftoppm",
                            {"-png", "-r", QString::number(dpi), "-f", QString::number(header->page), "-l",
                             QString::number(header->page), "-singlefile", sheets[0].pdf, prefix},
                            &code);
    ASSERT_EQ(code, 0);
    const QImage page(prefix + ".png");
    ASSERT_FALSE(page.isNull());
    const double px = dpi / 72.0;
    const int top = int(header->y * px) + 2, bottom = int(lastY * px) + 2;
    // The first bar is centred in the two columns left of "题号"; the bar after the header's
    // "题号" four columns to its right.
    for (double barX : {header->x - cw, header->x + 5 * cw}) {
        bool unbroken = false;
        for (int x = int(barX * px) - 2; x <= int(barX * px) + 2 && !unbroken; ++x) {
            int y = top;
            while (y <= bottom && qGray(page.pixel(x, y)) < 128)
                ++y;
            unbroken = y > bottom;
        }
        EXPECT_TRUE(unbroken) << "bar at " << barX << " pt is broken between " << top << " and " << bottom
                              << " px";
    }
}

INSTANTIATE_TEST_SUITE_P(Papers, ClassSheetLayouts, ::testing::ValuesIn(kPapers),
                         [](const ::testing::TestParamInfo<Paper> &info) {
                             return std::string(info.param.code);
                         });
