// The installation tables of the program folder, read by dbfread and by the screens' rules.
#include "data/formatfile.h"
#include "data/tables.h"
#include "tempdir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QJsonArray dbfreadRecords(const QString &path)
{
    int code = -1;
    const QByteArray out = testsupport::runProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(MARKHALL_SOURCE_DIR "/tests/lib/dbf/dump_dbf.py"), path}, &code);
    EXPECT_EQ(code, 0) << out.constData();
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(o["encoding"].toString(), "cp936");
    return o["records"].toArray();
}

QString dist(const QString &rel)
{
    return QStringLiteral(MARKHALL_DIST "/") + rel;
}

} // namespace

TEST(InstallTables, FormatListsOpenInDbfreadWithTheirChinese)
{
    for (const QString name : {"gsk/gsk.dbf", "gsk/ygsk.dbf"}) {
        const QJsonArray recs = dbfreadRecords(dist(name));
        ASSERT_EQ(recs.size(), 2) << name.toStdString();
        const bool withCode = name.contains("/gsk.");
        const QJsonArray first = recs[0].toArray();
        const QJsonArray second = recs[1].toArray();
        if (withCode) {
            EXPECT_EQ(first[0].toString(), "01");
            EXPECT_EQ(second[0].toString(), "02");
        }
        const int d = withCode ? 1 : 0;
        EXPECT_EQ(first[d].toString(), QStringLiteral("60题四选项八位考号答题卡"));
        EXPECT_EQ(second[d].toString(), QStringLiteral("100题五选项十位考号答题卡"));
        for (const auto &r : recs) {
            const QString file = r.toArray()[d + 1].toString();
            EXPECT_TRUE(QFile::exists(dist("gsk/" + file))) << file.toStdString();
            EXPECT_LE(file.size(), 12); // must fit csk.gswj
        }
    }
    const QJsonArray mrz = dbfreadRecords(dist("data/mrz.dbf"));
    ASSERT_EQ(mrz.size(), 1);
    EXPECT_EQ(mrz[0].toArray()[0].toInt(), 2); // A4
}

TEST(InstallTables, FormatFilesDefineBothPapersAsTheScreensReadThem)
{
    const struct {
        const char *file;
        int kws;
        int questions;
        const char *letters;
    } formats[] = {{"fmt60.dbf", 8, 60, "ABCD"}, {"fmt100.dbf", 10, 100, "ABCDE"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.file);
        auto t = dbf::Table::open(dist(QStringLiteral("gsk/") + f.file));
        ASSERT_TRUE(t);
        ASSERT_EQ(t->fields(), examdata::formatFileFields());
        const QList<QByteArray> lines = examdata::formatLines(*t);
        EXPECT_EQ(examdata::examNumberWidth(lines), f.kws);
        EXPECT_EQ(examdata::markLineValue(lines).size(), 3);
        EXPECT_EQ(lines.front(), "B");

        // Per paper: "+" names "." as the blank, and the F lines add up to the card data.
        QMap<char, int> positions;
        QMap<char, int> questions;
        char paper = 0;
        for (const QByteArray &l : lines) {
            const QList<QByteArray> tokens = l.simplified().split(' ');
            if (l.startsWith("T ")) {
                paper = tokens.value(1).at(0);
                EXPECT_FALSE(positions.contains(paper));
                positions[paper] = 0;
            } else if (l.startsWith('+')) {
                EXPECT_EQ(tokens, (QList<QByteArray>{"+", "1", "."}));
            } else if (l.startsWith('F')) {
                ASSERT_NE(paper, 0) << "F line before any T line";
                const int count = *examdata::twoDigits(l, 17);
                positions[paper] += count;
                if (!examdata::singleMarkLetters(lines, *examdata::twoDigits(l, 14)).isEmpty())
                    questions[paper] += count;
            }
        }
        EXPECT_EQ(positions.keys(), (QList<char>{'A', 'B'}));
        for (char p : {'A', 'B'}) {
            EXPECT_EQ(positions[p], f.kws + 1 + 3 + f.questions) << p;
            EXPECT_EQ(questions[p], f.questions) << p;
        }
        EXPECT_EQ(examdata::singleMarkLetters(lines, 2), f.letters);
        EXPECT_TRUE(lines.contains("T A 040 01"));
    }
}

TEST(InstallTables, GeneratorRefusesWhatWouldBeCut)
{
    testsupport::ScratchDir dir;
    const struct {
        const char *source;
        int exitCode;
    } cases[] = {
        {"@layout format\nB\nT A 040 01\n", 0},
        {"@layout format\n0123456789012345678901234567890\n", 1}, // 31 characters
        {"@layout gsk\n01 | 一二三四五六七八九十一二三四五六七八九十一 | x.dbf\n", 1},
        {"@layout gsk\n01 | only two\n", 1},
        {"B\n", 1},
        {"@layout nosuch\n", 1},
    };
    for (const auto &c : cases) {
        testsupport::writeAll(dir.file("src.txt"), c.source);
        int code = -1;
        testsupport::runProgram(QStringLiteral(TABLEGEN), {dir.file("src.txt"), dir.file("out.dbf")}, &code);
        EXPECT_EQ(code, c.exitCode) << c.source;
    }
}
