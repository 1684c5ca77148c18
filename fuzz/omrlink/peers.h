// Readers in memory for the link's fuzz targets: the simulator's reader model, one that answers
// every byte with one byte, and one that answers from a script of the fuzzer's bytes.
#pragma once

#include "omrlink/link.h"
#include "omrlink/omrtool.h"

#include <QByteArray>
#include <memory>

namespace fuzzpeers {

// A link whose waits end at once when the answer is not there yet (a reader in memory answers
// at once or never): a fuzz input must not cost real time.
inline void quick(omr::Link &link)
{
    link.setBudgetUnitMicros(0);
    link.setWaitFloorMs(0);
}

// Answers the probe with 0xAA and every other byte with answer.
inline omr::Link::PortFactory echoingPeer(char answer = '\1')
{
    return [answer](int n) -> std::unique_ptr<omr::Port> {
        if (n != 1)
            return nullptr;
        auto p = std::make_unique<omr::MemoryPort>();
        p->onWrite = [answer](omr::MemoryPort &port, const QByteArray &bytes) {
            port.deliver(bytes == QByteArray(1, char(0x55)) ? QByteArray(1, char(0xAA))
                                                            : QByteArray(bytes.size(), answer));
        };
        return p;
    };
}

// After the probe, each byte the host writes is answered by the next piece of the script: a length
// byte (0 to 3) and that many bytes. A hostile reader that says anything at any time.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QByteArray script) : m_script(std::move(script)) {}
    omr::Link::PortFactory factory()
    {
        return [this](int n) -> std::unique_ptr<omr::Port> {
            if (n != 1)
                return nullptr;
            auto p = std::make_unique<omr::MemoryPort>();
            p->onWrite = [this](omr::MemoryPort &port, const QByteArray &bytes) {
                if (bytes == QByteArray(1, char(0x55)) && !m_probed) {
                    m_probed = true;
                    port.deliver(QByteArray(1, char(0xAA)));
                    return;
                }
                for (qsizetype i = 0; i < bytes.size() && m_at < m_script.size(); ++i) {
                    const int n = static_cast<unsigned char>(m_script[m_at++]) % 4;
                    port.deliver(m_script.mid(m_at, n));
                    m_at += n;
                }
            };
            return p;
        };
    }

private:
    QByteArray m_script;
    qsizetype m_at = 0;
    bool m_probed = false;
};

// Serves the reader model *device points at.
template <typename Device> omr::Link::PortFactory devicePeer(Device *const *device)
{
    return [device](int n) -> std::unique_ptr<omr::Port> {
        if (n != 1)
            return nullptr;
        auto p = std::make_unique<omr::MemoryPort>();
        p->onWrite = [device](omr::MemoryPort &port, const QByteArray &bytes) {
            (*device)->receive(bytes);
            port.deliver((*device)->takeOutput());
        };
        return p;
    };
}

} // namespace fuzzpeers
