// ReaderLink over the real serial link and command layer of lib/omrlink.
#pragma once

#include "omrlink/omrtool.h"
#include "tool/omrtool.h"

namespace omrtool {

// Adapts the omr classes to ReaderLink: byte transfers go to m_link and commands, replies, format
// and barcode calls to m_tool. Failed receives become nullopt.
class SerialReader : public ReaderLink {
public:
    // Without a factory, ports are the real devices (or $READER_PORT_DIR links).
    explicit SerialReader(omr::Link::PortFactory factory = {});

    // Gives direct access to the object the overrides use, so calls made through it act on the
    // same connection. The reference is valid only as long as this SerialReader.
    omr::Link &link() { return m_link; }
    omr::OmrTool &tool() { return m_tool; }

    int findPort() override;
    // Holds the outcome of the latest findPort call and is empty before the first one.
    QString portError() const override { return m_findError; }
    void closePort() override;
    void sendByte(int byte) override;
    std::optional<int> receiveEchoed(int budget, bool report) override;
    bool sendParameter(int value, int budget) override;
    std::optional<int> receiveWord(int budget) override;
    std::optional<QByteArray> receiveBlock(int count, int budget, bool report) override;
    std::optional<QByteArray> receiveChunked(int count, int budget) override;
    void purgeReceive() override;
    bool query(int number, int budget) override;
    int sendCommandLine(const QByteArray &line) override;
    int loadFormatLibrary(const QString &path) override;
    QByteArray getReply() override;
    int compileFormatLine(const QByteArray &line) override;
    void resetFormatTables() override;
    void setLastCommand(const QByteArray &command) override;
    QByteArray lastCommand() const override;
    QByteArray decodeBarcode() override;
    QByteArray barcodeDigits() override;

private:
    // Must stay declared before m_tool, which is constructed from it and destroyed before it.
    omr::Link m_link;
    omr::OmrTool m_tool;
    QString m_findError;
    QByteArray m_reply;
};

} // namespace omrtool
