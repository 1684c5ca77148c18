// 扫描图像 as the reading loop talks to it: the format lines the screen sends, status, data
// request and end of card; a page that is no card reported by file and page; a doubtful mark asked.
#include "reader/readerclient.h"
#include "reader/readersource.h"
#include "reader/scanreaderclient.h"

#include "omrimage/cardpainter.h"
#include "omrimage/scanfaults.h"
#include "ui/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reader;

namespace {

// The same lines serve both sides of a test: compiled, they say where to paint the marks, and sent
// through exchange(), they tell the client how to read them. EXPECT is used because ASSERT cannot
// return from a function with a result, so if the file does not open, the test goes on with no
// lines.
QList<QByteArray> fmt60Lines()
{
    QFile f(QStringLiteral(MARKHALL_SOURCE_DIR "/install/gsk/fmt60.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return omrimage::formatLinesOfText(f.readAll());
}

// Builds the string a fmt60 card must give: the paper letter, eight digits, "1000" and 60 answers,
// 73 characters in all. The answers repeat A, B, C, D, F, so a shift by one question would show.
QByteArray card(char paper, const QByteArray &kh)
{
    QByteArray raw = QByteArray(1, paper) + kh + "1000";
    for (int q = 0; q < 60; ++q)
        raw += "ABCDF"[q % 5];
    return raw;
}

} // namespace

TEST(ScanReader, EveryCardBecomesTheReadersCardDataString)
{
    const QList<QByteArray> lines = fmt60Lines();
    const omrimage::CardFormat f = omrimage::compileFormat(lines);
    QTemporaryDir dir;
    const QByteArray cards[] = {card('A', "20270101"), card('B', "20270102"), card('A', "20270103")};
    omrimage::ScanFaults tilt;
    tilt.rotation = -2;
    tilt.noise = 4;
    // The cards go to p0.png, p2.png and p4.png, which leaves p1.png for the blank page between
    // the first two. All are tilted and noisy, and the second is upside down as well.
    for (int i = 0; i < 3; ++i) {
        omrimage::CardContent c;
        // The paper letter is given to the painter as a number, A as 0 and B as 1.
        c.format = cards[i][0] - 'A';
        c.marks = omrimage::marksOfRaw(f, cards[i]);
        if (i == 2)
            c.marks[5].ink = 0.3; // neither an erasure nor a mark
        omrimage::ScanFaults faults = tilt;
        faults.upsideDown = i == 1;
        ASSERT_TRUE(omrimage::scanCard(f, c, faults, 150, uint32_t(i)).save(dir.filePath(QStringLiteral("p%1.png").arg(i * 2))));
    }
    omrimage::ScanFaults blank;
    blank.blank = true;
    ASSERT_TRUE(omrimage::scanCard(f, {}, blank, 150, 1).save(dir.filePath(QStringLiteral("p1.png"))));

    ui::ScriptedPrompter prompter;
    // The refused page is told to the operator here and is not seen by the loop below, which gets
    // the next card instead of an error status.
    prompter.expectMessage(QStringLiteral("文件“p1.png”第 1 页不是本格式的答题卡：空白页。这一页没有存入。"), 48,
                           QStringLiteral("提示信息"));
    ScanReaderClient scan(dir.path(), prompter);
    QStringList asked;
    // With an asker set, the doubtful mark goes to it and not to the prompter, which is why the
    // prompter expects nothing but the blank page's message. Returning true counts the mark as
    // filled.
    scan.setAsker([&](const QImage &img, const QString &where) -> std::optional<bool> {
        EXPECT_FALSE(img.isNull());
        asked << where;
        return true;
    });
    ASSERT_TRUE(scan.ready());
    // As sendFormat sends a format file: each line, then a fetch.
    for (const QByteArray &l : lines)
        exchange(scan, l);
    // Fed as every reading loop feeds its cards.
    QList<QByteArray> read;
    for (FedCard fed = feedCard(scan, prompter); fed.fed != Fed::FeederEmpty; fed = feedCard(scan, prompter)) {
        // Any result other than a card or an empty feeder must stop the test here, with the status
        // shown.
        ASSERT_EQ(fed.fed, Fed::Card) << fed.status.constData();
        read << fed.data;
    }
    // The cards come in the order of their file names. The upside-down one reads like the others,
    // and the third is complete because its doubtful mark was accepted.
    EXPECT_EQ(read, (QList<QByteArray>{cards[0], cards[1], cards[2]}));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("文件“p4.png”第 1 页"))) << asked[0].toStdString();
    EXPECT_EQ(scan.pagesRefused(), 1);
}

TEST(ScanReader, CancellingTheQuestionEndsTheRunAndAMissingSourceIsNotReady)
{
    ui::ScriptedPrompter prompter;
    ScanReaderClient none(QStringLiteral("/nonexistent/scan-folder"), prompter);
    EXPECT_FALSE(none.ready());
    EXPECT_FALSE(none.errorString().isEmpty());

    const QList<QByteArray> lines = fmt60Lines();
    const omrimage::CardFormat f = omrimage::compileFormat(lines);
    QTemporaryDir dir;
    omrimage::CardContent c;
    c.marks = omrimage::marksOfRaw(f, card('A', "20270101"));
    // The first mark belongs to the first digit of the number, not to the paper letter: answering
    // No further down turns just that digit into a dot. Both pages get the same doubtful mark, so
    // each raises its own question.
    c.marks[0].ink = 0.3;
    ASSERT_TRUE(omrimage::scanCard(f, c, {}, 150, 1).save(dir.filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(omrimage::scanCard(f, c, {}, 150, 1).save(dir.filePath(QStringLiteral("b.png"))));
    prompter.expectMessage(QStringLiteral("文件“a.png”第 1 页第 3 行第 2 列的涂点深浅难以判断，算作已涂吗？\n（是：已涂；否：未涂；取消：停止读卡）"), 35, QStringLiteral("提示信息"), ui::Answer::Cancel);
    ScanReaderClient scan(dir.path(), prompter);
    for (const QByteArray &l : lines)
        exchange(scan, l);
    // Cancelling looks to the loop like an empty feeder. The second request gives "16" again
    // without a new question, for only one is scripted, so b.png is not started after the cancel.
    EXPECT_EQ(readStatus(scan), QByteArray("16"));
    EXPECT_EQ(readStatus(scan), QByteArray("16"));
    // The next run (the format sent again) starts with the page whose question was cancelled.
    prompter.expectMessage(QStringLiteral("文件“a.png”第 1 页第 3 行第 2 列的涂点深浅难以判断，算作已涂吗？\n（是：已涂；否：未涂；取消：停止读卡）"),
                           35, QStringLiteral("提示信息"), ui::Answer::Yes);
    prompter.expectMessage(QStringLiteral("文件“b.png”第 1 页第 3 行第 2 列的涂点深浅难以判断，算作已涂吗？\n（是：已涂；否：未涂；取消：停止读卡）"),
                           35, QStringLiteral("提示信息"), ui::Answer::No);
    for (const QByteArray &l : lines)
        exchange(scan, l);
    EXPECT_EQ(readStatus(scan), QByteArray("OK"));
    EXPECT_EQ(readCardData(scan), card('A', "20270101"));
    EXPECT_EQ(readStatus(scan), QByteArray("OK"));
    // An unmarked digit column is read as a dot and the string keeps its length: 20270101 becomes
    // .0270101, and the rest of the card is unchanged.
    QByteArray without = card('A', "20270101");
    without[1] = '.'; // the first digit answered "not marked"
    EXPECT_EQ(readCardData(scan), without);
    EXPECT_EQ(readStatus(scan), QByteArray("16"));
}

TEST(ReaderSource, ForwardsToTheSourceChosen)
{
    ui::ScriptedPrompter prompter;
    ScriptedReaderClient mark;
    // The one reply and the one line sent show that the request reached the mark reader behind the
    // source, which is the choice at the start.
    mark.queueReply("OK");
    ReaderSource source(mark, prompter);
    EXPECT_EQ(source.kind(), ReaderSource::Kind::MarkReader);
    EXPECT_EQ(readStatus(source), QByteArray("OK"));
    EXPECT_EQ(mark.sentLines(), (QList<QByteArray>{"/ "}));

    // One PNG stands for its folder; a PDF for itself.
    QTemporaryDir dir;
    const omrimage::CardFormat f = omrimage::compileFormat(fmt60Lines());
    omrimage::CardContent c;
    c.marks = omrimage::marksOfRaw(f, card('A', "20270101"));
    ASSERT_TRUE(omrimage::renderCard(f, c, 150).save(dir.filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(omrimage::renderCard(f, c, 150).save(dir.filePath(QStringLiteral("b.png"))));
    prompter.expectOpenFile(dir.filePath(QStringLiteral("b.png")));
    ASSERT_TRUE(source.chooseScannedImages());
    EXPECT_EQ(source.kind(), ReaderSource::Kind::ScannedImages);
    EXPECT_EQ(source.scanPath(), QDir(dir.path()).absolutePath());
    // The format has to be sent after the switch, since the scan client needs it to read a page.
    for (const QByteArray &l : fmt60Lines())
        exchange(source, l);
    EXPECT_EQ(readStatus(source), QByteArray("OK"));
    EXPECT_EQ(readCardData(source), card('A', "20270101"));
    // Still only the "/ " from before the switch: neither the format lines nor the requests for
    // the scanned card went to the mark reader.
    EXPECT_EQ(mark.sentLines().size(), 1);

    // A path with nothing to read keeps the source as it was, with a message.
    prompter.expectMessage(QStringLiteral("扫描图像无法读取：找不到“%1”").arg(dir.filePath(QStringLiteral("none"))), 16,
                           QStringLiteral("错误"));
    // The failed call returns false and leaves the source on scanned images; it does not fall back
    // to the mark reader, which takes an explicit call.
    EXPECT_FALSE(source.useScannedImages(dir.filePath(QStringLiteral("none"))));
    EXPECT_EQ(source.kind(), ReaderSource::Kind::ScannedImages);
    source.useMarkReader();
    EXPECT_EQ(source.kind(), ReaderSource::Kind::MarkReader);
}
