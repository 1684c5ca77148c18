// rdrprobe's window over the real readerio, talking to readersim on a pseudo-terminal.
#include "rdrprobe/probewindow.h"
#include "simreader.h"
#include "ui/clipcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

using namespace rdrprobe;

namespace {

// A four-digit exam number in one row line, so the card data strings are known exactly.
QString defFom()
{
    return QStringLiteral(TEST_DATA_DIR "/def.fom");
}

// One simulator with its deck, in a folder that is also the current folder of the run.
struct Bench {
    explicit Bench(const QByteArray &deck, bool withFormat = true)
    {
        // The format library goes into the folder before the simulator starts. Without it the run
        // shows the message for a missing one.
        if (withFormat)
            QFile::copy(defFom(), dir.file(QStringLiteral("def.fom")));
        sim = std::make_unique<testsupport::SimulatedReader>(dir.path(), deck, QStringList{}, true);
    }
    // Members are destroyed in reverse order, so the simulator is gone before its folder is
    // removed.
    testsupport::ScratchDir dir;
    std::unique_ptr<testsupport::SimulatedReader> sim;
};

struct Outcome {
    QStringList lines;
    QStringList messages;
    QString version;
};

Outcome runWindow(const char *screenshot = nullptr)
{
    QtReaderLibrary library(QStringList{QStringLiteral(MARKHALL_DIST)});
    ProbeWindow window(library);
    Outcome o;
    // Messages are collected instead of shown, so no box waits for a person during the run.
    window.showMessage = [&](const QString &text) { o.messages << text; };
    // The version is there before any click, because the window reads it when it is built.
    o.version = window.version()->text();
    // click returns when the whole run is over, so the results can be read on the next line.
    window.testButton()->click();
    o.lines = window.results()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    // A picture of the window for a person to look at, when asked for.
    const QString shots = qEnvironmentVariable("MARKHALL_SCREENSHOT_DIR");
    // Naming a screenshot also turns on the check for clipped texts, even when no picture folder
    // is set.
    if (screenshot) {
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui::clippedTexts(window), QStringList());
        if (!shots.isEmpty())
            window.grab().save(QDir(shots).filePath(QString::fromLatin1(screenshot)));
    }
    return o;
}

} // namespace

TEST(RdrprobeEndToEnd, ThreeCardsWithBarcodesThenAnEmptyHopper)
{
    // The deck line "A 0101" comes back as the data string "A0101", and each barcode follows as a
    // line of its own: three cards give six lines.
    Bench bench("A 0101 barcode=0000000001\n"
                "A 0102 barcode=0000000002\n"
                "A 0103 barcode=0000000003\n");
    START_SIMULATOR(*bench.sim);
    const Outcome o = runWindow("rdrprobe-e2e.png");
    EXPECT_FALSE(o.version.isEmpty());
    // The window shows at most eight characters of the version. The real library's version may
    // change, so its text is not fixed here.
    EXPECT_LE(o.version.size(), 8);
    ASSERT_EQ(o.lines.size(), 6) << o.lines.join(u'|').toStdString();
    EXPECT_EQ(o.lines, (QStringList{"A0101", "0000000001", "A0102", "0000000002", "A0103", "0000000003"}))
        << o.lines.join(u'|').toStdString();
    // The empty hopper is what ends the run, and it is reported once.
    EXPECT_EQ(o.messages, QStringList{QStringLiteral("无纸！")});
}

TEST(RdrprobeEndToEnd, CardWithoutBarcodeAddsItsDataOnly)
{
    // The card without a barcode comes first, so the test also shows that the next card's barcode
    // is still read and listed after its own data.
    Bench bench("A 0201\n"
                "A 0202 barcode=0000000042\n");
    START_SIMULATOR(*bench.sim);
    const Outcome o = runWindow();
    EXPECT_EQ(o.lines, (QStringList{"A0201", "A0202", "0000000042"}));
    EXPECT_EQ(o.messages, QStringList{QStringLiteral("无纸！")});
}

TEST(RdrprobeEndToEnd, WhiteHeadJamEndsTheRun)
{
    // The second card fails with status 73, so it adds no line, and the good third card is never
    // listed. The jam is the only message: the run stops there and does not go on to an empty
    // hopper.
    Bench bench("A 0301 barcode=0000000301\n"
                "A 0302 status=73\n"
                "A 0303\n");
    START_SIMULATOR(*bench.sim);
    const Outcome o = runWindow();
    EXPECT_EQ(o.lines, (QStringList{"A0301", "0000000301"}));
    EXPECT_EQ(o.messages, QStringList{QStringLiteral("卡纸(头白)！")});
}

TEST(RdrprobeEndToEnd, MissingFormatLibraryIsShownAndReadingGoesOn)
{
    // false leaves def.fom out of the folder. Sending the format then fails, but the run still
    // goes on to the cards.
    Bench bench("A 0401 barcode=0000000401\n", false);
    START_SIMULATOR(*bench.sim);
    const Outcome o = runWindow();
    ASSERT_FALSE(o.messages.isEmpty());
    EXPECT_EQ(o.messages.first(), QStringLiteral("格式库未正确传送！"))
        << o.messages.join(u'|').toStdString();
    // The second message comes from the reading that followed. Only the count is checked here, not
    // its text.
    EXPECT_EQ(o.messages.size(), 2) << o.messages.join(u'|').toStdString();
}
