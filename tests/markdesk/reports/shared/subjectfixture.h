// Small program folders for the score report tests: exactly the candidates a case needs.
#pragma once

#include "data/tables.h"
#include "dbf/table.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

namespace fixture {

struct Candidate {
    QByteArray kh;
    QByteArray bjdm;
    double zcj = 0;
    QByteArray answers = "AB"; // the card's answer block; "" for a record without card data
    QList<double> sections = {};
    QByteArray xm = "";
};

struct NameEntry {
    QByteArray kh, xm, bjdm;
};

// csk (zfs, two questions), da with the given section numbers (paper A and B alike), cj with
// the candidates (bf fields for every distinct section), xmk with the names.
inline void makeSubject(const QString &dir, const QList<Candidate> &cands, const QList<NameEntry> &names = {},
                        double zfs = 100, const QList<int> &daSections = {1, 2})
{
    using textcodec::Fixed;
    QDir().mkpath(dir + "/data");
    auto csk = dbf::Table::create(examdata::dataPath(dir, "csk.dbf"), examdata::cskFields());
    csk->append();
    csk->setNumber(1, "zfs", Fixed::fromDouble(zfs, 1));
    csk->setNumber(1, "kgts", Fixed::fromInt(int(daSections.size())));
    auto da = dbf::Table::create(examdata::dataPath(dir, "da.dbf"), examdata::daFields());
    for (int paper = 0; paper < 2; ++paper) {
        for (int i = 0; i < daSections.size(); ++i) {
            const int r = da->append();
            da->setNumber(r, "th", Fixed::fromInt(i + 1));
            da->setNumber(r, "bf", Fixed::fromInt(daSections[i]));
        }
    }
    QList<int> distinct;
    for (int s : daSections) {
        if (!distinct.contains(s))
            distinct.append(s);
    }
    auto cj = dbf::Table::create(examdata::dataPath(dir, "cj.dbf"),
                                 examdata::cjFields(int(daSections.size()), int(distinct.size())));
    for (const Candidate &c : cands) {
        const int r = cj->append();
        cj->setText(r, "kh", c.kh);
        cj->setText(r, "bjdm", c.bjdm);
        cj->setText(r, "xm", c.xm);
        cj->setNumber(r, "zcj", Fixed::fromDouble(c.zcj, 1));
        cj->setNumber(r, "kgf", Fixed::fromDouble(c.zcj, 1));
        if (!c.answers.isEmpty())
            cj->setText(r, "da", "A\xbe\xed " + c.answers); // "A卷 " in GBK
        for (int k = 0; k < c.sections.size(); ++k)
            cj->setNumber(r, "bf" + QByteArray::number(k + 1), Fixed::fromDouble(c.sections[k], 1));
    }
    auto xmk = dbf::Table::create(examdata::dataPath(dir, "xmk.dbf"), examdata::xmkFields());
    for (const NameEntry &n : names) {
        const int r = xmk->append();
        xmk->setText(r, "kh", n.kh);
        xmk->setText(r, "xm", n.xm);
        xmk->setText(r, "bjdm", n.bjdm);
    }
}

} // namespace fixture
