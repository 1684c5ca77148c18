// The whole road of the demo examination: the key cards, the name list LibreOffice saved, 300
// cards through the real readerio and readersim (misread and repeated exam numbers, a double
// sheet, a jam, the empty hopper), the hand-marked scores, and every report family. The scores
// in cj are checked against the demo's own working-out, the exports with xlrd and one print-out
// of each family with pdftotext.
#include "road/road.h"
#include "road/screens.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "oracles.h"
#include "reader/readerclient.h"
#include "simreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {

// The road's operator tells every text with English it is shown, whatever shows it: a box and
// its title, a dialog's caption and filter, a default name, a job.
TEST(RoadPrompter, TellsEveryTextWithEnglish)
{
    testsupport::ScratchDir dir;
    const road::DemoExam exam = road::makeDemoExam(12, 2);
    road::RoadPrompter prompter(exam, dir.path());
    prompter.message(QStringLiteral("格式文件myfmt.dbf无法打开：No such file or directory"), 16, QStringLiteral("错误"));
    prompter.message(QStringLiteral("导入完成，请退出本模块"), 64, QStringLiteral("Information"));
    prompter.message(QStringLiteral("无法读取“Book 1.xls”：文本的编码既不是GBK也不是UTF-8"), 64, QStringLiteral("提示信息"));
    prompter.openFile(QStringLiteral("选择源文件"), QStringLiteral("Spreadsheets (*.xls *.xlsx)"));
    prompter.saveFile(QStringLiteral("EXCEL"), QStringLiteral("Score sheet"), QStringLiteral("XLS"));
    prompter.beginWork(QStringLiteral("正在转换 names.xlsx …"));
    prompter.beginWork(QStringLiteral("Converting…"));
    EXPECT_EQ(prompter.english(),
              (QStringList{QStringLiteral("No such file or directory: 格式文件myfmt.dbf无法打开：No such file or directory"),
                           QStringLiteral("Information: Information"), QStringLiteral("Spreadsheets: Spreadsheets (*.xls *.xlsx)"),
                           QStringLiteral("Score sheet: Score sheet"), QStringLiteral("Converting: Converting…")}));
    EXPECT_EQ(prompter.works().size(), 2);
}

TEST(Road, TheDemoExaminationFromKeyCardsToEveryReport)
{
    testsupport::ScratchDir dir;
    const QString program = dir.file("markdesk");
    ASSERT_TRUE(testsupport::copyTree(QStringLiteral(MARKHALL_DIST), program));
    // Work tables of an earlier run of the build's folder are not part of an installation.
    for (const QString &f : QDir(program).entryList({"*.dbf", "*.fpt"}, QDir::Files))
        QFile::remove(QDir(program).filePath(f));
    for (const char *t : {"cj.dbf", "csk.dbf", "da.dbf", "daf.dbf", "xmk.dbf"})
        QFile::remove(examdata::dataPath(program, t));

    const road::DemoExam exam = road::makeDemoExam();
    testsupport::SimulatedReader sim(program, exam.deck());
    START_SIMULATOR(sim);

    QStringList log;
    road::RoadOptions options;
    options.programDir = program;
    options.outDir = dir.file("out");
    options.sourceDir = dir.file("sources");
    options.log = [&](const QString &line) { log << line; };
    reader::LibraryReaderClient client(program);
    road::Road road(exam, options);
    ASSERT_TRUE(road.run(client)) << road.error().toStdString() << "\n" << log.join('\n').toStdString();
    EXPECT_TRUE(road.prompter().complaints().isEmpty()) << road.prompter().complaints().join('\n').toStdString();

    // cj: one record per pupil with a card, every twist of the deck resolved.
    auto cj = dbf::Table::open(examdata::dataPath(program, "cj.dbf"));
    ASSERT_TRUE(cj);
    std::map<QByteArray, int> record;
    for (int r = 1; r <= cj->recordCount(); ++r) {
        const QByteArray kh = textcodec::trimmed(cj->text(r, "kh"));
        EXPECT_FALSE(record.count(kh)) << "twice: " << kh.constData();
        record[kh] = r;
    }
    int carded = 0;
    double sum = 0;
    for (const road::DemoPupil &p : exam.pupils) {
        SCOPED_TRACE(p.kh.constData());
        if (!p.hasCard) {
            EXPECT_FALSE(record.count(p.kh));
            continue;
        }
        ++carded;
        ASSERT_TRUE(record.count(p.kh));
        const int r = record[p.kh];
        const double objective = exam.objectiveScore(p);
        sum += objective + p.subjective;
        EXPECT_DOUBLE_EQ(cj->numberOr0(r, "kgf").toDouble(), objective);
        EXPECT_DOUBLE_EQ(cj->numberOr0(r, "zgf").toDouble(), p.subjective);
        EXPECT_DOUBLE_EQ(cj->numberOr0(r, "zcj").toDouble(), objective + p.subjective);
        EXPECT_EQ(cj->string(r, "xm").trimmed(), p.name);
        EXPECT_EQ(textcodec::trimmed(cj->text(r, "bjdm")), p.bjdm);
        EXPECT_EQ(cj->text(r, "da").left(1), QByteArray(1, p.paper));
    }
    EXPECT_EQ(cj->recordCount(), carded);
    const road::RoadSummary summary = road.summary();
    EXPECT_EQ(summary.candidates, carded);
    EXPECT_NEAR(summary.average, sum / carded, 1e-9);

    // The per-question export: every pupil's question scores as the demo works them out.
    const QJsonArray scores = testsupport::xlrdRows(examdata::dataPath(program, "各题目得分情况表.xls"));
    ASSERT_EQ(scores.size(), carded + 1);
    const QJsonArray head = scores[0].toArray();
    EXPECT_EQ(head[0].toString(), QStringLiteral("考号"));
    EXPECT_EQ(head[5].toString(), QStringLiteral("题1"));
    std::map<QByteArray, const road::DemoPupil *> pupilOf;
    for (const road::DemoPupil &p : exam.pupils)
        pupilOf[p.kh] = &p;
    for (int r = 1; r < scores.size(); ++r) {
        const QJsonArray row = scores[r].toArray();
        const road::DemoPupil *p = pupilOf[row[0].toString().toLatin1()];
        ASSERT_TRUE(p) << row[0].toString().toStdString();
        for (int q = 1; q <= road::kQuestions; ++q)
            ASSERT_DOUBLE_EQ(row[4 + q].toDouble(), exam.questionScore(*p, q)) << p->kh.constData() << " question " << q;
    }

    // One print-out of each family, read back.
    const QDir out(options.outDir);
    auto printed = [&](const QString &pattern) {
        const QStringList files = out.entryList({pattern}, QDir::Files, QDir::Name);
        return files.isEmpty() ? QString() : testsupport::pdfText(out.filePath(files.first()));
    };
    const QString sheet = printed(QStringLiteral("*dk*.pdf"));
    ASSERT_FALSE(sheet.isEmpty()) << out.entryList().join(' ').toStdString();
    for (const road::DemoPupil &p : exam.pupils) {
        if (!p.hasCard)
            continue;
        const QString total = QString::number(exam.objectiveScore(p) + p.subjective, 'f', 1);
        EXPECT_TRUE(sheet.contains(QRegularExpression(QString::fromLatin1(p.kh) + QStringLiteral("\\s.*\\s") +
                                                      QRegularExpression::escape(total) + QStringLiteral("(\\s|$)"))))
            << p.kh.constData() << " " << total.toStdString();
    }
    EXPECT_FALSE(printed(QStringLiteral("*bff*.pdf")).isEmpty());
    EXPECT_FALSE(printed(QStringLiteral("*dkzhzb*.pdf")).isEmpty());
    const QString classSheet = printed(QStringLiteral("*ddd*.pdf"));
    ASSERT_FALSE(classSheet.isEmpty()) << out.entryList().join(' ').toStdString();
    for (const road::DemoPupil &p : exam.pupils) {
        if (p.hasCard && p.bjdm == "1") {
            EXPECT_TRUE(classSheet.contains(QString::fromLatin1(p.kh))) << p.kh.constData();
        }
    }
    EXPECT_TRUE(printed(QStringLiteral("*fsd*.pdf")).contains(QStringLiteral("计")));
    EXPECT_TRUE(printed(QStringLiteral("*td*.pdf")).contains(QStringLiteral("各班级梯队表")));
    EXPECT_TRUE(printed(QStringLiteral("*zdldr*.pdf")).contains(QString::fromLatin1(exam.pupils.first().kh)));
    EXPECT_FALSE(printed(QStringLiteral("*ct.pdf")).isEmpty()) << out.entryList().join(' ').toStdString();
    EXPECT_TRUE(printed(QStringLiteral("试题分析*.pdf")).contains(QStringLiteral("试题分析")));
    // The correct-answer rates of paper A as the demo counts them: question, key, rate.
    const QString rates = printed(QStringLiteral("*zdl*.pdf"));
    int paperA = 0;
    QList<int> right(road::kQuestions, 0);
    for (const road::DemoPupil &p : exam.pupils) {
        if (!p.hasCard || p.paper != 'A')
            continue;
        ++paperA;
        for (int q = 0; q < road::kQuestions; ++q)
            right[q] += p.answers[q] == exam.keyA[q];
    }
    ASSERT_GT(paperA, 0);
    EXPECT_TRUE(rates.contains(QStringLiteral("人数 %1").arg(paperA))) << rates.left(400).toStdString();
    for (int q = 0; q < 50; ++q) {
        const QString rate = QString::number(std::floor(right[q] * 1000.0 / paperA + 0.5) / 10, 'f', 1);
        EXPECT_TRUE(rates.contains(QRegularExpression(QStringLiteral("(?m)^%1\\s+%2\\s+%3\\s")
                                                          .arg(q + 1)
                                                          .arg(QLatin1Char(exam.keyA[q]))
                                                          .arg(rate))))
            << "question " << q + 1 << " rate " << rate.toStdString();
    }
    // Every export opens in xlrd.
    for (const QString &xls : out.entryList({QStringLiteral("*.xls")}, QDir::Files)) {
        const QJsonArray rows = testsupport::xlrdRows(out.filePath(xls));
        ASSERT_FALSE(rows.isEmpty()) << xls.toStdString();
        EXPECT_FALSE(rows[0].isObject()) << xls.toStdString();
    }

    // Every screen over the examination's data, as the README shows them: no text cut short.
    QString shots = qEnvironmentVariable("MARKHALL_SCREENSHOT_DIR");
    if (shots.isEmpty())
        shots = dir.file("screens");
    QStringList clipped;
    const QStringList screens = road::grabScreens(program, shots, road.prompter(), client, &clipped);
    EXPECT_GE(screens.size(), 8);
    EXPECT_EQ(clipped, QStringList()) << clipped.join('\n').toStdString();

    // Every box, dialog caption, default name and job the road and its screens were shown speaks
    // Chinese.
    EXPECT_GT(road.prompter().messages(), 0);
    EXPECT_EQ(road.prompter().english(), QStringList()) << road.prompter().english().join('\n').toStdString();
}

} // namespace
