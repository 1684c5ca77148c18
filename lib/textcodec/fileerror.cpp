/*
 * Turns a failed file operation into a short Chinese reason, from either Qt's error kind or an
 * errno value. Both switches map most codes straight to fixed text. Where the code alone is too
 * vague, they hand the path to a shared helper that inspects the file system at that moment, after
 * the failure.
 */
#include "textcodec/fileerror.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>

namespace textcodec {

namespace {

QString openProblem(const QString &path)
{
    const QFileInfo info(path);
    // A missing file in an existing folder is told apart from a missing folder; an empty path
    // skips this test.
    if (!path.isEmpty() && !info.exists())
        return info.dir().exists() ? QStringLiteral("文件不存在") : QStringLiteral("文件夹不存在");
    if (info.isDir())
        return QStringLiteral("这是一个文件夹");
    // Reached by elimination, so the text offers two causes.
    return QStringLiteral("没有权限，或文件正被其他程序使用");
}

} // namespace

QString fileErrorText(const QFileDevice &file)
{
    switch (file.error()) {
    case QFileDevice::NoError:
        return QStringLiteral("未知错误");
    case QFileDevice::OpenError:
        return openProblem(file.fileName());
    case QFileDevice::ReadError:
        return QStringLiteral("读取出错");
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
        return QStringLiteral("写入出错（磁盘已满或没有权限？）");
    case QFileDevice::PermissionsError:
        return QStringLiteral("没有权限");
    case QFileDevice::RemoveError:
        return QStringLiteral("无法删除");
    case QFileDevice::RenameError:
        return QStringLiteral("无法改名");
    case QFileDevice::CopyError:
        return QStringLiteral("无法复制");
    case QFileDevice::ResizeError:
        return QStringLiteral("无法改变文件大小");
    case QFileDevice::PositionError:
        return QStringLiteral("无法定位");
    case QFileDevice::AbortError:
        return QStringLiteral("操作被中止");
    case QFileDevice::TimeOutError:
        return QStringLiteral("超时");
    // With no default label, compiler switch warnings can reveal an unlisted enumerator.
    case QFileDevice::FatalError:
    case QFileDevice::UnspecifiedError:
        break;
    }
    return QStringLiteral("无法访问文件");
}

QString systemErrorText(int error, const QString &path)
{
    switch (error) {
    // ENOENT covers a missing file and a missing parent folder alike.
    case ENOENT:
        return openProblem(path);
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被其他程序使用");
    case EXDEV:
        return QStringLiteral("不在同一磁盘上");
    default:
        break;
    }
    // Unmapped numbers stay visible: 5 ends the text with "5".
    return QStringLiteral("系统错误 %1").arg(error);
}

} // namespace textcodec
