// The dBASE table engine: .dbf tables with C, N, L, D and memo (FoxPro .fpt) fields, GBK text,
// record numbers from 1. A Table holds the file's records in memory and writes every change
// through to the file at once; structural rewrites replace the file atomically. Several Table
// objects of one file in this process see each other's changes: after another one has written,
// a Table re-reads the file before its next read or write.
#pragma once

#include "textcodec/textcodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFileDevice;

namespace dbf {

// Where a Table's writes go: the table, memo and temporary files each write through it. The
// default writes to the file; a test puts one of its own in front to make a chosen write fail.
class WriteDevice {
public:
    virtual ~WriteDevice() = default;
    // Writes bytes at pos of the open file and flushes; false when it could not (the file's
    // error string says why, where it knows).
    virtual bool write(QFileDevice &file, qint64 pos, QByteArrayView bytes);
};

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Logical = 'L',
    Date = 'D',
    Memo = 'M',
    Float = 'F', // read like N (tables of other programs)
};

struct Field {
    QByteArray name; // ASCII, at most 10 characters; compared without regard to case
    FieldType type = FieldType::Character;
    int width = 1;
    int decimals = 0;

    static Field character(QByteArray name, int width)
    {
        return {std::move(name), FieldType::Character, width, 0};
    }
    static Field numeric(QByteArray name, int width, int decimals = 0)
    {
        return {std::move(name), FieldType::Numeric, width, decimals};
    }
    static Field logical(QByteArray name) { return {std::move(name), FieldType::Logical, 1, 0}; }
    static Field date(QByteArray name) { return {std::move(name), FieldType::Date, 8, 0}; }
    static Field memo(QByteArray name) { return {std::move(name), FieldType::Memo, 10, 0}; }

    bool operator==(const Field &o) const = default;
};

// One key of an ordering: C and D fields compare as bytes, N numerically (blank lowest),
// L with false before true.
struct SortKey {
    QByteArray field;
    bool descending = false;
};

// Where a field lies in a record: its offset (the deletion flag is byte 0), width, type and
// decimals.
struct FieldSpan {
    int offset = 0;
    int width = 0;
    FieldType type = FieldType::Character;
    int decimals = 0;
};

// One record's stored bytes read in place, for scans that read many fields of every record: one
// call per record, then a field costs an index and a bounds check, no call into the table and no
// copy. Valid as long as the bytes it points into: a Table's until
// the table next changes or re-reads its file, a TableScan's until its next record. Out-of-range
// fields give empty values. Memo fields hold only their reference here (Table::memo() reads them).
class RecordView {
public:
    RecordView() = default;
    RecordView(const char *data, const QList<FieldSpan> *spans, int length, int recno)
        : m_data(data), m_spans(spans), m_length(length), m_recno(recno)
    {
    }
    bool isValid() const { return m_data != nullptr; }
    int recno() const { return m_recno; }
    bool isDeleted() const { return m_data && m_data[0] == '*'; }
    // The whole record as stored, deletion flag first.
    QByteArrayView bytes() const { return QByteArrayView(m_data, m_data ? m_length : 0); }
    int fieldCount() const { return m_spans ? int(m_spans->size()) : 0; }
    const FieldSpan *span(int field) const
    {
        return m_data && field >= 0 && field < m_spans->size() ? &(*m_spans)[field] : nullptr;
    }
    // The stored bytes, padded to the width.
    QByteArrayView raw(int field) const
    {
        const FieldSpan *s = span(field);
        return s ? QByteArrayView(m_data + s->offset, s->width) : QByteArrayView();
    }
    // As Table::textView(): N and F trimmed both sides, other types on the right; a memo field
    // gives an empty view.
    QByteArrayView text(int field) const;
    // An N or F field at its decimals, parsed in place; nullopt when blank or not a number.
    std::optional<textcodec::Fixed> number(int field) const;
    std::optional<bool> logical(int field) const;

private:
    const char *m_data = nullptr;
    const QList<FieldSpan> *m_spans = nullptr;
    int m_length = 0;
    int m_recno = 0;
};

struct RecordLayout;

// One record's values for one table's layout, built in memory and written by
// Table::appendRecord() in one write, so that a record is never seen half filled. The setters
// mirror Table's: C and D texts are cut to the width without splitting a character; N, L and
// a text for N or L that does not fit or parse give false (with errorString()) and leave the
// field as it was. Memo texts are kept aside and written to the memo file just before the
// record that points to them.
class Record {
public:
    Record() = default; // no layout: every setter fails, appending it fails
    bool isValid() const { return bool(m_layout); }
    QString errorString() const { return m_error; }
    int fieldIndex(QByteArrayView name) const;

    bool setText(int field, QByteArrayView gbk);
    bool setText(QByteArrayView field, QByteArrayView gbk);
    bool setString(int field, const QString &text); // encoded to GBK
    bool setString(QByteArrayView field, const QString &text);
    bool setNumber(int field, const textcodec::Fixed &value);
    bool setNumber(QByteArrayView field, const textcodec::Fixed &value);
    bool setLogical(int field, bool value);
    bool setLogical(QByteArrayView field, bool value);
    bool setMemo(int field, QByteArrayView gbk);
    bool setMemo(QByteArrayView field, QByteArrayView gbk);
    bool setBlank(int field);
    bool setBlank(QByteArrayView field);
    // The stored bytes of a field as they stand in another record of the same layout (exactly the
    // field's width; not for memo fields, whose bytes point into their own memo file).
    bool setRaw(int field, QByteArrayView bytes);

    // The stored bytes of a field (padded to its width); a memo field holds its reference only
    // once the record is written.
    QByteArray raw(int field) const;
    // The whole record as stored, deletion flag first.
    QByteArray bytes() const { return m_bytes; }

private:
    friend class Table;
    bool fail(const QString &message);
    bool store(int field, const QByteArray &bytes);
    bool check(int field);

    std::shared_ptr<const RecordLayout> m_layout;
    QByteArray m_bytes;
    QList<QPair<int, QByteArray>> m_memos; // field, text
    QString m_error;
};

class Table {
public:
    ~Table();
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // Opens an existing table (and its .fpt when it has memo fields). A damaged or truncated
    // file gives nullptr and a reason in *error.
    static std::unique_ptr<Table> open(const QString &path, QString *error = nullptr);
    // Creates an empty table, overwriting any table (and memo file) of that name.
    static std::unique_ptr<Table> create(const QString &path, const QList<Field> &fields,
                                         QString *error = nullptr);
    // A read-only table parsed from bytes (for tests and the fuzz target); writes fail.
    static std::unique_ptr<Table> fromBytes(const QByteArray &dbf, const QByteArray &fpt = {},
                                            QString *error = nullptr);

    // Every later write of this table goes through device (nullptr: straight to the files).
    void setWriteDevice(std::shared_ptr<WriteDevice> device);

    QString path() const;
    // The reason of the last failed call on this table.
    QString errorString() const;

    int recordCount() const;
    const QList<Field> &fields() const;
    // Index of the field named name (case-insensitive), -1 when there is none.
    int fieldIndex(QByteArrayView name) const;
    bool hasField(QByteArrayView name) const { return fieldIndex(name) >= 0; }
    // A record marked deleted by another program (our own deletes compact at once).
    bool isDeleted(int recno) const;

    // Getters take recno 1..recordCount() and a field index or name; out of range gives an
    // empty value. text() is the stored bytes with the right-hand blanks removed.
    QByteArray text(int recno, int field) const;
    QByteArray text(int recno, QByteArrayView field) const;
    // text() without a copy: a view into the table's own buffer, valid until the table next
    // changes or re-reads its file. For scans.
    QByteArrayView textView(int recno, int field) const;
    // Record recno read in place (invalid out of range), valid as long as textView().
    RecordView record(int recno) const;
    // The offsets, widths and types of the fields, in field order.
    const QList<FieldSpan> &spans() const;
    // The stored bytes exactly as in the record (padded to the field width).
    QByteArray raw(int recno, int field) const;
    // raw() without a copy, valid as long as textView().
    QByteArrayView rawView(int recno, int field) const;
    QString string(int recno, QByteArrayView field) const; // text() decoded from GBK
    // N field at its decimals; nullopt when blank or not a number.
    std::optional<textcodec::Fixed> number(int recno, int field) const;
    std::optional<textcodec::Fixed> number(int recno, QByteArrayView field) const;
    // Convenience: the number or 0 at the field's decimals.
    textcodec::Fixed numberOr0(int recno, QByteArrayView field) const;
    // L field; nullopt when blank or "?".
    std::optional<bool> logical(int recno, int field) const;
    std::optional<bool> logical(int recno, QByteArrayView field) const;
    // Memo text bytes; empty when there is no memo.
    QByteArray memo(int recno, int field) const;
    QByteArray memo(int recno, QByteArrayView field) const;

    // Setters write to the file at once and return false (with errorString()) on failure.
    // C and D: GBK bytes cut to the width without splitting a character, blank padded.
    bool setText(int recno, int field, QByteArrayView gbk);
    bool setText(int recno, QByteArrayView field, QByteArrayView gbk);
    bool setString(int recno, QByteArrayView field, const QString &text); // encoded to GBK
    // N: rescaled to the field's decimals (halves upward); false when it does not fit.
    bool setNumber(int recno, int field, const textcodec::Fixed &value);
    bool setNumber(int recno, QByteArrayView field, const textcodec::Fixed &value);
    bool setLogical(int recno, int field, bool value);
    bool setLogical(int recno, QByteArrayView field, bool value);
    // M: the text is stored in the memo file; an empty text clears the reference.
    bool setMemo(int recno, int field, QByteArrayView gbk);
    bool setMemo(int recno, QByteArrayView field, QByteArrayView gbk);
    // Any field back to blanks (an empty C, a blank N, an unknown L, no memo).
    bool setBlank(int recno, int field);

    // Appends a blank record and returns its record number, 0 on failure.
    int append();
    // A blank record of this table's current layout, to fill and hand to appendRecord().
    Record blankRecord() const;
    // Appends a record with its values in one write and returns its record number, 0 on failure
    // (also when the table's fields changed since the record was made). Readers of the file
    // see either the table without the record or with all of it.
    int appendRecord(const Record &record);
    // Appends several records in one write; all or none of them are appended.
    bool appendRecords(const QList<Record> &records);
    // Appends whole records as stored (deletion flag first, recordLen bytes each, memo fields
    // blank) in one write, for bulk copies built in one buffer; the table keeps the buffer
    // without a copy. False for bytes that are not whole records of this layout.
    bool appendRawRecords(const QByteArray &records);
    // Inserts a blank record after record recno (0: before the first) and returns its record
    // number, 0 on failure. Later records move down; the table is rewritten.
    int insertAfter(int recno);
    // Deletes records and compacts the table at once (later records move up).
    bool remove(int recno);
    bool remove(QList<int> recnos);
    // Removes every record.
    bool zap();
    // Adds a field at the end; existing records keep their values, the new field is blank.
    bool addField(const Field &field);

    // Record numbers in the order of the keys (stable: equal keys keep record order).
    QList<int> sortedBy(const QList<SortKey> &keys) const;
    QList<int> sortedBy(const std::function<bool(int a, int b)> &less) const;
    // Record numbers for which the condition holds, in record order.
    QList<int> select(const std::function<bool(int recno)> &condition) const;
    // Distinct trimmed texts of a field, ascending.
    QList<QByteArray> distinct(QByteArrayView field) const;
    // Copies the given records, in the given order, into a new table at path (overwritten).
    // fieldNames picks and orders the fields; empty means all.
    bool copyTo(const QString &path, const QList<int> &recnos, const QList<QByteArray> &fieldNames = {});

    // Re-reads the file (for changes made by another program; Tables in this process follow each
    // other by themselves).
    bool reload();
    // Forces what was written to the table (and its memo file) onto the disk, so that a power cut
    // after it keeps it; writes otherwise reach the operating system only.
    bool syncToDisk();

private:
    friend class TableScan;
    Table();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One pass over a table's records straight from its file, a block of records at a time, for
// scans that need each record once: the table is never held in memory whole. The header is
// checked as Table::open() checks it; the records are those of the file when each block is
// read (a Table of this process writes through to the file at once). Memo texts are not read.
class TableScan {
public:
    ~TableScan();
    TableScan(const TableScan &) = delete;
    TableScan &operator=(const TableScan &) = delete;

    // nullptr and a reason in *error for a file that cannot be opened or a damaged header.
    static std::unique_ptr<TableScan> open(const QString &path, QString *error = nullptr);

    const QList<Field> &fields() const;
    const QList<FieldSpan> &spans() const;
    int fieldIndex(QByteArrayView name) const;
    // The records the header states (a record starting with the end mark ends them earlier).
    int recordCount() const;
    // The next record, deleted ones included, or an invalid view after the last one or when a
    // read fails (failed() and errorString() then tell). Valid until the next call.
    RecordView next();
    bool failed() const;
    QString errorString() const;

private:
    TableScan();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Renames from over to in one step, so that a reader finds the old file or the new one. Names
// reach the file system as their bytes on POSIX, whatever the locale. False with *error set when
// it cannot.
bool renameOver(const QString &from, const QString &to, QString *error);

// Removes the temporaries that rewrites of the table at path killed before their rename left
// beside it and its memo file ("<name>.<pid>.mhtmp"); those of a running process stay. open()
// does this too; a table nobody opens again (a work copy) needs it said.
void removeLeftoverTemporaries(const QString &tablePath);

// True while the process of that id runs, also one of another user.
bool processRunning(qint64 pid);

} // namespace dbf
