// The Single-Subject Score Report screen's rules: its opening checks, the working copy, the
// selection, and what each preparing action hands to its dialog.
#include "reports/scorereport/scorereport.h"

#include "subjectfixture.h"

#include "demosubject.h"
#include "oracles.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <gtest/gtest.h>
#include <functional>

using namespace reports;
using fixture::Candidate;
using fixture::NameEntry;
using textcodec::Fixed;

namespace {

// Runs the ScoreReport screen without its window over small subjects written to scratch folders,
// and checks the work tables and values it prepares. Opening builds the working copy dkcj out of
// cj; the settings then narrow and order it, and the preparing actions turn that selection into a
// table and the values for a dialog. The screen is driven by its own calls, with the prompter
// playing the person and RecordingDialogs standing in for the dialogs. Expected messages and save
// prompts must be queued before the call that raises them. Most wanted numbers can be worked out
// by hand from smallClass and smallNames.
const QString kInfo = QStringLiteral("提示信息");

// A missing or unreadable file gives an empty digest, so two readings of a file that was never
// there are equal, and one created in between makes them differ.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Field values of the records of a table, in record order.
QList<QByteArray> texts(const dbf::Table &t, const char *field, const QList<int> &recnos = {})
{
    QList<QByteArray> out;
    // An empty record list stands for the whole table here, not for no record.
    if (recnos.isEmpty()) {
        for (int r = 1; r <= t.recordCount(); ++r)
            out.append(t.text(r, field));
    } else {
        for (int r : recnos)
            out.append(t.text(r, field));
    }
    return out;
}

QList<int> ints(const dbf::Table &t, const char *field)
{
    QList<int> out;
    // rescaled(0) brings the value to no decimals, so raw is the plain whole number. A blank field
    // reads as 0.
    for (int r = 1; r <= t.recordCount(); ++r)
        out.append(int(t.numberOr0(r, field).rescaled(0).raw));
    return out;
}

// Every dialog provided; each records what it was handed.
struct RecordingDialogs : DialogTable {
    QList<Prepared> handed;
    QList<int> records, fieldCounts; // of the table as the dialog found it
    RecordingDialogs()
    {
        // The lambda holds this, so the tests hand over the address of the object itself; a copy
        // would go on recording into the first one.
        auto keep = [this](const Prepared &p, QWidget *) {
            handed.append(p);
            // The table is opened while it is being handed over, since a later action may write
            // the same work table anew. No table name, or one that does not open, is noted as -1.
            const auto t = p.table.isEmpty() ? nullptr : dbf::Table::open(p.table);
            records.append(t ? t->recordCount() : -1);
            fieldCounts.append(t ? int(t->fields().size()) : -1);
        };
        scoreSheetDialog = sectionScoresDialog = indicatorsDialog = correctRatesDialog = classSheetsDialog = keep;
    }
};

// Six candidates in the classes 1, 10 and 11, names from the name library.
QList<Candidate> smallClass()
{
    // The data carry the awkward cases: 0102 has nothing but points for answers, 0104 has no
    // answers and a blank in front of its class code, the total 95 is shared by 0101 and 1101, and
    // 45 in section 2 by 0101 and 1001.
    return {{"0103", "1", 98, "AB", {60, 38}},  {"0101", "1", 95, "AC", {50, 45}},
            {"0102", "1", 95, "..", {0, 0}},     {"1001", "10", 90, "BB", {45, 45}},
            {"1101", "11", 95, "AA", {55, 40}},  {"0104", " 1", 40, "", {40, 0}}};
}

// 0105 and 1002 have no card in smallClass and serve as absentees of the classes 1 and 10, while
// 1101 and 0104 have no entry here and so end up without a name.
QList<NameEntry> smallNames()
{
    return {{"0101", "\xd5\xc5\xc8\xfd", "1"}, // 张三
            {"0103", "Li", "1"},
            {"0103", "Second", "1"}, // a repeated exam number: the first record wins
            {"1001", "Wang", "10"},
            {"0105", "Absent", "1"},
            {"1002", "Away", "10"}};
}

} // namespace

TEST(ScoreReportOpen, RefusesWhatIsMissingAndNeverWritesCj)
{
    struct Case {
        const char *name;
        const char *remove; // data table removed before opening
        bool emptyCsk;
        const char *dropField; // a field cj lacks
        QList<Candidate> cands;
        QString message;
    };
    // Each row spoils one thing: a table removed, csk left without a record, a field dropped from
    // cj, or no candidate worth reporting.
    const QList<Case> cases = {
        {"no csk", "csk.dbf", false, nullptr, smallClass(), QStringLiteral("请先做阅卷参数设置")},
        {"csk without record", nullptr, true, nullptr, smallClass(), QStringLiteral("请做本科目的阅卷参数设置")},
        {"no key", "da.dbf", false, nullptr, smallClass(), QStringLiteral("请先做标准答案设置")},
        {"no score table", "cj.dbf", false, nullptr, smallClass(), QStringLiteral("成绩库不存在")},
        {"only unmarked cards", nullptr, false, nullptr, {{"1", "1", 0, ".."}, {"2", "1", 0, ".."}},
         QStringLiteral("数据库中无数据")},
        {"empty score table", nullptr, false, nullptr, {}, QStringLiteral("数据库中无数据")},
        {"score table without totals", nullptr, false, "zcj", smallClass(), QStringLiteral("成绩库缺少字段 zcj")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir;
        fixture::makeSubject(dir.path(), c.cands, smallNames());
        if (c.remove)
            QFile::remove(examdata::dataPath(dir.path(), QString::fromLatin1(c.remove)));
        // Creating csk anew leaves it with its fields but no record.
        if (c.emptyCsk)
            dbf::Table::create(examdata::dataPath(dir.path(), "csk.dbf"), examdata::cskFields());
        const QString cj = examdata::dataPath(dir.path(), "cj.dbf");
        if (c.dropField) {
            auto full = dbf::Table::open(cj);
            ASSERT_TRUE(full);
            QList<QByteArray> keep;
            for (const dbf::Field &f : full->fields()) {
                if (f.name != c.dropField)
                    keep.append(f.name);
            }
            QList<int> all;
            for (int r = 1; r <= full->recordCount(); ++r)
                all.append(r);
            ASSERT_TRUE(full->copyTo(dir.file("cj1.dbf"), all, keep));
            // The table is closed before its file is removed, because not every platform lets an
            // open file be removed.
            full.reset();
            QFile::remove(cj);
            QFile::rename(dir.file("cj1.dbf"), cj);
        }
        // Taken after the spoiling, so the comparison at the end covers just what the screen does.
        // Where cj was removed both digests are empty, and a table created by open() would show.
        const QByteArray before = digest(cj);
        ui::ScriptedPrompter prompter;
        prompter.expectMessage(c.message, 64, kInfo);
        RecordingDialogs dialogs;
        ScoreReport screen(dir.path(), prompter, &dialogs);
        EXPECT_FALSE(screen.open());
        // The five dialogs are provided, so an action disabled here is disabled by the refusal and
        // not for want of a dialog.
        for (Action a : {Action::PrintSettings, Action::SectionScores, Action::ClassSheets, Action::Indicators,
                         Action::CorrectRates})
            EXPECT_FALSE(screen.enabled(a));
        EXPECT_FALSE(screen.byClassEnabled());
        EXPECT_EQ(digest(cj), before);
    }
}

TEST(ScoreReportOpen, WorkingCopyHoldsNamesSortKeysAndRanks)
{
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(), smallClass(), smallNames(), 150);
    const QByteArray before = digest(examdata::dataPath(dir.path(), "cj.dbf"));
    ui::ScriptedPrompter prompter;
    RecordingDialogs dialogs;
    ScoreReport screen(dir.path(), prompter, &dialogs);
    ASSERT_TRUE(screen.open());
    EXPECT_EQ(digest(examdata::dataPath(dir.path(), "cj.dbf")), before);

    const dbf::Table &d = *screen.dkcj();
    // The unmarked card 0102 is left out, the record without card data (0104) stays.
    EXPECT_EQ(texts(d, "kh"), (QList<QByteArray>{"0103", "0101", "1001", "1101", "0104"}));
    EXPECT_EQ(texts(d, "xm"), (QList<QByteArray>{"Li", "\xd5\xc5\xc8\xfd", "Wang", "", ""}));
    // The key is the class code in 30 places and the exam number in 20, both filled with zeros
    // from the left, so that text order follows the numbers.
    EXPECT_EQ(d.text(1, "pxx"), QByteArray(29, '0') + "1" + QByteArray(16, '0') + "0103");
    EXPECT_EQ(d.text(3, "pxx"), QByteArray(28, '0') + "10" + QByteArray(16, '0') + "1001");
    // 0104 counts in class 1 in spite of the blank in its code: 98, 95 and 40 give the ranks 1, 2
    // and 3. Classes 10 and 11 have one record each, ranked 1.
    EXPECT_EQ(ints(d, "bjmc"), (QList<int>{1, 2, 1, 1, 3}));
    // Equal totals share a rank and the next one skips: 98, 95, 95, 90, 40 give 1, 2, 2, 4, 5,
    // listed here in record order.
    EXPECT_EQ(ints(d, "njmc"), (QList<int>{1, 2, 4, 2, 5}));
    // Section 1 holds 60, 50, 45, 55, 40 in record order.
    EXPECT_EQ(ints(d, "mc1"), (QList<int>{1, 3, 4, 2, 5}));
    // Section 2 holds 38, 45, 45, 40, 0: the two at 45 share rank 1 and 40 comes third.
    EXPECT_EQ(ints(d, "mc2"), (QList<int>{4, 1, 1, 3, 5}));
    EXPECT_EQ(screen.sectionCount(), 2);
    EXPECT_EQ(screen.classList(), (QList<QByteArray>{"1", "10", "11"}));
    // Lines at 80, 60 and 30 per cent of the full score; every action enabled, exam-number order.
    EXPECT_EQ(screen.settings().excellent.toDouble(), 120);
    EXPECT_EQ(screen.settings().pass.toDouble(), 90);
    EXPECT_EQ(screen.settings().low.toDouble(), 45);
    EXPECT_TRUE(screen.enabled(Action::Indicators));
    EXPECT_EQ(screen.settings().order, SortOrder::ExamNumber);
    // Class goes before exam number in this order, and 0104 again stands with class 1.
    EXPECT_EQ(texts(d, "kh", screen.gridOrder()), (QList<QByteArray>{"0101", "0103", "0104", "1001", "1101"}));
}

// A name library that cannot be read is said instead of printing every name blank; the screen
// then offers none of its actions.
TEST(ScoreReportOpen, SortKeyDropsBlanksFillsWithZerosAndCutsAtItsWidth)
{
    // The wanted keys are 50 characters, 30 for the class and 20 for the number. Blanks in the
    // middle go too, so " 1 2" is 12 behind 28 zeros and "10 03" is 1003 behind 16. Too long a
    // code keeps its front: the 32 characters ending in AB lose the AB, and XY is cut once the
    // blank has been dropped.
    const struct {
        const char *classCode, *examNumber, *key;
    } cases[] = {
        {"", "", "00000000000000000000000000000000000000000000000000"},
        {" 1 2", "10 03", "00000000000000000000000000001200000000000000001003"},
        {"123456789012345678901234567890", "12345678901234567890", "12345678901234567890123456789012345678901234567890"},
        {"123456789012345678901234567890AB", "12 345678901234567890XY", "12345678901234567890123456789012345678901234567890"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortKey(c.classCode, c.examNumber), QByteArray(c.key)) << c.classCode << "|" << c.examNumber;
}

TEST(ScoreReportOpen, ADamagedNameLibraryIsSaidAndNothingIsPrepared)
{
    for (const testsupport::Damage d : testsupport::kDamages) {
        SCOPED_TRACE(testsupport::damageName(d));
        testsupport::ScratchDir dir;
        fixture::makeSubject(dir.path(), smallClass(), smallNames(), 150);
        const QString xmk = examdata::dataPath(dir.path(), "xmk.dbf");
        ASSERT_TRUE(testsupport::damageTable(xmk, d));
        QString why;
        // The screen's message quotes the reason given by the table reader, so it is fetched here
        // first, which also proves that the damage took effect.
        ASSERT_FALSE(dbf::Table::open(xmk, &why));
        ui::ScriptedPrompter prompter;
        RecordingDialogs dialogs;
        ScoreReport screen(dir.path(), prompter, &dialogs);
        prompter.expectMessage(QStringLiteral("姓名库 data/xmk.dbf 无法读取：") + why, 16, QStringLiteral("错误"));
        EXPECT_FALSE(screen.open());
        // dkcj() gives a null pointer after this refusal, so a caller may use it after a
        // successful open() but not here.
        EXPECT_EQ(screen.dkcj(), nullptr);
        for (const Action a : {Action::PrintSettings, Action::SectionScores, Action::ClassSheets,
                               Action::Indicators, Action::CorrectRates})
            EXPECT_FALSE(screen.enabled(a));
        EXPECT_TRUE(dialogs.handed.isEmpty());
    }
}

TEST(ScoreReportOpen, SectionGapsAndMissingSectionFields)
{
    // Sections 1 and 3 of the key are two sections; a cj made by the subjective screen carries
    // bf1 only, so bf2 is added blank and every candidate shares its rank.
    testsupport::ScratchDir dir;
    // The last list gives the section of each question: question 1 is in section 1, question 2 in
    // section 3.
    fixture::makeSubject(dir.path(), {{"1", "1", 10, "AB", {5}}, {"2", "1", 20, "AB", {7}}}, {}, 100, {1, 3});
    {
        // cj is copied without bf2 and closed at the end of this block, before the copy takes its
        // place.
        auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"));
        ASSERT_TRUE(cj);
        QList<QByteArray> keep;
        for (const dbf::Field &f : cj->fields()) {
            if (f.name != "bf2")
                keep.append(f.name);
        }
        ASSERT_TRUE(cj->copyTo(dir.file("cj1.dbf"), {1, 2}, keep));
    }
    QFile::remove(examdata::dataPath(dir.path(), "cj.dbf"));
    QFile::rename(dir.file("cj1.dbf"), examdata::dataPath(dir.path(), "cj.dbf"));
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    EXPECT_EQ(screen.sectionCount(), 2);
    // Section 1 holds 5 and 7, so the second record ranks first.
    EXPECT_EQ(ints(*screen.dkcj(), "mc1"), (QList<int>{2, 1}));
    EXPECT_EQ(ints(*screen.dkcj(), "mc2"), (QList<int>{1, 1}));
}

TEST(ScoreReportSelection, ClassesRangesAndRanks)
{
    testsupport::ScratchDir dir;
    QList<Candidate> cands;
    // Twelve in class 1 with totals 100, 95, ..., the tenth tied with the eleventh; one each in
    // classes 10 and 11.
    const QList<double> totals = {100, 95, 90, 85, 80, 75, 70, 65, 60, 55, 55, 50};
    // The exam numbers run from 202610 to 202621 with falling totals. 202619 and 202620 both have
    // 55 and share year rank 10, so 202621 has rank 12.
    for (int i = 0; i < totals.size(); ++i)
        cands.append({QByteArray("2026") + QByteArray::number(10 + i), "1", totals[i]});
    cands.append({"2027001", "10", 45});
    cands.append({"2027002", "11", 44});
    fixture::makeSubject(dir.path(), cands);
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    const dbf::Table &d = *screen.dkcj();
    auto select = [&](bool byClass, const QByteArray &cls, bool partial, SortOrder order, const QByteArray &from,
                      const QByteArray &to) {
        // Changing the order empties the bounds, so it has to come before from and to are set.
        screen.sortOrderChanged(order);
        ReportSettings &s = screen.settings();
        s.byClass = byClass;
        s.classCode = cls;
        s.partial = partial;
        s.from = from;
        s.to = to;
        return texts(d, "kh", screen.checkedSelection().value_or(QList<int>{}));
    };
    EXPECT_EQ(select(true, "1", false, SortOrder::ExamNumber, "", "").size(), 12); // not 10 or 11
    EXPECT_EQ(select(true, "10", false, SortOrder::ExamNumber, "", ""), (QList<QByteArray>{"2027001"}));
    // A bound shorter than the exam numbers compares over its own length: "2027" takes in 2027001.
    EXPECT_EQ(select(false, "", true, SortOrder::ExamNumber, "2026", "2027").size(), 14);
    // Cut to the five places of 20262, 202619 reads 20261 and falls below it, while 2027001 reads
    // 20270 and passes. 2027002 is above the upper bound.
    EXPECT_EQ(select(false, "", true, SortOrder::ExamNumber, "20262", "2027001"),
              (QList<QByteArray>{"202620", "202621", "2027001"}));
    // Over six places 2027001 reads 202700, which is above 202620.
    EXPECT_EQ(select(false, "", true, SortOrder::ExamNumber, "202619", "202620"),
              (QList<QByteArray>{"202619", "202620"}));
    // Year ranks 1 to 10: the top ten and the one tied with the tenth, in year-rank order.
    const QList<QByteArray> top = select(false, "", true, SortOrder::YearRank, "1", "10");
    EXPECT_EQ(top.size(), 11);
    EXPECT_EQ(top.first(), "202610");
    EXPECT_EQ(top.mid(9), (QList<QByteArray>{"202619", "202620"}));
    // Class ranks 1 to 1 take the first of every class.
    EXPECT_EQ(select(false, "", true, SortOrder::ClassRank, "1", "1"),
              (QList<QByteArray>{"202610", "2027001", "2027002"}));
    // With one class chosen the upper bound may stay empty.
    EXPECT_EQ(select(true, "1", true, SortOrder::YearRank, "10", ""),
              (QList<QByteArray>{"202619", "202620", "202621"}));
    EXPECT_TRUE(prompter.done());

    struct Bad {
        const char *name;
        bool byClass;
        QByteArray cls, from, to;
        SortOrder order;
        QString message;
    };
    // Each row breaks one rule: no class under the tick, an empty upper bound without a class,
    // bounds the wrong way round, or a letter in an exam number.
    const QList<Bad> bad = {
        {"class ticked, none chosen", true, "", "", "", SortOrder::ExamNumber, QStringLiteral("请先选择班级")},
        {"no upper bound", false, "", "1", "", SortOrder::ExamNumber, QStringLiteral("输入错误，请重新输入!")},
        {"from above to", false, "", "9", "3", SortOrder::YearRank, QStringLiteral("输入错误，请重新输入!")},
        {"text in a bound", false, "", "1a", "9", SortOrder::ExamNumber, QStringLiteral("输入错误，请重新输入!")},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        prompter.expectMessage(b.message, 64, kInfo);
        // The order is set before the bounds here too, since the change would empty them.
        screen.sortOrderChanged(b.order);
        screen.settings().byClass = b.byClass;
        screen.settings().classCode = b.cls;
        screen.settings().partial = true;
        screen.settings().from = b.from;
        screen.settings().to = b.to;
        // The refusal must come before the indicators' save prompt, which is not queued here.
        EXPECT_FALSE(screen.prepareIndicators());
        EXPECT_TRUE(prompter.done());
    }
}

TEST(ScoreReportSettings, ControlsFollowTheSettings)
{
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(), smallClass(), smallNames());
    ui::ScriptedPrompter prompter;
    DialogTable none; // no dialog provided: every action stays disabled
    // With just this dialog filled in, Indicators shows the enabled side and PrintSettings the
    // disabled one.
    none.indicatorsDialog = [](const Prepared &, QWidget *) {};
    ScoreReport screen(dir.path(), prompter, &none);
    ASSERT_TRUE(screen.open());
    EXPECT_TRUE(screen.enabled(Action::Indicators));
    EXPECT_FALSE(screen.enabled(Action::PrintSettings));
    EXPECT_FALSE(screen.classListEnabled());
    screen.byClassToggled(true);
    EXPECT_TRUE(screen.classListEnabled());
    // An empty choice is answered with a message and does no lasting harm: the choice of class 10
    // right after it is taken.
    prompter.expectMessage(QStringLiteral("请先选择班级再操作!"), 64, kInfo);
    screen.classChosen("");
    screen.classChosen("10");
    // The grid follows the choice at once: class 10 has one record, and with the tick taken away
    // the five of the working copy are back.
    EXPECT_EQ(screen.gridOrder().size(), 1);
    screen.byClassToggled(false);
    EXPECT_EQ(screen.gridOrder().size(), 5);
    EXPECT_EQ(screen.rangeDigits(), 15);
    screen.partialToggled(true);
    screen.settings().from = "1";
    // A bound typed as an exam number has no meaning as a rank, so the change of order empties it
    // and narrows the entry from 15 digits to 5.
    screen.sortOrderChanged(SortOrder::ClassRank);
    EXPECT_TRUE(screen.settings().from.isEmpty());
    EXPECT_EQ(screen.rangeDigits(), 5);
    EXPECT_TRUE(screen.rangeEnabled());
}

TEST(ScoreReportScoreSheet, RatesAbsentCandidatesAndOrders)
{
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(), smallClass(), smallNames(), 100);
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    screen.settings().excellent = Fixed::fromInt(95); // a line equal to a total counts it
    // The low line counts an equal total too: 0104 with its 40 is the one low score.
    screen.settings().low = Fixed::fromInt(40);
    screen.settings().byClass = true;
    screen.settings().classCode = "1";
    screen.settings().absent = true;
    screen.sortOrderChanged(SortOrder::YearRank);
    const auto p = screen.prepareScoreSheet();
    ASSERT_TRUE(p);
    auto t = dbf::Table::open(p->table);
    ASSERT_TRUE(t);
    // The absent 0105 of the name library comes first.
    EXPECT_EQ(texts(*t, "kh"), (QList<QByteArray>{"0105", "0103", "0101", "0104"}));
    EXPECT_EQ(t->text(1, "xm"), "Absent");
    // number() has no value for a blank field, where numberOr0 would give 0. The absentee's total
    // has to be blank.
    EXPECT_FALSE(t->number(1, "km01_zcj"));
    EXPECT_EQ(t->numberOr0(2, "km01_njmc").raw, 1);
    EXPECT_EQ(p->values.value("xxbj").toString(), QStringLiteral("1班成绩单"));
    // Class 1 has 98, 95 and 40; the absentee is not counted. Two of three reach 95 and the same
    // two reach the default pass line of 60, hence 66.67% twice, and one of three is 33.33%.
    EXPECT_EQ(p->values.value("rs").toInt(), 3);
    EXPECT_EQ(p->values.value("yxr").toInt(), 2);
    EXPECT_EQ(p->values.value("yxl").toString(), QStringLiteral("66.67%"));
    EXPECT_EQ(p->values.value("jgl").toString(), QStringLiteral("66.67%"));
    EXPECT_EQ(p->values.value("dfr").toInt(), 1);
    EXPECT_EQ(p->values.value("dfl").toString(), QStringLiteral("33.33%"));
    // Lowest and average score leave the absentee out as well: (98 + 95 + 40) / 3 = 77.67.
    EXPECT_DOUBLE_EQ(p->values.value("zdf").toDouble(), 40);
    EXPECT_DOUBLE_EQ(p->values.value("pjf").toDouble(), 77.67);
    EXPECT_EQ(p->values.value("px").toInt(), 3);
    // The code with the blank of 0104 and the plain 1 of the others make one class.
    EXPECT_EQ(p->values.value("bbsz").toList(), (QVariantList{QStringLiteral("1")}));

    // All classes, no absent list: 100.00% when everybody passes a zero line.
    screen.settings() = ReportSettings{};
    // With the lines at 0, each of the five totals is at or above the pass line.
    screen.settings().excellent = screen.settings().pass = screen.settings().low = Fixed::fromInt(0);
    const auto all = screen.prepareScoreSheet();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->values.value("jgl").toString(), QStringLiteral("100.00%"));
    // The unmarked 0102 is missing and no absentee is added, which leaves five of the six
    // candidates.
    EXPECT_EQ(dbf::Table::open(all->table)->recordCount(), 5);
}

// The sheets by class go through the classes of the selection in the class list's text order,
// whatever order the records take.
TEST(ScoreReportScoreSheet, ClassesFollowTheClassList)
{
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(),
                         {{"0201", "2", 80, "AB", {40, 40}}, {"1001", "10", 70, "AC", {35, 35}},
                          {"0101", "1", 60, "BB", {30, 30}}, {"0301", "3", 50, "AA", {25, 25}}},
                         smallNames(), 100);
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    // The codes are ordered as text, so 10 stands before 2.
    EXPECT_EQ(screen.classList(), (QList<QByteArray>{"1", "10", "2", "3"}));
    const auto all = screen.prepareScoreSheet();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->values.value("bbsz").toList(),
              (QVariantList{QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("3")}));
    // A part of the year keeps the order too, and only its classes.
    screen.partialToggled(true);
    // 0201, 0301 and 1001 lie in this range and 0101 does not, so class 1 drops out.
    screen.settings().from = "0201";
    screen.settings().to = "1001";
    const auto part = screen.prepareScoreSheet();
    ASSERT_TRUE(part);
    // By exam number the classes would come as 2, 3, 10; the list still has to read 10, 2, 3.
    EXPECT_EQ(part->values.value("bbsz").toList(), (QVariantList{QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("3")}));
}

TEST(ScoreReportSectionScores, SummaryRecordsAndTenSlots)
{
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(), smallClass(), smallNames(), 100);
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    screen.settings().byClass = true;
    screen.settings().classCode = "10";
    // This brings in 1002, the entry of class 10 in the name library that has no card.
    screen.settings().absent = true;
    const auto p = screen.prepareSectionScores();
    ASSERT_TRUE(p);
    auto t = dbf::Table::open(p->table);
    ASSERT_TRUE(t);
    // The absentee and the one candidate come first, followed by the records for the highest,
    // lowest and average score.
    EXPECT_EQ(texts(*t, "kh"), (QList<QByteArray>{"1002", "1001", "\xd7\xee\xb8\xdf\xb7\xd6",
                                                  "\xd7\xee\xb5\xcd\xb7\xd6", "\xc6\xbd\xbe\xf9\xb7\xd6"}));
    // The absent candidate counts as 0: minimum 0, average 45.
    EXPECT_EQ(t->numberOr0(3, "zcj").toDouble(), 90);
    EXPECT_EQ(t->numberOr0(4, "zcj").toDouble(), 0);
    EXPECT_EQ(t->numberOr0(5, "zcj").toDouble(), 45);
    // Half of the 45 that 1001 has in section 2, because the absentee adds 0 here too.
    EXPECT_EQ(t->numberOr0(5, "bf2").toDouble(), 22.5);
    EXPECT_EQ(t->numberOr0(5, "bjmc").raw, 10000);
    EXPECT_EQ(t->numberOr0(2, "mc1").raw, 4); // ranks of the whole year
    // The key has two sections, yet the table must offer ten slots, so bf3 to bf10 and mc3 to mc10
    // are there as well.
    for (int k = 1; k <= 10; ++k) {
        EXPECT_TRUE(t->hasField("bf" + QByteArray::number(k)));
        EXPECT_TRUE(t->hasField("mc" + QByteArray::number(k)));
    }
    EXPECT_EQ(p->values.value("xxbk").toString(), QStringLiteral("10班部分成绩单"));
    EXPECT_DOUBLE_EQ(p->values.value("zdf").toDouble(), 0);
    EXPECT_DOUBLE_EQ(p->values.value("pjf").toDouble(), 45);

    // A key without sections refuses.
    testsupport::ScratchDir bare;
    // The empty list leaves the key without sections. The screen still opens with it; the refusal
    // comes when the section scores are asked for.
    fixture::makeSubject(bare.path(), smallClass(), {}, 100, {});
    ScoreReport noSections(bare.path(), prompter);
    ASSERT_TRUE(noSections.open());
    prompter.expectMessage(QStringLiteral("本科目没有相应的部分设置，请不要做此统计"), 64, kInfo);
    EXPECT_FALSE(noSections.prepareSectionScores());
}

TEST(ScoreReportIndicators, ClassRowsRanksTotalsAndSpreadsheet)
{
    testsupport::ScratchDir dir;
    // Class 2 has the best average, class 1 the best pass rate; 3 and 1 tie on the low rate.
    fixture::makeSubject(dir.path(),
                         {{"11", "1", 70}, {"12", "1", 65}, {"13", "1", 20}, {"21", "2", 100}, {"22", "2", 30},
                          {"31", "3", 60}, {"32", "3", 55}, {"33", "3", 10}},
                         {}, 100);
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    const QString xls = dir.file("out.xls");
    // Preparing the indicators asks where to save the spreadsheet, so the answer is queued first.
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), xls);
    const auto p = screen.prepareIndicators();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->values.value("xxbj").toString(), QStringLiteral("综合指标报表"));
    EXPECT_EQ(p->values.value("bbb").toInt(), 1);
    auto t = dbf::Table::open(p->table);
    ASSERT_TRUE(t);
    EXPECT_TRUE(p->table.endsWith("llsb.dbf"));
    // The rows come by average, best first: class 2 has 65, class 1 has 51.67 and class 3 has
    // 41.67. The totals row is last.
    EXPECT_EQ(texts(*t, "bj"), (QList<QByteArray>{"2", "1", "3", "\xbc\xc6"}));
    EXPECT_EQ(ints(*t, "rs"), (QList<int>{2, 3, 3, 8}));
    // The 0 at the end belongs to the totals row, which has no rank of its own.
    EXPECT_EQ(ints(*t, "pmc"), (QList<int>{1, 2, 3, 0}));
    // Totals from 60 up pass: 100 in class 2, 70 and 65 in class 1, 60 in class 3, four together.
    EXPECT_EQ(ints(*t, "jgr"), (QList<int>{1, 2, 1, 4}));
    // The pass rates behind these ranks are 50, 66.67 and 33.33 per cent.
    EXPECT_EQ(ints(*t, "jmc"), (QList<int>{2, 1, 3, 0}));
    // Class 2 has one of two at 80 or above and the other classes have none, so those share rank
    // 2.
    EXPECT_EQ(ints(*t, "ymc"), (QList<int>{1, 2, 2, 0}));
    // A total equal to the low line of 30 is low: one of two in class 2, one of three in each of
    // the others, that is 50 against 33.33 per cent.
    EXPECT_EQ(ints(*t, "dmc"), (QList<int>{3, 1, 1, 0})); // lowest low rate first
    EXPECT_FALSE(t->number(4, "dmc"));
    EXPECT_EQ(t->numberOr0(2, "jgl").toDouble(), 66.67);
    // (70 + 65 + 20) / 3 = 51.67.
    EXPECT_EQ(t->numberOr0(2, "pjf").toDouble(), 51.67);
    EXPECT_EQ(t->numberOr0(4, "zgf").toDouble(), 100);
    EXPECT_EQ(t->numberOr0(4, "zdf").toDouble(), 10);
    // Three of the eight totals are at 30 or below: 3 / 8 = 37.5 per cent.
    EXPECT_EQ(t->numberOr0(4, "dfl").toDouble(), 37.5);
    EXPECT_TRUE(dbf::Table::open(screen.workTable("lls")));
    // zcjtmp holds the eight candidates, without absentees or statistics records.
    EXPECT_EQ(dbf::Table::open(screen.workTable("zcjtmp"))->recordCount(), 8);

    // The spreadsheet is read back from its file: a row of headings, three classes and the totals
    // make five rows.
    const QJsonArray rows = testsupport::xlrdRows(xls);
    ASSERT_EQ(rows.size(), 5);
    const QStringList heads = {"班级", "人数", "最高分", "最低分", "平均分", "平均名次", "及格人数", "及格率",
                               "及格名次", "优秀人数", "优秀率", "优秀名次", "低分人数", "低分率", "低分名次"};
    ASSERT_EQ(rows[0].toArray().size(), heads.size());
    for (int c = 0; c < heads.size(); ++c)
        EXPECT_EQ(rows[0].toArray()[c].toString(), heads[c]);
    EXPECT_EQ(rows[1].toArray()[0].toString(), "2");
    // Row 2 is class 1 and column 7 the pass rate, which has to be stored as a number.
    EXPECT_DOUBLE_EQ(rows[2].toArray()[7].toDouble(), 66.67);
    EXPECT_EQ(rows[4].toArray()[0].toString(), QStringLiteral("计"));
    EXPECT_EQ(rows[4].toArray()[1].toDouble(), 8);

    // Cancelling the save dialog writes nothing and still prepares the table.
    QFile::remove(xls);
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), QString());
    EXPECT_TRUE(screen.prepareIndicators());
    EXPECT_FALSE(QFile::exists(xls));
}

TEST(ScoreReportDialogs, EveryDialogSeesItsTableAndTheScreenOpensAgain)
{
    testsupport::ScratchDir dir;
    fixture::makeSubject(dir.path(), smallClass(), smallNames(), 100);
    ui::ScriptedPrompter prompter;
    RecordingDialogs dialogs;
    ScoreReport screen(dir.path(), prompter, &dialogs);
    ASSERT_TRUE(screen.open());
    // A dialog that returns leaves part of the settings reset, so they are changed again before
    // each action.
    auto change = [&] {
        screen.settings().excellent = Fixed::fromInt(1);
        screen.settings().byClass = true;
        screen.settings().classCode = "1";
        screen.settings().partial = true;
        screen.settings().to = "9999";
        screen.sortOrderChanged(SortOrder::ExamNumber);
        // The change of order may have emptied the bounds, so the upper one is set a second time.
        screen.settings().to = "9999";
    };
    change();
    screen.printSettings();
    change();
    screen.sectionScores();
    change();
    screen.classSheets();
    change();
    // Of the five actions this one asks for a file; the empty path cancels the export.
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), QString());
    screen.indicators();
    change();
    screen.correctRates();
    // handed follows the order of the calls above: score sheet, section scores, class sheets,
    // indicators, correct rates.
    ASSERT_EQ(dialogs.handed.size(), 5);
    EXPECT_TRUE(dialogs.handed[0].table.endsWith("zcjtmp1.dbf"));
    EXPECT_TRUE(dialogs.handed[1].table.endsWith("zcjtmp.dbf"));
    EXPECT_TRUE(dialogs.handed[3].table.endsWith("llsb.dbf"));
    EXPECT_EQ(dialogs.fieldCounts[2], 9);
    // Class 1 is 0103, 0101 and 0104; the unmarked 0102 is not in the working copy.
    EXPECT_EQ(dialogs.records[2], 3);
    EXPECT_EQ(dialogs.records[3], 2); // class 1 and the totals row
    EXPECT_EQ(dialogs.records[4], -1);    // the rates read cj themselves
    EXPECT_EQ(dialogs.handed[2].values.value("qb").toInt(), 0);
    // After the last dialog: the lines are back at their defaults, one class and the rank order
    // cleared; the partial range stays (only the score sheet clears it).
    EXPECT_EQ(screen.settings().excellent.toDouble(), 80);
    EXPECT_FALSE(screen.settings().byClass);
    EXPECT_TRUE(screen.settings().partial);
    screen.printSettings();
    EXPECT_FALSE(screen.settings().partial);
}

// 取消 at any step of a preparing action over the whole year leaves every table as it was, the
// work tables of an earlier preparing (of one class) too; the run that goes through hands over
// its own, with no copy left beside them.
TEST(ScoreReportWork, AStopAtAnyStepLeavesEveryTableAsItWas)
{
    testsupport::ScratchDir dir;
    QList<Candidate> year;
    QList<NameEntry> names;
    for (int i = 0; i < 700; ++i) {
        // The remainder by 7 deals the 700 candidates into seven classes of 100.
        const QByteArray kh = QByteArray::number(20000 + i), bjdm = QByteArray::number(i % 7 + 1);
        // 37 and 1000 have no common factor, so the 700 totals are all different, between 0 and
        // 99.9.
        const double total = (i * 37 % 1000) / 10.0;
        year.append({kh, bjdm, total, "AB", {total / 2, total / 2}});
        names.append({kh, "n" + kh, bjdm});
    }
    fixture::makeSubject(dir.path(), year, names, 100);
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    const QString xls = dir.file("indicators.xls");
    // offersExport marks the action that asks for a spreadsheet path and hands over rows of
    // classes instead of candidates.
    const struct {
        const char *what;
        QString job;
        std::function<std::optional<Prepared>()> prepare;
        bool offersExport;
    } cases[] = {
        {"score sheet", QStringLiteral("正在准备成绩单…"), [&] { return screen.prepareScoreSheet(); }, false},
        {"section scores", QStringLiteral("正在准备部分成绩单…"), [&] { return screen.prepareSectionScores(); }, false},
        {"class sheets", QStringLiteral("正在准备成绩单和正答率…"), [&] { return screen.prepareClassSheets(); }, false},
        {"indicators", QStringLiteral("正在统计综合指标…"), [&] { return screen.prepareIndicators(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier preparing of class 1 left its work tables.
        screen.settings().byClass = true;
        screen.settings().classCode = "1";
        // -1 lets the work run to its end; the case before has left its own stop count in the
        // prompter.
        prompter.setStopWorkAfter(-1);
        if (c.offersExport)
            prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), QString());
        ASSERT_TRUE(c.prepare());
        screen.settings().byClass = false;
        screen.settings().classCode.clear();
        const QStringList before = testsupport::treeDigest(dir.path());
        int stops = 0;
        // Each turn stops the work one step later, after 0, 1, 2 and so on, until a run gets
        // through. stops is then the number of runs that were stopped.
        for (;; ++stops) {
            SCOPED_TRACE(stops);
            // Ends the loop should no run ever get through.
            ASSERT_LT(stops, 100);
            prompter.setStopWorkAfter(stops);
            if (c.offersExport) // offered once the tables are whole
                prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), xls);
            const qsizetype asked = prompter.prompts().size();
            const auto p = c.prepare();
            EXPECT_EQ(prompter.works().last(), c.job);
            if (p) {
                const auto t = dbf::Table::open(p->table);
                ASSERT_TRUE(t);
                // The indicators table has the seven classes and the totals row, hence 8.
                EXPECT_GE(t->recordCount(), c.offersExport ? 8 : 700); // the whole year
                break;
            }
            // A stopped run does not come to the save prompt, so the answer queued for it is
            // dropped before the next turn queues its own.
            prompter.clearExpectations();
            EXPECT_EQ(prompter.prompts().size(), asked); // a stop is the person's: nothing to tell
            EXPECT_EQ(testsupport::treeDigest(dir.path()), before);
        }
        // With fewer than two stopped runs, hardly a step in the middle of the work would have
        // been tried.
        EXPECT_GE(stops, 2);
        const QStringList after = testsupport::treeDigest(dir.path());
        // The full run has to replace the tables of class 1 by those of the year.
        EXPECT_NE(after, before);
        // Only the export is new.
        EXPECT_EQ(after.size(), before.size() + (c.offersExport && !before.join(' ').contains("indicators.xls") ? 1 : 0));
    }
}

TEST(ScoreReportDemo, TheDemoSubjectOpensWithEveryClass)
{
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    ui::ScriptedPrompter prompter;
    ScoreReport screen(dir.path(), prompter);
    ASSERT_TRUE(screen.open());
    const auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"));
    // The cards without a mark stay out of the working copy; absentCards tells how many the demo
    // subject has.
    EXPECT_EQ(screen.dkcj()->recordCount(), cj->recordCount() - demo.options.absentCards);
    EXPECT_EQ(screen.classList(), testsupport::demoClasses(demo));
    EXPECT_EQ(screen.sectionCount(), demo.sections);
    prompter.expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"), QString());
    const auto p = screen.prepareIndicators();
    ASSERT_TRUE(p);
    auto llsb = dbf::Table::open(p->table);
    ASSERT_EQ(llsb->recordCount(), demo.options.classes + 1);
    int sum = 0;
    // The loop ends before the last record, the totals row, whose own count is then compared with
    // the sum of the classes.
    for (int r = 1; r < llsb->recordCount(); ++r)
        sum += int(llsb->numberOr0(r, "rs").raw);
    EXPECT_EQ(sum, screen.dkcj()->recordCount());
    EXPECT_EQ(llsb->numberOr0(llsb->recordCount(), "rs").raw, sum);
}
