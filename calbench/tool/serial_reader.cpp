// ReaderLink over lib/omrlink.
#include "tool/serial_reader.h"

namespace omrtool {
namespace {

// Keeps the low 8 bits of each value. Where char is signed, bytes from 128 up read back negative,
// so users of the result must convert through unsigned char to get 0 to 255.
QByteArray toBytes(const std::vector<int> &values)
{
    QByteArray bytes;
    bytes.reserve(int(values.size()));
    for (int v : values)
        bytes.append(char(v & 0xFF));
    return bytes;
}

} // namespace

// m_tool is built on m_link, so the link must exist first. Members are initialised in the order
// the class declares them, not in the order written here.
SerialReader::SerialReader(omr::Link::PortFactory factory) : m_link(std::move(factory)), m_tool(m_link) {}

int SerialReader::findPort()
{
    // Clearing first keeps the reason of an earlier search from showing up after this one.
    m_findError.clear();
    const int n = m_link.FindPort(&m_findError);
    // The parity message only fills in when no port was found and the search gave no text of its
    // own, so a more specific reason is not overwritten.
    if (n == 0 && m_findError.isEmpty() && m_link.parityRefused())
        m_findError = omr::OmrTool::StatusMessage(omr::kParityRefusedStatus);
    return n;
}

void SerialReader::closePort()
{
    m_link.ClosePort();
}

void SerialReader::sendByte(int byte)
{
    m_link.SendByte(byte);
}

std::optional<int> SerialReader::receiveEchoed(int budget, bool report)
{
    int value = 0;
    const bool ok =
        report ? m_link.ReceiveEchoedOrReport(budget, value) : m_link.ReceiveEchoed(budget, value);
    // The value is passed on only after success, so the initial 0 cannot be mistaken for a
    // received byte.
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool SerialReader::sendParameter(int value, int budget)
{
    return m_link.SendParameter(value, budget);
}

std::optional<int> SerialReader::receiveWord(int budget)
{
    int value = 0;
    return m_link.ReceiveWord(budget, value) ? std::optional<int>(value) : std::nullopt;
}

std::optional<QByteArray> SerialReader::receiveBlock(int count, int budget, bool report)
{
    std::vector<int> out;
    const bool ok =
        report ? m_link.ReceiveBlockOrReport(count, budget, out) : m_link.ReceiveBlock(count, budget, out);
    // On failure the whole block is dropped, including anything already placed in out; callers get
    // the complete result or nullopt.
    return ok ? std::optional<QByteArray>(toBytes(out)) : std::nullopt;
}

std::optional<QByteArray> SerialReader::receiveChunked(int count, int budget)
{
    std::vector<int> out;
    return m_link.ReceiveChunked(count, budget, out) ? std::optional<QByteArray>(toBytes(out)) : std::nullopt;
}

void SerialReader::purgeReceive()
{
    m_link.PurgeReceive();
}

bool SerialReader::query(int number, int budget)
{
    return m_link.SendQuery(number, budget);
}

int SerialReader::sendCommandLine(const QByteArray &line)
{
    return m_tool.SendCommandLine(line);
}

int SerialReader::loadFormatLibrary(const QString &path)
{
    // Both queues are emptied before the load, so bytes left from an earlier exchange cannot mix
    // with it. The path goes directly to the loader and is not parsed as a command line.
    m_link.PurgeTransmit();
    m_link.PurgeReceive();
    return m_tool.LoadFormatLibrary(path);
}

QByteArray SerialReader::getReply()
{
    // The buffer persists, as a caller's buffer would: a reply with nothing to fetch keeps it.
    m_tool.GetReply(m_reply);
    // The caller gets its own value, which a later reply stored in m_reply does not change.
    return m_reply;
}

int SerialReader::compileFormatLine(const QByteArray &line)
{
    return m_tool.CompileFormatLine(line);
}

void SerialReader::resetFormatTables()
{
    m_tool.ResetFormatTables();
}

void SerialReader::setLastCommand(const QByteArray &command)
{
    m_tool.setLastCommand(command);
}

QByteArray SerialReader::lastCommand() const
{
    return m_tool.lastCommand();
}

QByteArray SerialReader::decodeBarcode()
{
    return m_tool.DecodeBarcode();
}

QByteArray SerialReader::barcodeDigits()
{
    return m_tool.BarcodeDigits();
}

} // namespace omrtool
