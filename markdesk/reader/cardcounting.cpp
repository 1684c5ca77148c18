/*
 * Counts off cards by sending the reader a chosen format whose first "T A" line is altered for the
 * purpose, then feeding until enough cards have passed. The alteration is made in the format file
 * on disk, because the file is what gets sent. A backup is therefore written first, the line is
 * put back straight after sending, and the backup is deleted last. A backup that still exists thus
 * marks a file that may be altered, and restoreCountingFormats mends it at start-up or when the
 * normal way back fails.
 */
#include "reader/cardcounting.h"

#include "data/formatfile.h"
#include "dbf/table.h"
#include "reader/readerclient.h"
#include "reader/recordwrite.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace reader {

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");
const QString kError = QStringLiteral("错误");
// Serves both to write the backups and to find them again, so changing it would orphan backups
// already on disk.
const QString kBackupSuffix = QStringLiteral(".fkbak");

// An empty result stands for a failed open as well as for an empty file; *error is set only for
// the failed open. The callers treat both as unusable.
QByteArray fileBytes(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return {};
    }
    return f.readAll();
}

// Gives a record number counted from 1, so 0 is free to mean that there is no such line.
int firstTimingLine(const dbf::Table &format, int field)
{
    for (int r = 1; r <= format.recordCount(); ++r) {
        if (textcodec::trimmed(format.raw(r, field)).startsWith("T A"))
            return r;
    }
    return 0;
}

} // namespace

// Pads B to three characters so that the part after it keeps its column: "12" gives "T A 12  05/".
QByteArray countingTimingLine(const QList<QByteArray> &lines)
{
    QByteArray b = examdata::markLineValue(lines);
    if (b.size() < 3)
        b = b.leftJustified(3, ' ');
    return "T A " + b + " 05/";
}

QString countingBackupPath(const QString &formatPath)
{
    return formatPath + kBackupSuffix;
}

QStringList restoreCountingFormats(const QString &programDir, QString *error)
{
    QStringList restored;
    const QDir gsk(QDir(programDir).filePath(QStringLiteral("gsk")));
    for (const QString &name : gsk.entryList({QLatin1Char('*') + kBackupSuffix}, QDir::Files)) {
        const QString backup = gsk.filePath(name);
        // Cutting the suffix gives the file's own path: "a.dbf.fkbak" belongs to "a.dbf".
        const QString format = backup.chopped(kBackupSuffix.size());
        QString why;
        const QByteArray bytes = fileBytes(backup, &why);
        // A backup that cannot be read is left for a person to look at, never used half.
        if (bytes.isEmpty() || !dbf::Table::fromBytes(bytes, {}, &why)) {
            if (error)
                *error += QStringLiteral("%1: %2\n").arg(name, why);
            continue;
        }
        QString ignored;
        // Equal bytes mean the run was stopped before the change or after its undoing. Only the
        // backup goes, and the name is not reported as restored.
        if (fileBytes(format, &ignored) == bytes) {
            QFile::remove(backup);
            continue;
        }
        // The backup is deleted only after this succeeds, so a failed attempt can be repeated at
        // the next start.
        if (!replaceFile(format, bytes, &why)) {
            if (error)
                *error += QStringLiteral("%1: %2\n").arg(QFileInfo(format).fileName(), why);
            continue;
        }
        QFile::remove(backup);
        restored << QFileInfo(format).fileName();
    }
    return restored;
}

CardCounting::CardCounting(QString programDir, ui::Prompter &prompter, ReaderClient &reader)
    : m_dir(std::move(programDir)), m_prompter(prompter), m_reader(reader)
{
    m_formats = formatList(QDir(m_dir).filePath(QStringLiteral("gsk/gsk.dbf")));
}

// Returns true once the reader has the format. Failures are reported here, so the caller adds no
// message.
bool CardCounting::programReader(const QString &path)
{
    QString err;
    auto format = dbf::Table::open(path, &err);
    const int f = format ? format->fieldIndex("F") : -1;
    if (f < 0) {
        m_prompter.message(QStringLiteral("无法打开格式文件 %1：%2")
                               .arg(QFileInfo(path).fileName(), format ? QStringLiteral("没有字段 F") : err),
                           ui::kStop, kError);
        return false;
    }
    const int r = firstTimingLine(*format, f);
    if (r == 0) {
        // Without a "T A" line nothing has to change: the table is closed and the file is sent as
        // it is, with no backup.
        format.reset();
        if (sendFormatFile(m_reader, path, &err))
            return true;
        m_prompter.message(QStringLiteral("格式文件无法发送到阅读机：%1").arg(err), ui::kStop, kError);
        return false;
    }
    const QByteArray remembered = format->raw(r, f);
    const QByteArray changed = countingTimingLine(examdata::formatLines(*format));
    // The untouched file is kept beside it until the line is back, so that a run killed in
    // between is mended at the next start.
    const QByteArray original = fileBytes(path, &err);
    // Nothing has been altered yet, so giving up here needs no undoing.
    if (original.isEmpty() || !replaceFile(countingBackupPath(path), original, &err)) {
        m_prompter.message(QStringLiteral("格式文件无法备份：%1").arg(err), ui::kStop, kError);
        return false;
    }
    bool sent = false;
    if (!format->setText(r, f, changed)) {
        err = format->errorString();
    } else {
        // Closed so that the file is sent with the change in it, then reopened to put the line
        // back whether or not the sending worked.
        format.reset();
        sent = sendFormatFile(m_reader, path, &err);
        format = dbf::Table::open(path);
    }
    // False also when the reopening failed; the whole file is then copied back from its backup.
    const bool restored = format && format->setText(r, f, remembered);
    format.reset();
    if (restored)
        QFile::remove(countingBackupPath(path));
    else
        restoreCountingFormats(m_dir);
    if (!sent) {
        m_prompter.message(QStringLiteral("格式文件无法发送到阅读机：%1").arg(err), ui::kStop, kError);
        return false;
    }
    return true;
}

// The result says whether the screen stays open, not whether cards were counted: a missing choice
// or a bad format still gives true.
bool CardCounting::count(int formatIndex)
{
    // A reader that does not answer is off: nothing else is worth trying.
    if (!isSwitchedOn(m_reader.version())) {
        m_prompter.message(QStringLiteral("请您打开光标阅读机。"), ui::kInformation, kInfoTitle);
        return false;
    }
    if (formatIndex < 0 || formatIndex >= m_formats.size()) {
        m_prompter.message(QStringLiteral("请先选择格式文件"), ui::kInformation, kInfoTitle);
        return true;
    }
    // The chosen format goes to the reader with its timing line made a counting one, then back.
    QString why;
    const QString path = formatFilePath(m_formats[formatIndex].gswj, m_dir, &why);
    if (path.isEmpty()) {
        m_prompter.message(why, ui::kStop, kError);
        return true;
    }
    if (!programReader(path))
        return true;
    // Feed until the wanted number of cards, the empty hopper or the end of the loop.
    for (;;) {
        const FedCard fed = feedCard(m_reader, m_prompter, 5);
        // The count goes up only for a fed card. With 30 needed, the 30th card sets it back to 0
        // and ends the run. If the hopper empties after 12, the 12 stay and the next run stops
        // after 18 more.
        if (fed.fed == Fed::Card && ++m_current >= needed) {
            m_current = 0;
            break;
        }
        if (fed.fed == Fed::FeederEmpty || fed.fed == Fed::EndLoop)
            break;
        if (m_tick)
            m_tick();
    }
    if (m_tick)
        m_tick();
    return true;
}

} // namespace reader
