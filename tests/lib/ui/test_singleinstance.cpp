// One running copy per program file: a later start reaches the first and brings it forward.
#include "tempdir.h"
#include "ui/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <future>
#include <gtest/gtest.h>

TEST(SingleInstance, ALaterStartRaisesTheFirstCopyAndKnowsItsProcess)
{
    testsupport::ScratchDir dir;
    const QString program = dir.file(QStringLiteral("calbench"));
    testsupport::writeAll(program, "");
    EXPECT_EQ(ui::raiseRunning(program, 500), 0) << "nothing runs yet";

    QWidget window;
    window.showMinimized();
    ui::SingleInstance first(program);
    first.setWindow(&window);
    ASSERT_TRUE(first.listen());
    int raised = 0;
    QObject::connect(&first, &ui::SingleInstance::raiseRequested, [&] { ++raised; });

    // The asking side waits for the answer, so it runs beside this thread's event loop.
    auto ask = std::async(std::launch::async, [&] { return ui::raiseRunning(program); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ask.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                10000));
    EXPECT_EQ(ask.get(), QCoreApplication::applicationPid());
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());

    // A second copy of the same file does not take over; a copy of another file runs on its own.
    ui::SingleInstance second(program);
    EXPECT_FALSE(second.listen());
    const QString other = dir.file(QStringLiteral("calbench2"));
    testsupport::writeAll(other, "");
    ui::SingleInstance elsewhere(other);
    EXPECT_TRUE(elsewhere.listen());
}

TEST(SingleInstance, ANameLeftByACrashedCopyIsTakenOver)
{
    testsupport::ScratchDir dir;
    const QString program = dir.file(QStringLiteral("calbench"));
    testsupport::writeAll(program, "");
    {
        ui::SingleInstance crashed(program);
        ASSERT_TRUE(crashed.listen());
    } // a server closed normally removes its name; a stale socket file stands in for a crash
    testsupport::writeAll(QDir::temp().filePath(ui::instanceName(program)), "");
    ui::SingleInstance next(program);
    EXPECT_TRUE(next.listen());
}
