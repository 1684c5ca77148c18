// The card loop of the library test.
#include "rdrprobe/probe.h"

#include "textcodec/textcodec.h"

#include <array>
#include <cstring>

namespace rdrprobe {

namespace {

constexpr int kBufferSize = 256;
// Ten characters and the closing zero; readVersion keeps the first eight of them.
constexpr int kVersionBuffer = 11;
constexpr int kVersionLength = 8;

using Buffer = std::array<char, kBufferSize>;

// Longer text is cut to 255 bytes so that the closing zero still fits. Bytes behind that zero keep
// their old content.
void setText(Buffer &buffer, const QByteArray &text)
{
    const qsizetype n = qMin<qsizetype>(text.size(), kBufferSize - 1);
    std::memcpy(buffer.data(), text.constData(), n);
    buffer[n] = '\0';
}

// The library writes no further than the text already in the buffer, so room is made with blanks.
void makeRoom(Buffer &buffer)
{
    std::memset(buffer.data(), ' ', kBufferSize - 1);
    buffer[kBufferSize - 1] = '\0';
}

// The length is limited to the buffer, so a reply without a closing zero ends at 256 bytes instead
// of being read beyond it.
QByteArray textOf(const Buffer &buffer)
{
    return QByteArray(buffer.data(), qstrnlen(buffer.data(), kBufferSize));
}

QString shown(const QByteArray &text)
{
    return textcodec::fromGbk(textcodec::trimmedRight(text));
}

// Makes sure the library is released however the run ends.
class Loaded {
public:
    explicit Loaded(ReaderLibrary &library) : m_library(library), m_ok(library.load()) {}
    // A library whose load failed is not unloaded.
    ~Loaded()
    {
        if (m_ok)
            m_library.unload();
    }
    bool ok() const { return m_ok; }

private:
    ReaderLibrary &m_library;
    bool m_ok;
};

} // namespace

// A number without a text of its own is shown as digits, so 42 gives "42".
QString statusMessage(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral("无格式错！");
    case 2:
        return QStringLiteral("数据溢出错！");
    case 3:
        return QStringLiteral("双张错！");
    case 4:
        return QStringLiteral("格式标志错！");
    case 5:
        return QStringLiteral("检测点线错！");
    case 6:
        return QStringLiteral("命令参数错！");
    case 7:
        return QStringLiteral("卡纸！");
    case 8:
        return QStringLiteral("通讯错 ！");
    case 9:
        return QStringLiteral("同步框数超界！");
    case 16:
        return QStringLiteral("无纸！");
    case 21:
        return QStringLiteral("同步框数错或卡纸！");
    case 73:
        return QStringLiteral("卡纸(头白)！");
    case 74:
        return QStringLiteral("卡纸（黑）！");
    case 80:
        return QStringLiteral("EEPROM写入错！");
    case 90: // readerio: the port does not take space parity
        return QStringLiteral("串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！");
    case 100:
        return QStringLiteral("OK");
    default:
        return QString::number(number);
    }
}

// A reply of " 16 " is read as 16 and gives the no-paper text; one that is not a whole number is
// shown as it came.
QString statusMessageOfReply(const QByteArray &reply)
{
    const QByteArray text = reply.trimmed();
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? statusMessage(number) : shown(text);
}

// On false, *version is left unchanged.
bool Probe::readVersion(QString *version)
{
    Loaded loaded(m_library);
    if (!loaded.ok())
        return false;
    const OmrFunction omrVer = m_library.resolve("OmrVer");
    if (!omrVer)
        return false;
    // Filled with blanks for the same reason as in makeRoom. The zero set at index 8 after the
    // call cuts off whatever follows the eighth character.
    std::array<char, kVersionBuffer> buffer;
    std::memset(buffer.data(), ' ', kVersionBuffer - 1);
    buffer[kVersionBuffer - 1] = '\0';
    omrVer(buffer.data());
    buffer[kVersionLength] = '\0';
    *version = shown(QByteArray(buffer.data()));
    return true;
}

// False means the test could not start: the library or one of the four functions was missing. Once
// the loop has run the result is true, even if a reader error ended it, as that was told through
// out.message.
bool Probe::runTest(const Output &out)
{
    Loaded loaded(m_library);
    if (!loaded.ok())
        return false;
    const OmrFunction omrGet = m_library.resolve("OmrGet");
    const OmrFunction omrSend = m_library.resolve("OmrSend");
    const OmrFunction getStatu = m_library.resolve("TmOmrGetStatu");
    const OmrFunction getValue = m_library.resolve("TmOmrGetValue");
    if (!omrGet || !omrSend || !getStatu || !getValue)
        return false;

    Buffer buffer;
    setText(buffer, "S def.fom");
    // The failure is told, but the loop starts all the same.
    if (omrSend(buffer.data()) == 1)
        out.message(QString::fromUtf8(kFormatNotSent));

    for (;;) {
        // One buffer carries the command out and the reply back, so it is filled anew before each
        // command. Any status other than OK, running out of paper included, is the way out of the
        // loop.
        setText(buffer, "/ ");
        omrSend(buffer.data());
        omrGet(buffer.data());
        const QByteArray status = textOf(buffer);
        if (status.trimmed() != "OK") {
            out.message(statusMessageOfReply(status));
            break;
        }
        // The 200 blanks make room for the card's reply, which comes back in the same buffer.
        setText(buffer, "001" + QByteArray(200, ' '));
        omrSend(buffer.data());
        omrGet(buffer.data());
        out.appendLine(shown(textOf(buffer)));

        makeRoom(buffer);
        getStatu(buffer.data());
        // The value is fetched only after an OK; otherwise the loop goes on to the next card
        // without a second line.
        if (textOf(buffer).trimmed() == "OK") {
            makeRoom(buffer);
            getValue(buffer.data());
            out.appendLine(shown(textOf(buffer)));
        }
    }
    return true;
}

} // namespace rdrprobe
