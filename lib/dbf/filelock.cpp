#include "dbf/filelock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dbf {

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

FileLock::~FileLock()
{
    unlock();
}

#ifdef Q_OS_WIN

bool FileLock::tryLock()
{
    if (isLocked())
        return true;
    m_busy = false;
    // No sharing: a second opener is refused until the handle closes, and the file goes with it.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(m_path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        m_busy = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
        m_error = m_busy ? QStringLiteral("%1 is locked").arg(m_path)
                         : QStringLiteral("cannot make %1 (error %2)").arg(m_path).arg(code);
        return false;
    }
    m_handle = h;
    return true;
}

void FileLock::unlock()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

bool FileLock::isLocked() const
{
    return m_handle != nullptr;
}

#else

bool FileLock::tryLock()
{
    if (isLocked())
        return true;
    m_busy = false;
    const QByteArray name = QFile::encodeName(m_path);
    // The holder removes the file before it lets go: a lock won on a file that is no longer the
    // one at the path is a lost race, tried again on the new file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_error = QStringLiteral("cannot make %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            m_busy = code == EWOULDBLOCK;
            m_error = m_busy ? QStringLiteral("%1 is locked").arg(m_path)
                             : QStringLiteral("cannot lock %1: %2")
                                   .arg(m_path, QString::fromLocal8Bit(std::strerror(code)));
            return false;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    m_busy = true;
    m_error = QStringLiteral("%1 is locked").arg(m_path);
    return false;
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool FileLock::isLocked() const
{
    return m_fd >= 0;
}

#endif

} // namespace dbf
