// The reader client over a stand-in library: binding by name, buffers, replies, failures.
#include "reader/readerclient.h"
#include "tempdir.h"
#include "ui/scriptedprompter.h"

#include <QFile>
#include <gtest/gtest.h>

using reader::LibraryReaderClient;

namespace {

const QString kProg = QStringLiteral(FAKE_DIR "/prog");
const QString kPartial = QStringLiteral(FAKE_DIR "/partial");

QByteArray fakeLog(LibraryReaderClient &client)
{
    QByteArray buffer(4000, ' ');
    EXPECT_TRUE(client.call(QStringLiteral("FakeReaderLog"), buffer));
    return buffer;
}

} // namespace

TEST(LibraryReaderClient, BindsOnFirstUseFromTheProgramFolder)
{
    LibraryReaderClient client(kProg);
    EXPECT_FALSE(client.isBound(QStringLiteral("OmrS")));
    EXPECT_TRUE(client.libraryFile().isEmpty());
    ASSERT_TRUE(client.send("/ ")) << client.errorString().toStdString();
    for (const QString &f : reader::screenFunctions())
        EXPECT_TRUE(client.isBound(f)) << f.toStdString();
    EXPECT_EQ(client.libraryFile(), QStringLiteral(FAKE_DIR "/prog/libreaderio.so"));
    EXPECT_FALSE(client.isBound(QStringLiteral("OmrVer")));
    EXPECT_FALSE(client.isBound(QStringLiteral("TmOmrGetValue")));
    EXPECT_FALSE(client.version().isEmpty());
    EXPECT_TRUE(client.isBound(QStringLiteral("OmrVer")));
}

TEST(LibraryReaderClient, RepliesComeBackAsTheLibraryWroteThemWithinTheBuffer)
{
    LibraryReaderClient client(kProg);
    bool ok = false;
    EXPECT_EQ(reader::exchange(client, "/ ", &ok), QByteArray("OK"));
    EXPECT_TRUE(ok);
    // The card data request carries 250 blanks to give the long reply room.
    const QByteArray request = "001" + QByteArray(250, ' ') + "/";
    EXPECT_EQ(reader::exchange(client, request), QByteArray("A20230015.1ABCDABCD"));
    // A buffer too short for the reply gets only what fits.
    EXPECT_EQ(reader::exchange(client, "001/"), QByteArray("A202"));
    EXPECT_EQ(client.version(), QByteArray("3.05 fake reader"));
    const QByteArray log = fakeLog(client);
    EXPECT_TRUE(log.startsWith("S[/ ]G[/ ]S[001 "));
    EXPECT_TRUE(log.endsWith("S[001/]G[001/]V[30]")) << log.constData();
}

TEST(LibraryReaderClient, OneCardStatusDataRequestAndEndWithoutAFetch)
{
    LibraryReaderClient client(kProg);
    EXPECT_EQ(reader::readStatus(client), QByteArray("OK"));
    EXPECT_EQ(reader::readCardData(client), QByteArray("A20230015.1ABCDABCD"));
    EXPECT_TRUE(reader::endCard(client));
    EXPECT_EQ(fakeLog(client),
              "S[/ ]G[/ ]S[" + reader::dataRequest() + "]G[" + reader::dataRequest() + "]S[-/]");
    EXPECT_EQ(reader::dataRequest(5), QByteArray("001     /"));
    EXPECT_EQ(reader::dataRequest().size(), 254);
    for (auto [version, on] : {std::pair{"3.05 fake reader", true}, std::pair{"NO READER", false},
                               std::pair{"", false}, std::pair{" 1.0", false}})
        EXPECT_EQ(reader::isSwitchedOn(version), on) << version;
}

TEST(LibraryReaderClient, ReleaseUnloadsAndTheSevenBindAgain)
{
    LibraryReaderClient client(kProg);
    ASSERT_TRUE(client.send("T A"));
    client.release();
    EXPECT_FALSE(client.isBound(QStringLiteral("OmrS")));
    EXPECT_TRUE(client.libraryFile().isEmpty());
    ASSERT_TRUE(client.bind(reader::allFunctions())) << client.errorString().toStdString();
    for (const QString &f : reader::allFunctions())
        EXPECT_TRUE(client.isBound(f)) << f.toStdString();
    // A fresh load: the library's own state started over.
    EXPECT_EQ(fakeLog(client), QByteArray());
}

TEST(LibraryReaderClient, FallsBackToTheSystemLibraryPath)
{
    // Only meaningful with the stand-in's folder on the library path (its own ctest entry sets it).
    if (!qEnvironmentVariable("LD_LIBRARY_PATH").contains(QStringLiteral("syslib")))
        GTEST_SKIP() << "LD_LIBRARY_PATH does not hold the stand-in's folder";
    testsupport::ScratchDir empty;
    LibraryReaderClient client(empty.path(), QStringLiteral("fakesysreader"));
    EXPECT_TRUE(client.ready()) << client.errorString().toStdString();
    EXPECT_FALSE(client.libraryFile().isEmpty());
    EXPECT_FALSE(client.libraryFile().startsWith(empty.path()));
    EXPECT_EQ(client.version(), QByteArray("3.05 fake reader"));
}

TEST(LibraryReaderClient, MissingLibraryOrFunctionIsAnErrorNotACrash)
{
    {
        testsupport::ScratchDir empty;
        LibraryReaderClient client(empty.path(), QStringLiteral("readerio_absent"));
        EXPECT_FALSE(client.send("/ "));
        QByteArray buffer = "/ ";
        EXPECT_FALSE(client.get(buffer));
        EXPECT_TRUE(client.version().isEmpty());
        EXPECT_TRUE(client.errorString().contains(QStringLiteral("readerio_absent")));
    }
    {
        LibraryReaderClient client(kPartial);
        EXPECT_FALSE(client.ready());
        EXPECT_TRUE(client.errorString().contains(QStringLiteral("OmrG")))
            << client.errorString().toStdString();
        EXPECT_FALSE(client.send("/ "));
        // The person is told why, with the stop icon.
        ui::ScriptedPrompter prompter;
        prompter.expectMessage(client.errorString(), 16, QStringLiteral("错误"));
        EXPECT_FALSE(reader::readerReady(client, prompter));
        // The seven cannot all be bound either; what exists stays usable.
        EXPECT_FALSE(client.bind(reader::allFunctions()));
        QByteArray buffer(10, ' ');
        EXPECT_TRUE(client.call(QStringLiteral("TmOmrGetValue"), buffer));
        EXPECT_EQ(buffer, QByteArray("20230015"));
    }
    {
        // Without OmrVer only the version fails; cards are still read.
        LibraryReaderClient client(QStringLiteral(FAKE_DIR "/nover"));
        EXPECT_EQ(reader::exchange(client, "/ "), QByteArray("OK"));
        EXPECT_TRUE(client.version().isEmpty());
        EXPECT_TRUE(client.errorString().contains(QStringLiteral("OmrVer")));
        EXPECT_EQ(reader::exchange(client, "/ "), QByteArray("OK"));
    }
}

TEST(ScriptedReaderClient, RecordsCallsAndKeepsRepliesWithinTheBuffer)
{
    reader::ScriptedReaderClient r;
    r.queueReply("OK");
    r.setResponder([](const QByteArray &sent, const QByteArray &) {
        return sent.startsWith("001") ? QByteArray("A1234") : QByteArray("16");
    });
    EXPECT_EQ(reader::exchange(r, "/ "), QByteArray("OK"));
    EXPECT_EQ(reader::exchange(r, "001/"), QByteArray("A123"));
    EXPECT_EQ(reader::exchange(r, "/ "), QByteArray("16"));
    EXPECT_EQ(r.sentLines(), (QList<QByteArray>{"/ ", "001/", "/ "}));
    r.setFailure(QStringLiteral("无法加载"));
    EXPECT_FALSE(r.ready());
    EXPECT_FALSE(r.send("-/"));
}

// A reader whose fetch of the card data fails, the status having come.
class DataFetchFails : public reader::ScriptedReaderClient {
public:
    bool get(QByteArray &buffer) override
    {
        return !buffer.startsWith("001") && ScriptedReaderClient::get(buffer);
    }
    QString errorString() const override { return QStringLiteral("端口已关闭"); }
};

TEST(FeedCard, EachStatusGetsItsCommandsAndMessage)
{
    using reader::Fed;
    const QString info = QStringLiteral("提示信息");
    struct Case {
        QByteArray status;
        int blanks;
        Fed fed;
        QList<QByteArray> sent;
        const char *message; // empty: none
    };
    const QByteArray request = reader::dataRequest(), shortRequest = reader::dataRequest(5);
    const Case cases[] = {
        {"OK", 250, Fed::Card, {"/ ", request, "-/"}, ""},
        {"OK", 5, Fed::Card, {"/ ", shortRequest, "-/"}, ""},
        {"16", 250, Fed::FeederEmpty, {"/ "}, ""},
        {"03", 250, Fed::NextCard, {"/ ", "-/"}, "双张错,确定!"},
        {"21", 250, Fed::NextCard, {"/ ", "-/"}, "阅读机状态21，本张卡未读入，请重新放入"},
        {"08", 250, Fed::EndLoop, {"/ ", "-/"}, "通讯错，未联机，请检查串口线及电源线！"},
        {"O", 250, Fed::EndLoop, {"/ ", "-/"}, "阅读机的应答无法识别：“O”，读卡结束"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.constData());
        reader::ScriptedReaderClient r;
        r.queueReply(c.status);
        r.queueReply("A20230015.1ABCD");
        ui::ScriptedPrompter prompter;
        if (*c.message)
            prompter.expectMessage(QString::fromUtf8(c.message), 64, info);
        const reader::FedCard fed = reader::feedCard(r, prompter, c.blanks);
        EXPECT_EQ(fed.fed, c.fed);
        EXPECT_EQ(fed.status, c.status);
        // The data request's length is the room the reply gets.
        const QByteArray data = QByteArray("A20230015.1ABCD").left(reader::dataRequest(c.blanks).size());
        EXPECT_EQ(fed.data, c.fed == Fed::Card ? data : QByteArray());
        EXPECT_EQ(r.sentLines(), c.sent);
    }

    // A reader that stops answering ends the loop with the reason; a card whose data did not come
    // is still ended.
    ui::ScriptedPrompter prompter;
    reader::ScriptedReaderClient gone;
    gone.setFailure(QStringLiteral("无法加载读卡机接口库"));
    prompter.expectMessage(QStringLiteral("阅读机没有应答：无法加载读卡机接口库"), 16,
                           QStringLiteral("错误"));
    EXPECT_EQ(reader::feedCard(gone, prompter).fed, Fed::EndLoop);
    DataFetchFails cut;
    cut.queueReply("OK");
    prompter.expectMessage(QStringLiteral("阅读机没有应答：端口已关闭"), 16, QStringLiteral("错误"));
    EXPECT_EQ(reader::feedCard(cut, prompter).fed, Fed::EndLoop);
    EXPECT_EQ(cut.sentLines(), (QList<QByteArray>{"/ ", request, "-/"}));
}

TEST(LibraryReaderClient, TheSuitesOwnReaderioHasTheSevenAndUnloads)
{
#ifndef REAL_READERIO_DIR
    GTEST_SKIP() << "readerio is not part of this build";
#else
    // The mapped files of this process show whether the library is really gone after release().
    auto mapped = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libreaderio.so");
    };
    LibraryReaderClient client(QStringLiteral(REAL_READERIO_DIR));
    ASSERT_TRUE(client.bind(reader::allFunctions())) << client.errorString().toStdString();
    EXPECT_TRUE(mapped());
    client.release();
    EXPECT_FALSE(mapped());
#endif
}
