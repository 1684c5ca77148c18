// Sending a format file to the reader and the format list of gsk/gsk.dbf.
#include "dbf/table.h"
#include "reader/formats.h"
#include "reader/readerclient.h"
#include "tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

void makeFormatFile(const QString &path, const QList<QByteArray> &lines)
{
    QString error;
    auto t = dbf::Table::create(path, {dbf::Field::character("F", 30)}, &error);
    ASSERT_TRUE(t) << error.toStdString();
    for (const QByteArray &l : lines) {
        const int r = t->append();
        ASSERT_TRUE(r > 0 && t->setText(r, 0, l));
    }
}

} // namespace

TEST(SendFormat, EveryLineTrimmedSentInOrderWithAFetchAfterEach)
{
    testsupport::ScratchDir prog;
    ASSERT_TRUE(QDir(prog.path()).mkdir(QStringLiteral("gsk")));
    makeFormatFile(prog.file(QStringLiteral("gsk/gs60.dbf")),
                   {"  B 1 2", "T A ", "", "+ 0 .", "F 01 01 01 10 08"});
    const QList<QByteArray> expected{"B 1 2", "T A", "", "+ 0 .", "F 01 01 01 10 08"};

    reader::ScriptedReaderClient scripted;
    QString error;
    // The list may spell the name in capitals.
    ASSERT_TRUE(reader::sendFormat(scripted, "GS60.DBF  ", &error, prog.path())) << error.toStdString();
    ASSERT_EQ(scripted.calls().size(), 2 * expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const auto &send = scripted.calls()[2 * i];
        const auto &get = scripted.calls()[2 * i + 1];
        EXPECT_EQ(send.kind, reader::ScriptedReaderClient::Kind::Send);
        EXPECT_EQ(send.buffer, expected[i]);
        EXPECT_EQ(get.kind, reader::ScriptedReaderClient::Kind::Get);
        EXPECT_EQ(get.buffer, expected[i]);
    }

    // The same through the stand-in library.
    reader::LibraryReaderClient library(QStringLiteral(FAKE_DIR "/prog"));
    ASSERT_TRUE(reader::sendFormat(library, "gs60.dbf", &error, prog.path())) << error.toStdString();
    QByteArray log(4000, ' ');
    ASSERT_TRUE(library.call(QStringLiteral("FakeReaderLog"), log));
    EXPECT_EQ(log, QByteArray("S[B 1 2]G[B 1 2]S[T A]G[T A]S[]G[]S[+ 0 .]G[+ 0 .]"
                              "S[F 01 01 01 10 08]G[F 01 01 01 10 08]"));
}

TEST(SendFormat, FailuresAreReportedAndStopTheSending)
{
    testsupport::ScratchDir prog;
    reader::ScriptedReaderClient scripted;
    QString error;
    EXPECT_FALSE(reader::sendFormat(scripted, "none.dbf", &error, prog.path()));
    EXPECT_TRUE(error.contains(QStringLiteral("none.dbf")));
    EXPECT_TRUE(scripted.calls().isEmpty());

    ASSERT_TRUE(QDir(prog.path()).mkdir(QStringLiteral("gsk")));
    makeFormatFile(prog.file(QStringLiteral("gsk/a.dbf")), {"T A", "T B"});
    reader::LibraryReaderClient partial(QStringLiteral(FAKE_DIR "/partial"));
    EXPECT_FALSE(reader::sendFormat(partial, "a.dbf", &error, prog.path()));
    EXPECT_TRUE(error.contains(QStringLiteral("OmrG")));
}

TEST(FormatList, EntriesInRecordOrderForADropDownList)
{
    testsupport::ScratchDir prog;
    QString error;
    {
        auto t = dbf::Table::create(prog.file(QStringLiteral("gsk.dbf")),
                                    {dbf::Field::character("gsdm", 2), dbf::Field::character("gsmc", 30),
                                     dbf::Field::character("gswj", 12)},
                                    &error);
        ASSERT_TRUE(t) << error.toStdString();
        const char *rows[][3] = {{"01", "60题答题卡", "gs60.dbf"}, {"02", "100题答题卡", "GS100.DBF"}};
        for (auto &row : rows) {
            const int r = t->append();
            t->setText(r, "gsdm", row[0]);
            t->setString(r, "gsmc", QString::fromUtf8(row[1]));
            t->setText(r, "gswj", row[2]);
        }
    }
    const auto entries = reader::formatList(prog.file(QStringLiteral("gsk.dbf")), &error);
    ASSERT_EQ(entries.size(), 2) << error.toStdString();
    EXPECT_EQ(reader::formatDescriptions(entries),
              (QStringList{QStringLiteral("60题答题卡"), QStringLiteral("100题答题卡")}));
    EXPECT_EQ(entries[1].gswj, QByteArray("GS100.DBF"));
    EXPECT_EQ(entries[0].gsdm, QByteArray("01"));
    EXPECT_TRUE(reader::formatList(prog.file(QStringLiteral("missing.dbf")), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// A name from a table is joined to gsk/ only when it is a plain file name: no folder, no drive,
// not a dot name. The file outside gsk/ is a real format, so only the check stops it.
TEST(SendFormat, ANameThatLeavesTheFormatFolderIsRefused)
{
    testsupport::ScratchDir prog;
    ASSERT_TRUE(QDir(prog.path()).mkpath(QStringLiteral("gsk/sub")));
    makeFormatFile(prog.file(QStringLiteral("x.dbf")), {"B 1 2"});
    makeFormatFile(prog.file(QStringLiteral("gsk/sub/y.dbf")), {"B 1 2"});
    for (const QByteArray &name : {QByteArray("../x.dbf"), QByteArray("..\\x.dbf"), QByteArray("sub/y.dbf"),
                                  prog.file(QStringLiteral("x.dbf")).toUtf8(), QByteArray("c:x.dbf"),
                                  QByteArray(".."), QByteArray("  "), QByteArray("a\nb.dbf")}) {
        SCOPED_TRACE(name.toStdString());
        QString error;
        EXPECT_TRUE(reader::formatFilePath(name, prog.path(), &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        reader::ScriptedReaderClient scripted;
        error.clear();
        EXPECT_FALSE(reader::sendFormat(scripted, name, &error, prog.path()));
        EXPECT_TRUE(scripted.calls().isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(reader::formatFilePath("gs60.dbf", prog.path()), prog.file(QStringLiteral("gsk/gs60.dbf")));
}
