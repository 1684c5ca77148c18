// The dBASE table engine. The whole table (and its memo file) is held in memory; every change is
// written through to the files at once, and structural changes rewrite the table into a temporary
// file that replaces it by a rename.
#include "dbf/table.h"

#include "textcodec/fileerror.h"

#include <bytes/bytes.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace dbf {

namespace {

// create() gives this version to a table without memo fields and kVersionFoxMemo to one with them.
// addField() moves a plain table over to the latter when its first memo field arrives.
constexpr char kVersionPlain = 0x03;
constexpr unsigned char kVersionFoxMemo = 0xF5;
constexpr unsigned char kCodePage936 = 0x7A;
// The block size of memo files made here. A memo file that was loaded keeps the size stated in its
// own header, so block arithmetic has to go through Impl::memoBlockSize and not through this
// constant.
constexpr int kMemoBlockSize = 64;
constexpr int kMemoHeaderSize = 512;

// The table file stores its numbers low byte first, on whatever machine this runs: 0x0103 goes out
// as 03 01 00 00. The memo file uses the opposite order, so the two families of helpers must not
// be swapped.
void putLe32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
void putLe16(char *p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
// High byte first, for the memo file's header and block headers: 8 goes out as 00 00 00 08.
void putBe32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * (3 - i))) & 0xFF);
}
void putBe16(char *p, quint16 v)
{
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}

// Decides how memo references are stored. In these versions a four-byte memo field holds a binary
// block number; in the others the reference is digits padded with spaces.
bool isVisualFox(unsigned char version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// parseHeader() refuses a file whose first byte is not listed here. 0x83 and 0x8B pass, so such
// tables can be read while they have no memo fields; load() turns them down when they do.
bool knownVersion(unsigned char version)
{
    switch (version) {
    case 0x02: // FoxBase
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

// The rule for names written by create() and addField(): 1 to 10 ASCII letters, digits or
// underscores, not starting with a digit. Ten is the limit because a field descriptor has 11 bytes
// for the name and the last one stays zero. Names read from existing files are held to a looser
// rule in parseHeader().
bool validName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 10)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

// Checks one field's type and width; memoWidth is 10 (block number as digits) or 4 (binary).
QString checkField(const Field &f, bool readingOther)
{
    const QString who = QString::fromLatin1(f.name);
    switch (f.type) {
    case FieldType::Character:
        if (f.width < 1 || f.width > 254)
            return QStringLiteral("字段 %1：字符宽度 %2 不在 1 到 254 之间").arg(who).arg(f.width);
        break;
    case FieldType::Numeric:
    case FieldType::Float:
        if (f.width < 1 || f.width > 20)
            return QStringLiteral("字段 %1：数值宽度 %2 不在 1 到 20 之间").arg(who).arg(f.width);
        // A new field needs room for a digit and the point in front of its decimals, so width 5
        // takes at most 3 of them ("0.123"). Tables from other programs may use width 5 with 4
        // decimals (".1234"), which is let through when readingOther is set.
        if (f.decimals < 0 || f.decimals > 15 ||
            (f.decimals > 0 && f.decimals > f.width - 2 && !readingOther) || f.decimals >= f.width)
            return QStringLiteral("字段 %1：%2 位小数放不进宽度 %3")
                .arg(who)
                .arg(f.decimals)
                .arg(f.width);
        break;
    case FieldType::Logical:
        if (f.width != 1)
            return QStringLiteral("字段 %1：逻辑型的宽度应为 1").arg(who);
        break;
    case FieldType::Date:
        if (f.width != 8)
            return QStringLiteral("字段 %1：日期型的宽度应为 8").arg(who);
        break;
    case FieldType::Memo:
        // Width 4 is the binary block number; it is accepted when reading, and when addField()
        // extends a table that uses that form.
        if (f.width != 10 && !(readingOther && f.width == 4))
            return QStringLiteral("字段 %1：备注型的宽度应为 10").arg(who);
        break;
    default:
        return QStringLiteral("字段 %1：不支持的类型").arg(who);
    }
    return {};
}

// The memo file shares the table's base name, and its suffix follows the case of the table's:
// "CJ.DBF" looks for "CJ.FPT" first, "cj.dbf" for "cj.fpt". The other case is tried next because
// file systems may tell them apart. When neither exists the preferred name is returned, which is
// the one create() will make.
QString memoPathFor(const QString &dbfPath)
{
    QFileInfo info(dbfPath);
    const QString suffix = info.suffix();
    // A suffix without letters, such as "123", equals both its upper and lower form; the last test
    // keeps it from counting as upper case.
    const bool upper = !suffix.isEmpty() && suffix == suffix.toUpper() && suffix != suffix.toLower();
    const QString base = suffix.isEmpty() ? dbfPath : dbfPath.left(dbfPath.size() - suffix.size() - 1);
    const QString preferred = base + (upper ? QStringLiteral(".FPT") : QStringLiteral(".fpt"));
    if (QFile::exists(preferred))
        return preferred;
    const QString other = base + (upper ? QStringLiteral(".fpt") : QStringLiteral(".FPT"));
    if (QFile::exists(other))
        return other;
    return preferred;
}

// The bytes a blank field holds (a binary memo reference is a zero block number).
QByteArray blankBytes(const Field &f, bool binaryMemo)
{
    if (f.type == FieldType::Memo && binaryMemo && f.width == 4)
        return QByteArray(4, '\0');
    return QByteArray(f.width, ' ');
}

QString notFitting(const Field &f, const textcodec::Fixed &value)
{
    return QStringLiteral("数值 %1 超出字段 %2 的宽度（%3 位，其中小数 %4 位）")
        .arg(QString::fromLatin1(value.toText()), QString::fromLatin1(f.name))
        .arg(f.width)
        .arg(f.decimals);
}

// The stored bytes of a number written to out (the field's width), or an error and out untouched.
bool encodeNumberAt(const Field &f, const textcodec::Fixed &value, char *out, QString *error)
{
    if (f.type != FieldType::Numeric && f.type != FieldType::Float) {
        *error = QStringLiteral("字段 %1 不是数值字段").arg(QString::fromLatin1(f.name));
        return false;
    }
    // The value is brought to the field's number of decimals before it is written, since the
    // stored text has to agree with the decimals in the field's descriptor. A value that does not
    // fit is an error and is not cut short.
    if (!value.rescaled(f.decimals).writeField(out, f.width)) {
        *error = notFitting(f, value);
        return false;
    }
    return true;
}

bool encodeNumber(const Field &f, const textcodec::Fixed &value, QByteArray *out, QString *error)
{
    // Encoded into a local buffer first, so the caller's bytes stay as they were when the number
    // does not fit.
    QByteArray bytes(f.width, ' ');
    if (!encodeNumberAt(f, value, bytes.data(), error))
        return false;
    *out = bytes;
    return true;
}

bool encodeLogical(const Field &f, bool value, QByteArray *out, QString *error)
{
    if (f.type != FieldType::Logical) {
        *error = QStringLiteral("字段 %1 不是逻辑字段").arg(QString::fromLatin1(f.name));
        return false;
    }
    *out = QByteArray(1, value ? 'T' : 'F');
    return true;
}

// The stored bytes of a typed text for a C, D, N or L field (memo texts are not field bytes).
bool encodeText(const Field &f, QByteArrayView gbk, bool binaryMemo, QByteArray *out, QString *error)
{
    // Memo fields fall out of the switch to the error at the end: their text lives in the memo
    // file, and Table::setText() and Record::setText() send them to setMemo() before coming here.
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Date:
        *out = textcodec::fitToWidth(gbk, f.width);
        return true;
    case FieldType::Numeric:
    case FieldType::Float: {
        // An empty text makes the field blank, which readers see as no value; it is not stored as
        // zero.
        if (textcodec::trimmed(gbk).isEmpty()) {
            *out = blankBytes(f, binaryMemo);
            return true;
        }
        const auto v = textcodec::Fixed::parse(gbk, f.decimals);
        if (!v) {
            *error = QStringLiteral("“%1”不是数值").arg(textcodec::fromGbk(gbk));
            return false;
        }
        return encodeNumber(f, *v, out, error);
    }
    case FieldType::Logical: {
        const QByteArray t = textcodec::trimmed(gbk).toUpper();
        // "?" and an empty text both stand for an unknown logical value, stored as a space.
        // Table::logical() then gives no value for it.
        if (t.isEmpty() || t == "?") {
            *out = blankBytes(f, binaryMemo);
            return true;
        }
        if (t == "T" || t == "Y" || t == ".T.")
            return encodeLogical(f, true, out, error);
        if (t == "F" || t == "N" || t == ".F.")
            return encodeLogical(f, false, out, error);
        *error = QStringLiteral("“%1”不是逻辑值").arg(QString::fromLatin1(t));
        return false;
    }
    case FieldType::Memo:
        break;
    }
    *error = QStringLiteral("字段 %1 不是文本字段").arg(QString::fromLatin1(f.name));
    return false;
}

// Surrounding spaces and letter case in the wanted name are ignored. The first match wins, and -1
// means there is none; the cell checks reject -1, so callers can pass the result on unchecked.
int indexOfField(const QList<Field> &fields, QByteArrayView name)
{
    const QByteArray wanted = QByteArray(name.data(), name.size()).trimmed();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

const QString kTempSuffix = QStringLiteral(".mhtmp");

// "cj.dbf" is rewritten through "cj.dbf.<pid>.mhtmp".
QString tempPathFor(const QString &target)
{
    return target + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) + kTempSuffix;
}

} // namespace

// Tells whether a process id is in use, so that the temporary file of a rewrite in progress is
// left alone. When the system refuses to give access, that still proves the process exists, so it
// counts as running.
bool processRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return running;
#else
    // Signal 0 delivers nothing; it only makes the system check that the process exists. EPERM
    // means it does, under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// Temporaries of a process still running (or of this one) are its business.
void removeLeftoverTemporaries(const QString &tablePath)
{
    const QFileInfo info(tablePath);
    QDir dir = info.absoluteDir();
    const QString base = info.completeBaseName();
    const QStringList found =
        dir.entryList({base + QStringLiteral(".*") + kTempSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    const qint64 self = QCoreApplication::applicationPid();
    // For the table "cj.dbf", the name "cj.dbf.123.mhtmp" loses its suffix and splits into "cj",
    // "dbf" and "123": base, extension and process id. The pattern used for the listing is wider
    // than that, so each part is compared again before a file is removed.
    for (const QString &name : found) {
        // <base>.<ext>.<pid>.mhtmp, the ext being the table's or its memo file's
        const QStringList parts = name.chopped(kTempSuffix.size()).split(QLatin1Char('.'));
        if (parts.size() < 3)
            continue;
        const QString ext = parts[parts.size() - 2].toLower();
        if (parts.mid(0, parts.size() - 2).join(QLatin1Char('.')) != base ||
            (ext != info.suffix().toLower() && ext != QStringLiteral("fpt")))
            continue;
        bool ok = false;
        const qint64 pid = parts.last().toLongLong(&ok);
        // A last part that is not a number means the file was not named by tempPathFor(), so it
        // stays. Ids of zero or less are kept away from processRunning(), because kill() would
        // take them as process groups.
        if (!ok || pid == self || (pid > 0 && processRunning(pid)))
            continue;
        dir.remove(name);
    }
}

namespace {

// Screens open a table by path whenever they need it, so one file may have several Table
// objects at once. Each write bumps the file's generation; a Table that sees a newer one
// re-reads the file before it reads or writes, instead of writing into a replaced file.
struct FileGeneration {
    quint64 value = 0;
};

// Two spellings of one file must give the same key, or its Table objects would not notice each
// other's writes. The directory is resolved and not the file itself, because create() asks for a
// key before the file exists.
QString registryKey(const QString &path)
{
    const QFileInfo info(path);
    QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (dir.isEmpty())
        dir = QDir::cleanPath(info.absolutePath());
    QString key = dir + QLatin1Char('/') + info.fileName();
#ifdef Q_OS_WIN
    // File names on Windows do not differ by case, so "CJ.DBF" and "cj.dbf" have to share a
    // counter.
    key = key.toLower();
#endif
    return key;
}

// Hands out one shared counter per file. The registry holds weak references, so a counter lives as
// long as some Table uses it; the next Table opened after that starts a new one.
std::shared_ptr<FileGeneration> generationFor(const QString &path)
{
    static std::mutex mutex;
    static QHash<QString, std::weak_ptr<FileGeneration>> registry;
    const std::lock_guard<std::mutex> lock(mutex);
    // Entries of closed tables are dropped once the map has grown past 256. This has to happen
    // before slot is taken below, since erasing from the hash could invalidate that reference.
    if (registry.size() > 256) {
        for (auto it = registry.begin(); it != registry.end();)
            it = it.value().expired() ? registry.erase(it) : std::next(it);
    }
    std::weak_ptr<FileGeneration> &slot = registry[registryKey(path)];
    std::shared_ptr<FileGeneration> g = slot.lock();
    if (!g) {
        g = std::make_shared<FileGeneration>();
        slot = g;
    }
    return g;
}

} // namespace

// A snapshot of a table's fields that Record objects share. A record can thus be filled without
// its table, and it keeps a consistent view of its own bytes even if the table's fields change
// afterwards.
struct RecordLayout {
    QList<Field> fields;
    QList<int> offsets;
    int recordLen = 1;
    bool binaryMemo = false;
    QByteArray blank;
};

// The state behind a Table. records holds count records of recordLen bytes back to back, without
// the file's header and end mark, and memoData mirrors the whole memo file. The in-memory state
// and the files have to change together: methods either write first and then update memory, or put
// memory back when the write fails.
struct Table::Impl {
    QString path;
    QString memoPath;
    bool readOnly = false;
    // Mutable so that const readers can report a bad cell or memo reference. A later success does
    // not clear it, so it tells something only right after a call that failed.
    mutable QString error;

    unsigned char version = kVersionPlain;
    // Kept byte for byte and put back by headerBytes(), and counted in headerLen, so that a
    // rewrite does not lose it.
    QByteArray headerExtra; // bytes between the field terminator and the records (VFP backlink)
    QList<Field> fields;
    QList<int> offsets; // of each field inside a record (after the deletion flag)
    QList<FieldSpan> spans;
    int headerLen = 0;
    int recordLen = 1;
    int count = 0;
    int statedCount = 0; // the header's count, above count after an interrupted append
    QByteArray records;
    // Buffers of appends, kept so that a long run of large appends reuses their memory.
    QByteArray appendScratch;
    QByteArray appendRecordsScratch;

    bool hasMemo = false;
    QByteArray memoData;
    int memoBlockSize = kMemoBlockSize;

    QFile file;
    QFile memoFile;
    std::shared_ptr<WriteDevice> device; // none: the files themselves

    // Every write of table or memo bytes ends here, so a device set through setWriteDevice() sees
    // them all, including those to temporary files. The default device holds no state and is
    // shared.
    bool writeTo(QFile &f, qint64 pos, QByteArrayView bytes)
    {
        static WriteDevice direct;
        return (device ? *device : direct).write(f, pos, bytes);
    }

    mutable std::shared_ptr<const RecordLayout> layout; // made on demand, dropped with the layout

    std::shared_ptr<FileGeneration> generation; // none for tables made from bytes
    // The generation this object's memory matches. It falls behind generation->value when another
    // Table writes the same file.
    quint64 seenGeneration = 0;

    // Returns false so that callers can record the message and leave in one statement.
    bool fail(const QString &message) const
    {
        error = message;
        return false;
    }

    bool binaryMemo() const { return isVisualFox(version); }

    // Reads the table and its memo file from disk; on failure the state held so far stays.
    bool load();
    bool writeMemo(int field, QByteArrayView gbk, QByteArray *ref);

    // Derives offsets, spans, lengths and hasMemo from fields and headerExtra, and has to run
    // after either changes. Offsets start at 1, behind the deletion flag: fields of width 10 and 5
    // get offsets 1 and 11, and recordLen is 16. headerLen is then 32 + 2 * 32 + 1 = 97 plus the
    // extra bytes.
    void computeLayout()
    {
        offsets.clear();
        spans.clear();
        int off = 1;
        hasMemo = false;
        for (const Field &f : fields) {
            offsets.append(off);
            spans.append(FieldSpan{off, f.width, f.type, f.decimals});
            off += f.width;
            if (f.type == FieldType::Memo)
                hasMemo = true;
        }
        recordLen = off;
        layout.reset();
        headerLen = 32 + 32 * int(fields.size()) + 1 + int(headerExtra.size());
    }

    // Record numbers start at 1, and the number is not checked here; callers compare it with count
    // first.
    const char *recordPtr(int recno) const { return records.constData() + qsizetype(recno - 1) * recordLen; }

    // Points into records, so the view goes stale as soon as records is changed or reloaded. Row
    // and field have to be checked beforehand.
    QByteArrayView rawView(int recno, int field) const
    {
        return QByteArrayView(recordPtr(recno) + offsets[field], fields[field].width);
    }

    // Builds the header from the current state: 32 fixed bytes, 32 per field, the 0x0D terminator
    // and the extra bytes. Its length has to equal headerLen, because that number is stored inside
    // it and tells readers where the records begin.
    QByteArray headerBytes() const
    {
        QByteArray h(32, '\0');
        h[0] = char(version);
        const QDate today = QDate::currentDate();
        // The year is kept in one byte counted from 1900, so 2024 is stored as 124.
        h[1] = char(today.year() - 1900);
        h[2] = char(today.month());
        h[3] = char(today.day());
        putLe32(h.data() + 4, quint32(count));
        putLe16(h.data() + 8, quint16(headerLen));
        putLe16(h.data() + 10, quint16(recordLen));
        h[29] = char(kCodePage936);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QByteArray d(32, '\0');
            const Field &f = fields[i];
            // At most 10 bytes of the name are copied, which leaves the eleventh at zero as its
            // terminator.
            std::memcpy(d.data(), f.name.constData(), size_t(std::min<qsizetype>(f.name.size(), 10)));
            d[11] = char(f.type);
            putLe32(d.data() + 12, quint32(offsets[i]));
            d[16] = char(f.width);
            d[17] = char(f.decimals);
            h += d;
        }
        h += char(0x0D);
        h += headerExtra;
        return h;
    }

    // Header, records and the closing 0x1A mark, as rewrite() and create() put them on disk.
    QByteArray wholeFile() const
    {
        QByteArray out = headerBytes();
        out.reserve(out.size() + records.size() + 1);
        out += records;
        out += char(0x1A);
        return out;
    }

    // A memo file with a header and no texts. The first number is the next free block: the
    // 512-byte header takes up 512 / 64 = 8 blocks, numbered 0 to 7, so that is block 8.
    static QByteArray emptyMemoFile()
    {
        QByteArray m(kMemoHeaderSize, '\0');
        putBe32(m.data(), quint32(kMemoHeaderSize / kMemoBlockSize));
        putBe16(m.data() + 6, quint16(kMemoBlockSize));
        return m;
    }

    // The path for writes in place. It refuses read-only tables and closed files, and after a
    // success bumps the generation so that other Table objects of this file read it again.
    bool writeAt(QFile &f, qint64 pos, QByteArrayView bytes)
    {
        if (readOnly)
            return fail(QStringLiteral("表是只读的"));
        if (!f.isOpen())
            return fail(QStringLiteral("表文件没有打开"));
        if (!writeTo(f, pos, bytes))
            return fail(QStringLiteral("无法写入 %1：%2").arg(f.fileName(), textcodec::fileErrorText(f)));
        wrote();
        return true;
    }

    // Bumps the shared counter and marks this object as up to date with it, so it does not reload
    // its own write. That would also hide another object's earlier write, which is why the public
    // methods call sync() before they change anything.
    void wrote()
    {
        if (generation)
            seenGeneration = ++generation->value;
    }

    // Re-reads the file when another Table of it has written since this one last looked.
    void sync()
    {
        // A reload replaces records, fields and memoData, so views and references taken from the
        // table earlier do not outlive it. A reload that fails leaves its message in error, and
        // the call goes on with the state at hand.
        if (generation && seenGeneration != generation->value)
            load();
    }

    // Rewrites the first 8 bytes: version, date and record count. The header length that follows
    // them does not change when records are appended, so it is left alone.
    bool writeHeaderCount()
    {
        char buf[8];
        const QDate today = QDate::currentDate();
        buf[0] = char(version);
        buf[1] = char(today.year() - 1900);
        buf[2] = char(today.month());
        buf[3] = char(today.day());
        putLe32(buf + 4, quint32(count));
        return writeAt(file, 0, QByteArrayView(buf, 8));
    }

    // All spaces, flag included, is a live record with blank fields; binary memo references are
    // the exception and need zero bytes, since four spaces would read as a huge block number.
    QByteArray blankRecordBytes() const
    {
        QByteArray rec(recordLen, ' ');
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].type == FieldType::Memo && binaryMemo() && fields[i].width == 4)
                std::memset(rec.data() + offsets[i], 0, 4);
        }
        return rec;
    }

    // Built at the first request and then shared by the records made from it, so a large batch
    // does not copy the field list once per record.
    std::shared_ptr<const RecordLayout> currentLayout() const
    {
        if (!layout) {
            auto l = std::make_shared<RecordLayout>();
            l->fields = fields;
            l->offsets = offsets;
            l->recordLen = recordLen;
            l->binaryMemo = binaryMemo();
            l->blank = blankRecordBytes();
            layout = std::move(l);
        }
        return layout;
    }

    // Appends n whole records. The first goes down with an end mark in place of its deletion
    // flag, so readers that scan to the end mark (dbfread, and this engine) stop before the new
    // records while the count is raised; the flag is the last byte written, and with it every
    // reader sees all of the new records at once. A count raised over such a mark is the trace
    // of an interrupted append, put back at the next open.
    bool appendBytes(const QByteArray &recs, int n)
    {
        if (readOnly)
            return fail(QStringLiteral("表是只读的"));
        if (n <= 0)
            return true;
        if (qint64(count) + n > 0x7FFFFFFF)
            return fail(QStringLiteral("表已满"));
        // With a header of 65 bytes, records of 11 and 3 of them present, new ones start at 65 +
        // 33 = 98, right over the old end mark.
        const qint64 pos = qint64(headerLen) + qint64(count) * recordLen;
        // The records behind an end mark, then the count, then the first flag: a reader never
        // sees part of them. Written in pieces rather than through a copy of a large batch.
        bool written;
        // Small batches go down in one write from a scratch copy with both marks set. Two records
        // of 11 bytes make 23: the first flag is replaced by 0x1A at index 0, and the new end mark
        // stands at index 22.
        if (recs.size() <= (64 << 10)) {
            QByteArray &hidden = appendScratch;
            hidden.resize(recs.size() + 1);
            std::memcpy(hidden.data(), recs.constData(), size_t(recs.size()));
            hidden[0] = char(0x1A);
            hidden[recs.size()] = char(0x1A);
            written = writeAt(file, pos, hidden);
        } else {
            // The mark over the first flag has to be written before the rest; otherwise a reader
            // could come upon new records while the count is not yet raised.
            written = writeAt(file, pos, QByteArrayView("\x1A", 1)) &&
                      writeAt(file, pos + 1, QByteArrayView(recs).sliced(1)) &&
                      writeAt(file, pos + recs.size(), QByteArrayView("\x1A", 1));
        }
        if (!written)
            return false;
        // writeHeaderCount() takes its number from count, so count is raised before the call and
        // put back if the write fails.
        const int oldCount = count;
        count += n;
        if (!writeHeaderCount()) {
            count = oldCount;
            return false;
        }
        if (!writeAt(file, pos, QByteArrayView(recs.constData(), 1))) {
            // Putting the old count back on disk may fail as well and would overwrite the message,
            // so the first error is kept for the caller.
            const QString err = error;
            count = oldCount;
            writeHeaderCount();
            error = err;
            return false;
        }
        // Memory takes the records in only after the last byte is on file, so a failed append
        // leaves it as it was.
        records += recs;
        return true;
    }

    // Opens the table for reading and writing, and the memo file too when there are memo fields.
    // On failure one of the two may be left open; load() closes them itself in that case.
    bool openFiles()
    {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadWrite))
            return fail(QStringLiteral("无法打开 %1 写入：%2").arg(path, textcodec::fileErrorText(file)));
        if (hasMemo) {
            memoFile.setFileName(memoPath);
            if (!memoFile.open(QIODevice::ReadWrite))
                return fail(
                    QStringLiteral("无法打开 %1 写入：%2").arg(memoPath, textcodec::fileErrorText(memoFile)));
        }
        return true;
    }

    void closeFiles()
    {
        file.close();
        memoFile.close();
    }

    // Writes bytes to target through a temporary file and a rename. beforeCommit runs once the
    // temporary file is complete (the open handles must be closed before the rename on Windows).
    // The temporary file carries the writer's process id, so that the next open can tell the
    // leftover of a killed rewrite from one in progress.
    bool replaceFile(const QString &target, const QByteArray &bytes,
                     const std::function<void()> &beforeCommit = {})
    {
        // The temporary file lies in the target's directory, so the rename stays within one file
        // system and the target switches from the old content to the new as a whole.
        const QString temp = tempPathFor(target);
        QFile save(temp);
        if (!save.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("无法写入 %1：%2").arg(target, textcodec::fileErrorText(save)));
        if (!writeTo(save, 0, bytes)) {
            // The reason is fetched before close() and remove() get a chance to change the file's
            // error state.
            const QString why = textcodec::fileErrorText(save);
            save.close();
            QFile::remove(temp);
            return fail(QStringLiteral("无法写入 %1：%2").arg(target, why));
        }
        // Closed before the rename: the buffered bytes have to be out, and Windows does not rename
        // a file that is held open this way.
        save.close();
        if (beforeCommit)
            beforeCommit();
        QString why;
        if (!renameOver(temp, target, &why)) {
            QFile::remove(temp);
            return fail(QStringLiteral("无法替换 %1：%2").arg(target, why));
        }
        wrote();
        return true;
    }

    // Replaces the table file with the current in-memory state; the open handles are renewed.
    bool rewrite()
    {
        if (readOnly)
            return fail(QStringLiteral("表是只读的"));
        // Tells two failures apart. If the temporary file could not be written, the callback has
        // not run and the handles still work; if the rename failed, they are closed and have to be
        // opened again although the rewrite did not succeed.
        bool closed = false;
        const bool ok = replaceFile(path, wholeFile(), [&] {
            closeFiles();
            closed = true;
        });
        if (!closed)
            return false; // the old file and its handles are untouched
        // openFiles() may set its own message, so the one from the replacement is saved and wins
        // when that was what failed.
        const QString err = error;
        const bool reopened = openFiles();
        if (!ok) {
            error = err;
            return false;
        }
        return reopened;
    }

    // The header at p (the file's first min(size, 64 KiB) bytes or more) of a file of size bytes:
    // version, fields and layout, and the stated record count checked against the size.
    bool parseHeader(const char *p, qint64 size)
    {
        if (size < 32)
            return fail(QStringLiteral("不是表文件：文件比表头还短"));
        version = static_cast<unsigned char>(p[0]);
        if (!knownVersion(version))
            return fail(QStringLiteral("不是表文件：未知的版本字节 0x%1")
                            .arg(unsigned(version), 2, 16, QLatin1Char('0')));
        bytes::Reader head(p, 32);
        const quint32 recCount = head.u32At(4);
        headerLen = head.u16At(8);
        recordLen = head.u16At(10);
        // The shortest header there can be: 32 fixed bytes, one 32-byte field and the terminator,
        // 65 in all.
        if (headerLen < 32 + 32 + 1)
            return fail(QStringLiteral("表已损坏：表头长度 %1 太小").arg(headerLen));
        // From here on the bytes at p up to headerLen may be read: the length is a 16-bit number,
        // so it is below 64 KiB, and this test keeps it within the file.
        if (headerLen > size)
            return fail(QStringLiteral("表已损坏：表头有 %1 字节，文件却只有 %2 字节")
                            .arg(headerLen)
                            .arg(size));
        fields.clear();
        qsizetype pos = 32;
        bool terminated = false;
        // Walks the 32-byte descriptors up to the 0x0D terminator. One that would run past the
        // header ends the walk without the terminator, which is reported below.
        while (pos < headerLen) {
            if (p[pos] == 0x0D) {
                terminated = true;
                break;
            }
            if (pos + 32 > headerLen)
                break;
            const char *d = p + pos;
            int nameLen = 0;
            while (nameLen < 11 && d[nameLen] != '\0')
                ++nameLen;
            Field f;
            // The name field has 11 bytes but a full one may lack its zero, so at most 10 are
            // taken.
            f.name = QByteArray(d, std::min(nameLen, 10)).trimmed();
            f.type = static_cast<FieldType>(d[11]);
            f.width = static_cast<unsigned char>(d[16]);
            f.decimals = static_cast<unsigned char>(d[17]);
            if (f.name.isEmpty())
                return fail(QStringLiteral("表已损坏：第 %1 个字段没有名字").arg(fields.size() + 1));
            for (char c : f.name) {
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                    return fail(
                        QStringLiteral("表已损坏：第 %1 个字段的名字无效").arg(fields.size() + 1));
            }
            if (f.type == FieldType::Character)
                f.decimals = 0; // some writers keep the high byte of a wide width here
            const QString bad = checkField(f, true);
            if (!bad.isEmpty())
                return fail(QStringLiteral("表已损坏或不受支持：") + bad);
            fields.append(f);
            pos += 32;
        }
        if (!terminated)
            return fail(QStringLiteral("表已损坏：字段表没有结束标记"));
        if (fields.isEmpty())
            return fail(QStringLiteral("表已损坏：没有字段"));
        const qsizetype extraStart = pos + 1;
        headerExtra = QByteArray(p + extraStart, headerLen - extraStart);
        const int statedRecordLen = recordLen;
        computeLayout();
        // computeLayout() has just replaced recordLen by the sum of the widths plus the flag. If
        // it differs from the stated length, the field offsets would not match the stored records.
        if (recordLen != statedRecordLen)
            return fail(QStringLiteral("表已损坏：字段宽度之和为 %1，记录却长 %2 字节")
                            .arg(recordLen - 1)
                            .arg(statedRecordLen - 1));
        // Calculated in 64 bits, because a damaged count times the record length can exceed 32.
        // For a 65-byte header and 3 records of 11 bytes the file needs at least 98; the end mark
        // is not asked for.
        const qint64 need = qint64(headerLen) + qint64(recCount) * recordLen;
        if (need > size)
            return fail(QStringLiteral("表已损坏：表头记有 %1 条记录，文件却在第 %2 条后结束")
                            .arg(recCount)
                            .arg((size - headerLen) / recordLen));
        count = int(recCount);
        // parse() may lower count when it meets an end mark. load() compares the two numbers to
        // see whether the header on disk needs its count corrected.
        statedCount = count;
        return true;
    }

    // Parses a table from bytes. Every size is checked against the data before it is read.
    bool parse(QByteArray dbf, const QByteArray *fpt, bool requireMemo)
    {
        // The size is taken now because dbf is moved into records further down. The pointer p is
        // not used after that move.
        const qsizetype size = dbf.size();
        const char *p = dbf.constData();
        if (!parseHeader(p, size))
            return false;
        // An end mark where a deletion flag belongs ends the records (see appendBytes()).
        for (int r = 0; r < count; ++r) {
            if (p[headerLen + qsizetype(r) * recordLen] == char(0x1A)) {
                count = r;
                break;
            }
        }
        // The records stay in the buffer they were read into: dropping the header in front is
        // free for an unshared QByteArray.
        records = std::move(dbf);
        records.remove(0, headerLen);
        records.truncate(qsizetype(count) * recordLen);
        memoData.clear();
        if (hasMemo) {
            // load() insists on the memo file, while fromBytes() lets a table open without it; its
            // blank references then still read as empty, and others report an error.
            if (!fpt || fpt->isEmpty()) {
                if (requireMemo)
                    return fail(QStringLiteral("缺少表的备注文件"));
            } else {
                if (fpt->size() < kMemoHeaderSize)
                    return fail(QStringLiteral("备注文件已损坏：比文件头还短"));
                bytes::Reader head(*fpt);
                // The block size stands in bytes 6 and 7 of the memo header, high byte first,
                // where emptyMemoFile() puts it.
                head.skip(6);
                const int bs = head.u16be();
                if (bs <= 0)
                    return fail(QStringLiteral("备注文件已损坏：块大小为 0"));
                memoBlockSize = bs;
                memoData = *fpt;
            }
        }
        return true;
    }

    QByteArray readMemo(int recno, int field) const { return memoView(recno, field).toByteArray(); }

    // Follows a cell's reference into memoData and returns the text there without copying. An
    // empty view means an empty memo or a damaged reference; in the second case error is set. The
    // view lasts until memoData changes.
    QByteArrayView memoView(int recno, int field) const
    {
        const QByteArrayView raw = rawView(recno, field);
        qint64 block = 0;
        if (binaryMemo() && raw.size() == 4) {
            block = bytes::Reader(raw).u32();
        } else {
            const QByteArray digits = QByteArray(raw.data(), raw.size()).trimmed();
            if (digits.isEmpty())
                return {};
            bool ok = false;
            block = digits.toLongLong(&ok);
            if (!ok || block < 0) {
                error = QStringLiteral("第 %1 条记录的备注引用已损坏").arg(recno);
                return {};
            }
        }
        // Block 0 is the memo file's own header, so as a reference it means no text.
        if (block == 0)
            return {};
        // A block holds its type and length, then the text.
        const qint64 start = block * memoBlockSize;
        bytes::Reader memo(memoData);
        // Room for the 8-byte block header is checked before it is read. With blocks of 64 bytes,
        // reference 9 starts at byte 576 and needs 584 bytes in the file.
        if (start < 0 || !memo.seek(std::size_t(start)) || !memo.has(8)) {
            error = QStringLiteral("第 %1 条记录的备注超出备注文件").arg(recno);
            return {};
        }
        // Skips the type and reads the length. view() is then checked through ok(), so a length
        // that runs past the end of the file gives an error.
        memo.skip(4);
        const std::string_view text = memo.view(memo.u32be());
        if (!memo.ok()) {
            error = QStringLiteral("第 %1 条记录的备注超出备注文件的末尾").arg(recno);
            return {};
        }
        return QByteArrayView(text.data(), qsizetype(text.size()));
    }

    // Writes one cell in memory and on file. bytes has to be as long as the field is wide, which
    // the encoders and blankBytes() see to. If the file write fails, the old bytes go back into
    // memory so that both still agree.
    bool storeRaw(int recno, int field, const QByteArray &bytes)
    {
        char *dst = records.data() + qsizetype(recno - 1) * recordLen + offsets[field];
        const QByteArray old(dst, fields[field].width);
        std::memcpy(dst, bytes.constData(), size_t(fields[field].width));
        const qint64 pos = qint64(headerLen) + qint64(recno - 1) * recordLen + offsets[field];
        if (!writeAt(file, pos, bytes)) {
            std::memcpy(dst, old.constData(), size_t(old.size()));
            return false;
        }
        return true;
    }

    // The common guard for cell access. A field index of -1 from a failed name lookup ends here as
    // an error, so the overloads that take names need no test of their own.
    bool checkCell(int recno, int field) const
    {
        if (recno < 1 || recno > count)
            return fail(QStringLiteral("第 %1 条记录不存在").arg(recno));
        if (field < 0 || field >= fields.size())
            return fail(QStringLiteral("字段 %1 不存在").arg(field));
        return true;
    }
};

bool Table::Impl::load()
{
    if (generation)
        seenGeneration = generation->value; // a file that fails is not re-read at every call
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法打开 %1：%2").arg(path, textcodec::fileErrorText(in)));
    QByteArray bytes = in.readAll();
    in.close();
    const QString newMemoPath = memoPathFor(path);
    QByteArray memo;
    QFile memoIn(newMemoPath);
    if (memoIn.exists()) {
        if (!memoIn.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("无法打开 %1：%2").arg(newMemoPath, textcodec::fileErrorText(memoIn)));
        memo = memoIn.readAll();
    }
    const QString prefix = QFileInfo(path).fileName() + QStringLiteral("：");
    // Parsed into a separate object, so a damaged or half-written file leaves the fields and
    // records held so far in place.
    Impl fresh;
    if (!fresh.parse(std::move(bytes), &memo, true))
        return fail(prefix + fresh.error);
    if (fresh.hasMemo && (fresh.version == 0x83 || fresh.version == 0x8B))
        return fail(prefix + QStringLiteral("不支持 dBASE 的 .dbt 备注文件"));
    // The old handles may belong to a file that was meanwhile replaced by a rename; they are
    // closed here, and openFiles() opens what the path names now.
    closeFiles();
    memoPath = newMemoPath;
    version = fresh.version;
    headerExtra = fresh.headerExtra;
    fields = fresh.fields;
    offsets = fresh.offsets;
    spans = fresh.spans;
    headerLen = fresh.headerLen;
    recordLen = fresh.recordLen;
    count = fresh.count;
    records = std::move(fresh.records);
    hasMemo = fresh.hasMemo;
    memoData = std::move(fresh.memoData);
    memoBlockSize = fresh.memoBlockSize;
    readOnly = false;
    if (!openFiles()) {
        // A table we may not write is still there to be read; writes then report why.
        closeFiles();
        // If both files look writable, the failure has some other cause and is reported as an
        // error and not turned into a read-only table.
        if (QFileInfo(path).isWritable() && (!hasMemo || QFileInfo(memoPath).isWritable()))
            return false;
        readOnly = true;
    }
    if (fresh.statedCount != count && !readOnly)
        writeHeaderCount(); // an interrupted append: the count the records stop at
    return true;
}

// Appends a memo text after the last block and gives the field bytes that point to it.
bool Table::Impl::writeMemo(int field, QByteArrayView gbk, QByteArray *ref)
{
    Impl &m = *this;
    if (m.readOnly)
        return m.fail(QStringLiteral("表是只读的"));
    // Memos are appended after the last block, so the old text stays valid until the record
    // points to the new one.
    const qint64 bs = m.memoBlockSize;
    // The first block behind the header, rounded up: 512 / 64 gives 8. A new text goes to that
    // block or to the first one past the present end of the file, whichever is later.
    const qint64 firstBlock = (kMemoHeaderSize + bs - 1) / bs;
    const qint64 block = std::max(firstBlock, (qint64(m.memoData.size()) + bs - 1) / bs);
    if (block > 0xFFFFFFFFLL)
        return m.fail(QStringLiteral("备注文件已满"));
    QByteArray entry(8, '\0');
    putBe32(entry.data(), 1);
    putBe32(entry.data() + 4, quint32(gbk.size()));
    entry.append(gbk.data(), gbk.size());
    // The 8-byte block header counts towards the space used, and the rest of the last block is
    // filled with zeros. A text of 100 bytes uses 108, so 2 blocks of 64; placed at block 9, it
    // makes 11 the next free one.
    const qint64 used = 8 + gbk.size();
    const qint64 blocks = (used + bs - 1) / bs;
    entry.append(QByteArray(blocks * bs - used, '\0'));
    const qint64 start = block * bs;
    QByteArray next(4, '\0');
    putBe32(next.data(), quint32(block + blocks));
    // The text goes down before the next-free number, so that number does not claim a block that
    // has not been written.
    if (!m.writeAt(m.memoFile, start, entry) || !m.writeAt(m.memoFile, 0, next))
        return false;
    // The new text starts on a block boundary, and an existing file need not end on one, so the
    // gap is filled to keep memoData at the same offsets as the file.
    if (m.memoData.size() < start)
        m.memoData.append(QByteArray(start - m.memoData.size(), '\0'));
    m.memoData.resize(start);
    m.memoData += entry;
    std::memcpy(m.memoData.data(), next.constData(), 4);
    // The reference takes the form memoView() expects: four binary bytes, low byte first, or
    // digits aligned to the right, so block 8 in a width of 10 is nine spaces and an "8".
    if (m.binaryMemo() && m.fields[field].width == 4) {
        *ref = QByteArray(4, '\0');
        putLe32(ref->data(), quint32(block));
    } else {
        *ref = QByteArray::number(block).rightJustified(m.fields[field].width, ' ');
    }
    return true;
}

Table::Table() : d(std::make_unique<Impl>()) {}
Table::~Table() = default;

// The generation is attached before load(), which records its present value; a write by another
// Table after that is noticed. Returns null on failure, with the message in *error if one was
// asked for.
std::unique_ptr<Table> Table::open(const QString &path, QString *error)
{
    std::unique_ptr<Table> t(new Table());
    t->d->path = path;
    t->d->generation = generationFor(path);
    removeLeftoverTemporaries(path);
    if (!t->d->load()) {
        if (error)
            *error = t->d->error;
        return nullptr;
    }
    return t;
}

bool Table::reload()
{
    return d->load();
}

// Ordinary writes are flushed to the operating system, which may still hold them in its cache.
// This asks for both files to reach the disk itself. Files that are not open, such as the memo
// file of a table without memos, are skipped.
bool Table::syncToDisk()
{
    Impl &m = *d;
    for (QFile *f : {&m.file, &m.memoFile}) {
        if (!f->isOpen())
            continue;
#ifdef Q_OS_WIN
        const bool ok = f->flush() && _commit(f->handle()) == 0;
#else
        const bool ok = f->flush() && ::fsync(f->handle()) == 0;
#endif
        if (!ok)
            return m.fail(QStringLiteral("无法把 %1 写到磁盘上").arg(f->fileName()));
    }
    return true;
}

// Makes a read-only table with no path and no generation, so sync() does nothing and the write
// methods refuse.
std::unique_ptr<Table> Table::fromBytes(const QByteArray &dbf, const QByteArray &fpt, QString *error)
{
    std::unique_ptr<Table> t(new Table());
    t->d->readOnly = true;
    if (!t->d->parse(dbf, &fpt, false)) {
        if (error)
            *error = t->d->error;
        return nullptr;
    }
    return t;
}

// Makes an empty table, replacing one already at that path. Names, duplicates, widths and total
// size are checked before anything is written, so a refused field list leaves existing files
// alone.
std::unique_ptr<Table> Table::create(const QString &path, const QList<Field> &fields, QString *error)
{
    std::unique_ptr<Table> t(new Table());
    Impl &m = *t->d;
    auto failed = [&](const QString &message) -> std::unique_ptr<Table> {
        if (error)
            *error = message;
        return nullptr;
    };
    if (fields.isEmpty())
        return failed(QStringLiteral("表至少要有一个字段"));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!validName(fields[i].name))
            return failed(
                QStringLiteral("字段名“%1”无效").arg(QString::fromLatin1(fields[i].name)));
        for (qsizetype j = 0; j < i; ++j) {
            if (fields[j].name.compare(fields[i].name, Qt::CaseInsensitive) == 0)
                return failed(
                    QStringLiteral("字段 %1 出现了两次").arg(QString::fromLatin1(fields[i].name)));
        }
        Field f = fields[i];
        // These types have no decimals, so a value the caller left there is dropped and does not
        // reach the descriptor.
        if (f.type == FieldType::Logical || f.type == FieldType::Date || f.type == FieldType::Memo ||
            f.type == FieldType::Character)
            f.decimals = 0;
        const QString bad = checkField(f, false);
        if (!bad.isEmpty())
            return failed(bad);
        m.fields.append(f);
    }
    m.path = path;
    m.generation = generationFor(path);
    m.computeLayout();
    // The header stores both lengths as 16-bit numbers; a larger one would be cut off there.
    if (m.recordLen > 65535 || m.headerLen > 65535)
        return failed(QStringLiteral("字段太多或太宽"));
    m.version = m.hasMemo ? kVersionFoxMemo : kVersionPlain;
    m.memoPath = memoPathFor(path);
    if (m.hasMemo) {
        // The memo file is put in place before the table, because load() refuses a table with memo
        // fields that has no memo file.
        m.memoData = Impl::emptyMemoFile();
        if (!m.replaceFile(m.memoPath, m.memoData))
            return failed(m.error);
    } else if (QFile::exists(m.memoPath)) {
        QFile::remove(m.memoPath); // a memo file of the table this one replaces
    }
    if (!m.replaceFile(path, m.wholeFile()) || !m.openFiles())
        return failed(m.error);
    return t;
}

// Succeeds only if the whole range was taken and flushed; a short write counts as a failure. A
// replacement has to keep to that, since the callers update or restore memory by this result.
bool WriteDevice::write(QFileDevice &file, qint64 pos, QByteArrayView bytes)
{
    return file.seek(pos) && file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush();
}

void Table::setWriteDevice(std::shared_ptr<WriteDevice> device)
{
    d->device = std::move(device);
}

QString Table::path() const
{
    return d->path;
}
QString Table::errorString() const
{
    return d->error;
}
int Table::recordCount() const
{
    d->sync();
    return d->count;
}
// The reference goes to the table's own list, which a later call may replace when it reloads the
// file.
const QList<Field> &Table::fields() const
{
    d->sync();
    return d->fields;
}

int Table::fieldIndex(QByteArrayView name) const
{
    d->sync();
    return indexOfField(d->fields, name);
}

bool Table::isDeleted(int recno) const
{
    d->sync();
    if (recno < 1 || recno > d->count)
        return false;
    return d->recordPtr(recno)[0] == '*';
}

// Trims in place and returns a view into the record's bytes. Numbers stand at the right of their
// field, so they lose leading spaces too: "   12.5 " gives "12.5". In other fields leading spaces
// belong to the text. Memo fields give nothing, as the record holds only a reference.
QByteArrayView RecordView::text(int field) const
{
    const FieldSpan *s = span(field);
    if (!s || s->type == FieldType::Memo)
        return {};
    const char *p = m_data + s->offset;
    qsizetype b = 0, e = s->width;
    if (s->type == FieldType::Numeric || s->type == FieldType::Float) {
        while (b < e && p[b] == ' ')
            ++b;
    }
    while (e > b && p[e - 1] == ' ')
        --e;
    return QByteArrayView(p + b, e - b);
}

std::optional<textcodec::Fixed> RecordView::number(int field) const
{
    const FieldSpan *s = span(field);
    if (!s || (s->type != FieldType::Numeric && s->type != FieldType::Float))
        return std::nullopt;
    return textcodec::Fixed::parse(QByteArrayView(m_data + s->offset, s->width), s->decimals);
}

std::optional<bool> RecordView::logical(int field) const
{
    const FieldSpan *s = span(field);
    if (!s || s->width < 1)
        return std::nullopt;
    const char c = m_data[s->offset];
    if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        return true;
    if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        return false;
    // A blank or any other mark is an unknown value, which is not the same as false.
    return std::nullopt;
}

// The view points at the table's own bytes and spans, so it holds until the table is next changed
// or reloaded. A number out of range gives an empty view.
RecordView Table::record(int recno) const
{
    d->sync();
    if (recno < 1 || recno > d->count)
        return {};
    return RecordView(d->recordPtr(recno), &d->spans, d->recordLen, recno);
}

const QList<FieldSpan> &Table::spans() const
{
    d->sync();
    return d->spans;
}

QByteArray Table::raw(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field))
        return {};
    const QByteArrayView v = d->rawView(recno, field);
    return QByteArray(v.data(), v.size());
}

QByteArrayView Table::rawView(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field))
        return {};
    return d->rawView(recno, field);
}

// Returns a copy, which outlasts later changes to the table; textView() gives the same text
// without copying. Memos come from the memo file, numbers are trimmed on both sides, the rest on
// the right.
QByteArray Table::text(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field))
        return {};
    switch (d->fields[field].type) {
    case FieldType::Memo:
        return d->readMemo(recno, field);
    case FieldType::Numeric:
    case FieldType::Float:
        return textcodec::trimmed(d->rawView(recno, field));
    default:
        return textcodec::trimmedRight(d->rawView(recno, field));
    }
}

// For loops over many records. The view points into the record or memo buffer and ends with the
// next change or reload of the table.
QByteArrayView Table::textView(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field))
        return {};
    const QByteArrayView raw = d->rawView(recno, field);
    switch (d->fields[field].type) {
    case FieldType::Memo:
        return d->memoView(recno, field);
    case FieldType::Numeric:
    case FieldType::Float: {
        qsizetype b = 0, e = raw.size();
        while (b < e && raw[b] == ' ')
            ++b;
        while (e > b && raw[e - 1] == ' ')
            --e;
        return raw.sliced(b, e - b);
    }
    default: {
        qsizetype n = raw.size();
        while (n > 0 && raw[n - 1] == ' ')
            --n;
        return raw.first(n);
    }
    }
}

QByteArray Table::text(int recno, QByteArrayView field) const
{
    return text(recno, fieldIndex(field));
}

QString Table::string(int recno, QByteArrayView field) const
{
    return textcodec::fromGbk(text(recno, field));
}

std::optional<textcodec::Fixed> Table::number(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field))
        return std::nullopt;
    const Field &f = d->fields[field];
    if (f.type != FieldType::Numeric && f.type != FieldType::Float)
        return std::nullopt;
    return textcodec::Fixed::parse(d->rawView(recno, field), f.decimals);
}

std::optional<textcodec::Fixed> Table::number(int recno, QByteArrayView field) const
{
    return number(recno, fieldIndex(field));
}

// For sums, where a blank counts as zero. The zero carries the field's own decimals; an unknown
// field name gives a zero without any.
textcodec::Fixed Table::numberOr0(int recno, QByteArrayView field) const
{
    const int i = fieldIndex(field);
    const auto v = number(recno, i);
    if (v)
        return *v;
    return textcodec::Fixed::fromInt(0, i >= 0 ? d->fields[i].decimals : 0);
}

std::optional<bool> Table::logical(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field))
        return std::nullopt;
    const char c = d->rawView(recno, field)[0];
    if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        return true;
    if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        return false;
    return std::nullopt;
}

std::optional<bool> Table::logical(int recno, QByteArrayView field) const
{
    return logical(recno, fieldIndex(field));
}

QByteArray Table::memo(int recno, int field) const
{
    d->sync();
    if (!d->checkCell(recno, field) || d->fields[field].type != FieldType::Memo)
        return {};
    return d->readMemo(recno, field);
}

QByteArray Table::memo(int recno, QByteArrayView field) const
{
    return memo(recno, fieldIndex(field));
}

// Encodes first and stores afterwards, so a text that does not fit the field's type changes
// neither memory nor file.
bool Table::setText(int recno, int field, QByteArrayView gbk)
{
    d->sync();
    if (!d->checkCell(recno, field))
        return false;
    const Field &f = d->fields[field];
    if (f.type == FieldType::Memo)
        return setMemo(recno, field, gbk);
    QByteArray bytes;
    if (!encodeText(f, gbk, d->binaryMemo(), &bytes, &d->error))
        return false;
    return d->storeRaw(recno, field, bytes);
}

bool Table::setText(int recno, QByteArrayView field, QByteArrayView gbk)
{
    return setText(recno, fieldIndex(field), gbk);
}

bool Table::setString(int recno, QByteArrayView field, const QString &text)
{
    return setText(recno, fieldIndex(field), textcodec::toGbk(text));
}

bool Table::setNumber(int recno, int field, const textcodec::Fixed &value)
{
    d->sync();
    if (!d->checkCell(recno, field))
        return false;
    QByteArray bytes;
    if (!encodeNumber(d->fields[field], value, &bytes, &d->error))
        return false;
    return d->storeRaw(recno, field, bytes);
}

bool Table::setNumber(int recno, QByteArrayView field, const textcodec::Fixed &value)
{
    return setNumber(recno, fieldIndex(field), value);
}

bool Table::setLogical(int recno, int field, bool value)
{
    d->sync();
    if (!d->checkCell(recno, field))
        return false;
    QByteArray bytes;
    if (!encodeLogical(d->fields[field], value, &bytes, &d->error))
        return false;
    return d->storeRaw(recno, field, bytes);
}

bool Table::setLogical(int recno, QByteArrayView field, bool value)
{
    return setLogical(recno, fieldIndex(field), value);
}

// The text is added to the memo file first and the record is pointed to it second. If the second
// step fails, the record still refers to its old text and the new blocks are merely unused. Old
// texts are not reclaimed, so the memo file grows with each change.
bool Table::setMemo(int recno, int field, QByteArrayView gbk)
{
    d->sync();
    if (!d->checkCell(recno, field))
        return false;
    Impl &m = *d;
    if (m.fields[field].type != FieldType::Memo)
        return m.fail(
            QStringLiteral("字段 %1 不是备注字段").arg(QString::fromLatin1(m.fields[field].name)));
    // An empty memo needs no block; the blank reference already reads as an empty text.
    if (gbk.isEmpty())
        return setBlank(recno, field);
    QByteArray ref;
    if (!m.writeMemo(field, gbk, &ref))
        return false;
    return m.storeRaw(recno, field, ref);
}

bool Table::setMemo(int recno, QByteArrayView field, QByteArrayView gbk)
{
    return setMemo(recno, fieldIndex(field), gbk);
}

bool Table::setBlank(int recno, int field)
{
    d->sync();
    if (!d->checkCell(recno, field))
        return false;
    return d->storeRaw(recno, field, blankBytes(d->fields[field], d->binaryMemo()));
}

// Returns the new record's number, or 0 on failure, which is not a valid record number.
int Table::append()
{
    d->sync();
    Impl &m = *d;
    if (m.readOnly) {
        m.fail(QStringLiteral("表是只读的"));
        return 0;
    }
    if (!m.appendBytes(m.blankRecordBytes(), 1))
        return 0;
    return m.count;
}

// The record starts as a copy of the table's blank bytes and shares its layout. Nothing reaches
// the file until it is passed to appendRecord() or appendRecords().
Record Table::blankRecord() const
{
    d->sync();
    Record rec;
    rec.m_layout = d->currentLayout();
    rec.m_bytes = rec.m_layout->blank;
    return rec;
}

int Table::appendRecord(const Record &record)
{
    if (!appendRecords({record}))
        return 0;
    return d->count;
}

// Checks the whole batch, then writes the memo texts, then appends the records in one go. A record
// that does not belong is thus found before anything is written, and readers see either none or
// all of the batch.
bool Table::appendRecords(const QList<Record> &list)
{
    d->sync();
    Impl &m = *d;
    if (m.readOnly)
        return m.fail(QStringLiteral("表是只读的"));
    QByteArray &recs = m.appendRecordsScratch;
    // resize(0) keeps the memory that was reserved, which clear() would give back.
    recs.resize(0);
    recs.reserve(list.size() * m.recordLen);
    for (const Record &r : list) {
        if (!r.m_layout)
            return m.fail(QStringLiteral("记录不属于任何表"));
        // A record from another Table object has a layout of its own, yet it fits if the fields
        // and the form of memo references are equal.
        if (r.m_layout != m.layout &&
            (r.m_layout->fields != m.fields || r.m_layout->binaryMemo != m.binaryMemo()))
            return m.fail(QStringLiteral("记录的字段与表现有的字段不同"));
    }
    for (const Record &r : list) {
        QByteArray bytes = r.m_bytes;
        // Memo texts first: blocks nobody points to yet are harmless if the record never comes.
        for (const auto &[field, text] : r.m_memos) {
            // The memos were held as plain text in the record; now that their blocks are known,
            // the references are put into the copy of its bytes.
            QByteArray ref;
            if (!m.writeMemo(field, text, &ref))
                return false;
            std::memcpy(bytes.data() + m.offsets[field], ref.constData(), size_t(ref.size()));
        }
        recs += bytes;
    }
    return m.appendBytes(recs, int(list.size()));
}

bool Table::appendRawRecords(const QByteArray &records)
{
    d->sync();
    Impl &m = *d;
    // Takes records as stored bytes, so the least that keeps the table readable is checked: whole
    // records, each beginning with a space or '*'. Any other flag is refused, above all 0x1A,
    // which would end the table there.
    if (records.size() % m.recordLen != 0)
        return m.fail(QStringLiteral("%1 字节不是长 %2 字节的整条记录").arg(records.size()).arg(m.recordLen));
    for (qsizetype at = 0; at < records.size(); at += m.recordLen) {
        if (records[at] != ' ' && records[at] != '*')
            return m.fail(QStringLiteral("这批记录的第 %1 条没有删除标记").arg(at / m.recordLen + 1));
    }
    return m.appendBytes(records, int(records.size() / m.recordLen));
}

// Inserts a blank record behind recno, with 0 meaning in front of the first, and returns its
// number. The records after it move up by one, so numbers the caller holds for them are out of
// date.
int Table::insertAfter(int recno)
{
    d->sync();
    Impl &m = *d;
    if (recno < 0 || recno > m.count) {
        m.fail(QStringLiteral("第 %1 条记录不存在").arg(recno));
        return 0;
    }
    // At the end an append does, which spares rewriting the whole file.
    if (recno == m.count)
        return append();
    if (m.readOnly) {
        m.fail(QStringLiteral("表是只读的"));
        return 0;
    }
    const QByteArray rec = m.blankRecordBytes();
    const QByteArray oldRecords = m.records;
    // After record 2 with records of 11 bytes, the blank goes in at offset 22, where record 3
    // began.
    m.records.insert(qsizetype(recno) * m.recordLen, rec);
    ++m.count;
    if (!m.rewrite()) {
        m.records = oldRecords;
        --m.count;
        return 0;
    }
    return recno + 1;
}

bool Table::remove(int recno)
{
    return remove(QList<int>{recno});
}

// Takes the records out of the file for good and does not just flag them; those behind them get
// lower numbers. One call with a list rewrites the file once, and the numbers in it all refer to
// the state before the call.
bool Table::remove(QList<int> recnos)
{
    d->sync();
    Impl &m = *d;
    // Sorted and without duplicates, the list can be followed by a single index while the records
    // are passed over once: 5, 2, 2 becomes 2, 5. The number of entries is then also the number of
    // records that go.
    std::sort(recnos.begin(), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
    for (int r : recnos) {
        if (r < 1 || r > m.count)
            return m.fail(QStringLiteral("第 %1 条记录不存在").arg(r));
    }
    if (recnos.isEmpty())
        return true;
    if (m.readOnly)
        return m.fail(QStringLiteral("表是只读的"));
    QByteArray kept;
    kept.reserve(qsizetype(m.count - recnos.size()) * m.recordLen);
    qsizetype k = 0;
    for (int r = 1; r <= m.count; ++r) {
        if (k < recnos.size() && recnos[k] == r) {
            ++k;
            continue;
        }
        kept.append(m.recordPtr(r), m.recordLen);
    }
    // Kept so that a failed rewrite can put memory back; the copy is cheap, as Qt shares the
    // buffer.
    const QByteArray oldRecords = m.records;
    const int oldCount = m.count;
    m.records = kept;
    m.count = oldCount - int(recnos.size());
    if (!m.rewrite()) {
        m.records = oldRecords;
        m.count = oldCount;
        return false;
    }
    return true;
}

bool Table::zap()
{
    d->sync();
    Impl &m = *d;
    if (m.readOnly)
        return m.fail(QStringLiteral("表是只读的"));
    const QByteArray oldRecords = m.records;
    const int oldCount = m.count;
    m.records.clear();
    m.count = 0;
    if (!m.rewrite()) {
        m.records = oldRecords;
        m.count = oldCount;
        return false;
    }
    if (m.hasMemo) {
        // The table no longer points into the memo file, so replacing it second is safe; when
        // that fails the old memo file stays, merely unused.
        const QByteArray empty = Impl::emptyMemoFile();
        bool closed = false;
        const bool ok = m.replaceFile(m.memoPath, empty, [&] {
            m.memoFile.close();
            closed = true;
        });
        // The memo handle is untouched and the table is already empty, so the call has done its
        // work.
        if (!ok && !closed)
            return true;
        m.memoFile.setFileName(m.memoPath);
        if (!m.memoFile.open(QIODevice::ReadWrite))
            return m.fail(
                QStringLiteral("无法打开 %1 写入：%2").arg(m.memoPath, textcodec::fileErrorText(m.memoFile)));
        // The old memo file is still there, so memoData and the block size have to go on
        // describing that one.
        if (!ok)
            return true;
        m.memoData = empty;
        m.memoBlockSize = kMemoBlockSize;
    }
    return true;
}

// Adds a field at the end of the record, so the offsets of the existing fields stay. Each stored
// record grows by the blank bytes of the new field, and the whole file is rewritten.
bool Table::addField(const Field &field)
{
    d->sync();
    Impl &m = *d;
    if (m.readOnly)
        return m.fail(QStringLiteral("表是只读的"));
    if (!validName(field.name))
        return m.fail(QStringLiteral("字段名“%1”无效").arg(QString::fromLatin1(field.name)));
    if (fieldIndex(field.name) >= 0)
        return m.fail(QStringLiteral("字段 %1 已经存在").arg(QString::fromLatin1(field.name)));
    Field f = field;
    if (f.type != FieldType::Numeric && f.type != FieldType::Float)
        f.decimals = 0;
    // A table that stores memo references in binary gets the new one in the same form, whatever
    // width the caller gave.
    if (f.type == FieldType::Memo && m.binaryMemo())
        f.width = 4;
    const QString bad = checkField(f, f.type == FieldType::Memo && m.binaryMemo());
    if (!bad.isEmpty())
        return m.fail(bad);
    if (m.recordLen + f.width > 65535)
        return m.fail(QStringLiteral("记录会太宽"));

    const auto oldFields = m.fields;
    const auto oldRecords = m.records;
    const auto oldVersion = m.version;
    const bool hadMemo = m.hasMemo;
    const int oldLen = m.recordLen;

    if (f.type == FieldType::Memo && !hadMemo) {
        // The memo file comes first: a table that names memo fields must find one.
        m.memoPath = memoPathFor(m.path);
        m.memoData = Impl::emptyMemoFile();
        m.memoBlockSize = kMemoBlockSize;
        if (!m.replaceFile(m.memoPath, m.memoData))
            return false;
        if (!isVisualFox(m.version))
            m.version = kVersionFoxMemo;
    }
    m.fields.append(f);
    m.computeLayout();
    QByteArray grown;
    grown.reserve(qsizetype(m.count) * m.recordLen);
    const QByteArray blank(f.width, f.type == FieldType::Memo && f.width == 4 ? '\0' : ' ');
    for (int r = 1; r <= m.count; ++r) {
        // The old records have to be stepped through with the old length, since computeLayout()
        // has already set the new one: with 11 bytes and a new field of 5, record 2 is read at 11
        // and lands at 16.
        grown.append(oldRecords.constData() + qsizetype(r - 1) * oldLen, oldLen);
        grown.append(blank);
    }
    m.records = grown;
    if (!m.rewrite()) {
        const QString err = m.error;
        m.fields = oldFields;
        m.records = oldRecords;
        m.version = oldVersion;
        // Offsets, lengths and hasMemo all follow from the fields, so restoring those and running
        // this again brings the old layout back.
        m.computeLayout();
        m.error = err;
        return false;
    }
    return true;
}

QList<int> Table::sortedBy(const QList<SortKey> &keys) const
{
    // Each key is extracted once per record, so comparisons do not parse numbers again.
    struct Key {
        int index;
        FieldType type;
        bool descending;
        // This vector and the ones below are indexed by record number, so they have one more
        // element than there are records and element 0 is not used.
        std::vector<int64_t> numbers; // N: value scaled to the field's decimals; L: 0, 1, 2
        std::vector<char> present;    // N: false for blank, lowest
        std::vector<QByteArray> memos;
    };
    std::vector<Key> resolved;
    for (const SortKey &k : keys) {
        // Names the table does not have are passed over, so sorting goes by the keys that are
        // left.
        const int i = fieldIndex(k.field);
        if (i < 0)
            continue;
        Key key{i, d->fields[i].type, k.descending, {}, {}, {}};
        const int n = d->count;
        switch (key.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            key.numbers.resize(size_t(n) + 1);
            key.present.resize(size_t(n) + 1);
            for (int r = 1; r <= n; ++r) {
                const auto v = number(r, i);
                key.present[size_t(r)] = v.has_value();
                key.numbers[size_t(r)] = v ? v->raw : 0;
            }
            break;
        case FieldType::Logical:
            key.numbers.resize(size_t(n) + 1);
            for (int r = 1; r <= n; ++r) {
                const auto v = logical(r, i);
                key.numbers[size_t(r)] = v ? (*v ? 2 : 1) : 0;
            }
            break;
        case FieldType::Memo:
            key.memos.resize(size_t(n) + 1);
            for (int r = 1; r <= n; ++r)
                key.memos[size_t(r)] = memo(r, i);
            break;
        // Character and date fields need no extraction; their stored bytes are compared directly.
        // For dates written as YYYYMMDD that is also the order in time.
        default:
            break;
        }
        resolved.push_back(std::move(key));
    }
    auto compareOne = [this](const Key &k, int a, int b) -> int {
        switch (k.type) {
        case FieldType::Numeric:
        case FieldType::Float:
            // If just one of the two is blank, it is the lower one. Two blanks go on to the
            // comparison of numbers, where both hold 0 and come out equal.
            if (k.present[size_t(a)] != k.present[size_t(b)])
                return int(k.present[size_t(a)]) - int(k.present[size_t(b)]);
            [[fallthrough]];
        case FieldType::Logical: {
            // The scaled integers can be compared as they are because both were read with the same
            // number of decimals.
            const int64_t x = k.numbers[size_t(a)];
            const int64_t y = k.numbers[size_t(b)];
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case FieldType::Memo: {
            const QByteArray &x = k.memos[size_t(a)];
            const QByteArray &y = k.memos[size_t(b)];
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        default: {
            const QByteArrayView x = d->rawView(a, k.index);
            const QByteArrayView y = d->rawView(b, k.index);
            return std::memcmp(x.data(), y.data(), size_t(x.size()));
        }
        }
    };
    return sortedBy([&](int a, int b) {
        for (const Key &k : resolved) {
            int c = compareOne(k, a, b);
            // Turning the sign also moves blanks, which are lowest, to the end of a descending
            // sort. Records equal in every key keep their file order, as the sort is stable.
            if (k.descending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
}

// Returns record numbers in sorted order and leaves the table as it is. less gets two record
// numbers and has to be a strict ordering, false for equal records, as std::stable_sort requires.
QList<int> Table::sortedBy(const std::function<bool(int a, int b)> &less) const
{
    d->sync();
    QList<int> order;
    order.reserve(d->count);
    for (int r = 1; r <= d->count; ++r)
        order.append(r);
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

// Gives the numbers of matching records in file order. Records marked as deleted are passed to the
// condition like the others, so it has to test for them if they are unwanted.
QList<int> Table::select(const std::function<bool(int recno)> &condition) const
{
    d->sync();
    QList<int> out;
    for (int r = 1; r <= d->count; ++r) {
        if (condition(r))
            out.append(r);
    }
    return out;
}

// Returns the field's different values in ascending order. Numbers are compared by value, so two
// spellings of one number count once and the first in file order stays; other fields are compared
// by their bytes.
QList<QByteArray> Table::distinct(QByteArrayView field) const
{
    d->sync();
    const int i = fieldIndex(field);
    if (i < 0)
        return {};
    const bool numeric = d->fields[i].type == FieldType::Numeric || d->fields[i].type == FieldType::Float;
    QList<QByteArray> values;
    for (int r = 1; r <= d->count; ++r)
        values.append(text(r, i));
    if (numeric) {
        const int dec = d->fields[i].decimals;
        std::stable_sort(values.begin(), values.end(), [dec](const QByteArray &a, const QByteArray &b) {
            const auto x = textcodec::Fixed::parse(a, dec);
            const auto y = textcodec::Fixed::parse(b, dec);
            // Texts that are not numbers, blanks among them, sort before the numbers and are equal
            // to one another, so together they leave one entry.
            if (!x || !y)
                return bool(y) && !bool(x);
            return *x < *y;
        });
        QList<QByteArray> out;
        for (const QByteArray &v : values) {
            if (out.isEmpty())
                out.append(v);
            else {
                const auto x = textcodec::Fixed::parse(out.last(), dec);
                const auto y = textcodec::Fixed::parse(v, dec);
                if (bool(x) != bool(y) || (x && *x != *y))
                    out.append(v);
            }
        }
        return out;
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// Writes the chosen records and fields, in the order given, to a new table that replaces whatever
// is at path. An empty list of names means all fields, but an empty list of records means none.
// Copies start out unflagged, whatever the source's deletion flag.
bool Table::copyTo(const QString &path, const QList<int> &recnos, const QList<QByteArray> &fieldNames)
{
    d->sync();
    Impl &m = *d;
    if (!m.path.isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(m.path).absoluteFilePath())
        return m.fail(QStringLiteral("不能把表复制到它自己上"));
    QList<int> picked;
    if (fieldNames.isEmpty()) {
        for (qsizetype i = 0; i < m.fields.size(); ++i)
            picked.append(int(i));
    } else {
        for (const QByteArray &n : fieldNames) {
            const int i = fieldIndex(n);
            if (i < 0)
                return m.fail(QStringLiteral("没有字段 %1").arg(QString::fromLatin1(n)));
            picked.append(i);
        }
    }
    for (int r : recnos) {
        if (r < 1 || r > m.count)
            return m.fail(QStringLiteral("第 %1 条记录不存在").arg(r));
    }
    QList<Field> outFields;
    for (int i : picked) {
        // The new table is made by create(), which stores memo references as 10 digits. A source
        // with 4-byte references therefore has its later fields shifted by 6, and bytes are placed
        // by the target's offsets.
        Field f = m.fields[i];
        if (f.type == FieldType::Memo)
            f.width = 10;
        outFields.append(f);
    }
    QString err;
    auto out = Table::create(path, outFields, &err);
    if (!out)
        return m.fail(err);
    Impl &o = *out->d;
    // Non-memo fields are copied as bytes in one write; memos go through setMemo.
    QByteArray recs;
    recs.reserve(qsizetype(recnos.size()) * o.recordLen);
    for (int r : recnos) {
        QByteArray rec(o.recordLen, ' ');
        for (qsizetype j = 0; j < picked.size(); ++j) {
            if (outFields[j].type == FieldType::Memo)
                continue;
            const QByteArrayView v = m.rawView(r, picked[j]);
            std::memcpy(rec.data() + o.offsets[j], v.data(), size_t(v.size()));
        }
        recs += rec;
    }
    o.records = recs;
    o.count = int(recnos.size());
    if (!o.rewrite())
        return m.fail(o.error);
    for (qsizetype j = 0; j < picked.size(); ++j) {
        if (outFields[j].type != FieldType::Memo)
            continue;
        for (qsizetype k = 0; k < recnos.size(); ++k) {
            // References mean nothing in another memo file, so the text itself is read and stored
            // again. The target's record and field numbers are positions in the two lists, not the
            // source's numbers.
            const QByteArray text = m.readMemo(recnos[k], picked[j]);
            if (!text.isEmpty() && !out->setMemo(int(k + 1), int(j), text))
                return m.fail(o.error);
        }
    }
    return true;
}

bool Record::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool Record::check(int field)
{
    if (!m_layout)
        return fail(QStringLiteral("记录不属于任何表"));
    if (field < 0 || field >= m_layout->fields.size())
        return fail(QStringLiteral("字段 %1 不存在").arg(field));
    return true;
}

// Puts the encoded bytes in place and drops a memo text still waiting for this field. Without
// that, appendRecords() would write the old text over a field that had since been made blank.
bool Record::store(int field, const QByteArray &bytes)
{
    std::memcpy(m_bytes.data() + m_layout->offsets[field], bytes.constData(),
                size_t(m_layout->fields[field].width));
    for (qsizetype i = 0; i < m_memos.size(); ++i) {
        if (m_memos[i].first == field) {
            m_memos.removeAt(i);
            break;
        }
    }
    return true;
}

int Record::fieldIndex(QByteArrayView name) const
{
    return m_layout ? indexOfField(m_layout->fields, name) : -1;
}

// For bytes already in stored form, so the length has to match exactly. Memo fields are refused
// because a block number from elsewhere would point to the wrong text.
bool Record::setRaw(int field, QByteArrayView bytes)
{
    if (!check(field))
        return false;
    const Field &f = m_layout->fields[field];
    if (f.type == FieldType::Memo)
        return fail(QStringLiteral("字段 %1 是备注字段").arg(QString::fromLatin1(f.name)));
    if (bytes.size() != f.width)
        return fail(QStringLiteral("%1 字节放不进宽度为 %3 的字段 %2")
                        .arg(bytes.size())
                        .arg(QString::fromLatin1(f.name))
                        .arg(f.width));
    std::memcpy(m_bytes.data() + m_layout->offsets[field], bytes.data(), size_t(f.width));
    return true;
}

bool Record::setText(int field, QByteArrayView gbk)
{
    if (!check(field))
        return false;
    const Field &f = m_layout->fields[field];
    if (f.type == FieldType::Memo)
        return setMemo(field, gbk);
    QByteArray bytes;
    return encodeText(f, gbk, m_layout->binaryMemo, &bytes, &m_error) && store(field, bytes);
}

bool Record::setText(QByteArrayView field, QByteArrayView gbk)
{
    return setText(fieldIndex(field), gbk);
}

bool Record::setString(int field, const QString &text)
{
    return setText(field, textcodec::toGbk(text));
}

bool Record::setString(QByteArrayView field, const QString &text)
{
    return setText(fieldIndex(field), textcodec::toGbk(text));
}

bool Record::setNumber(int field, const textcodec::Fixed &value)
{
    if (!check(field))
        return false;
    // Straight into the record's bytes: a large rewrite sets millions of numbers.
    return encodeNumberAt(m_layout->fields[field], value, m_bytes.data() + m_layout->offsets[field],
                          &m_error);
}

bool Record::setNumber(QByteArrayView field, const textcodec::Fixed &value)
{
    return setNumber(fieldIndex(field), value);
}

bool Record::setLogical(int field, bool value)
{
    if (!check(field))
        return false;
    QByteArray bytes;
    return encodeLogical(m_layout->fields[field], value, &bytes, &m_error) && store(field, bytes);
}

bool Record::setLogical(QByteArrayView field, bool value)
{
    return setLogical(fieldIndex(field), value);
}

// The text waits in m_memos until the record is appended, as a record has no memo file of its own;
// meanwhile the field's bytes are a blank reference.
bool Record::setMemo(int field, QByteArrayView gbk)
{
    if (!check(field))
        return false;
    const Field &f = m_layout->fields[field];
    if (f.type != FieldType::Memo)
        return fail(QStringLiteral("字段 %1 不是备注字段").arg(QString::fromLatin1(f.name)));
    // store() also removes an earlier text for this field, so at most one is waiting per field.
    store(field, blankBytes(f, m_layout->binaryMemo));
    if (!gbk.isEmpty())
        m_memos.append({field, gbk.toByteArray()});
    return true;
}

bool Record::setMemo(QByteArrayView field, QByteArrayView gbk)
{
    return setMemo(fieldIndex(field), gbk);
}

bool Record::setBlank(int field)
{
    if (!check(field))
        return false;
    return store(field, blankBytes(m_layout->fields[field], m_layout->binaryMemo));
}

bool Record::setBlank(QByteArrayView field)
{
    return setBlank(fieldIndex(field));
}

QByteArray Record::raw(int field) const
{
    if (!m_layout || field < 0 || field >= m_layout->fields.size())
        return {};
    return m_bytes.mid(m_layout->offsets[field], m_layout->fields[field].width);
}

// Reads a table from front to back in blocks, without holding all of it in memory. parseHeader()
// fills table with the fields and the stated count, refill() loads whole records into block, and
// next() hands them out one at a time.
struct TableScan::Impl {
    Table::Impl table; // the header's fields and layout; its records stay empty
    QFile file;
    QByteArray block;
    qsizetype at = 0;     // offset of the next record inside block
    qsizetype filled = 0; // bytes of records in block
    int next = 0;         // records handed out so far
    bool ended = false;
    bool failed = false;
    QString error;

    bool fail(const QString &message)
    {
        failed = true;
        ended = true;
        error = message;
        return false;
    }

    // Fills block with as many whole records as fit and are still due. With 3000 records of 100
    // bytes and a block of 262100, the first call loads 2621 of them and the second the other 379.
    bool refill()
    {
        const int len = table.recordLen;
        const qint64 left = qint64(table.count - next) * len;
        const qint64 want = std::min<qint64>(left, block.size());
        qint64 got = 0;
        // read() may return less than was asked for, so it is repeated until the block is full or
        // nothing more comes.
        while (got < want) {
            const qint64 n = file.read(block.data() + got, want - got);
            if (n <= 0)
                break;
            got += n;
        }
        if (got < len) // the file was cut since its header was read
            return fail(QStringLiteral("%1：记录提前结束").arg(QFileInfo(table.path).fileName()));
        at = 0;
        filled = got - got % len;
        return true;
    }
};

TableScan::TableScan() : d(std::make_unique<Impl>()) {}
TableScan::~TableScan() = default;

// Reads just the header; records are fetched when next() is called. Memo texts are not available
// through a scan.
std::unique_ptr<TableScan> TableScan::open(const QString &path, QString *error)
{
    std::unique_ptr<TableScan> t(new TableScan());
    Impl &m = *t->d;
    m.table.path = path;
    m.file.setFileName(path);
    auto failed = [&](const QString &message) -> std::unique_ptr<TableScan> {
        if (error)
            *error = message;
        return nullptr;
    };
    if (!m.file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("无法打开 %1：%2").arg(path, textcodec::fileErrorText(m.file)));
    const qint64 size = m.file.size();
    const QByteArray head = m.file.read(std::min<qint64>(size, 65536)); // a header's most
    if (head.size() < std::min<qint64>(size, 65536))
        return failed(QStringLiteral("无法读取 %1：%2").arg(path, textcodec::fileErrorText(m.file)));
    if (!m.table.parseHeader(head.constData(), size))
        return failed(QFileInfo(path).fileName() + QStringLiteral("：") + m.table.error);
    if (!m.file.seek(m.table.headerLen))
        return failed(QStringLiteral("无法读取 %1：%2").arg(path, textcodec::fileErrorText(m.file)));
    // Blocks of about 256 KiB stay in the cache while their records are looked at.
    const int len = m.table.recordLen;
    // The block is a whole number of records, so none is split between two fills: for 100 bytes,
    // 262144 / 100 gives 2621 records or 262100 bytes. max() leaves room for at least one.
    m.block.resize(qsizetype(std::max(1, (256 << 10) / len)) * len);
    return t;
}

const QList<Field> &TableScan::fields() const
{
    return d->table.fields;
}
const QList<FieldSpan> &TableScan::spans() const
{
    return d->table.spans;
}
int TableScan::fieldIndex(QByteArrayView name) const
{
    return indexOfField(d->table.fields, name);
}
// The count stated in the header. After an interrupted append next() may stop earlier, at an end
// mark.
int TableScan::recordCount() const
{
    return d->table.count;
}
bool TableScan::failed() const
{
    return d->failed;
}
QString TableScan::errorString() const
{
    return d->error;
}

// An empty view means the end or a failure, and failed() tells which. The bytes belong to the
// scan's block and are overwritten by a later refill, so what is to outlast the following call has
// to be copied.
RecordView TableScan::next()
{
    Impl &m = *d;
    if (m.ended || m.next >= m.table.count)
        return {};
    if (m.at >= m.filled && !m.refill())
        return {};
    const char *rec = m.block.constData() + m.at;
    if (rec[0] == char(0x1A)) { // an end mark where a deletion flag belongs ends the records
        m.ended = true;
        return {};
    }
    m.at += m.table.recordLen;
    // The counter is raised before it is passed on, so the first record gets number 1, as in
    // Table.
    return RecordView(rec, &m.table.spans, m.table.recordLen, ++m.next);
}

// Gives from the name to, replacing a file already there in one step, which is what replaceFile()
// relies on.
bool renameOver(const QString &from, const QString &to, QString *error)
{
    // On POSIX the wide form of a path would be converted through the C++ locale, which throws
    // for any non-ASCII name under the "C" locale; the file-name bytes never do.
    const auto native = [](const QString &path) {
#ifdef Q_OS_WIN
        return std::filesystem::path(path.toStdWString());
#else
        return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
    };
    // The form with an error code is used so that a failure comes back as a result and not as an
    // exception.
    std::error_code ec;
    std::filesystem::rename(native(from), native(to), ec);
    if (ec && error)
        *error = textcodec::systemErrorText(ec.value(), to);
    return !ec;
}

} // namespace dbf
