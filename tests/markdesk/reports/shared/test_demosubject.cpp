// The demo subject: what the report tests rely on, checked once here.
#include "demosubject.h"

#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "tempdir.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(DemoSubject, HoldsAScoredExaminationOfSixClasses)
{
    testsupport::ScratchDir dir;
    testsupport::DemoSubject demo;
    QString error;
    ASSERT_TRUE(testsupport::makeDemoSubject(dir.path(), &demo, &error)) << error.toStdString();
    EXPECT_EQ(demo.pupils.size(), 300);
#ifdef MARKHALL_DEMO_ANSWERKEY
    EXPECT_TRUE(demo.keyByAnswerKey);
#endif
    EXPECT_EQ(testsupport::demoClasses(demo), (QList<QByteArray>{"1", "2", "3", "4", "5", "6"}));

    auto xmk = dbf::Table::open(examdata::dataPath(dir.path(), "xmk.dbf"));
    auto da = dbf::Table::open(examdata::dataPath(dir.path(), "da.dbf"));
    auto cj = dbf::Table::open(examdata::dataPath(dir.path(), "cj.dbf"));
    ASSERT_TRUE(xmk && da && cj);
    EXPECT_EQ(xmk->recordCount(), 300);
    EXPECT_EQ(da->recordCount(), 80);
    EXPECT_EQ(da->distinct("bf"), (QList<QByteArray>{"1", "2", "3"}));
    EXPECT_EQ(examdata::keyFullScore(*da).toDouble(), demo.objectiveScore);
    // Cards for everyone but the pupils without one and the subjective-only record.
    EXPECT_EQ(cj->recordCount(), 300 - demo.noCard.size());
    EXPECT_EQ(demo.cards.size(), cj->recordCount() - 1);

    int emptyCards = 0, noCardData = 0;
    for (int r = 1; r <= cj->recordCount(); ++r) {
        const QByteArray answers = cj->text(r, "da").mid(4);
        if (answers.isEmpty())
            ++noCardData;
        else if (answers.count('.') == answers.size())
            ++emptyCards;
        // Totals are objective plus subjective, and the objective score the sum of the sections.
        const auto kgf = cj->numberOr0(r, "kgf");
        EXPECT_EQ(cj->numberOr0(r, "zcj"), kgf + cj->numberOr0(r, "zgf"));
        EXPECT_EQ(kgf, cj->numberOr0(r, "bf1") + cj->numberOr0(r, "bf2") + cj->numberOr0(r, "bf3"));
    }
    EXPECT_EQ(emptyCards, 3);
    EXPECT_EQ(noCardData, 1);

    // The cards parse with the exam parameters into the exam numbers of the name list.
    auto csk = dbf::Table::open(examdata::dataPath(dir.path(), "csk.dbf"));
    ASSERT_TRUE(csk);
    const examdata::CardLayout layout = examdata::cardLayoutFromCsk(*csk);
    QSet<QByteArray> numbers;
    for (const testsupport::DemoPupil &p : demo.pupils)
        numbers.insert(p.kh);
    for (const QString &card : demo.cards) {
        const examdata::CardData data = examdata::parseCardData(card.toLatin1(), layout);
        EXPECT_TRUE(data.complete);
        EXPECT_TRUE(numbers.contains(data.examNumber)) << data.examNumber.constData();
    }

    ASSERT_TRUE(testsupport::writeDemoDeck(demo, dir.file("deck.txt"), &error));
    EXPECT_EQ(testsupport::readAll(dir.file("deck.txt")).count('\n'), demo.cards.size() + 2);
}
