// An exclusive lock held through a file, for work that two programs must not do at once on the
// same tables. The system lets go of it when its process ends, however it ends, so a killed
// holder never leaves a lock behind; the file itself goes when the lock is let go.
#pragma once

#include <QString>

namespace dbf {

class FileLock {
public:
    explicit FileLock(QString path);
    ~FileLock(); // lets go
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock without waiting. False when another holder has it (busy()) or the file
    // cannot be made (errorString()).
    bool tryLock();
    void unlock();
    bool isLocked() const;
    bool busy() const { return m_busy; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_error;
    bool m_busy = false;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace dbf
