// The Card Reading screen against readersim through the suite's libreaderio.so: a deck of 500
// cards of papers A and B with misread and repeated exam numbers, double sheets, jams and an
// empty hopper at the end goes into cj; scoring follows, and every card's scores are computed
// here again from the key and the deck; the exports are read back by xlrd, a wide cj by dbfread
// and LibreOffice.
#include "data/tables.h"
#include "dbf/table.h"
#include "examfixture.h"
#include "oracle.h"
#include "oracles.h"
#include "reader/cardreading.h"
#include "reader/readerclient.h"
#include "reader/scoring.h"
#include "simreader.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <random>

using fixture::KeyQuestion;
using ui::Answer;

namespace {

const QString kInfo = QStringLiteral("提示信息");
constexpr int kQuestions = 60;

QList<KeyQuestion> key(unsigned seed)
{
    std::mt19937 rng(seed);
    QList<KeyQuestion> out;
    for (int j = 1; j <= kQuestions; ++j)
        out.append({char('A' + rng() % 4), rng() % 3 == 0 ? 'M' : 'S', 1 + (j - 1) / 20});
    return out;
}

// What a stored card must hold.
struct Stored {
    QByteArray kh;
    char paper;
    QByteArray answers;
    int zgfTenths;
};

// The answers export's text for a code, spelled out from the answer-code table.
QString spelled(char code, char sm)
{
    if (code == '.')
        return {};
    const bool set = (code >= 'F' && code <= 'O' && sm == 'M') || (code >= 'P' && code <= '_');
    return QString::fromLatin1(set ? fixture::fieldForCode(code, 'M').toUpper() : QByteArray(1, code));
}

// A dbfread record's value by field name, the name compared without regard to case.
QJsonValue field(const QJsonObject &o, const QString &name)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

} // namespace

TEST(CardReadingEndToEnd, FiveHundredCardsThroughReadersimAreStoredAndScoredAsTheDeckSays)
{
    testsupport::ScratchDir dir;
    const QString dist = QStringLiteral(MARKHALL_DIST);
    QDir(dir.path()).mkpath(QStringLiteral("gsk"));
    ASSERT_TRUE(QFile::copy(dist + "/gsk/fmt60.dbf", examdata::gskPath(dir.path(), "fmt60.dbf")));
    const QList<KeyQuestion> a = key(1), b = key(2);
    fixture::writeExam(dir.path(), a, b, 8, true, 150, 100, "fmt60.dbf");

    // The deck, and beside it the prompts the operator answers and the table that must result.
    std::mt19937 rng(4711);
    const QByteArray codes = "ABCD.ABCD>FT";
    QByteArray deck;
    ui::ScriptedPrompter p;
    QList<Stored> cj;
    auto number = [](int i) { return QByteArray::number(20230000 + i); };
    auto repeatQuestion = [&](int r) {
        return QStringLiteral("考号出现重复,在前%1张，姓名%2班级%3，是否覆盖？")
            .arg(cj.size() - r + 1)
            .arg(QString(8, ' '), QString(30, ' '));
    };
    for (int i = 1; i <= 500; ++i) {
        const char paper = i % 3 == 0 ? 'B' : 'A';
        QByteArray answers;
        for (int j = 0; j < kQuestions; ++j)
            answers += codes[int(rng() % codes.size())];
        const int zgf = int(rng() % 51);
        QByteArray kh = number(i);
        QByteArray option;
        const int kind = i % 50;
        if (kind == 40)
            option = " double";
        if (kind == 45)
            option = " jam";
        if (kind == 21 || kind == 33)
            kh = number(i - (kind == 21 ? 10 : 5)); // the number of an earlier card
        if (kind == 7 || kind == 13)
            kh[5] = '.';
        deck += paper + QByteArray(" ") + kh + "." + QByteArray::number(zgf).rightJustified(3, '0') +
                answers + option + "\n";
        if (kind == 40) {
            p.expectMessage("双张错,确定!", 64, kInfo);
            continue;
        }
        if (kind == 45) {
            p.expectMessage("卡纸同步错,确定!", 64, kInfo);
            continue;
        }
        const Stored card{number(i), paper, answers, zgf * 10};
        if (kind == 7) {
            // Misread: corrected by hand to the card's own number.
            p.expectMessage("考号涂错，录入无效, 是否手工修改考号?", 292, kInfo, Answer::Yes);
            p.expectExamNumber(QString::fromLatin1(kh), QString::fromLatin1(number(i)));
        } else if (kind == 13) {
            p.expectMessage("考号涂错，录入无效, 是否手工修改考号?", 292, kInfo, Answer::No);
            continue;
        }
        if (kind == 21) {
            // Read again: this card overwrites the earlier one's record.
            int r = 0;
            while (cj[r].kh != kh)
                ++r;
            p.expectMessage(repeatQuestion(r + 1), 292, kInfo, Answer::Yes);
            p.expectMessage("是否手工修改前面错卡的考号?", 292, kInfo, Answer::No);
            cj[r] = {kh, paper, answers, zgf * 10};
            continue;
        }
        if (kind == 33) {
            // Marked with a neighbour's number: the earlier card is kept, this one is renumbered
            // (the first try is refused as already entered).
            int r = 0;
            while (cj[r].kh != kh)
                ++r;
            p.expectMessage(repeatQuestion(r + 1), 292, kInfo, Answer::No);
            p.expectMessage("是否手工修改当前卡的考号?", 292, kInfo, Answer::Yes);
            p.expectExamNumber(QString::fromLatin1(kh), QString::fromLatin1(number(1)));
            p.expectMessage("本考号已经录入，请重新输入", 64, kInfo);
            p.expectExamNumber(QString::fromLatin1(kh), QString::fromLatin1(number(i)));
        }
        cj.append(card);
    }
    p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);

    testsupport::SimulatedReader sim(dir.path(), deck, {}, true);
    START_SIMULATOR(sim);
    reader::LibraryReaderClient client(dist);
    reader::CardReading screen(dir.path(), p, client);
    screen.open();
    ASSERT_TRUE(screen.isReady());
    screen.readCards();
    ASSERT_EQ(screen.cardsThisRun(), cj.size());

    // Every card as the deck has it, in reading order.
    {
        auto t = fixture::openData(dir.path(), "cj.dbf");
        ASSERT_TRUE(t);
        ASSERT_EQ(t->recordCount(), cj.size());
        for (int r = 1; r <= t->recordCount(); ++r) {
            SCOPED_TRACE(r);
            const Stored &c = cj[r - 1];
            EXPECT_EQ(t->text(r, "kh"), c.kh);
            EXPECT_EQ(t->text(r, "da"),
                      QByteArray(1, c.paper) + textcodec::toGbk(QStringLiteral("卷 ")) + c.answers);
            EXPECT_EQ(t->numberOr0(r, "zgf").raw, c.zgfTenths);
        }
    }

    p.expectMessage("判分完毕", 64, "提示");
    screen.score();
    auto t = fixture::openData(dir.path(), "cj.dbf");
    ASSERT_TRUE(t);
    for (int r = 1; r <= t->recordCount(); ++r) {
        SCOPED_TRACE(r);
        const Stored &c = cj[r - 1];
        int kgf = 0;
        int sections[3] = {0, 0, 0};
        for (int j = 1; j <= kQuestions; ++j) {
            const int s = fixture::expectedTenths(a, b, c.paper, j, c.answers[j - 1]);
            kgf += s;
            sections[a[j - 1].bf - 1] += s; // the section of key record j, also for paper B
            EXPECT_EQ(t->numberOr0(r, "T" + QByteArray::number(j)).raw, s) << j;
        }
        EXPECT_EQ(t->numberOr0(r, "kgf").raw, kgf);
        EXPECT_EQ(t->numberOr0(r, "zcj").raw, kgf + c.zgfTenths);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(t->numberOr0(r, "bf" + QByteArray::number(k)).raw, sections[k - 1]) << k;
    }

    // Both exports in xlrd: the header and every card's row.
    const QJsonArray scores =
        testsupport::xlrdRows(examdata::dataPath(dir.path(), reader::scoresExportName()));
    const QJsonArray answers =
        testsupport::xlrdRows(examdata::dataPath(dir.path(), reader::answersExportName()));
    ASSERT_EQ(scores.size(), cj.size() + 1);
    ASSERT_EQ(answers.size(), cj.size() + 1);
    const QJsonArray head = scores[0].toArray();
    ASSERT_EQ(head.size(), 5 + kQuestions);
    EXPECT_EQ(head[0].toString(), QStringLiteral("考号"));
    EXPECT_EQ(head[4].toString(), QStringLiteral("卷型"));
    EXPECT_EQ(head[5].toString(), QStringLiteral("题1"));
    EXPECT_EQ(answers[0].toArray()[5].toString(), QStringLiteral("答题"));
    EXPECT_EQ(answers[0].toArray()[6 + kQuestions - 1].toString(), QStringLiteral("题60"));
    for (int r = 1; r <= cj.size(); ++r) {
        SCOPED_TRACE(r);
        const Stored &c = cj[r - 1];
        const QJsonArray s = scores[r].toArray();
        const QJsonArray w = answers[r].toArray();
        EXPECT_EQ(s[0].toString(), QString::fromLatin1(c.kh));
        EXPECT_EQ(s[4].toString(), QString(QLatin1Char(c.paper)));
        EXPECT_DOUBLE_EQ(s[3].toDouble(), t->numberOr0(r, "zcj").raw / 10.0);
        EXPECT_EQ(w[5].toString(), QString::fromLatin1(c.answers));
        for (int j = 1; j <= kQuestions; ++j) {
            EXPECT_DOUBLE_EQ(s[4 + j].toDouble(),
                             fixture::expectedTenths(a, b, c.paper, j, c.answers[j - 1]) / 10.0)
                << j;
            const char sm = (c.paper == 'A' ? a : b)[j - 1].sm;
            EXPECT_EQ(w[5 + j].toString(), spelled(c.answers[j - 1], sm)) << j;
        }
    }
}

TEST(CardReadingEndToEnd, AScoreTableOfTwoHundredQuestionsOpensInDbfreadAndLibreOffice)
{
    testsupport::ScratchDir dir;
    QList<KeyQuestion> k;
    for (int j = 1; j <= 200; ++j)
        k.append({'A', 'S', 1 + (j - 1) / 50});
    fixture::writeExam(dir.path(), k, k, 8, false, 400, 200);
    const QByteArray answers = QByteArray("ABCD.").repeated(40);
    fixture::writeCards(
        dir.path(), 200, 4,
        {{"20230001", 'A', answers, 125, "0301", "张三"}, {"20230002", 'B', answers, 0, "0302", "李四"}});
    QString err;
    ASSERT_TRUE(reader::scoreCards(dir.path(), {}, &err)) << err.toStdString();
    auto t = fixture::openData(dir.path(), "cj.dbf");
    const QString path = examdata::dataPath(dir.path(), "cj.dbf");
    const QJsonArray rows = testsupport::dbfreadRecords(path);
    ASSERT_EQ(rows.size(), 2);
    for (int r = 1; r <= 2; ++r) {
        const QJsonObject o = rows[r - 1].toObject();
        ASSERT_FALSE(o.contains("error")) << o["error"].toString().toStdString();
        EXPECT_EQ(field(o, "xm").toString().trimmed(), t->string(r, "xm"));
        EXPECT_DOUBLE_EQ(field(o, "kgf").toDouble(), t->numberOr0(r, "kgf").raw / 10.0);
        EXPECT_DOUBLE_EQ(field(o, "T200").toDouble(), t->numberOr0(r, "T200").raw / 10.0);
        EXPECT_DOUBLE_EQ(field(o, "bf4").toDouble(), t->numberOr0(r, "bf4").raw / 10.0);
    }
    // LibreOffice's dBASE driver, told the table's code page (GBK).
    const QStringList out =
        oracle::libreOfficeConvert({path}, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                   dir.file("lo"), QStringLiteral("dBase:61"));
    ASSERT_EQ(out.size(), 1);
    ASSERT_FALSE(out[0].isEmpty());
    const QStringList lines =
        QString::fromUtf8(testsupport::readAll(out[0])).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // The header names every field with its type ("kh,C,20"), quoted.
    EXPECT_EQ(lines[0].count(QLatin1Char('"')) / 2, t->fields().size());
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"T200,N,4,1\"")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("20230001,0301,张三,")))
        << lines[1].left(60).toStdString();
}

TEST(CardReadingEndToEnd, AReaderFallingSilentInACardStoresNoHalfCard)
{
    testsupport::ScratchDir dir;
    const QString dist = QStringLiteral(MARKHALL_DIST);
    QDir(dir.path()).mkpath(QStringLiteral("gsk"));
    ASSERT_TRUE(QFile::copy(dist + "/gsk/fmt60.dbf", examdata::gskPath(dir.path(), "fmt60.dbf")));
    const QList<KeyQuestion> a = key(1);
    fixture::writeExam(dir.path(), a, a, 8, false, 150, 100, "fmt60.dbf");
    const QByteArray answers = QByteArray("ABCD").repeated(15);
    const QByteArray deck = "A 20230001.000" + answers + "\nA 20230002.000" + answers +
                            " silence=2\nA 20230003.000" + answers + " count=-30\nA 20230004.000" + answers +
                            "\n";
    testsupport::SimulatedReader sim(dir.path(), deck, {}, true);
    START_SIMULATOR(sim);
    ui::ScriptedPrompter p;
    // The silent card's data request and the short one both bring back no card data string.
    for (int i = 0; i < 2; ++i)
        p.expectMessage("卡的数据不完整（读到2个字符，格式需要73个），本张卡未录入", 64, "错误");
    p.expectMessage("是否继续读卡？", 548, kInfo, Answer::No);
    reader::LibraryReaderClient client(dist);
    reader::CardReading screen(dir.path(), p, client);
    screen.open();
    screen.readCards();
    auto t = fixture::openData(dir.path(), "cj.dbf");
    ASSERT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->text(1, "kh"), "20230001");
    EXPECT_EQ(t->text(2, "kh"), "20230004");
    EXPECT_EQ(t->text(2, "da"), "A" + textcodec::toGbk(QStringLiteral("卷 ")) + answers);
}
