/*
 * Looks up a status's reaction; where its message is empty, one quoting the status's first two
 * bytes is substituted.
 */
#include "reader/readingstatus.h"

namespace reader {

examdata::StatusReaction loopReaction(const QByteArray &status)
{
    examdata::StatusReaction r = examdata::statusReaction(status);
    if (r.message.isEmpty())
        r.message =
            QStringLiteral("阅读机状态%1，本张卡未读入，请重新放入").arg(QString::fromLatin1(status.left(2)));
    return r;
}

} // namespace reader
