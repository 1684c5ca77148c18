// A small subject for the correct-rate tests: csk, da (papers A and B) and cj written from a
// few lines, and a layout runner that records what would have been printed.
#pragma once

#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "report/report.h"
#include "reports/correctrates/correctratescreen.h"

#include <QDir>
#include <gtest/gtest.h>

namespace ratetest {

// One question of an answer key. The code is a single character even when several letters are
// right: the tests use 'H' with 'M', multiple choice, for the answer AB, and 'S' for single
// choice.
struct KeyRow {
    char code;
    char sm;
};

// One candidate. The codes hold one character per question; when they are empty and there is no
// paper label, the answer field is left blank.
struct Card {
    QByteArray bjdm;
    char paper; // 'A', 'B', or 0 for an answer string without a paper label
    QByteArray codes;
};

// keyB needs at least as many questions as keyA, because writeSubject takes the question count
// from keyA and uses it to index both.
struct SmallSubject {
    QList<KeyRow> keyA;
    QList<KeyRow> keyB;
    // 0 marks each paper against its own key, 1 marks both against the key of paper A.
    int dax = 0;
    QList<Card> cards;
    int paper = 2; // mrz.dtz
};

// A failed ASSERT returns from this helper only, so the calling test carries on with whatever
// tables were written up to then.
inline void writeSubject(const QString &dir, const SmallSubject &s)
{
    QDir().mkpath(dir + "/data");
    using textcodec::Fixed;
    const int n = int(s.keyA.size());
    auto mrz = dbf::Table::create(examdata::dataPath(dir, "mrz.dbf"), examdata::mrzFields());
    ASSERT_TRUE(mrz);
    mrz->append();
    // mrz is created empty and needs the append before record 1 can be set; csk below is written
    // to record 1 without one.
    mrz->setNumber(1, "dtz", Fixed::fromInt(s.paper));
    auto csk = examdata::openOrCreateCsk(examdata::dataPath(dir, "csk.dbf"));
    ASSERT_TRUE(csk);
    csk->setNumber(1, "kgts", Fixed::fromInt(n));
    csk->setNumber(1, "dax", Fixed::fromInt(s.dax));
    auto da = dbf::Table::create(examdata::dataPath(dir, "da.dbf"), examdata::daFields());
    ASSERT_TRUE(da);
    // Paper A's questions come first, then B's, and th starts again at 1. With two questions,
    // record 3 is question 1 of paper B.
    for (const QList<KeyRow> *key : {&s.keyA, &s.keyB}) {
        for (int q = 0; q < n; ++q) {
            const int r = da->append();
            da->setNumber(r, "th", Fixed::fromInt(q + 1));
            da->setText(r, "da", QByteArray(1, (*key)[q].code));
            da->setText(r, "sm", QByteArray(1, (*key)[q].sm));
        }
    }
    auto cj = dbf::Table::create(examdata::dataPath(dir, "cj.dbf"), examdata::cjFields(n, 1));
    ASSERT_TRUE(cj);
    int kh = 1000;
    // Exam numbers follow the card order and start at 1001, since kh is raised before it is
    // written. Codes without a paper label are written after four blanks.
    for (const Card &c : s.cards) {
        const int r = cj->append();
        cj->setText(r, "kh", QByteArray::number(++kh));
        cj->setText(r, "bjdm", c.bjdm);
        if (c.paper)
            cj->setText(r, "da", examdata::cjAnswers(c.paper, c.codes));
        else if (!c.codes.isEmpty())
            cj->setText(r, "da", "    " + c.codes);
    }
}

// One layout run: its name, the rows as "TH:ZDL" (by class "bjdm/TH:ZDL"), the values.
struct LayoutRun {
    QString layout;
    QStringList rows;
    report::Values values;
    bool preview = true;
    QList<QMap<QString, QString>> cells; // every non-empty cell by field name
};

// The returned runner keeps the pointer, so the list has to outlive it. It prints nothing and
// reports success, so the caller goes on as after a real print.
inline reports::LayoutRunner recorder(QList<LayoutRun> *runs)
{
    return [runs](const QString &layout, const report::RowSource &rows, const report::Values &values,
                  bool preview) {
        LayoutRun run{layout, {}, values, preview, {}};
        QStringList names = {"bjdm", "TH", "DA", "ZDL"};
        // Two columns for each answer group: a group "A" would add "A" and "DAL".
        for (const QByteArray &g : reports::answerGroups())
            names << QString::fromLatin1(g) << QStringLiteral("D%1L").arg(QString::fromLatin1(g));
        // Negative when the layout has no class column; the rows then carry no class prefix.
        const int bjdm = rows.columnIndex("bjdm");
        for (int r = 0; r < rows.rowCount(); ++r) {
            QString row = rows.text(r, rows.columnIndex("TH")) + ":" + rows.text(r, rows.columnIndex("ZDL"));
            if (bjdm >= 0)
                row.prepend(rows.text(r, bjdm) + "/");
            run.rows << row;
            QMap<QString, QString> cells;
            // A name absent from the map means either that the column does not exist or that its
            // cell is empty.
            for (const QString &name : names) {
                const int c = rows.columnIndex(name);
                if (c >= 0 && !rows.text(r, c).isEmpty())
                    cells.insert(name, rows.text(r, c));
            }
            run.cells << cells;
        }
        runs->append(run);
        report::Result ok;
        ok.ok = true;
        return ok;
    };
}

} // namespace ratetest
