// A key card read through the suite's readerio from readersim, on the installed 60-question
// format, with the Standard Answer window's read button; dbfread then reads da and daf back.
#include "answerkey/standardanswer.h"
#include "answerkey/standardanswerdialog.h"
#include "data/tables.h"
#include "reader/readerclient.h"
#include "simreader.h"
#include "ui/scriptedprompter.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Records of a table as dbfread sees them, each as field name -> value.
QList<QJsonObject> dbfread(const QString &path)
{
    // Starts at -1 so that an exit code that was not set cannot pass for success.
    int code = -1;
    const QByteArray out = testsupport::runProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(MARKHALL_SOURCE_DIR "/tests/lib/dbf/dump_dbf.py"), path}, &code);
    EXPECT_EQ(code, 0) << out.constData();
    // The script's output holds the field descriptions, each an array starting with the name, and
    // the records as plain value arrays in the same order. Output that is not JSON gives an empty
    // list, which the size checks in the test then catch.
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    const QJsonArray fields = o["fields"].toArray();
    QList<QJsonObject> records;
    for (const auto &r : o["records"].toArray()) {
        QJsonObject rec;
        // Pairs values with names by position. Names are put in lower case so that the test can
        // ask for "th" or "daa" whatever the case in the file.
        for (qsizetype i = 0; i < fields.size(); ++i)
            rec[fields[i].toArray()[0].toString().toLower()] = r.toArray()[i];
        records.append(rec);
    }
    return records;
}

// Finds a widget by its object name and type. A name that does not match is reported here, which
// tells a renamed widget apart from wrong behaviour.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Goes through the window as a user would: save the parameters, set the scores, read the card. The
// order matters, because the score range is checked against the saved question count and a card is
// refused while there are no scores. The stored tables are then read by a separate program, so an
// error shared by the suite's own reading and writing cannot hide itself.
TEST(AnswerKeyEndToEnd, AKeyCardFromTheSimulatorFillsTheKeyTheDetailedScoresAndTheGrid)
{
    testsupport::ScratchDir dir;
    QDir().mkpath(dir.file("gsk"));
    for (const char *name : {"gsk/gsk.dbf", "gsk/fmt60.dbf"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(MARKHALL_DIST "/") + name, dir.file(name))) << name;
    // 52 single answers, then AB, AD, BD, ABD, CD, ACD, BCD and one left blank.
    const QByteArray answers = QByteArray("ABCD").repeated(13) + "HIJKLMN.";
    testsupport::SimulatedReader sim(dir.path(),
                                     "A 20230015"
                                     "5"
                                     "087" +
                                         answers + "\n",
                                     {}, true);
    START_SIMULATOR(sim);

    ui::ScriptedPrompter prompter;
    reader::LibraryReaderClient client(QStringLiteral(MARKHALL_DIST));
    // Prompter and client are declared before the logic and the dialog that use them, so they are
    // destroyed after them.
    answerkey::StandardAnswer logic(dir.path(), prompter, client);
    ASSERT_TRUE(logic.open());
    answerkey::StandardAnswerDialog dialog(logic, prompter);
    child<QComboBox>(dialog, "combo_gswj")->setCurrentIndex(0);
    child<QSpinBox>(dialog, "spi_kgts")->setValue(60);
    child<QDoubleSpinBox>(dialog, "spi_zfs")->setValue(150);
    child<QPushButton>(dialog, "Command_bc")->click();
    // The range 1 to 60 covers the whole paper, so no question is left without a score.
    child<QLineEdit>(dialog, "text_from")->setText("1");
    child<QLineEdit>(dialog, "text_to")->setText("60");
    child<QLineEdit>(dialog, "text_df")->setText("2.5");
    child<QLineEdit>(dialog, "text_bdf")->setText("1");
    child<QPushButton>(dialog, "Command_df")->click();

    prompter.expectMessage("读卡完毕", 64, "提示");
    child<QPushButton>(dialog, "Command_read")->click();
    ASSERT_TRUE(prompter.done());
    QAbstractItemModel *grid = dialog.grid()->model();
    // Two blocks of 60 questions, although the card fills just one.
    ASSERT_EQ(grid->rowCount(), 120);
    EXPECT_EQ(grid->index(0, 1).data().toString(), "A......");
    // Grid rows count from 0, so row 52 is question 53, the first with a set as its key. Column 1
    // shows the pattern, column 5 the S/M mark.
    EXPECT_EQ(grid->index(52, 1).data().toString(), "AB.....");
    EXPECT_EQ(grid->index(52, 5).data().toString(), "M");
    EXPECT_EQ(grid->index(60, 1).data().toString(), "") << "paper A: block B untouched";
    dialog.close();

    // What a person computes: single answers score 2.5 on their letter; a multiple-answer key
    // 2.5 on its set and 1 on every smaller non-empty set; nothing else, and nothing for ".".
    const QList<QJsonObject> da = dbfread(examdata::dataPath(dir.path(), "da.dbf"));
    const QList<QJsonObject> daf = dbfread(examdata::dataPath(dir.path(), "daf.dbf"));
    ASSERT_EQ(da.size(), 120);
    ASSERT_EQ(daf.size(), 120);
    // Names the score fields that must hold the full and the partial score; any field in neither
    // list must be 0.
    struct Expected {
        int question;
        const char *code, *pattern, *sm;
        QList<const char *> full, partial;
    };
    // Picks the first and last letter, sets of two and three letters, and the blank answer. For
    // ABD the partial list holds 2^3 - 2 = 6 fields; question 60 has both lists empty and must
    // score nowhere.
    const Expected expected[] = {
        {1, "A", "A......", "S", {"a"}, {}},
        {4, "D", "...D...", "S", {"d"}, {}},
        {53, "H", "AB.....", "M", {"ab"}, {"a", "b"}},
        {56, "K", "AB.D...", "M", {"abd"}, {"a", "b", "d", "ab", "ad", "bd"}},
        {59, "N", ".BCD...", "M", {"bcd"}, {"b", "c", "d", "bc", "bd", "cd"}},
        {60, ".", ".......", "M", {}, {}},
    };
    // The field for the unmarked answer is checked along with the option fields, and must be 0
    // throughout since nobody set it by hand.
    const QStringList scoreFields = [] {
        QStringList f{"wt"};
        for (const QByteArray &n : examdata::dafOptionFieldNames())
            f << QString::fromLatin1(n);
        return f;
    }();
    for (const Expected &e : expected) {
        const QJsonObject &k = da[e.question - 1];
        EXPECT_EQ(k["th"].toInt(), e.question);
        EXPECT_EQ(k["da"].toString(), e.code) << e.question;
        EXPECT_EQ(k["daa"].toString(), e.pattern) << e.question;
        EXPECT_EQ(k["sm"].toString(), e.sm) << e.question;
        EXPECT_DOUBLE_EQ(k["df"].toDouble(), 2.5);
        const QJsonObject &s = daf[e.question - 1];
        EXPECT_EQ(s["daa"].toString(), e.pattern);
        for (const QString &f : scoreFields) {
            // Starts at 0 and is raised if the field is in a list. For question 53, ab gives 2.5,
            // a and b give 1, and a field such as abd stays 0.
            double want = 0;
            for (const char *n : e.full)
                want = f == n ? 2.5 : want;
            for (const char *n : e.partial)
                want = f == n ? 1.0 : want;
            EXPECT_DOUBLE_EQ(s[f].toDouble(), want)
                << "question " << e.question << " field " << f.toStdString();
        }
    }
    // Index 60 is record 61, question 1 of block B, which a paper A card must leave empty.
    EXPECT_EQ(da[60]["daa"].toString(), "");
    EXPECT_EQ(daf[60]["a"].toDouble(), 0.0);
}

} // namespace
