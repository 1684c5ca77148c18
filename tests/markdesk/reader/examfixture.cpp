/*
 * Builds small exam databases on disk for the reader tests and works out, apart from the scoring
 * code, what each answer must score. The link between the two halves is a formula: the daf table
 * is filled from it field by field, and the expected score is computed from the same formula. A
 * test writes the exam, then the cards, runs whatever it tests, and reads the tables back to
 * compare with the expected tenths.
 */
#include "examfixture.h"

#include "data/carddata.h"
#include "data/tables.h"

#include <QDir>
#include <gtest/gtest.h>

namespace fixture {

using textcodec::Fixed;

namespace {

// The order fixes each field's position, which dafValue turns into its score, so moving a name
// changes the scores written and the scores expected together.
const QList<QByteArray> &scoreFields()
{
    static const QList<QByteArray> f = {
        "wt", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
        "ab", "ac", "ad", "bc", "bd", "cd", "abc", "abd", "acd", "bcd", "abcd", "ae", "be", "ce",
        "de", "abe", "ace", "ade", "bce", "bde", "cde", "abce", "abde", "acde", "bcde", "abcde"};
    return f;
}

} // namespace

int dafValue(int record, int position)
{
    // In tenths, from 1 to 97 and so never zero: a zero score cannot be mistaken for a field's
    // value. Since 97 is prime and there are fewer than 97 fields, no two fields of one record
    // share a value, and reading the wrong column shows. Record 1, field a (position 1): 48 % 97 +
    // 1 = 49, or 4.9 points.
    return (record * 37 + position * 11) % 97 + 1;
}

int dafPosition(const QByteArray &field)
{
    // Gives -1 for a name not in the list, which dafValue would still turn into a plausible score;
    // callers must rule that out first.
    return int(scoreFields().indexOf(field));
}

// Only an sm of M picks the multiple-choice column; any other value counts as single choice. H is
// field h on a single-choice question but ab on a multiple-choice one. A code outside the table
// gives an empty name.
QByteArray fieldForCode(char code, char sm)
{
    // The answer-code table: code, field when single choice, field when multiple choice.
    static const char *table[][3] = {
        {".", "wt", "wt"},    {"A", "a", "a"},       {"B", "b", "b"},       {"C", "c", "c"},
        {"D", "d", "d"},      {"E", "e", "e"},       {"F", "f", "bc"},      {"G", "g", "abc"},
        {"H", "h", "ab"},     {"I", "i", "ad"},      {"J", "j", "bd"},      {"K", "k", "abd"},
        {"L", "l", "cd"},     {"M", "m", "acd"},     {"N", "n", "bcd"},     {"O", "o", "abcd"},
        {"P", "ac", "ac"},    {"Q", "ae", "ae"},     {"R", "be", "be"},     {"S", "abe", "abe"},
        {"T", "ce", "ce"},    {"U", "ace", "ace"},   {"V", "bce", "bce"},   {"W", "abce", "abce"},
        {"X", "de", "de"},    {"Y", "ade", "ade"},   {"Z", "bde", "bde"},   {"\\", "cde", "cde"},
        {"[", "abde", "abde"}, {"]", "acde", "acde"}, {"^", "bcde", "bcde"}, {"_", "abcde", "abcde"},
    };
    for (const auto &row : table) {
        if (row[0][0] == code)
            return sm == 'M' ? row[2] : row[1];
    }
    return {};
}

// The key's own letter plays no part: only sm and the code on the card choose the field. Both
// lists must have the same length, and question counts from 1.
int expectedTenths(const QList<KeyQuestion> &a, const QList<KeyQuestion> &b, char paper, int question, char code)
{
    const int n = int(a.size());
    const bool paperA = paper == 'A';
    const KeyQuestion &q = paperA ? a[question - 1] : b[question - 1];
    const QByteArray field = fieldForCode(code, q.sm);
    if (field.isEmpty())
        return 0;
    return dafValue(paperA ? question : n + question, dafPosition(field));
}

// A failed ASSERT leaves only this function, so the calling test runs on unless it checks for the
// failure itself.
void writeExam(const QString &programDir, const QList<KeyQuestion> &a, const QList<KeyQuestion> &b,
               int kws, bool subjectiveFromCard, int zfs, int kgfs, const QByteArray &gswj)
{
    QDir(programDir).mkpath(QStringLiteral("data"));
    QString err;
    auto csk = examdata::openOrCreateCsk(examdata::dataPath(programDir, "csk.dbf"), &err);
    ASSERT_TRUE(csk) << err.toStdString();
    const examdata::CardLayout l = examdata::CardLayout::standard(kws, int(a.size()));
    csk->setText(1, "gswj", gswj);
    csk->setNumber(1, "kgts", Fixed::fromInt(a.size()));
    csk->setNumber(1, "zfs", Fixed::fromInt(zfs, 1));
    csk->setNumber(1, "kgfs", Fixed::fromInt(kgfs, 1));
    csk->setLogical(1, "zgf", subjectiveFromCard);
    // Zero keeps the keys of the two papers apart, as the separate lists a and b need.
    csk->setNumber(1, "dax", Fixed::fromInt(0));
    csk->setNumber(1, "khq", Fixed::fromInt(l.khq));
    csk->setNumber(1, "kws", Fixed::fromInt(l.kws));
    csk->setLogical(1, "zgff", l.zgff);
    csk->setNumber(1, "zgfq", Fixed::fromInt(l.zgfq));
    csk->setNumber(1, "zws", Fixed::fromInt(l.zws));
    csk->setLogical(1, "kmf", l.kmf);
    csk->setNumber(1, "kmq", Fixed::fromInt(l.kmq));

    auto da = dbf::Table::create(examdata::dataPath(programDir, "da.dbf"), examdata::daFields(), &err);
    ASSERT_TRUE(da) << err.toStdString();
    auto daf = dbf::Table::create(examdata::dataPath(programDir, "daf.dbf"), examdata::dafFields(), &err);
    ASSERT_TRUE(daf) << err.toStdString();
    QList<KeyQuestion> all = a;
    all += b;
    for (int r = 1; r <= all.size(); ++r) {
        const KeyQuestion &q = all[r - 1];
        // Question numbers start again for paper B: with 4 questions, records 5 to 8 hold th 1 to
        // 4.
        const int th = r <= a.size() ? r : r - int(a.size());
        ASSERT_EQ(da->append(), r);
        da->setNumber(r, "th", Fixed::fromInt(th));
        da->setText(r, "da", QByteArray(1, q.code));
        da->setNumber(r, "bf", Fixed::fromInt(q.bf));
        da->setNumber(r, "df", Fixed::fromInt(4, 1));
        da->setText(r, "sm", QByteArray(1, q.sm));
        ASSERT_EQ(daf->append(), r);
        daf->setNumber(r, "th", Fixed::fromInt(th));
        // Every field gets a score, whatever the key says, so any code on a card has a known
        // result.
        for (int p = 0; p < scoreFields().size(); ++p)
            ASSERT_TRUE(daf->setNumber(r, scoreFields()[p], Fixed::fromRaw(dafValue(r, p), 1)));
    }
}

// Does not make the data directory, so writeExam or writeNames comes first.
void writeCards(const QString &programDir, int questions, int sections, const QList<Card> &cards)
{
    QString err;
    auto cj = dbf::Table::create(examdata::dataPath(programDir, "cj.dbf"),
                                 examdata::cjFields(questions, sections), &err);
    ASSERT_TRUE(cj) << err.toStdString();
    for (const Card &c : cards) {
        const int r = cj->append();
        ASSERT_GT(r, 0);
        cj->setString(r, "kh", QString::fromUtf8(c.kh));
        cj->setString(r, "xm", QString::fromUtf8(c.xm));
        cj->setString(r, "bjdm", QString::fromUtf8(c.bjdm));
        // Raw tenths with one decimal: 85 is stored as 8.5.
        cj->setNumber(r, "zgf", Fixed::fromRaw(c.zgfTenths, 1));
        cj->setText(r, "da", examdata::cjAnswers(c.paper, c.answers));
    }
}

void writeFormat(const QString &programDir, const QByteArray &name, const QList<QByteArray> &lines)
{
    QDir(programDir).mkpath(QStringLiteral("gsk"));
    auto t = dbf::Table::create(examdata::gskPath(programDir, QString::fromLatin1(name)), examdata::formatFileFields());
    ASSERT_TRUE(t);
    for (const QByteArray &l : lines)
        ASSERT_TRUE(t->setText(t->append(), 0, l));
}

void writeNames(const QString &programDir, const QList<QList<QByteArray>> &rows)
{
    QDir(programDir).mkpath(QStringLiteral("data"));
    auto t = dbf::Table::create(examdata::dataPath(programDir, "xmk.dbf"), examdata::xmkFields());
    ASSERT_TRUE(t);
    for (const QList<QByteArray> &row : rows) {
        const int r = t->append();
        // A row may be short: value() gives an empty string for a missing column.
        t->setString(r, "kh", QString::fromUtf8(row.value(0)));
        t->setString(r, "xm", QString::fromUtf8(row.value(1)));
        t->setString(r, "bjdm", QString::fromUtf8(row.value(2)));
    }
}

std::unique_ptr<dbf::Table> openData(const QString &programDir, const QString &name)
{
    return dbf::Table::open(examdata::dataPath(programDir, name));
}

} // namespace fixture
