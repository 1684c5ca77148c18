// A program folder with a format list, available formats and format files for the format tests.
#pragma once

#include "data/tables.h"
#include "dbf/table.h"
#include "tempdir.h"

#include <QDir>
#include <QList>
#include <QStringList>

namespace formattest {

struct Entry {
    const char *gsmc;
    const char *gswj;
};

// gsk/gsk.dbf with the entries numbered 01.., gsk/ygsk.dbf with the available ones, and a
// two-line format file for every file name mentioned.
inline void writeProgramFolder(const QString &dir, const QList<Entry> &listed, const QList<Entry> &available)
{
    QDir().mkpath(QDir(dir).filePath("gsk"));
    auto gsk = dbf::Table::create(examdata::gskPath(dir, "gsk.dbf"), examdata::gskFields());
    auto ygsk = dbf::Table::create(examdata::gskPath(dir, "ygsk.dbf"), examdata::ygskFields());
    for (const Entry &e : listed) {
        const int r = gsk->append();
        gsk->setText(r, "gsdm", QByteArray::number(r).rightJustified(2, '0'));
        gsk->setString(r, "gsmc", QString::fromUtf8(e.gsmc));
        gsk->setString(r, "gswj", QString::fromUtf8(e.gswj));
    }
    for (const Entry &e : available) {
        const int r = ygsk->append();
        ygsk->setString(r, "gsmc", QString::fromUtf8(e.gsmc));
        ygsk->setString(r, "gswj", QString::fromUtf8(e.gswj));
    }
    for (const Entry &e : listed + available) {
        auto f = dbf::Table::create(examdata::gskPath(dir, QString::fromUtf8(e.gswj)), examdata::formatFileFields());
        for (const char *line : {"D 02 ABCD", "F 001 02 D S 01 08 R"})
            f->setText(f->append(), "F", line);
    }
}

inline QStringList column(const dbf::Table &t, const char *field)
{
    QStringList out;
    for (int r = 1; r <= t.recordCount(); ++r)
        out.append(t.string(r, field));
    return out;
}

} // namespace formattest
