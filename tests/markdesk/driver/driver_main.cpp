// screendriver: drives one markdesk screen (or all of them) off the road and prints its counts.
//   screendriver [--screen NAME|all] [--actions N] [--seed S] [--episode E] [--episode-actions N]
//                [--no-big] [--known-faults] [--verbose]
// --known-faults also drives into the faults known and being mended (filtered otherwise).
// Exits 1 when a finding was made; a crash or a sanitizer report ends it on its own.
#include "screendriver.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

// Exit codes: 0 when no screen gave a finding, 1 when one did, 2 for a bad option or an unknown
// screen name. A starting state that cannot be made also comes back from run as a finding, so it
// ends in 1 and not in 2.
int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this must stay ahead of
    // it; otherwise the run would need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    screendriver::Options options;
    // Without --seed each start draws other input. The seed printed below is what repeats a run.
    options.seed = uint64_t(QDateTime::currentMSecsSinceEpoch());
    QStringList screens = screendriver::screenNames();
    // Takes the word after the option and moves the loop index past it. An option at the end of
    // the line gives an empty string, which the number conversions read as 0.
    auto value = [&](int &i) { return i + 1 < args.size() ? args[++i] : QString(); };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--screen")) {
            const QString s = value(i);
            if (s != QLatin1String("all"))
                screens = {s};
        } else if (a == QLatin1String("--actions")) {
            options.actions = value(i).toLong();
        } else if (a == QLatin1String("--seed")) {
            options.seed = value(i).toULongLong();
        } else if (a == QLatin1String("--episode")) {
            options.onlyEpisode = value(i).toLong();
        } else if (a == QLatin1String("--episode-actions")) {
            // At least 1, so that "--episode-actions 0" or a word that is no number still leaves
            // one action to an episode.
            options.episodeActions = std::max(1, value(i).toInt());
        } else if (a == QLatin1String("--no-big")) {
            options.bigTables = false;
        } else if (a == QLatin1String("--known-faults")) {
            options.knownFaults = true;
        } else if (a == QLatin1String("--verbose")) {
            options.verbose = true;
        } else {
            std::fprintf(stderr,
                         "usage: screendriver [--screen %s|all] [--actions N] [--seed S] [--episode E] "
                         "[--episode-actions N] [--no-big] [--known-faults] [--verbose]\n",
                         qPrintable(screendriver::screenNames().join(QLatin1Char('|'))));
            return 2;
        }
    }
    // Printed and flushed before anything is driven, so the seed is on record even when a crash
    // ends the process.
    std::printf("seed %llu\n", (unsigned long long)options.seed);
    std::fflush(stdout);
    int found = 0;
    for (const QString &name : screens) {
        screendriver::Screen screen;
        if (!screendriver::screenByName(name, &screen)) {
            std::fprintf(stderr, "no screen %s\n", qPrintable(name));
            return 2;
        }
        // A new folder for each screen, deleted with its contents at the end of the loop body.
        // Nothing one screen wrote can reach the next.
        QTemporaryDir work;
        options.workDir = work.path();
        // Counts start afresh here too, so --actions is the allowance of one screen: with 1000
        // actions and ten screens, up to 10,000 are done.
        screendriver::Counts counts;
        const QList<screendriver::Finding> findings = screendriver::run(screen, options, &counts);
        std::printf("%-12s actions %ld episodes %ld prompts %ld reader-exchanges %ld tables-checked %ld "
                    "findings %lld\n",
                    qPrintable(name), counts.actions, counts.episodes, counts.prompts, counts.readerCalls,
                    counts.tablesChecked, (long long)findings.size());
        QStringList states;
        for (auto it = counts.states.cbegin(); it != counts.states.cend(); ++it)
            states << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        std::printf("  seconds: states %.1f, actions %.1f, checks %.1f\n", counts.setupMs / 1000.0,
                    counts.actionMs / 1000.0, counts.checkMs / 1000.0);
        std::printf("  states: %s\n", qPrintable(states.join(QStringLiteral(", "))));
        QStringList actions;
        for (auto it = counts.perAction.cbegin(); it != counts.perAction.cend(); ++it)
            actions << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        std::printf("  actions: %s\n", qPrintable(actions.join(QStringLiteral(", "))));
        for (const auto &f : findings)
            std::printf("  FINDING seed %llu episode %ld: %s\n", (unsigned long long)options.seed, f.episode,
                        qPrintable(f.what));
        std::fflush(stdout);
        found += int(findings.size());
    }
    // The number of findings itself is not returned, because an exit status keeps just eight bits
    // and 256 findings would read as 0.
    return found ? 1 : 0;
}
