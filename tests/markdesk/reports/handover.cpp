// The hand-over built from the demo subject for the print dialog tests.
#include "handover.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "reports/mainproc.h"
#include "reports/sectionscore.h"
#include "textcodec/textcodec.h"

#include <QDir>

namespace handover {

namespace {

// Builds from a demo subject the two tables and value sets that print dialogs take over: the score
// sheet in zcjtmp1 and the section scores in zcjtmp. make first derives dkcj from cj, a copy with
// a sort key and ranks, then picks and orders its records, finds the absent candidates of the same
// classes and writes both tables from that one selection. Sections are ranked while dkcj still
// stands for the whole year, so the ranking has to come before a single class is picked. A failed
// step ends make with false and its reason in error.
bool fail(QString *error, const QString &why)
{
    // The caller may pass no error pointer; the false result is then what it has to go by.
    if (error)
        *error = why;
    return false;
}

QByteArray sortKey(const QByteArray &bjdm, const QByteArray &kh)
{
    // Zeros in front make text order follow the numbers: class 2 becomes ...02 and sorts before
    // ...10. The 30 and 20 places fill the 50 of the pxx field, so class 1 with 0103 is 29 zeros,
    // 1, 16 zeros, 0103.
    return textcodec::trimmed(bjdm).rightJustified(30, '0') + textcodec::trimmed(kh).rightJustified(20, '0');
}

} // namespace

bool make(const QString &dir, Demo *demo, QString *error, const Options &options)
{
    if (!testsupport::makeDemoSubject(dir, &demo->subject, error))
        return false;
    QString why;
    auto cj = dbf::Table::open(examdata::dataPath(dir, "cj.dbf"), &why);
    if (!cj)
        return fail(error, why);
    QList<int> kept;
    for (int r = 1; r <= cj->recordCount(); ++r) {
        const QByteArray answers = cj->text(r, "da").mid(4);
        // A record is dropped when nothing but points follows the first four characters: "...."
        // goes, "A..." stays. Empty answers would give 0 equal to 0, so they are tested first and
        // kept.
        if (answers.isEmpty() || answers.count('.') != answers.size())
            kept.append(r);
    }
    const QString dkcjPath = QDir(dir).filePath("dkcj.dbf");
    if (!cj->copyTo(dkcjPath, kept))
        return fail(error, cj->errorString());
    auto dkcj = dbf::Table::open(dkcjPath, &why);
    // The short circuit tells which reason applies: a table that did not open leaves it in why, a
    // failed addField in the table itself.
    if (!dkcj || !dkcj->addField(dbf::Field::character("pxx", 50)))
        return fail(error, dkcj ? dkcj->errorString() : why);
    for (int r = 1; r <= dkcj->recordCount(); ++r) {
        if (!dkcj->setText(r, "pxx", sortKey(dkcj->text(r, "bjdm"), dkcj->text(r, "kh"))))
            return fail(error, dkcj->errorString());
    }
    if (!reports::jsmc(*dkcj, &why))
        return fail(error, why);
    const int sections = demo->subject.sections;
    for (int k = 1; k <= sections; ++k) {
        const QByteArray mc = "mc" + QByteArray::number(k);
        // The copy may have brought mcK along from cj; it is added when lacking, before rankField
        // fills it.
        if (!dkcj->hasField(mc) && !dkcj->addField(examdata::cjRankField(k)))
            return fail(error, dkcj->errorString());
        if (!reports::rankField(*dkcj, "bf" + QByteArray::number(k), mc, false, &why))
            return fail(error, why);
    }

    // px 2 sorts by bjmc, 3 by njmc, and other values fall back to pxx.
    const QByteArray pxField = options.px == 2 ? "bjmc" : options.px == 3 ? "njmc" : "pxx";
    QList<int> selection = dkcj->sortedBy({{pxField, false}});
    if (!options.onlyClass.isEmpty()) {
        // Dropping the other classes after the sort keeps the order of those that stay.
        selection.removeIf(
            [&](int r) { return textcodec::trimmed(dkcj->text(r, "bjdm")) != options.onlyClass; });
    }
    demo->candidates = int(selection.size());
    QList<QByteArray> classes;
    // classes takes the order of first appearance in the selection, so under a rank order it may
    // differ from the order of the codes.
    for (int r : selection) {
        const QByteArray code = textcodec::trimmed(dkcj->text(r, "bjdm"));
        if (!classes.contains(code))
            classes.append(code);
    }
    QList<testsupport::DemoPupil> absent;
    if (options.absent) {
        for (const testsupport::DemoPupil &p : demo->subject.pupils) {
            // With onlyClass set, classes holds at most that class, so absentees of other classes
            // stay out.
            if (demo->subject.noCard.contains(p.kh) && classes.contains(p.bjdm))
                absent.append(p);
        }
    }
    demo->absent = int(absent.size());

    // A full score of 150 gives lines at 120, 90 and 45.
    const auto line = [&](int percent) { return demo->subject.fullScore * percent / 100.0; };
    report::Values lines{
        {"yxf", line(80)}, {"jgf", line(60)}, {"dff", line(30)}, {"px", options.px}, {"wz", "data/"}};
    QVariantList bbsz;
    for (const QByteArray &c : classes)
        bbsz.append(textcodec::fromGbk(c));

    // zcjtmp1: absent candidates first (empty sort key, rank 0), then the selection in its order.
    const QString t1Path = QDir(dir).filePath("zcjtmp1.dbf");
    auto t1 = dbf::Table::create(t1Path,
                                 {dbf::Field::character("kh", 20), dbf::Field::character("xm", 10),
                                  dbf::Field::character("bjdm", 20), dbf::Field::numeric("km01_zgf", 6, 1),
                                  dbf::Field::numeric("km01_kgf", 6, 1),
                                  dbf::Field::numeric("km01_zcj", 6, 1), dbf::Field::numeric("km01_bjmc", 5),
                                  dbf::Field::numeric("km01_njmc", 5), dbf::Field::character("pxx", 50)},
                                 &why);
    if (!t1)
        return fail(error, why);
    for (const testsupport::DemoPupil &p : absent) {
        const int o = t1->append();
        if (!o || !t1->setText(o, "kh", p.kh) || !t1->setText(o, "xm", p.xm) ||
            !t1->setText(o, "bjdm", p.bjdm))
            return fail(error, t1->errorString());
    }
    for (int r : selection) {
        const int o = t1->append();
        // Once a step fails, the && skips the rest, and the table's error is reported after both
        // loops.
        bool ok = o > 0;
        for (const auto &[from, to] : {std::pair{"kh", "kh"}, {"xm", "xm"}, {"bjdm", "bjdm"}, {"pxx", "pxx"}})
            ok = ok && t1->setText(o, to, dkcj->text(r, from));
        for (const auto &[from, to] : {std::pair{"zgf", "km01_zgf"},
                                       {"kgf", "km01_kgf"},
                                       {"zcj", "km01_zcj"},
                                       {"bjmc", "km01_bjmc"},
                                       {"njmc", "km01_njmc"}})
            ok = ok && t1->setNumber(o, to, dkcj->numberOr0(r, from));
        if (!ok)
            return fail(error, t1->errorString());
    }
    // lines is copied, so the title and bbsz put in here do not reach sectionScores, which starts
    // from lines again.
    demo->scoreSheet = {t1Path, lines, dir};
    demo->scoreSheet.values.insert("xxbj",
                                   options.onlyClass.isEmpty()
                                       ? QStringLiteral("成绩单")
                                       : textcodec::fromGbk(options.onlyClass) + QStringLiteral("班成绩单"));
    demo->scoreSheet.values.insert("bbsz", bbsz);

    // zcjtmp: all fields of dkcj, absent candidates first, then the three statistics records.
    const QString tPath = QDir(dir).filePath("zcjtmp.dbf");
    // The empty record list brings over the fields without records; these are appended below in
    // the wanted order.
    if (!dkcj->copyTo(tPath, {}))
        return fail(error, dkcj->errorString());
    auto z = dbf::Table::open(tPath, &why);
    if (!z)
        return fail(error, why);
    for (const testsupport::DemoPupil &p : absent) {
        const int o = z->append();
        if (!o || !z->setText(o, "kh", p.kh) || !z->setText(o, "xm", p.xm) || !z->setText(o, "bjdm", p.bjdm))
            return fail(error, z->errorString());
    }
    for (int r : selection) {
        const int o = z->append();
        for (int f = 0; f < dkcj->fields().size(); ++f) {
            // Copying by position works because zcjtmp was made from dkcj's own fields.
            if (!z->setText(o, f, dkcj->raw(r, f)))
                return fail(error, z->errorString());
        }
    }
    if (!reports::appendSectionStatistics(*z, sections, &why))
        return fail(error, why);
    // The table gets ten bf and mc slots whatever the key has: with 4 sections, bf5 to bf10 and
    // mc5 to mc10 are added as two-character fields.
    for (int k = sections + 1; k <= 10; ++k) {
        for (const char *prefix : {"bf", "mc"}) {
            const QByteArray name = prefix + QByteArray::number(k);
            if (!z->hasField(name) && !z->addField(dbf::Field::character(name, 2)))
                return fail(error, z->errorString());
        }
    }
    demo->sectionScores = {tPath, lines, dir};
    demo->sectionScores.values.insert("xxbk", options.onlyClass.isEmpty()
                                                  ? QStringLiteral("部分成绩单")
                                                  : textcodec::fromGbk(options.onlyClass) +
                                                        QStringLiteral("班部分成绩单"));
    return true;
}

} // namespace handover
