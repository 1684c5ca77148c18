// The column mapping shared by both imports: the refusals of its actions, the lines it lists,
// and the values it gives a row.
#include "registry/columnmapping.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <gtest/gtest.h>

using registry::ColumnMapping;
using registry::Outcome;

namespace {

// Drives the column mapping with a scripted prompter in the person's place and looks at outcome
// codes, text lines and row values. An accepted action appends a line and fills the slot of its
// target column; the two can drift apart when a slot is mapped twice. A value takes two steps,
// expression() on the source row and then withFixed() on the result, and cutToWidth() gives the
// GBK bytes that fit a width.
const QString kTitle = QStringLiteral("提示信息");

// The constructor takes the target columns, setTitles() the source titles. Their wordings differ,
// so a line such as 名字(姓名) shows which part comes from which list.
ColumnMapping nameMapping()
{
    ColumnMapping m({QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码")});
    m.setTitles({QStringLiteral("学号"), QStringLiteral("名字"), QStringLiteral("班")});
    return m;
}

} // namespace

TEST(ColumnMapping, RefusalsComeInTheirOrderAndChangeNothing)
{
    enum Action { Direct, Middle, Joined, Fixed };
    struct Case {
        const char *what;
        Action action;
        QList<int> sources;
        int target;
        int from, to; // Middle
        QString value;
        // The limits as the cases show them: 0 is refused like a blank value, 22 has its own
        // message and outcome, and 21 is accepted in a later test.
        int position; // Fixed
        QString message;
        Outcome outcome;
    };
    // clang-format off
    const QList<Case> cases = {
        {"direct without source", Direct, {}, 0, 0, 0, {}, 0, QStringLiteral("请选择源字段"), Outcome::Refused},
        {"direct without target", Direct, {0}, -1, 0, 0, {}, 0, QStringLiteral("请选择目标字段"), Outcome::Refused},
        {"joined without source", Joined, {}, 1, 0, 0, {}, 0, QStringLiteral("请选择源字段"), Outcome::Refused},
        // The positions are checked before the source and the target.
        {"middle 0..0", Middle, {}, -1, 0, 0, {}, 0, QStringLiteral("请输入起始位数"), Outcome::Refused},
        {"middle to below from", Middle, {0}, 0, 3, 2, {}, 0, QStringLiteral("请输入起始位数"), Outcome::Refused},
        {"middle without target", Middle, {0}, -1, 1, 2, {}, 0, QStringLiteral("请选择目标字段"), Outcome::Refused},
        {"fixed without source", Fixed, {}, 0, 0, 0, QStringLiteral("20"), 1, QStringLiteral("请选择源字段"),
         Outcome::Refused},
        {"fixed blank value", Fixed, {0}, 0, 0, 0, QStringLiteral("  "), 1,
         QStringLiteral("请填写要添加的值及添加位置"), Outcome::RefusedValue},
        {"fixed at 0", Fixed, {0}, 0, 0, 0, QStringLiteral("20"), 0, QStringLiteral("请填写要添加的值及添加位置"),
         Outcome::RefusedValue},
        {"fixed at 22", Fixed, {0}, 0, 0, 0, QStringLiteral("20"), 22, QStringLiteral("添加位置写错，请重新填写"),
         Outcome::RefusedPosition},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ColumnMapping m = nameMapping();
        ui::ScriptedPrompter prompter;
        prompter.expectMessage(c.message, 64, kTitle);
        // No case expects Mapped, so an action that was not run would fail the comparison below.
        Outcome got = Outcome::Mapped;
        switch (c.action) {
        case Direct:
            got = m.mapDirect(prompter, c.sources, c.target);
            break;
        case Middle:
            got = m.mapMiddle(prompter, c.sources, c.target, c.from, c.to);
            break;
        case Joined:
            got = m.mapJoined(prompter, c.sources, c.target);
            break;
        case Fixed:
            got = m.mapFixed(prompter, c.sources, c.target, c.value, c.position);
            break;
        }
        EXPECT_EQ(got, c.outcome);
        EXPECT_TRUE(m.lines().isEmpty());
        EXPECT_FALSE(m.isMapped(0));
    }
}

TEST(ColumnMapping, LinesNameSourceAndTargetAndALaterMappingReplacesTheSlot)
{
    ColumnMapping m = nameMapping();
    ui::ScriptedPrompter prompter;
    EXPECT_EQ(m.mapDirect(prompter, {1, 0}, 1), Outcome::Mapped); // the first selected counts
    EXPECT_EQ(m.mapMiddle(prompter, {0}, 0, 3, 6), Outcome::Mapped);
    EXPECT_EQ(m.mapJoined(prompter, {0, 2}, 2), Outcome::Mapped);
    // Fills slot 0 a second time. The middle part's line stays in the list, so four lines stand
    // for three slots.
    EXPECT_EQ(m.mapFixed(prompter, {0}, 0, QStringLiteral("2023"), 1), Outcome::Mapped);
    QStringList texts;
    for (const auto &l : m.lines())
        texts.append(l.text);
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("名字(姓名)"), QStringLiteral("学号(3-6)(考号)"),
                           QStringLiteral("(学号)+(班)(班级代码)"), QStringLiteral("2023+学号(考号)")}));

    const QStringList row = {QStringLiteral(" 1501 "), QStringLiteral("张三"), QStringLiteral(" 01")};
    // The fixed value replaced the middle part of 考号: the whole column, untrimmed.
    EXPECT_EQ(m.expression(0, row), QStringLiteral(" 1501 "));
    EXPECT_EQ(m.expression(1, row), QStringLiteral("张三"));
    // Joining trims the sources before putting them together: " 1501 " and " 01" give 1501 + 01.
    EXPECT_EQ(m.expression(2, row), QStringLiteral("150101"));

    // Deleting the first 考号 line clears 考号 though another line names it; the rest stay.
    EXPECT_TRUE(m.removeLine(1));
    EXPECT_EQ(m.lines().size(), 3);
    EXPECT_FALSE(m.isMapped(0));
    EXPECT_TRUE(m.isMapped(1));
    EXPECT_TRUE(m.isMapped(2));
    EXPECT_FALSE(m.removeLine(7));
}

TEST(ColumnMapping, MiddlePartCountsCharacters)
{
    ColumnMapping m = nameMapping();
    ui::ScriptedPrompter prompter;
    // Positions count from 1 and both ends belong to the part: 2 to 3 of 欧阳明月 is 阳明. Counted in
    // GBK bytes, two to a character here, that range would split two characters.
    m.mapMiddle(prompter, {1}, 1, 2, 3);
    EXPECT_EQ(m.expression(1, {{}, QStringLiteral("欧阳明月"), {}}), QStringLiteral("阳明"));
    EXPECT_EQ(m.expression(1, {{}, QStringLiteral("李"), {}}), QString());
}

// The value goes in front of the character at its position, counted from 1: 2023 at 3 splits 1501
// into 15 and 01. A position past the end appends, as 21 does for abc. Blanks around the value are
// dropped, so " XYZ " adds three characters.
TEST(ColumnMapping, AFixedValueKeepsAllItsCharactersAtEveryPosition)
{
    struct Case {
        QString text, value;
        int position;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("1501"), QStringLiteral("20"), 1, QStringLiteral("201501")},
        {QStringLiteral("1501"), QStringLiteral("2023"), 1, QStringLiteral("20231501")},
        {QStringLiteral("1501"), QStringLiteral("2023"), 3, QStringLiteral("15202301")},
        {QStringLiteral("abcdefg"), QStringLiteral(" XYZ "), 3, QStringLiteral("abXYZcdefg")},
        {QStringLiteral("abc"), QStringLiteral("XY"), 21, QStringLiteral("abcXY")},
    };
    for (const Case &c : cases) {
        ColumnMapping m = nameMapping();
        ui::ScriptedPrompter prompter;
        ASSERT_EQ(m.mapFixed(prompter, {0}, 0, c.value, c.position), Outcome::Mapped);
        // expression() leaves the fixed value out, so withFixed() has to follow for the same slot.
        EXPECT_EQ(m.withFixed(0, m.expression(0, {c.text, {}, {}})), c.expected) << c.value.toStdString();
        EXPECT_EQ(m.withFixed(1, QStringLiteral("x")), QStringLiteral("x")); // no fixed value there
    }
}

TEST(ColumnMapping, CutsKeepWholeCharacters)
{
    // These characters take two bytes each in GBK: four make 8, a fifth would need 10, so the
    // ninth byte stays unused.
    EXPECT_EQ(registry::cutToWidth(QStringLiteral("欧阳明月光"), 9),
              textcodec::toGbk(QStringLiteral("欧阳明月")));
    // The one-byte letter shifts the count: 1 + 8 fills the 9 exactly.
    EXPECT_EQ(registry::cutToWidth(QStringLiteral("a欧阳明月光"), 9),
              textcodec::toGbk(QStringLiteral("a欧阳明月")));
    // A shorter text comes back at its own length, not padded to the width.
    EXPECT_EQ(registry::cutToWidth(QStringLiteral("123"), 9), QByteArray("123"));
}
