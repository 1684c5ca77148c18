// The name import: sources read into columns, the mapped rows cut to the library's widths and
// added all or none, and the start sequence of the Examinee screen's "浏览".
#include "dbf/table.h"
#include "fixtures.h"
#include "registry/examinee.h"
#include "registry/nameimport.h"
#include "tempdir.h"
#include "textcodec/textcodec.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using registry::NameImport;
using registry::SourceKind;

namespace {

// Imports names in two ways: straight through NameImport, with load(), the mapping and
// importRows() in that order, and through the screen's browse(), which gets the file, has a
// workbook converted, asks about clearing and hands the import to the dialog callback. Shell
// scripts in the program folder take the converter's place. Results are read back from the library
// file on disk, so a refusal or a failed read has to leave its records as they were.
const QString kTitle = QStringLiteral("提示信息");
const QString kDone = QStringLiteral("导入完成，请退出本模块");

// The test framework builds a new fixture for each test, so records added by one test are not
// there for the next.
class NameImportTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::makeProgramFolder(dir.path()); }
    QString csv(const QString &text, const QString &name = QStringLiteral("names.csv"))
    {
        const QString path = dir.file(name);
        fixtures::writeGbk(path, text);
        return path;
    }
    // Maps the first three source columns directly to 考号, 姓名, 班级代码.
    static void mapAll(NameImport &import, ui::Prompter &prompter, int columns = 3)
    {
        for (int c = 0; c < columns; ++c)
            import.mapping().mapDirect(prompter, {c}, c);
    }
    testsupport::ScratchDir dir;
    ui::ScriptedPrompter prompter;
};

} // namespace

// The header has three titles, so x and y are dropped when the file is loaded. The row with the
// blank number is still among the three loaded and falls away at import. The number 1502 arrives
// without its blanks, and the quotes keep 李,四 in one column.
TEST_F(NameImportTest, CsvTakesAsManyColumnsAsTitlesAndSkipsBlankExamNumbers)
{
    const QString path = csv(QStringLiteral("考号,姓名,班级\n"
                                            "1501,张三,01,x,y\n"
                                            ", 无号 ,02,x,y\n"
                                            " 1502 ,\"李,四\",02,x,y\n"));
    NameImport import(dir.path(), prompter, false);
    ASSERT_TRUE(import.load(path, SourceKind::Csv));
    EXPECT_EQ(import.source().titles,
              (QStringList{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级")}));
    ASSERT_EQ(import.source().rows.size(), 3);
    EXPECT_EQ(import.source().rows[0].size(), 3);
    mapAll(import, prompter);
    prompter.expectMessage(kDone, 64, kTitle);
    ASSERT_TRUE(import.importRows());
    EXPECT_EQ(fixtures::readLibrary(dir.path()),
              (QList<QStringList>{{QStringLiteral("1501"), QStringLiteral("张三"), QStringLiteral("01")},
                                  {QStringLiteral("1502"), QStringLiteral("李,四"), QStringLiteral("02")}}));
}

// The limit is on lines, not on filled slots: 姓名 once and 考号 twice make three lines in two slots
// and pass, while a second 姓名 makes four and is refused. With no line at all, the message about
// choosing fields comes before the one about the exam number.
TEST_F(NameImportTest, MappingLinesAreCountedAndTheExamNumberIsRequired)
{
    const QString path = csv(QStringLiteral("kh,xm\n1501,张三\n"));
    NameImport import(dir.path(), prompter, false);
    ASSERT_TRUE(import.load(path, SourceKind::Csv));

    prompter.expectMessage(QStringLiteral("请选择对应的导入字段"), 64, kTitle);
    EXPECT_FALSE(import.importRows());

    import.mapping().mapDirect(prompter, {1}, 1);
    prompter.expectMessage(registry::msg::kNoExamNumber, 64, kTitle);
    EXPECT_FALSE(import.importRows());

    // Then 考号 twice: three lines import, a fourth is refused.
    import.mapping().mapDirect(prompter, {0}, 0);
    import.mapping().mapDirect(prompter, {0}, 0);
    ASSERT_EQ(import.mapping().lines().size(), 3);
    prompter.expectMessage(kDone, 64, kTitle);
    EXPECT_TRUE(import.importRows());
    import.mapping().mapDirect(prompter, {1}, 1);
    prompter.expectMessage(QStringLiteral("目标字段太多，请检查"), 64, kTitle);
    EXPECT_FALSE(import.importRows());
    // A single row shows that the refused last attempt added nothing. The class code, which no
    // line maps, is stored empty.
    EXPECT_EQ(fixtures::readLibrary(dir.path()), (QList<QStringList>{{"1501", QStringLiteral("张三"), ""}}));
}

// The fixed value goes in first and the cut follows: 2023 and the 18 digits make 22, of which the
// first 15 stay. Cutting first would give 4 + 15 = 19. 欧阳明月光 needs 10 bytes in GBK, so its last
// character is dropped whole.
TEST_F(NameImportTest, ValuesAreCutToTheLibraryOnCharacterBoundariesAfterTheFixedValues)
{
    const QString path = csv(QStringLiteral("kh,xm,bj\n"
                                            "1501,欧阳明月光,1\n"
                                            "123456789012345678,司马相如,2\n"));
    NameImport import(dir.path(), prompter, false);
    ASSERT_TRUE(import.load(path, SourceKind::Csv));
    import.mapping().mapFixed(prompter, {0}, 0, QStringLiteral("2023"), 1);
    import.mapping().mapDirect(prompter, {1}, 1);
    import.mapping().mapFixed(prompter, {2}, 2, QStringLiteral("高三"), 1);
    prompter.expectMessage(kDone, 64, kTitle);
    ASSERT_TRUE(import.importRows());
    EXPECT_EQ(fixtures::readLibrary(dir.path()),
              (QList<QStringList>{{"20231501", QStringLiteral("欧阳明月"), QStringLiteral("高三1")},
                                  {"202312345678901", QStringLiteral("司马相如"), QStringLiteral("高三2")}}));
}

TEST_F(NameImportTest, UnreadableSourcesAreToldAndTheLibraryKeepsItsRecords)
{
    const QList<QStringList> before = {{"1", QStringLiteral("甲"), "01"}, {"2", QStringLiteral("乙"), "02"}};
    fixtures::writeLibrary(dir.path(), before);
    QFile bad(dir.file("bad.xls"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The blank after \xE1 matters: a hex escape takes in the hex digits that follow it, so the d
    // and a of "damaged" would otherwise become part of it.
    bad.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 damaged", 16));
    bad.close();
    QFile utf16(dir.file("utf16.csv"));
    ASSERT_TRUE(utf16.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral("kh,xm\n1,张三\n");
    utf16.write("\xFF\xFE");
    // size() counts 16-bit units, hence twice as many bytes. The two bytes written before are the
    // little-endian byte-order mark.
    utf16.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    utf16.close();
    fixtures::writeGbk(dir.file("empty.csv"), QString());
    struct Case {
        QString path;
        SourceKind kind;
    };
    // Damaged content, another encoding and an empty file, then two paths where no file was made:
    // a missing source is told with the same opening words as a bad one.
    for (const Case &c :
         {Case{dir.file("bad.xls"), SourceKind::Xls}, Case{dir.file("utf16.csv"), SourceKind::Csv},
          Case{dir.file("empty.csv"), SourceKind::Csv}, Case{dir.file("none.dbf"), SourceKind::Dbf},
          Case{dir.file("none.csv"), SourceKind::Csv}}) {
        SCOPED_TRACE(c.path.toStdString());
        fixtures::RecordingPrompter p;
        NameImport import(dir.path(), p, true);
        EXPECT_FALSE(import.load(c.path, c.kind));
        ASSERT_EQ(p.messages.size(), 1);
        EXPECT_TRUE(p.messages[0].startsWith(QStringLiteral("无法读取源文件")))
            << p.messages[0].toStdString();
    }
    EXPECT_EQ(fixtures::readLibrary(dir.path()), before);
}

TEST_F(NameImportTest, ATableSourceKeepsItsFieldNamesAsTitles)
{
    fixtures::writeLibrary(dir.path(), {{"9", QStringLiteral("丙"), "03"}});
    // The library's own table serves as the source, copied so that the import reads one file and
    // writes another.
    QFile::copy(dir.file("data/xmk.dbf"), dir.file("old.dbf"));
    NameImport import(dir.path(), prompter, false);
    ASSERT_TRUE(import.load(dir.file("old.dbf"), SourceKind::Dbf));
    EXPECT_EQ(import.source().titles, (QStringList{"kh", "xm", "bjdm"}));
    mapAll(import, prompter);
    prompter.expectMessage(kDone, 64, kTitle);
    ASSERT_TRUE(import.importRows());
    // The old record and its imported twin: the row is added behind, and an equal exam number
    // neither replaces nor merges.
    EXPECT_EQ(fixtures::readLibrary(dir.path()).size(), 2);
}

// The conversion runs as a job the person can stop: xlsconv ends, nothing is read or imported.
TEST_F(NameImportTest, AStoppedConversionLeavesTheLibraryAsItWas)
{
    fixtures::writeLibrary(dir.path(), {{"1", QStringLiteral("甲"), "01"}});
    const QList<QStringList> before = fixtures::readLibrary(dir.path());
    const QString fake = dir.file("xlsconv");
    // The script writes its second argument only after 30 seconds, so ending it earlier leaves no
    // result file.
    fixtures::writeGbk(fake, QStringLiteral("#!/bin/sh\nsleep 30\necho x > \"$2\"\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    fixtures::writeGbk(dir.file("名单.xlsx"), QStringLiteral("a workbook"));
    ui::ScriptedPrompter p;
    p.setStopWorkAfter(3);
    registry::Examinee screen(dir.path(), p);
    ASSERT_TRUE(screen.open());
    screen.setImportDialog([](NameImport &) { ADD_FAILURE() << "the dialog opened"; });
    p.expectOpenFile(dir.file("名单.xlsx"));
    screen.browse();
    EXPECT_EQ(p.works(), QStringList{QStringLiteral("正在转换 名单.xlsx …")});
    EXPECT_FALSE(QFile::exists(dir.file("DestXLS.xls")));
    EXPECT_EQ(fixtures::readLibrary(dir.path()), before);
}

// A converted workbook is read from a working copy; what cannot be read is told with the
// person's own file name.
TEST_F(NameImportTest, AnUnreadableConversionNamesThePersonsFileNotTheWorkingCopy)
{
    const QString fake = dir.file("xlsconv");
    // This converter succeeds and leaves a result, so the failure comes later, when the sheet is
    // read.
    fixtures::writeGbk(fake, QStringLiteral("#!/bin/sh\necho 'not a worksheet' > \"$2\"\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    fixtures::writeGbk(dir.file("名单.xlsx"), QStringLiteral("a workbook"));
    fixtures::RecordingPrompter p;
    registry::Examinee screen(dir.path(), p);
    ASSERT_TRUE(screen.open());
    screen.setImportDialog([](NameImport &) { ADD_FAILURE() << "the dialog opened"; });
    p.file = dir.file("名单.xlsx");
    screen.browse();
    ASSERT_EQ(p.messages.size(), 1);
    EXPECT_TRUE(p.messages[0].contains(QDir::toNativeSeparators(dir.file("名单.xlsx")))) << p.messages[0].toStdString();
    EXPECT_FALSE(p.messages[0].contains(QStringLiteral(".tmp"))) << p.messages[0].toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}).isEmpty());
}

// LibreOffice writes a table without a code-page mark and its text in UTF-8; a table with the
// mark, or text that is no UTF-8, is GBK.
TEST_F(NameImportTest, ATableWithoutCodePageMarkInUtf8IsReadAsUtf8)
{
    const struct {
        const char *what;
        QByteArray stored;
        char mark;
        // For the marked case this is the UTF-8 bytes decoded as GBK, a garbled text: the mark
        // outweighs bytes that would be valid UTF-8.
        QString read;
    } cases[] = {
        {"no mark, UTF-8", QStringLiteral("张三").toUtf8(), 0, QStringLiteral("张三")},
        {"no mark, GBK", textcodec::toGbk(QStringLiteral("张三")), 0, QStringLiteral("张三")},
        {"GBK mark wins", QStringLiteral("张三").toUtf8(), char(0x7A), textcodec::fromGbk(QStringLiteral("张三").toUtf8())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.file("lo.dbf");
        {
            // The block ends the table's life before its file is opened again below and patched by
            // hand.
            auto t = dbf::Table::create(path, {dbf::Field::character("kh", 10), dbf::Field::character("xm", 12)});
            ASSERT_TRUE(t);
            dbf::Record rec = t->blankRecord();
            ASSERT_TRUE(rec.setText("kh", "1") && rec.setText("xm", c.stored) && t->appendRecord(rec));
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Byte 29 of a dBase header holds the code-page mark. It is overwritten in each case, 0
        // included, so the result does not depend on what create() put there.
        f.seek(29);
        f.write(&c.mark, 1);
        f.close();
        NameImport import(dir.path(), prompter, false);
        ASSERT_TRUE(import.load(path, SourceKind::Dbf));
        ASSERT_EQ(import.source().rows.size(), 1);
        EXPECT_EQ(import.source().rows[0].value(1).trimmed(), c.read);
    }
}

// The start sequence of "浏览": the file, the question about clearing, the dialog.
TEST_F(NameImportTest, BrowseAsksAboutClearingAndNoAppends)
{
    const QList<QStringList> before = {{"1", QStringLiteral("甲"), "01"}};
    const QString path = csv(QStringLiteral("kh,xm,bj\n2,乙,02\n"));
    const QString question = QStringLiteral("姓名库中已有记录，是否清除？");
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        // The round before changed the library, so both answers start from the same single record.
        fixtures::writeLibrary(dir.path(), before);
        ui::ScriptedPrompter p;
        registry::Examinee screen(dir.path(), p);
        ASSERT_TRUE(screen.open());
        // The script follows the order on the screen: the file, the question, then the done
        // message, which comes from importRows() inside the dialog callback.
        p.expectOpenFile(path).expectMessage(question, 292, kTitle, answer).expectMessage(kDone, 64, kTitle);
        screen.setImportDialog([&](NameImport &import) {
            mapAll(import, p);
            import.importRows();
        });
        screen.browse();
        const QList<QStringList> after = {{"2", QStringLiteral("乙"), "02"}};
        EXPECT_EQ(fixtures::readLibrary(dir.path()), answer == ui::Answer::No ? before + after : after);
        ASSERT_TRUE(screen.table());
        // The screen's own table has to show the new count too, not just the file on disk.
        EXPECT_EQ(screen.table()->recordCount(), answer == ui::Answer::No ? 2 : 1);
    }
}

TEST_F(NameImportTest, BrowseRefusalsLeaveTheLibraryAsItWas)
{
    const QList<QStringList> before = {{"1", QStringLiteral("甲"), "01"}};
    fixtures::writeLibrary(dir.path(), before);
    QDir().mkpath(dir.file("my docs"));
    // The blank is the space in the folder name; the content is as plain as that of the file
    // accepted further down.
    const QString blank = dir.file("my docs/names.csv");
    fixtures::writeGbk(blank, QStringLiteral("kh\n1\n"));
    ui::ScriptedPrompter p;
    registry::Examinee screen(dir.path(), p);
    ASSERT_TRUE(screen.open());
    screen.setImportDialog([](NameImport &) { ADD_FAILURE() << "the dialog opened"; });
    p.expectOpenFile({}).expectMessage(QStringLiteral("请选择要导入的源文件"), 64, kTitle);
    screen.browse();
    p.expectOpenFile(blank).expectMessage(registry::msg::kBlankPath, 64, kTitle);
    screen.browse();
    // Answering Yes to clearing and then leaving the dialog without importing keeps the records.
    const QString good = csv(QStringLiteral("kh\n5\n"));
    p.expectOpenFile(good).expectMessage(QStringLiteral("姓名库中已有记录，是否清除？"), 292, kTitle,
                                         ui::Answer::Yes);
    // Replaces the failing callback, since this time the dialog is meant to open. It returns
    // without importRows(), and the Yes given before must not have deleted anything by then.
    screen.setImportDialog([](NameImport &) {});
    screen.browse();
    EXPECT_EQ(fixtures::readLibrary(dir.path()), before);
}

TEST_F(NameImportTest, AConversionThatLeavesNoFileIsToldAndStaleResultsAreNotRead)
{
    // A stand-in converter that writes nothing, and a DestXLS.xls left from an earlier import.
    const QString fake = dir.file("xlsconv");
    // Its report comes with a platform warning on the same channel, which the person never sees.
    fixtures::writeGbk(fake, QStringLiteral("#!/bin/sh\necho 'QStandardPaths: XDG_RUNTIME_DIR not set' >&2\n"
                                            "echo \"xlsconv: $1\" >&2\nexit 1\n"));
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Could be taken for the new result. The converter writes nothing, so a DestXLS.xls still
    // there at the end would be this one.
    fixtures::writeGbk(dir.file("DestXLS.xls"), QStringLiteral("stale"));
    fixtures::writeGbk(dir.file("new.xlsx"), QStringLiteral("not really a workbook"));
    fixtures::RecordingPrompter p;
    registry::Examinee screen(dir.path(), p);
    ASSERT_TRUE(screen.open());
    screen.setImportDialog([](NameImport &) { ADD_FAILURE() << "the dialog opened"; });
    p.file = dir.file("new.xlsx");
    screen.browse();
    ASSERT_EQ(p.messages.size(), 1);
    EXPECT_TRUE(p.messages[0].contains(QStringLiteral("没有生成 DestXLS.xls")))
        << p.messages[0].toStdString();
    // The script reports "xlsconv: " and its first argument. The person gets a last line without
    // that prefix and with the name of the file picked.
    EXPECT_TRUE(p.messages[0].endsWith(QStringLiteral("\nnew.xlsx"))) << p.messages[0].toStdString();
    EXPECT_FALSE(p.messages[0].contains(QStringLiteral("XDG_RUNTIME_DIR")));
    EXPECT_FALSE(p.messages[0].contains(QStringLiteral("SourceXls")));
    EXPECT_FALSE(QFile::exists(dir.file("DestXLS.xls")));
    // The hand-over copy of the source stays behind, unlike the stale result and the .tmp files.
    EXPECT_TRUE(QFile::exists(dir.file("SourceXls.xlsx")));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}).isEmpty());
}
