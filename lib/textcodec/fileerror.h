// The reason a file could not be used, in Chinese, for messages (the platform's own texts are
// English).
#pragma once

#include <QString>

class QFileDevice;

namespace textcodec {

// Why the last operation on file failed, judged from its error kind and the file itself.
QString fileErrorText(const QFileDevice &file);

// The same for an operating-system error number (errno) about path.
QString systemErrorText(int error, const QString &path = {});

} // namespace textcodec
