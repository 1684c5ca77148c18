// Exam tables: layouts, answer codes, the card data string and the reader statuses.
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/examsetup.h"
#include "data/formatfile.h"
#include "data/namelibrary.h"
#include "data/readerstatus.h"
#include "data/tables.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace examdata;

// A to E mean the same under both types. F to O are single options under S but sets of A to D
// under M, and from P on a code stands for the same set under both. Lower-case letters and other
// characters have no field.
TEST(AnswerCodes, TableOfCodes)
{
    const struct {
        char code;
        const char *single; // daf field when sm = "S"
        const char *multi;  // when sm = "M"
    } cases[] = {
        {'.', "wt", "wt"},       {'A', "a", "a"},       {'E', "e", "e"},       {'F', "f", "bc"},
        {'G', "g", "abc"},       {'H', "h", "ab"},      {'I', "i", "ad"},      {'J', "j", "bd"},
        {'K', "k", "abd"},       {'L', "l", "cd"},      {'M', "m", "acd"},     {'N', "n", "bcd"},
        {'O', "o", "abcd"},      {'P', "ac", "ac"},     {'Q', "ae", "ae"},     {'R', "be", "be"},
        {'S', "abe", "abe"},     {'T', "ce", "ce"},     {'U', "ace", "ace"},   {'V', "bce", "bce"},
        {'W', "abce", "abce"},   {'X', "de", "de"},     {'Y', "ade", "ade"},   {'Z', "bde", "bde"},
        {'\\', "cde", "cde"},    {'[', "abde", "abde"}, {']', "acde", "acde"}, {'^', "bcde", "bcde"},
        {'_', "abcde", "abcde"}, {'>', "", ""},         {'?', "", ""},         {'a', "", ""},
        {'`', "", ""},           {' ', "", ""},
    };
    const QList<QByteArray> &names = dafOptionFieldNames();
    for (const auto &c : cases) {
        EXPECT_EQ(dafField(c.code, 'S'), c.single) << c.code;
        EXPECT_EQ(dafField(c.code, 'M'), c.multi) << c.code;
        // Every field a code scores exists in daf.
        if (*c.multi && c.code != '.') {
            // The condition skips codes without a field, whose name is an empty string, and '.',
            // whose field wt is not an option set.
            EXPECT_TRUE(names.contains(c.multi)) << c.multi;
        }
    }
    // T is the pair CE even under S, since it lies beyond the single options; F depends on the
    // type.
    EXPECT_EQ(optionLetters('T', 'S'), "CE");
    EXPECT_EQ(optionLetters('F', 'M'), "BC");
    EXPECT_EQ(optionLetters('F', 'S'), "F");
    EXPECT_EQ(optionLetters('>', 'M'), "");
    EXPECT_EQ(optionLetters('.', 'M'), "");
}

TEST(AnswerCodes, WeightRuleRoundTrips)
{
    // Every set of A..E has exactly one code, and the code reads back as that set.
    QByteArray seen;
    // Five options give 2^5 - 1 = 31 non-empty sets. Mask 0 is left out because the empty set has
    // the code '.', checked below.
    for (int mask = 1; mask <= 31; ++mask) {
        const char code = codeForMask(mask);
        ASSERT_NE(code, '\0') << mask;
        // Collecting the codes catches two sets that share one, which the way back alone would
        // report less clearly.
        EXPECT_FALSE(seen.contains(code)) << mask;
        seen += code;
        EXPECT_EQ(optionMask(code, 'M'), mask) << code;
        EXPECT_EQ(codeForOptions(optionLetters(code, 'M')), code) << mask;
    }
    // Neither the order nor the case of the letters matters here. A single letter beyond E is its
    // own code, but a repeated letter, a mix such as "AF" or a letter beyond the options gives
    // '\0'.
    EXPECT_EQ(codeForOptions("EC"), 'T');
    EXPECT_EQ(codeForOptions("ba"), 'H');
    EXPECT_EQ(codeForOptions("CA"), 'P');
    EXPECT_EQ(codeForOptions(""), '.');
    EXPECT_EQ(codeForOptions("K"), 'K');
    EXPECT_EQ(codeForOptions("AA"), '\0');
    EXPECT_EQ(codeForOptions("AF"), '\0');
    EXPECT_EQ(codeForOptions("Z"), '\0');
    // Under S, K is a single option outside A to E, so no mask can express it. The -1 keeps that
    // apart from a real mask.
    EXPECT_EQ(optionMask('K', 'S'), -1);
    EXPECT_EQ(optionMask('>', 'M'), -1);
}

// A pattern has seven places. A to E keep places 1 to 5, while the single options F and K show up
// in places 6 and 7. Codes without options give seven dots.
TEST(AnswerCodes, KeyPattern)
{
    EXPECT_EQ(daaPattern('A', 'S'), "A......");
    EXPECT_EQ(daaPattern('T', 'M'), "..C.E..");
    EXPECT_EQ(daaPattern('F', 'M'), ".BC....");
    EXPECT_EQ(daaPattern('F', 'S'), ".....F.");
    EXPECT_EQ(daaPattern('K', 'S'), "......K");
    EXPECT_EQ(daaPattern('_', 'S'), "ABCDE..");
    EXPECT_EQ(daaPattern('.', 'M'), ".......");
    EXPECT_EQ(daaPattern('>', 'M'), ".......");
}

TEST(ExamTables, Layouts)
{
    const auto daf = dafFields();
    // The 41 option fields are the 15 single letters a to o and the 26 sets of two or more letters
    // from A to E (31 sets less 5 single ones).
    ASSERT_EQ(daf.size(), 6 + 41);
    EXPECT_EQ(daf[5].name, "wt");
    EXPECT_EQ(daf[6].name, "a");
    EXPECT_EQ(daf[20].name, "o");
    EXPECT_EQ(daf[21].name, "ab");
    // The 11 sets without E come first, at 21 to 31, so ae opens the sets with E at 32. Code that
    // addresses daf by position depends on this order.
    EXPECT_EQ(daf[32].name, "ae");
    EXPECT_EQ(daf.last().name, "abcde");
    // From field 4 on, each field is four characters wide with one decimal, so the largest score
    // that fits is 99.9.
    for (const auto &f : daf.mid(4))
        EXPECT_TRUE(f.type == dbf::FieldType::Numeric && f.width == 4 && f.decimals == 1)
            << f.name.constData();

    const auto cj = cjFields(50, 3);
    // Nine fixed fields are followed by a bf and mc pair for each of the three sections, so
    // section 3 sits at 9 + 2 * 2 = 13 and 14.
    ASSERT_EQ(cj.size(), 9 + 6);
    EXPECT_EQ(cj[8].name, "da");
    // The answers need 50 bytes for the questions and 4 for the paper heading in front of them.
    EXPECT_EQ(cj[8].width, 54);
    EXPECT_EQ(cj[1].width, 30);
    EXPECT_EQ(cj[13].name, "bf3");
    EXPECT_EQ(cj[14].name, "mc3");
    EXPECT_EQ(cj[14].decimals, 0);
    const auto narrow = cjSubjectiveFields(50);
    ASSERT_EQ(narrow.size(), 10);
    EXPECT_EQ(narrow[1].width, 20);
    EXPECT_EQ(narrow[9].name, "bf1");
    // Block B follows block A, so question 1 of paper B with 40 questions is record 40 + 1.
    EXPECT_EQ(keyRecord(1, false, 40), 41);
    EXPECT_EQ(cjQuestionField(200), dbf::Field::numeric("T200", 4, 1));
    EXPECT_EQ(cjAddedSectionField(11), dbf::Field::numeric("bf11", 5, 1));
}

TEST(ExamTables, CreateWhenMissing)
{
    testsupport::ScratchDir dir;
    QString err;
    const QString csk = dataPath(dir.path(), "csk.dbf");
    {
        // The inner block closes the table before it is opened again, so the second open has to
        // find the file and its text on disk.
        auto t = openOrCreateCsk(csk, &err); // creates data/ too
        ASSERT_TRUE(t) << err.toStdString();
        EXPECT_EQ(t->recordCount(), 1);
        // A blank number reads as no value, which is different from a stored 0.
        EXPECT_FALSE(t->number(1, "kgts").has_value());
        t->setText(1, "gswj", "fmt60.dbf");
    }
    auto again = openOrCreateCsk(csk, &err);
    ASSERT_TRUE(again);
    // Opening an existing csk must not append another record; the exam parameters live in record
    // 1.
    EXPECT_EQ(again->recordCount(), 1);
    EXPECT_EQ(again->text(1, "gswj"), "fmt60.dbf");
    auto xmk = openOrCreate(dataPath(dir.path(), "xmk.dbf"), xmkFields(), &err);
    ASSERT_TRUE(xmk);
    // The general function creates an empty table; the first record is something the csk variant
    // adds.
    EXPECT_EQ(xmk->recordCount(), 0);
    EXPECT_EQ(xmk->fields().size(), 3);
    // A damaged table is reported, never replaced by an empty one.
    testsupport::writeAll(dataPath(dir.path(), "da.dbf"), "garbage");
    EXPECT_FALSE(openOrCreate(dataPath(dir.path(), "da.dbf"), daFields(), &err));
    EXPECT_EQ(testsupport::readAll(dataPath(dir.path(), "da.dbf")), "garbage");
}

TEST(CardData, StandardLayout)
{
    const CardLayout l = CardLayout::standard(8, 5);
    // The prefix is 8 digits of exam number, 1 subject mark and 3 digits of subjective score. The
    // paper letter in front is not counted.
    EXPECT_EQ(l.prefixWidth(), 12);
    // After trimming, the string splits into A, 20260001, 3, 085 and 1AB.>, which are the five
    // answers. The surplus H is dropped and the card still counts as complete.
    CardData c = parseCardData("  A2026000130851AB.>H  ", l);
    EXPECT_EQ(c.paper, 'A');
    EXPECT_TRUE(c.paperA);
    EXPECT_EQ(c.examNumber, "20260001");
    EXPECT_EQ(c.subjectMark, '3');
    EXPECT_EQ(c.subjectiveScore, "085");
    EXPECT_EQ(c.answers, "1AB.>");
    EXPECT_TRUE(c.complete);

    // Unmarked and doubtful places in the exam number are kept as they are. Just two answers are
    // left, so they are filled up to five with dots and the card is marked incomplete.
    c = parseCardData("C2026.>011...AB", l);
    EXPECT_FALSE(c.paperA);
    EXPECT_EQ(c.examNumber, "2026.>01");
    EXPECT_EQ(c.subjectiveScore, "...");
    EXPECT_EQ(c.answers, "AB...");
    EXPECT_FALSE(c.complete);

    // Without subject mark and subjective score the answers follow the exam number.
    CardLayout bare;
    bare.kws = 4;
    bare.kgts = 3;
    c = parseCardData("B1234ABC", bare);
    EXPECT_EQ(bare.prefixWidth(), 4);
    EXPECT_EQ(c.answers, "ABC");
    EXPECT_TRUE(c.subjectiveScore.isEmpty());
    // A blank string has no paper letter, and '\0' reports that instead of reading past the end.
    EXPECT_EQ(parseCardData("   ", l).paper, '\0');
}

TEST(CardData, LayoutFromCskAndCjAnswers)
{
    testsupport::ScratchDir dir;
    auto csk = openOrCreateCsk(dir.file("csk.dbf"));
    ASSERT_TRUE(csk);
    const struct {
        const char *f;
        // The values are written as text, as the table stores them. The prefix becomes 10 for the
        // exam number, 1 for the subject mark and 3 for the subjective score.
        const char *v;
    } values[] = {{"khq", "1"},   {"kws", "10"}, {"kgts", "100"}, {"zgff", "T"},
                  {"zgfq", "12"}, {"zws", "3"},  {"kmf", "T"},    {"kmq", "11"}};
    for (const auto &v : values)
        ASSERT_TRUE(csk->setText(1, v.f, v.v));
    const CardLayout l = cardLayoutFromCsk(*csk);
    EXPECT_EQ(l.prefixWidth(), 14);
    EXPECT_EQ(l.kgts, 100);

    const QByteArray answers = QByteArray(50, 'C');
    const QByteArray da = cjAnswers('B', answers);
    EXPECT_EQ(da.size(), 54);
    // The heading takes 4 bytes in GBK, because the Chinese character needs two. Counted as
    // characters it would be 3, and each answer would be read one place off.
    EXPECT_EQ(da.left(4), textcodec::toGbk(QStringLiteral("B卷 ")));
    EXPECT_EQ(cjAnswerCode(da, 1), 'C');
    EXPECT_EQ(cjAnswerCode(da, 50), 'C');
    // Questions count from 1, and one beyond the stored answers reads as '.', no answer, rather
    // than as an error.
    EXPECT_EQ(cjAnswerCode(da, 51), '.');
    auto cj = dbf::Table::create(dir.file("cj.dbf"), cjFields(50, 1));
    cj->append();
    ASSERT_TRUE(cj->setText(1, "da", da));
    // The raw bytes are compared to show that the 54-byte value fits the field exactly and passes
    // through unchanged.
    EXPECT_EQ(cj->raw(1, cj->fieldIndex("da")), da);
}

// A message and the end of the reading loop are separate results: a card that was misfed is
// reported and reading goes on, while a lost connection stops it.
TEST(ReaderStatus, MessagesAndLoopEnd)
{
    const struct {
        const char *status;
        const char *message;
        bool ends;
    } cases[] = {
        {"01", "无格式错,退出!", true},
        {"03", "双张错,确定!", false},
        {"04", "格式标志错,确定!", false},
        {"05", "检测点线错,确定!", false},
        {"06", "命令参数错,确定!", true},
        {"07", "卡纸同步错,确定!", false},
        {"08 extra", "通讯错，未联机，请检查串口线及电源线！", true},
        {"90", "串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！", true},
        {"09", "", false},
        {"", "", false},
    };
    // The first two characters decide, so "08 extra" reacts like 08. Codes outside the list and an
    // empty status give no message and let the loop go on.
    for (const auto &c : cases) {
        const StatusReaction r = statusReaction(c.status);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.status;
        EXPECT_EQ(r.endsLoop, c.ends) << c.status;
    }
    EXPECT_TRUE(isCardRead("OK"));
    // Part of the success status is not enough.
    EXPECT_FALSE(isCardRead("O"));
    EXPECT_TRUE(isFeederEmpty("16"));
    EXPECT_EQ(statusMessageTitle(), QStringLiteral("提示信息"));
}

TEST(FormatFile, LinesMarkdeskReads)
{
    const QList<QByteArray> lines = {"B",
                                     "T A 040 05",
                                     "+ 1 .",
                                     "D 01 0123456789",
                                     "D 02 ABCD",
                                     "F 001 02 D S 01 08 R",
                                     "F 001 12 D M 02 60 R",
                                     "M 040 10 05"};
    // The width comes from the first F line, whose count is 08. The second F line, with 60,
    // describes another field and must not be taken.
    EXPECT_EQ(examNumberWidth(lines), 8);
    // The position counts from 1: characters 14 and 15 of that line are "02".
    EXPECT_EQ(twoDigits(lines[6], 14), 2);
    EXPECT_EQ(singleMarkLetters(lines, 2), "ABCD");
    EXPECT_EQ(singleMarkLetters(lines, 1), ""); // digits are no letters
    EXPECT_EQ(markLineValue(lines), "040");
    EXPECT_FALSE(examNumberWidth({"B", "T A 1 2"}).has_value());
    // A single digit padded with a blank on either side is accepted. Two blanks, a letter beside a
    // digit or a line that ends too early give no value instead of a wrong width.
    for (const char *count : {"05", " 5", "5 "})
        EXPECT_EQ(examNumberWidth({QByteArray("F 001 02 D S 01 ") + count + " R"}), 5) << count;
    for (const char *count : {"  ", "x5", "5x", ""})
        EXPECT_FALSE(examNumberWidth({QByteArray("F 001 02 D S 01 ") + count}).has_value()) << count;
}

TEST(ExamTables, KeyFullScoreIsHalfTheSumOverBothPapers)
{
    testsupport::ScratchDir dir;
    auto da = dbf::Table::create(dir.file("da.dbf"), daFields());
    ASSERT_TRUE(da);
    for (const char *df : {"2.5", "3.0", "2.5", "3.1", ""}) {
        const int r = da->append();
        ASSERT_TRUE(da->setText(r, "df", df));
    }
    // The scores add up to 11.1, with the blank counted as 0, and half of that is 5.55. Halving
    // needs the second decimal, though each score has one.
    EXPECT_EQ(keyFullScore(*da).toText(), "5.55");
}

TEST(ExamTables, PaperPositionInMrz)
{
    testsupport::ScratchDir dir;
    QString err;
    EXPECT_FALSE(readPaperPosition(dir.path()).has_value()); // mrz belongs to the installation
    // Writing doesn't create the table: without mrz it fails and says why.
    EXPECT_FALSE(writePaperPosition(dir.path(), 2, &err));
    EXPECT_FALSE(err.isEmpty());
    auto mrz = openOrCreate(dataPath(dir.path(), "mrz.dbf"), mrzFields());
    ASSERT_TRUE(mrz);
    EXPECT_FALSE(readPaperPosition(dir.path()).has_value()); // no record yet
    // With the table present but empty, writing adds the record that holds the position.
    ASSERT_TRUE(writePaperPosition(dir.path(), 5, &err)) << err.toStdString();
    EXPECT_EQ(mrz->recordCount(), 1);
    EXPECT_EQ(readPaperPosition(dir.path()), 5);
    // Positions run from 1 to 5. A 6 is refused on writing, and a stored 0 is refused on reading,
    // so a bad value in the table can't be used as a list position.
    EXPECT_FALSE(writePaperPosition(dir.path(), 6));
    ASSERT_TRUE(mrz->setText(1, "dtz", "0"));
    EXPECT_FALSE(readPaperPosition(dir.path()).has_value());

    ASSERT_EQ(paperCaptions().size(), 5);
    EXPECT_EQ(paperCaptions()[1], QStringLiteral("A4 210x297毫米"));
    EXPECT_EQ(paperCaptions()[4], QStringLiteral("窄行 241x279毫米"));
    // Paper codes are asked for by position from 1, while the captions are a list from 0. Position
    // 0 gives an empty code.
    EXPECT_EQ(paperCode(1), "b5");
    EXPECT_EQ(paperCode(5), "lx");
    EXPECT_EQ(paperCode(0), "");
}

TEST(ExamTables, RemoveDataSpreadsheets)
{
    testsupport::ScratchDir dir;
    QDir().mkpath(dir.file("data"));
    // The names cover Chinese characters, an upper-case extension, a longer extension that merely
    // begins with .xls, a table, and a spreadsheet outside data. The last three have to stay.
    for (const char *name :
         {"data/各题目得分情况表.xls", "data/OLD.XLS", "data/keep.xlsx", "data/cj.dbf", "top.xls"})
        testsupport::writeAll(dir.file(QString::fromUtf8(name)), "x");
    ASSERT_TRUE(removeDataSpreadsheets(dir.path()));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("data/各题目得分情况表.xls"))));
    EXPECT_FALSE(QFile::exists(dir.file("data/OLD.XLS")));
    EXPECT_TRUE(QFile::exists(dir.file("data/keep.xlsx")));
    EXPECT_TRUE(QFile::exists(dir.file("data/cj.dbf")));
    EXPECT_TRUE(QFile::exists(dir.file("top.xls")));
}

namespace {

// Each row gives exam number, name and class. A failed ASSERT returns from this helper but not
// from the calling test. The table closes on return, before the library is loaded.
void writeNames(const QString &dir, const QList<QStringList> &rows)
{
    QDir(dir).mkpath(QStringLiteral("data"));
    auto t = dbf::Table::create(dataPath(dir, QStringLiteral("xmk.dbf")), xmkFields());
    ASSERT_TRUE(t);
    for (const QStringList &r : rows) {
        const int rec = t->append();
        ASSERT_TRUE(t->setString(rec, "kh", r[0]) && t->setString(rec, "xm", r[1]) &&
                    t->setString(rec, "bjdm", r[2]));
    }
}

} // namespace

TEST(NameLibrary, FirstRecordWinsAndClassesKeepRecordOrder)
{
    testsupport::ScratchDir dir;
    QString error;
    const auto none = NameLibrary::load(dir.path(), &error);
    ASSERT_TRUE(none); // no library: nobody is known
    EXPECT_TRUE(none->isEmpty());

    // 1501 occurs three times in different classes, one row has no number, and some values carry
    // blanks. These are the cases the lookups below tell apart.
    writeNames(dir.path(), {{" 1501", QStringLiteral("张三"), "01"},
                            {"1502", QStringLiteral("李四"), " 02 "},
                            {"1501", QStringLiteral("重号"), "02"},
                            {"", QStringLiteral("无号"), "02"},
                            {"1503", QStringLiteral("王五"), "02"},
                            {"1501", QStringLiteral("三号"), "03"}});
    std::optional<NameLibrary> loaded = NameLibrary::load(dir.path(), &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    // The entries are views into the library's bytes: a copy keeps them when the first goes.
    const std::optional<NameLibrary> lib = *loaded;
    loaded.reset();
    // Duplicates and the row without a number still count as entries; the lookups decide which one
    // is found.
    EXPECT_EQ(lib->entries().size(), 6);
    // By number alone, the first of the three records wins, and blanks around the number are
    // ignored.
    EXPECT_EQ(lib->name("1501 "), textcodec::toGbk(QStringLiteral("张三")));
    EXPECT_EQ(lib->name("1599"), QByteArray());
    ASSERT_TRUE(lib->find("1501", "02"));
    // Giving the class as well reaches a later duplicate that the number alone would hide.
    EXPECT_EQ(lib->find("1501", "02")->xm, textcodec::toGbk(QStringLiteral("重号")));
    EXPECT_EQ(lib->find("1502", "02")->bjdm, "02");
    ASSERT_TRUE(lib->find("1501", " 03"));
    EXPECT_EQ(lib->find("1501", " 03")->xm, textcodec::toGbk(QStringLiteral("三号")));
    // A known number in the wrong class is not found; the search doesn't fall back to the number
    // alone.
    EXPECT_EQ(lib->find("1503", "01"), nullptr);
    QList<QByteArray> second;
    for (const NameLibrary::Entry *e : lib->candidatesOf("02 "))
        second << e->kh.toByteArray();
    // The order is that of the records, not of the numbers, and the row without a number is left
    // out.
    EXPECT_EQ(second, (QList<QByteArray>{"1502", "1501", "1503"}));
}

TEST(NameLibrary, ADamagedLibraryIsAnErrorNamingIt)
{
    // A new folder for each kind of damage keeps one case from affecting the next.
    for (const testsupport::Damage d : testsupport::kDamages) {
        SCOPED_TRACE(testsupport::damageName(d));
        testsupport::ScratchDir dir;
        writeNames(dir.path(), {{"1501", "a", "01"}, {"1502", "b", "01"}});
        ASSERT_TRUE(testsupport::damageTable(dataPath(dir.path(), QStringLiteral("xmk.dbf")), d));
        QString error;
        EXPECT_FALSE(NameLibrary::load(dir.path(), &error));
        // Just the start of the text is fixed, since the reason after the colon depends on the
        // damage.
        EXPECT_TRUE(error.startsWith(QStringLiteral("姓名库 data/xmk.dbf 无法读取："))) << error.toStdString();
    }
}

TEST(ExamSetup, MissingDamagedEmptyAndRead)
{
    using State = ExamSetupRead::State;
    testsupport::ScratchDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/data"));
    EXPECT_EQ(readExamSetup(dir.path()).state, State::Missing);

    const QString path = dataPath(dir.path(), QStringLiteral("csk.dbf"));
    // The new table has fields but no record, and the temporary handle is closed at the end of the
    // statement. The reader has to tell this state from a missing file.
    ASSERT_TRUE(dbf::Table::create(path, cskFields()));
    EXPECT_EQ(readExamSetup(dir.path()).state, State::NoRecord);

    {
        auto csk = dbf::Table::open(path);
        ASSERT_TRUE(csk && csk->append() == 1);
        using textcodec::Fixed;
        // The blanks around the format name test the trimming. The total is given as raw 1505 with
        // one decimal, which is 150.5, so a reader that drops the decimal would be noticed.
        ASSERT_TRUE(csk->setText(1, "gswj", " fmt60.dbf ") && csk->setNumber(1, "kgts", Fixed::fromInt(60)) &&
                    csk->setNumber(1, "kws", Fixed::fromInt(6)) && csk->setNumber(1, "zfs", Fixed::fromRaw(1505, 1)) &&
                    csk->setNumber(1, "kgfs", Fixed::fromInt(100)) && csk->setNumber(1, "dax", Fixed::fromInt(1)) &&
                    csk->setLogical(1, "zgf", true) && csk->setNumber(1, "khq", Fixed::fromInt(1)));
    }
    const ExamSetupRead read = readExamSetup(dir.path());
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.setup.formatFile, "fmt60.dbf");
    EXPECT_EQ(read.setup.questionCount, 60);
    EXPECT_EQ(read.setup.examNumberWidth, 6);
    EXPECT_EQ(read.setup.total.rescaled(1).raw, 1505);
    EXPECT_EQ(read.setup.objective.rescaled(0).raw, 100);
    EXPECT_TRUE(read.setup.sameAnswers);
    EXPECT_TRUE(read.setup.subjectiveOnCard);
    EXPECT_EQ(read.setup.layout.kws, 6);
    EXPECT_EQ(read.setup.layout.kgts, 60);

    // The good csk is copied and then damaged, so the file is known to be readable before the
    // damage. A damaged table has to give Unreadable, not Missing, or it could be taken for an
    // exam not yet set up.
    for (const testsupport::Damage d : testsupport::kDamages) {
        SCOPED_TRACE(testsupport::damageName(d));
        testsupport::ScratchDir damaged;
        ASSERT_TRUE(QDir().mkpath(damaged.path() + "/data"));
        const QString copy = dataPath(damaged.path(), QStringLiteral("csk.dbf"));
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(testsupport::damageTable(copy, d));
        const ExamSetupRead r = readExamSetup(damaged.path());
        EXPECT_EQ(r.state, State::Unreadable);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("参数表 data/csk.dbf 无法打开："))) << r.error.toStdString();
    }
}

// The count is of different sections. {0, 1, 3} becomes 1, 1, 3 and gives 2; {2, blank} becomes 2,
// 1 and also gives 2. A key without records gives 0, not 1.
TEST(ExamSetup, KeySectionsCountABlankOrZeroAsSectionOne)
{
    const struct {
        const char *name;
        QList<int> bf; // -1: blank
        int sections;
    } cases[] = {
        {"filled", {1, 2, 2}, 2},      {"partly blank", {1, 2, -1}, 2}, {"blank beside 2", {2, -1}, 2},
        {"zero", {0, 1, 3}, 2},        {"all blank", {-1, -1}, 1},      {"no records", {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        auto da = dbf::Table::create(dir.file("da.dbf"), daFields());
        ASSERT_TRUE(da);
        for (int bf : c.bf) {
            const int r = da->append();
            // A negative value leaves the field unwritten, so blank and a stored 0 are tested as
            // separate inputs.
            if (bf >= 0) {
                ASSERT_TRUE(da->setNumber(r, "bf", textcodec::Fixed::fromInt(bf)));
            }
        }
        EXPECT_EQ(keySectionCount(*da), c.sections);
    }
}
