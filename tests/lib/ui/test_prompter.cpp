// Message styles, the Qt and the scripted Prompter, captions with access letters.
#include "ui/caption.h"
#include "ui/prompter.h"
#include "ui/qtprompter.h"
#include "ui/scriptedprompter.h"

#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ui::Answer;
using ui::Icon;

namespace {

// One row describes a style completely, so the same table checks both the decoded style and the
// real message box built from it.
struct StyleCase {
    int named; // the name the screens pass
    int style; // the old system's number, which stored scripts and the tests carry
    Icon icon;
    QMessageBox::Icon boxIcon;
    QList<Answer> buttons;
    // The answer Enter gives.
    Answer defaultAnswer;
    // The answer when the box is dismissed without a choice.
    Answer escape;
};

// A style is a sum: 292 is 4 (Yes and No) + 32 (question icon) + 256 (second button is the
// default), and 548 has 512 for the third button instead. Buttons are listed in the order
// decodeStyle returns them, because the default is a position in that list.
const StyleCase kStyles[] = {
    {ui::kInformation, 64, Icon::Information, QMessageBox::Information, {Answer::Ok}, Answer::Ok, Answer::Ok},
    {ui::kExclamation, 48, Icon::Exclamation, QMessageBox::Warning, {Answer::Ok}, Answer::Ok, Answer::Ok},
    {ui::kStop, 16, Icon::Stop, QMessageBox::Critical, {Answer::Ok}, Answer::Ok, Answer::Ok},
    {ui::kQuestionYesNo, 36, Icon::Question, QMessageBox::Question, {Answer::Yes, Answer::No}, Answer::Yes,
     Answer::No},
    {ui::kQuestionYesNoDefaultNo, 4 + 32 + 256, Icon::Question, QMessageBox::Question, {Answer::Yes, Answer::No},
     Answer::No, Answer::No},
    // No third button: the first is the default.
    {ui::kQuestionYesNoDefaultThird, 548, Icon::Question, QMessageBox::Question, {Answer::Yes, Answer::No},
     Answer::Yes, Answer::No},
    {ui::kQuestionOkCancel, 33, Icon::Question, QMessageBox::Question, {Answer::Ok, Answer::Cancel}, Answer::Ok,
     Answer::Cancel},
    {ui::kQuestionYesNoCancel, 35, Icon::Question, QMessageBox::Question, {Answer::Yes, Answer::No, Answer::Cancel},
     Answer::Yes, Answer::Cancel},
    {ui::kPlain, 0, Icon::None, QMessageBox::NoIcon, {Answer::Ok}, Answer::Ok, Answer::Ok},
};

// Ok has no case of its own and falls to the default, as would an Answer added later without a
// case here.
QMessageBox::StandardButton toStandard(Answer a)
{
    switch (a) {
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Cancel:
        return QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

} // namespace

TEST(MessageStyle, EveryStyleGivesItsIconButtonsAndDefault)
{
    for (const StyleCase &c : kStyles) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(c.named, c.style);
        const ui::MessageStyle s = ui::decodeStyle(c.style);
        EXPECT_EQ(s.icon, c.icon);
        EXPECT_EQ(s.buttons, c.buttons);
        // defaultButton is an index into buttons, not an Answer: style 292 has index 1 in {Yes,
        // No}, which is No. value() tolerates an index outside the list, so a wrong one shows up
        // as a failed check and not as a crash.
        EXPECT_EQ(s.buttons.value(s.defaultButton), c.defaultAnswer);
        EXPECT_EQ(ui::escapeAnswer(s), c.escape);

        auto box = ui::makeMessageBox(QStringLiteral("确认删除"), c.style, QStringLiteral("提示"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
        EXPECT_EQ(box->text(), QStringLiteral("确认删除"));
        EXPECT_EQ(box->icon(), c.boxIcon);
        // These are flags and carry no order; the order of the buttons is covered by the list
        // comparison above.
        QMessageBox::StandardButtons expected;
        for (Answer a : c.buttons)
            expected |= toStandard(a);
        EXPECT_EQ(box->standardButtons(), expected);
        ASSERT_NE(box->defaultButton(), nullptr);
        // The box hands out its default as a button pointer, which standardButton() turns back
        // into the enum value.
        EXPECT_EQ(box->standardButton(box->defaultButton()), toStandard(c.defaultAnswer));
    }
    // Captions as the Chinese system shows them, with Alt+Y / Alt+N on the question boxes.
    auto box = ui::makeMessageBox(QStringLiteral("你确定退出此系统吗？"), 36, QStringLiteral("提示"));
    // The & marks the access letter for Qt and is not displayed. Ok and Cancel below carry none.
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box->button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    box = ui::makeMessageBox(QStringLiteral("x"), 33, QStringLiteral("提示"));
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST(QtPrompter, EnterOnTheBoxGivesTheDefaultButton)
{
    // 292 must answer No when the person just presses Enter; 36 answers Yes.
    for (auto [style, expected] : {std::pair{292, Answer::No}, std::pair{36, Answer::Yes}}) {
        ui::QtPrompter prompter;
        // message() blocks until the box is answered, so the click is queued first and runs inside
        // the box's event loop.
        QTimer::singleShot(0, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Clicking the default button stands in for pressing Enter.
            box->defaultButton()->click();
        });
        EXPECT_EQ(prompter.message(QStringLiteral("你确定退出此系统吗？"), style, QStringLiteral("提示")),
                  expected);
    }
}

TEST(ScriptedPrompter, AnswersExpectedPromptsInOrderAndRecordsThem)
{
    ui::ScriptedPrompter p;
    // The expectations form one queue across all kinds of prompt, so the calls below must come in
    // this same order.
    p.expectMessage(QStringLiteral("确认删除01本条记录吗?"), 292, QString(), Answer::Yes)
        .expectSaveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"),
                        QStringLiteral("/tmp/out"))
        .expectExamNumber(QStringLiteral("0012"), QStringLiteral(" 0013 "));
    EXPECT_EQ(p.message(QStringLiteral("确认删除01本条记录吗?"), 292, QString()), Answer::Yes);
    // The scripted "/tmp/out" comes back with ".xls" added: a scripted path gets its default
    // extension as a typed name would.
    EXPECT_EQ(p.saveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS")),
              QStringLiteral("/tmp/out.xls"));
    // The blanks around " 0013 " are gone, as they are when the real dialog is confirmed.
    EXPECT_EQ(p.enterExamNumber(QStringLiteral("0012")), QStringLiteral("0013"));
    EXPECT_TRUE(p.done());
    // prompts() records all three kinds, while messages() holds just the message texts.
    EXPECT_EQ(p.prompts().size(), 3);
    EXPECT_EQ(p.messages(), QStringList{QStringLiteral("确认删除01本条记录吗?")});
}

TEST(ScriptedPrompter, FailsOnAPromptItDidNotExpect)
{
    // The macro passes only if its block causes exactly one non-fatal failure containing the given
    // text. The comparison inside must therefore hold, since a wrong answer would add a second
    // failure.
    EXPECT_NONFATAL_FAILURE(
        {
            ui::ScriptedPrompter p;
            // A refusing answer comes back so that the code under test changes nothing.
            EXPECT_EQ(p.message(QStringLiteral("确认删除"), 292, QStringLiteral("提示")), Answer::No);
        },
        "unexpected prompt");
    // Text and caption match, so the style alone, 48 against 64, has to be enough for a refusal.
    // The expectation is then cleared, because an unmet one would report a second failure when the
    // prompter is destroyed.
    EXPECT_NONFATAL_FAILURE(
        {
            ui::ScriptedPrompter p;
            p.expectMessage(QStringLiteral("a"), 64, QStringLiteral("提示信息"));
            p.message(QStringLiteral("a"), 48, QStringLiteral("提示信息")); // wrong style
            p.clearExpectations();
        },
        "expected: message \"a\" style 64");
}

TEST(ScriptedPrompter, FailsWhenAnExpectedPromptNeverCame)
{
    // The failure is raised as the prompter goes out of scope, so it has to live inside the block
    // for the macro to catch it.
    EXPECT_NONFATAL_FAILURE(
        {
            ui::ScriptedPrompter p;
            p.expectMessage(QStringLiteral("你确定退出此系统吗？"), 36, QStringLiteral("提示"));
        },
        "never came");
}

TEST(Caption, AccessLetterIsMarkedForQtAndShownInParentheses)
{
    // The letter is given in lower case and appears as a capital. The shown form drops the & but
    // keeps the letter in its parentheses.
    const QString c = ui::accessCaption(QStringLiteral("系统维护"), QLatin1Char('d'));
    EXPECT_EQ(c, QStringLiteral("系统维护(&D)"));
    EXPECT_EQ(ui::shownCaption(c), QStringLiteral("系统维护(D)"));
    // Qt itself reads the caption here, which proves that the mark really works as Alt+D.
    EXPECT_EQ(QKeySequence::mnemonic(c), QKeySequence(Qt::ALT | Qt::Key_D));
}

TEST(Prompter, DefaultExtensionOnlyWhenTheNameHasNone)
{
    // The extension is added in lower case although it is passed as "XLS".
    EXPECT_EQ(ui::withDefaultExtension(QStringLiteral("a/综合"), QStringLiteral("XLS")),
              QStringLiteral("a/综合.xls"));
    EXPECT_EQ(ui::withDefaultExtension(QStringLiteral("a/b.xlsx"), QStringLiteral("XLS")),
              QStringLiteral("a/b.xlsx"));
    // An empty name means no file was chosen. Adding the extension would turn a cancelled dialog
    // into a file called ".xls".
    EXPECT_EQ(ui::withDefaultExtension(QString(), QStringLiteral("XLS")), QString());
}

// The check every scripted prompt runs: English reaches nobody, the system's own names may.
TEST(EnglishWords, PlatformTextsAreFoundNamesAndTypedValuesAreNot)
{
    // Latin letters alone do not count as English: field names, file names, function names,
    // product names and answer letters such as ABD pass. Running words such as "cannot open" do
    // count, even in the middle of a Chinese sentence.
    const struct {
        const char *text;
        bool english;
    } cases[] = {
        {"格式文件myfmt.dbf无法打开：cannot open gsk/myfmt.dbf: No such file or directory", true},
        {"99999.0 does not fit field zgf (N6,1)", true},
        {"表格转换没有生成 DestXLS.xls，无法导入\nQStandardPaths: XDG_RUNTIME_DIR not set", true},
        {"格式文件myfmt.dbf无法打开：文件不存在", false},
        {"“abc”不是数值", false},
        {"成绩库缺少字段 zcj", false},
        {"读卡机接口库“readerio”中没有函数“OmrG”，无法与读卡机通讯。", false},
        {"Excel或WPS 没有安装！", false},
        {"答案 ABD 不是按字母顺序", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!ui::englishWords(QString::fromUtf8(c.text)).isEmpty(), c.english) << c.text;
}

// A long job shows the wait cursor while it runs, and its window's 取消 stops it.
TEST(QtPrompterWork, WaitCursorWhileItRunsAndCancelStopsIt)
{
    ui::QtPrompter prompter;
    {
        // The cursor and the window last as long as this object, so the inner block ends the job
        // before the cursor is checked again.
        const auto work = prompter.beginWork(QStringLiteral("正在转换 名单.xlsx …"));
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // True tells the job to go on; after a cancel the same call gives false.
        EXPECT_TRUE(work->step(1, 10));
        // A top-level window need not be a child of the application object, so the list of
        // top-level widgets is searched as well.
        auto *window = qApp->findChild<QProgressDialog *>();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w))
                window = d;
        ASSERT_TRUE(window);
        EXPECT_EQ(window->labelText(), QStringLiteral("正在转换 名单.xlsx …"));
        // Cancelling interrupts nothing by itself: the job learns of it from its next step() and
        // has to stop on its own.
        window->cancel();
        EXPECT_FALSE(work->step(2, 10));
    }
    EXPECT_FALSE(QApplication::overrideCursor());
}
