// markdesk's reader client over the suite's readerio, talking to readersim on a pseudo-terminal:
// the installed 60-question format sent line by line, then cards read as the reading screens do.
#include "reader/formats.h"
#include "reader/readerclient.h"
#include "simreader.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(ReaderEndToEnd, InstalledFormatThenTwoCardsThenAnEmptyFeeder)
{
    const QByteArray answers = QByteArray("ABCD").repeated(15);
    // readerio reads its port file from the current folder, so the simulator's folder is entered.
    testsupport::ScratchDir dir;
    testsupport::SimulatedReader sim(
        dir.path(), "A 202300155087" + answers + "\nB 202300163092" + answers + "\n", {}, true);
    START_SIMULATOR(sim);

    const QString dist = QStringLiteral(MARKHALL_DIST);
    QString error;
    const auto formats = reader::formatList(QDir(dist).filePath(QStringLiteral("gsk/gsk.dbf")), &error);
    ASSERT_FALSE(formats.isEmpty()) << error.toStdString();

    reader::LibraryReaderClient client(dist);
    ASSERT_TRUE(reader::sendFormat(client, formats.first().gswj, &error, dist)) << error.toStdString();

    ASSERT_EQ(reader::readStatus(client), QByteArray("OK"));
    EXPECT_EQ(reader::readCardData(client).trimmed(), "A202300155087" + answers);
    ASSERT_TRUE(reader::endCard(client));
    ASSERT_EQ(reader::readStatus(client), QByteArray("OK"));
    EXPECT_EQ(reader::readCardData(client).trimmed(), "B202300163092" + answers);
    ASSERT_TRUE(reader::endCard(client));
    EXPECT_EQ(reader::readStatus(client), QByteArray("16"));
    EXPECT_TRUE(reader::isSwitchedOn(client.version()));
}
