// readersim on a pseudo-terminal for end-to-end tests: it serves a deck on port 1 of a scratch
// folder, and READER_PORT_DIR points there while the object lives.
#pragma once

#include "tempdir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

namespace testsupport {

// The simulator program: $READERSIM when set, else the build's bin/readersim.
QString readersimProgram();
bool readersimBuilt();

class SimulatedReader {
public:
    // Writes deck.txt and commprot.txt ("1") into the folder, starts readersim and waits until it
    // listens. With enterFolder the folder is also the current folder until the object goes.
    SimulatedReader(const QString &folder, const QByteArray &deck, const QStringList &extraArgs = {},
                    bool enterFolder = false);
    ~SimulatedReader();
    SimulatedReader(const SimulatedReader &) = delete;
    SimulatedReader &operator=(const SimulatedReader &) = delete;

    bool ready() const { return m_out.contains("ready"); }
    // What the simulator said, for a failed assertion.
    std::string why();

private:
    QProcess m_sim;
    QByteArray m_out;
    QString m_oldCurrent;
};

} // namespace testsupport

// Skips the test when readersim is not built; fails it when it did not start.
#define START_SIMULATOR(sim)                                                                        \
    if (!testsupport::readersimBuilt())                                                             \
        GTEST_SKIP() << "readersim not built";                                                      \
    ASSERT_TRUE((sim).ready()) << (sim).why()
