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
    struct Entry {
        QByteArray kh;   // blanks on both sides removed
        QByteArray xm;   // right-hand blanks removed
        QByteArray bjdm; // blanks on both sides removed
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
    QList<Entry> m_entries;
    QHash<QByteArray, int> m_byKh;
    QHash<QByteArray, int> m_byKhAndClass;
};

} // namespace examdata
