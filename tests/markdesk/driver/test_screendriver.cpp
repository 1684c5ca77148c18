// A short run of the screen driver per screen: random actions, answers, typed values, damaged
// starting states and a reader that says anything. SCREENDRIVER_SEED replays another seed.
#include "screendriver.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the driver once for each screen name as a separate parameterized test, in a scratch folder
// and with limits small enough for a test run. Findings come back as a list and each becomes a
// failure carrying its seed and episode. The counts filled in by the run then show that it did its
// work.
class ScreenDriver : public ::testing::TestWithParam<std::string> {};

std::vector<std::string> screens()
{
    std::vector<std::string> out;
    for (const QString &s : screendriver::screenNames())
        out.push_back(s.toStdString());
    return out;
}

TEST_P(ScreenDriver, RandomActionsLeaveNoCrashNoBrokenTableNoWorkFile)
{
    screendriver::Screen screen;
    ASSERT_TRUE(screendriver::screenByName(QString::fromStdString(GetParam()), &screen));
    testsupport::ScratchDir dir;
    screendriver::Options options;
    options.workDir = dir.path();
    // Text that is not a number converts to seed 0 without any error.
    options.seed = qEnvironmentVariableIsSet("SCREENDRIVER_SEED") ? qgetenv("SCREENDRIVER_SEED").toULongLong()
                                                                  : 20270102;
    options.actions = 250;
    options.bigTables = false;
    options.episodeActions = 40;
    options.renderPercent = 30;
    screendriver::Counts counts;
    const QList<screendriver::Finding> findings = screendriver::run(screen, options, &counts);
    for (const auto &f : findings)
        ADD_FAILURE() << "seed " << options.seed << " episode " << f.episode << ": " << f.what.toStdString();
    EXPECT_EQ(counts.actions, options.actions);
    // 250 actions at no more than 40 an episode need at least 7 episodes.
    EXPECT_GT(counts.episodes, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenDriver, ::testing::ValuesIn(screens()),
                         [](const auto &info) { return info.param; });

} // namespace
