// The name library data/xmk.dbf read once for the screens that look names up: the name and
// class of an exam number and the candidates of a class. The first record of an exam number
// wins, as the library may repeat one until its duplicate check has run.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace examdata {

class NameLibrary {
public:
    // Views into the library's own copy of the three fields, valid as long as the library or a
    // copy of it lives (copies share the bytes); toByteArray() keeps one longer.
    struct Entry {
        QByteArrayView kh;   // blanks on both sides removed
        QByteArrayView xm;   // right-hand blanks removed
        QByteArrayView bjdm; // blanks on both sides removed
    };

    NameLibrary() = default; // empty: knows nobody

    // data/xmk.dbf of programDir, empty when there is none; nullopt with *error (a message naming
    // the table) when it exists but cannot be read, so that nothing is built on blank names.
    static std::optional<NameLibrary> load(const QString &programDir, QString *error);
    static QString path(const QString &programDir);
    // The message of a library that cannot be read.
    static QString unreadableMessage(const QString &why);

    // Every record in record order, those without exam number too.
    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The first record of the exam number (trimmed before it is looked up); with the class code,
    // the first of that number in that class. Null when there is none.
    const Entry *find(QByteArrayView kh) const;
    const Entry *find(QByteArrayView kh, QByteArrayView bjdm) const;
    // find(kh)'s name, empty when the number is not listed.
    QByteArray name(QByteArrayView kh) const;
    // The records of a class (code compared trimmed), with an exam number, in record order.
    QList<const Entry *> candidatesOf(QByteArrayView bjdm) const;

private:
    QByteArray m_text; // the entries' bytes, one field after the other; never changed once read
    QList<Entry> m_entries;
    QHash<QByteArrayView, int> m_byKh; // the first record of each exam number, counted from 1
    QList<int> m_sameKh;               // the next record of the same exam number, -1 after the last
};

} // namespace examdata
