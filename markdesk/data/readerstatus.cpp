// The reader status table.
#include "data/readerstatus.h"

#include <algorithm>

namespace examdata {

QString statusMessageTitle()
{
    return QStringLiteral("提示信息");
}

bool isCardRead(QByteArrayView status)
{
    // first() must not be asked for more than the view holds, so the length is capped; an empty or
    // one-character reply simply compares unequal.
    return status.first(std::min<qsizetype>(2, status.size())) == "OK";
}

bool isFeederEmpty(QByteArrayView status)
{
    return status.first(std::min<qsizetype>(2, status.size())) == "16";
}

// Codes 01, 06, 08 and 90 tell the caller to end its loop; 03, 04, 05 and 07 only carry a message.
StatusReaction statusReaction(QByteArrayView status)
{
    const QByteArrayView s = status.first(std::min<qsizetype>(2, status.size()));
    if (s == "01")
        return {QStringLiteral("无格式错,退出!"), true};
    if (s == "03")
        return {QStringLiteral("双张错,确定!"), false};
    if (s == "04")
        return {QStringLiteral("格式标志错,确定!"), false};
    if (s == "05")
        return {QStringLiteral("检测点线错,确定!"), false};
    if (s == "06")
        return {QStringLiteral("命令参数错,确定!"), true};
    if (s == "07")
        return {QStringLiteral("卡纸同步错,确定!"), false};
    if (s == "08")
        return {QStringLiteral("通讯错，未联机，请检查串口线及电源线！"), true};
    // readerio's answer when the port does not take the reader's space parity.
    if (s == "90")
        return {QStringLiteral("串口不支持空校验，未联机，请换用支持空校验的串口或USB转串口线！"), true};
    // Codes without an entry, "OK" and "16" among them, give an empty message and leave endsLoop
    // false.
    return {};
}

} // namespace examdata
