/*
 * File, process and table-damage helpers that work on whole files in memory. treeDigest() and
 * damageTable() both read through readAll(), and damageTable() puts its altered bytes back with
 * writeAll(). Failures come back as return values, without exceptions.
 */
#include "tempdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace testsupport {

ScratchDir::ScratchDir() : m_dir(QDir::tempPath() + "/markhall-test-XXXXXX") {}

bool copyTree(const QString &from, const QString &to)
{
    // Only files are visited, so empty folders are not recreated.
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = QDir(to).filePath(QDir(from).relativeFilePath(src));
        QDir().mkpath(QFileInfo(dst).path());
        // QFile::copy never overwrites, so a file already present at the target ends the copy with
        // false, leaving the earlier copies in place.
        if (!QFile::copy(src, dst))
            return false;
        QFile(dst).setPermissions(QFile(src).permissions());
    }
    return true;
}

// An unreadable file and an empty one both give an empty array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList treeDigest(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(dir).relativeFilePath(path) + QLatin1Char(' ') +
                   QString::fromLatin1(QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1).toHex());
    }
    // QDirIterator promises no order, so without sorting two digests of the same tree could
    // differ.
    out.sort();
    return out;
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QByteArray runProgram(const QString &program, const QStringList &args, int *exitCode, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waiting after the kill lets the output written so far be collected below.
        p.waitForFinished();
        if (exitCode)
            *exitCode = -1;
        return p.readAllStandardOutput();
    }
    // A crash is reported as -1 too, since exitCode() means nothing then.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

const char *damageName(Damage d)
{
    switch (d) {
    case Damage::CutInRecord: return "cut in a record";
    case Damage::CountTooHigh: return "record count 1000 too high";
    case Damage::NoFieldEnd: return "field list without its end mark";
    }
    return "";
}

bool damageTable(const QString &path, Damage d)
{
    QByteArray b = readAll(path);
    if (b.size() < 32)
        return false;
    // Header numbers are little-endian: bytes C1 01 give 193 + 256 = 449. The quint8 casts keep
    // bytes from 80 hex up from being sign-extended where char is signed.
    const int headerLen = quint8(b[8]) | quint8(b[9]) << 8;
    const int recordLen = quint8(b[10]) | quint8(b[11]) << 8;
    const quint32 count = quint32(quint8(b[4])) | quint32(quint8(b[5])) << 8 | quint32(quint8(b[6])) << 16 |
                          quint32(quint8(b[7])) << 24;
    switch (d) {
    case Damage::CutInRecord:
        if (count == 0)
            return false;
        // Keeps all records but the last, plus half of that one: header 97, record length 20 and
        // count 3 give 97 + 40 + 10 = 147 bytes. The header still claims 3 records.
        b.truncate(headerLen + qsizetype(count - 1) * recordLen + recordLen / 2);
        break;
    case Damage::CountTooHigh: {
        const quint32 more = count + 1000;
        // Stored low byte first: a count of 5 becomes 1005, written as ED 03 00 00.
        for (int i = 0; i < 4; ++i)
            b[4 + i] = char((more >> (8 * i)) & 0xFF);
        break;
    }
    case Damage::NoFieldEnd: {
        // Field descriptors are 32 bytes each, so the end mark is looked for only at those steps;
        // a 0D byte inside a descriptor is not mistaken for it. With two fields it is found at 96.
        qsizetype end = 32;
        while (end < headerLen && b[end] != '\x0D')
            end += 32;
        if (end >= headerLen)
            return false;
        // Everything after the mark moves one byte forward while the stored header length stays
        // the same.
        b.remove(end, 1);
        break;
    }
    }
    return writeAll(path, b);
}

} // namespace testsupport
