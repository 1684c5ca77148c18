// Peak memory of a benchmark job run alone in a child process of the same benchmark.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

// The peak resident memory of this process in kB: VmHWM is this program's alone, where
// ru_maxrss would carry the high-water mark of the benchmark that started it across the exec.
inline long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One job run alone on DIR in a child process; its peak in MB.
inline double peakOfChild(const char *job, const QString &dir)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(job), dir});
    child.waitForFinished(300000);
    return double(child.readAllStandardOutput().trimmed().toLong()) / 1024;
}
