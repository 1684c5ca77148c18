// The demo subject: a deterministic examination of a few classes, written as the screens would
// leave it after the key was entered and the cards were read and scored.
#include "demosubject.h"

#ifdef MARKHALL_DEMO_ANSWERKEY
#include "answerkey/answerkey.h"
#endif
#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "textcodec/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

using textcodec::Fixed;

namespace {

// A small generator of our own, so the demo is the same with every standard library.
class Random {
public:
    // Seed 0 gives state 1. From state 0 the shifts in next() would return 0 for ever.
    explicit Random(unsigned seed) : m_state(seed * 2654435761u + 1) {}
    // A 32-bit xorshift step. Each call changes the state, so one added, removed or moved draw
    // changes all the demo data generated after it.
    unsigned next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Gives 0 to n - 1; n must be above 0, since the remainder by zero is undefined.
    int below(int n) { return int(next() % unsigned(n)); }
    // Takes one draw whatever the percentage: 0 is never true and 100 always is.
    bool chance(int percent) { return below(100) < percent; }

private:
    unsigned m_state;
};

// The lengths of these two lists, 20 and 24, are repeated as plain numbers where makeDemoSubject
// draws the names. Change both together, or a draw could read past the end.
const char *const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                                 "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
const char *const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳",
                              "杰", "娟", "涛", "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华"};

struct Question {
    char key[2]; // papers A and B
    // 'M' for multiple choice, 'S' for single choice.
    char sm;
    // Counts from 1, so the section totals are indexed with section - 1.
    int section;
    // The score for the full key.
    Fixed df;
    // The score for a part of a multiple-choice key; zero for single choice.
    Fixed bdf;
};

// Returns false in every case, so callers can store the reason and leave in one statement. A null
// error drops the text.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Copies the files directly in the folder, not its subfolders. A missing source counts as success,
// so optional folders need no check by the caller.
bool copyFolder(const QString &from, const QString &to)
{
    QDir src(from);
    if (!src.exists())
        return true;
    QDir().mkpath(to);
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files)) {
        const QString target = QDir(to).filePath(fi.fileName());
        // QFile::copy does not overwrite, so without this a second run into the same folder would
        // fail.
        QFile::remove(target);
        if (!QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// The multiple-choice keys: sets of A..D.
const char kSetCodes[] = {'H', 'P', 'I', 'F', 'J', 'L', 'G', 'K', 'M', 'N', 'O'};

// Draws again until the letter differs from the key, so for key B the result is A, C or D. The
// number of draws varies.
char otherSingle(Random &rnd, char key)
{
    char c;
    do
        c = char('A' + rnd.below(4));
    while (c == key);
    return c;
}

// A card's answer to one question for a pupil of the given ability (percent).
char answerFor(Random &rnd, const Question &q, char key, int ability)
{
    if (rnd.chance(3))
        return examdata::kNoMark;
    if (rnd.chance(1))
        return examdata::kErrorMark;
    // Only reached when neither mark above was drawn, so an ability of 50 gives the key in about
    // 0.97 * 0.99 * 0.5 = 48% of the answers.
    if (rnd.chance(ability))
        return key;
    if (q.sm != 'M')
        return otherSingle(rnd, key);
    // A part of the key (partial score) or some other set.
    const int mask = examdata::optionMask(key, 'M');
    if (rnd.chance(50)) {
        // Drops the lowest option of the key as long as another one remains: mask 6 loses bit 2
        // and becomes 4. A key with one option has no smaller part and falls through to the random
        // set.
        for (int bit = 1; bit <= 8; bit <<= 1) {
            if ((mask & bit) && (mask & ~bit))
                return examdata::codeForMask(mask & ~bit);
        }
    }
    // The draw covers all the sets, so it can also hit the key itself. The array has no
    // terminating zero, so sizeof is the number of codes.
    return kSetCodes[rnd.below(int(sizeof kSetCodes))];
}

// Writes one record per question and paper, with a score in each option column. All of paper A
// comes first and then all of paper B, so with 20 questions paper B starts at record 21. The
// scoring in makeDemoSubject finds its record by question number and paper and depends on this
// order.
bool writeDaf(const QString &path, const QList<Question> &questions, QString *error)
{
    QString why;
    auto daf = dbf::Table::create(path, examdata::dafFields(), &why);
    if (!daf)
        return fail(error, why);
    for (int paper = 0; paper < 2; ++paper) {
        for (int i = 0; i < questions.size(); ++i) {
            const Question &q = questions[i];
            const char key = q.key[paper];
            const int r = daf->append();
            if (r == 0)
                return fail(error, daf->errorString());
            daf->setNumber(r, "th", Fixed::fromInt(i + 1));
            daf->setText(r, "da", QByteArray(1, key));
            daf->setText(r, "daa", examdata::daaPattern(key, q.sm));
            daf->setNumber(r, "bf", Fixed::fromInt(q.section));
            daf->setNumber(r, "df", Fixed::fromInt(0, 1));
            daf->setNumber(r, "wt", Fixed::fromInt(0, 1));
            const int keyMask = examdata::optionMask(key, q.sm);
            for (const QByteArray &name : examdata::dafOptionFieldNames()) {
                Fixed score = Fixed::fromInt(0, 1);
                // The column name spells the options it stands for, so its upper-case form is
                // turned into the answer code.
                const QByteArray letters = name.toUpper();
                const char code = examdata::codeForOptions(letters);
                // For single choice only the column with the key's own letter gets a score: key C
                // fills column C and the others stay zero.
                if (q.sm != 'M') {
                    if (letters.size() == 1 && letters[0] == key)
                        score = q.df;
                } else if (code && code != '.') {
                    // The full set earns df, and a non-empty set without a wrong option earns bdf.
                    // With key mask 7, column mask 3 gives 3 & ~7 = 0 and earns bdf, while mask 9
                    // leaves 8 and earns nothing.
                    const int m = examdata::optionMask(code, 'M');
                    if (m == keyMask)
                        score = q.df;
                    else if (m > 0 && (m & ~keyMask) == 0)
                        score = q.bdf;
                }
                if (!daf->setNumber(r, name, score))
                    return fail(error, daf->errorString());
            }
        }
    }
    return true;
}


// The key, the detailed scores and the exam parameters written straight into the tables.
bool writeKeyDirectly(const QString &programDir, const QByteArray &gswj, int kws, const QList<Question> &questions,
                      const Fixed &objective, const Fixed &fullScore, QString *error)
{
    const int n = int(questions.size());
    QString why;
    {
        auto da = dbf::Table::create(examdata::dataPath(programDir, QStringLiteral("da.dbf")),
                                     examdata::daFields(), &why);
        if (!da)
            return fail(error, why);
        // Same record order as in writeDaf: the whole of paper A, then the whole of paper B.
        for (int paper = 0; paper < 2; ++paper) {
            for (int i = 0; i < n; ++i) {
                const Question &q = questions[i];
                const int r = da->append();
                // The test for record 0 comes first, so a failed append stops the chain before a
                // field is written.
                if (r == 0 || !da->setNumber(r, "th", Fixed::fromInt(i + 1))
                    || !da->setText(r, "da", QByteArray(1, q.key[paper]))
                    || !da->setText(r, "daa", examdata::daaPattern(q.key[paper], q.sm))
                    || !da->setNumber(r, "bf", Fixed::fromInt(q.section)) || !da->setNumber(r, "df", q.df)
                    || !da->setNumber(r, "bdf", q.bdf) || !da->setText(r, "sm", QByteArray(1, q.sm)))
                    return fail(error, da->errorString());
            }
        }
    }
    if (!writeDaf(examdata::dataPath(programDir, QStringLiteral("daf.dbf")), questions, error))
        return false;

    {
        auto csk = dbf::Table::create(examdata::dataPath(programDir, QStringLiteral("csk.dbf")),
                                      examdata::cskFields(), &why);
        // The table holds a single record, and the calls below write to record 1 by number.
        if (!csk || csk->append() != 1)
            return fail(error, why);
        csk->setText(1, "gswj", gswj);
        csk->setNumber(1, "kgts", Fixed::fromInt(n));
        csk->setNumber(1, "kgfs", objective);
        csk->setNumber(1, "zfs", fullScore);
        csk->setNumber(1, "dax", Fixed::fromInt(0));
        // The positions count from 1 and fit the card text built in makeDemoSubject. With kws = 8
        // the exam number takes 1 to 8, the subject mark is at 9 and the three subjective digits
        // are at 10 to 12. Changing one side alone makes the cards unreadable with these
        // parameters.
        csk->setNumber(1, "khq", Fixed::fromInt(1));
        csk->setNumber(1, "kws", Fixed::fromInt(kws));
        csk->setLogical(1, "zgff", true);
        csk->setNumber(1, "zgfq", Fixed::fromInt(kws + 2));
        csk->setNumber(1, "zws", Fixed::fromInt(3));
        csk->setLogical(1, "kmf", true);
        if (!csk->setNumber(1, "kmq", Fixed::fromInt(kws + 1)))
            return fail(error, csk->errorString());
    }
    return true;
}

#ifdef MARKHALL_DEMO_ANSWERKEY
// True means success here, so callers stop on !failed(...). On an error the message is stored and
// the result is false.
bool failed(QString *error, const answerkey::Result &r)
{
    return r.ok() || fail(error, r.message);
}

// The key through the answer-key functions: parameters, score ranges per section, typed answers.
bool writeKeyThroughScreen(const QString &programDir, const QByteArray &gswj, const QList<Question> &questions,
                           const Fixed &fullScore, QString *error)
{
    const int n = int(questions.size());
    if (!failed(error, answerkey::saveExamParameters(programDir, {gswj, n, fullScore})))
        return false;
    // Finds each run of questions with the same section and sets its scores with one call. Since
    // last counts from 1, questions[last] is the question after it. With 20 questions the ranges
    // are 1 to 10, 11 to 15 and 16 to 20.
    for (int first = 1; first <= n;) {
        const Question &q = questions[first - 1];
        int last = first;
        while (last < n && questions[last].section == q.section)
            ++last;
        if (!failed(error, answerkey::setScores(programDir, {first, last, q.df, q.bdf, q.section})))
            return false;
        first = last + 1;
    }
    // The two papers have separately drawn keys, so the answers for both are typed.
    if (!failed(error, answerkey::setSameAnswers(programDir, false)))
        return false;
    // Holds 2n entries, the letters for paper A followed by those for paper B.
    QList<QByteArray> typed;
    for (int paper = 0; paper < 2; ++paper) {
        for (const Question &q : questions)
            typed.append(examdata::optionLetters(q.key[paper], q.sm));
    }
    // The && makes the save run only after the typing succeeded.
    return failed(error, answerkey::typeAnswers(programDir, typed))
           && failed(error, answerkey::saveTypedAnswers(programDir));
}
#endif

} // namespace

// Lists each class once. The sort compares bytes and the codes have no leading zeros, so with
// twelve classes the order is 1, 10, 11, 12, 2 and so on.
QList<QByteArray> demoClasses(const DemoSubject &subject)
{
    QList<QByteArray> out;
    for (const DemoPupil &p : subject.pupils) {
        if (!out.contains(p.bjdm))
            out.append(p.bjdm);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Writes the tables in the order they depend on each other: the key first, then the name list,
// then the results, which are scored from the key's daf table. The subject is collected in a local
// copy and handed over only at the end, so a failure leaves *subject unchanged, though files
// already written stay.
bool makeDemoSubject(const QString &programDir, DemoSubject *subject, QString *error, const DemoOptions &opt)
{
    DemoSubject s;
    s.programDir = programDir;
    s.options = opt;
    // All random choices come from this one generator, so the same seed and options repeat the
    // same draws.
    Random rnd(opt.seed);
    QDir().mkpath(QDir(programDir).filePath(QStringLiteral("data")));

    // Installation files of the build's program folder, when there is one.
    const QString dist = QStringLiteral(MARKHALL_DIST);
    if (QFileInfo::exists(dist + QStringLiteral("/data/mrz.dbf"))) {
        for (const char *sub : {"gsk", "report"}) {
            if (!copyFolder(dist + QLatin1Char('/') + QLatin1String(sub),
                            QDir(programDir).filePath(QLatin1String(sub))))
                return fail(error, QStringLiteral("cannot copy %1").arg(QLatin1String(sub)));
        }
        const QString mrz = examdata::dataPath(programDir, QStringLiteral("mrz.dbf"));
        QFile::remove(mrz);
        if (!QFile::copy(dist + QStringLiteral("/data/mrz.dbf"), mrz))
            return fail(error, QStringLiteral("cannot copy mrz.dbf"));
        // The copy takes over the permissions of its source, which may be read-only, so the owner
        // is given write access.
        QFile(mrz).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    } else {
        QString why;
        auto mrz = dbf::Table::create(examdata::dataPath(programDir, QStringLiteral("mrz.dbf")),
                                      examdata::mrzFields(), &why);
        if (!mrz || mrz->append() == 0 || !mrz->setNumber(1, "dtz", Fixed::fromInt(2)))
            return fail(error, why);
    }

    // The key: section 1 single choice worth 2, section 2 single choice worth 3, section 3
    // multiple choice worth 3 (1 for part of the key). Paper B asks the same in another order
    // of options.
    const int n = opt.questions;
    QList<Question> questions;
    for (int i = 0; i < n; ++i) {
        Question q{};
        // With n = 20, questions 1 to 10 are in section 1, 11 to 15 in section 2 and 16 to 20 in
        // section 3.
        q.section = i < n / 2 ? 1 : (i < n * 3 / 4 ? 2 : 3);
        q.sm = q.section == 3 ? 'M' : 'S';
        q.df = Fixed::fromInt(q.section == 1 ? 2 : 3, 1);
        q.bdf = Fixed::fromInt(q.section == 3 ? 1 : 0, 1);
        // Each paper gets its own draw, so the keys for A and B are independent and may still be
        // equal.
        for (char &k : q.key)
            k = q.sm == 'M' ? kSetCodes[rnd.below(int(sizeof kSetCodes))] : char('A' + rnd.below(4));
        questions.append(q);
    }
    // With 20 questions this is 10 * 2 + 5 * 3 + 5 * 3 = 50, and the 50 subjective points bring
    // the full score to 100.
    Fixed objective = Fixed::fromInt(0, 1);
    for (const Question &q : questions)
        objective += q.df;
    s.objectiveScore = objective.toDouble();
    s.fullScore = s.objectiveScore + 50;
    s.sections = n >= 4 ? 3 : 1;
    // Too few questions do not fill three sections: n = 2 would give sections 1 and 3 with nothing
    // in 2. Only the section number changes here; type and scores stay as chosen above.
    if (n < 4) {
        for (Question &q : questions)
            q.section = 1;
    }

    QString why;
    // Exam numbers: 2026, the class in two digits, the seat.
    const int seatDigits = opt.perClass < 100 ? 2 : 4;
    // Four digits for the year, two for the class and two or four for the seat give a length of 8
    // or 10.
    s.kws = 6 + seatDigits;
    const QByteArray gswj = s.kws == 8 ? "fmt60.dbf" : "fmt100.dbf";
#ifdef MARKHALL_DEMO_ANSWERKEY
    // The key as the Standard Answer screen makes it, when the format file is at hand.
    if (s.kws == 8 && QFileInfo::exists(examdata::gskPath(programDir, QString::fromLatin1(gswj)))) {
        // A failure here ends the whole run; it does not fall back to writing the key directly.
        if (!writeKeyThroughScreen(programDir, gswj, questions, Fixed::fromDouble(s.fullScore, 1), error))
            return false;
        s.keyByAnswerKey = true;
    } else
#endif
    if (!writeKeyDirectly(programDir, gswj, s.kws, questions, objective, Fixed::fromDouble(s.fullScore, 1), error))
        return false;
    {
        // The subjective score is read from the card.
        auto csk = dbf::Table::open(examdata::dataPath(programDir, QStringLiteral("csk.dbf")), &why);
        // Done after the key is written, so the setting applies whichever of the two ways made the
        // table.
        if (!csk || !csk->setLogical(1, "zgf", true))
            return fail(error, csk ? csk->errorString() : why);
    }

    // The name list: classes one after another, each a little stronger than the one before.
    for (int c = 1; c <= opt.classes; ++c) {
        for (int seat = 1; seat <= opt.perClass; ++seat) {
            DemoPupil p;
            // Class 3, seat 7 becomes 20260307, or 2026030007 with four seat digits. Padding does
            // not shorten, so the length matches kws only up to class 99.
            p.kh = "2026" + QByteArray::number(c).rightJustified(2, '0')
                   + QByteArray::number(seat).rightJustified(seatDigits, '0');
            QString name = QString::fromUtf8(kSurnames[rnd.below(20)]) + QString::fromUtf8(kGiven[rnd.below(24)]);
            if (rnd.chance(60))
                name += QString::fromUtf8(kGiven[rnd.below(24)]);
            p.xm = textcodec::toGbk(name);
            p.bjdm = QByteArray::number(c);
            s.pupils.append(p);
        }
    }
    {
        auto xmk = dbf::Table::create(examdata::dataPath(programDir, QStringLiteral("xmk.dbf")),
                                      examdata::xmkFields(), &why);
        if (!xmk)
            return fail(error, why);
        // Each pupil goes into the name list, also those who later get no card.
        for (const DemoPupil &p : s.pupils) {
            const int r = xmk->append();
            if (r == 0 || !xmk->setText(r, "kh", p.kh) || !xmk->setText(r, "xm", p.xm)
                || !xmk->setText(r, "bjdm", p.bjdm))
                return fail(error, xmk->errorString());
        }
    }

    // Which pupils have no card, which have an empty card and which only a subjective score:
    // spread over the classes, from the end of the list.
    QList<char> kind(s.pupils.size(), 'c'); // c card, n none, a absent card, s subjective only
    // With 60 pupils and 5 special ones the stride is 60 / 6 = 10, which marks indexes 59, 49, 39,
    // 29 and 19. The minimum of 1 keeps the position moving when there are more special pupils
    // than places.
    const int stride =
        int(std::max<qsizetype>(1, s.pupils.size() / std::max(1, opt.withoutCard + opt.absentCards + opt.subjectiveOnly + 1)));
    int at = int(s.pupils.size()) - 1;
    // The position is captured by reference, so each call goes on where the last one stopped and
    // no pupil is marked twice. When the list runs out, the remaining marks are dropped.
    auto mark = [&](char k, int count) {
        for (int i = 0; i < count && at >= 0; ++i, at -= stride)
            kind[at] = k;
    };
    mark('n', opt.withoutCard);
    mark('a', opt.absentCards);
    mark('s', opt.subjectiveOnly);

    const int width = 60 > n ? 60 : n; // the format reads 60 answers; the key uses the first n
    QList<dbf::Field> cjLayout = examdata::cjFields(n, s.sections);
    // These columns exist only with this option, so the scoring loop tests it again before writing
    // to them.
    if (opt.questionScores) {
        for (int j = 1; j <= n; ++j)
            cjLayout.append(examdata::cjQuestionField(j));
    }
    auto cj = dbf::Table::create(examdata::dataPath(programDir, QStringLiteral("cj.dbf")), cjLayout, &why);
    if (!cj)
        return fail(error, why);
    auto daf = dbf::Table::open(examdata::dataPath(programDir, QStringLiteral("daf.dbf")), &why);
    if (!daf)
        return fail(error, why);
    const Fixed zero = Fixed::fromInt(0, 1);
    for (int i = 0; i < s.pupils.size(); ++i) {
        const DemoPupil &p = s.pupils[i];
        // These pupils get neither a card nor a result record, so a record number in cj is not the
        // pupil's index plus 1.
        if (kind[i] == 'n') {
            s.noCard.append(p.kh);
            continue;
        }
        const int r = cj->append();
        if (r == 0)
            return fail(error, cj->errorString());
        cj->setText(r, "kh", p.kh);
        cj->setText(r, "bjdm", p.bjdm);
        cj->setText(r, "xm", p.xm);
        if (kind[i] == 's') {
            // Entered by hand: no card data, the total is the subjective score.
            const Fixed zgf = Fixed::fromInt(20 + rnd.below(25), 1);
            cj->setNumber(r, "kgf", zero);
            cj->setNumber(r, "zgf", zgf);
            cj->setNumber(r, "zcj", zgf);
            cj->setNumber(r, "bjmc", Fixed::fromInt(0));
            cj->setNumber(r, "njmc", Fixed::fromInt(0));
            for (int k = 1; k <= s.sections; ++k)
                cj->setNumber(r, "bf" + QByteArray::number(k), zero);
            continue;
        }
        const bool paperA = rnd.chance(60);
        const int cls = p.bjdm.toInt();
        // Class 1 ranges from 30 to 69 and each further class lies 5 higher. The limits leave even
        // the best and the worst some chance of the other result.
        const int ability = std::clamp(45 + cls * 5 + rnd.below(40) - 20, 5, 98);
        QByteArray answers(width, '.');
        // -1 stands for no subjective mark. An absent pupil's card keeps it and the row of dots,
        // but still gets a card and a record.
        int subjective = -1;
        if (kind[i] != 'a') {
            for (int j = 0; j < n; ++j)
                answers[j] = answerFor(rnd, questions[j], questions[j].key[paperA ? 0 : 1], ability);
            // One card in ten has no subjective mark. The others get about half the ability, give
            // or take 7, within the 50 points that fullScore allows for.
            if (!rnd.chance(10))
                subjective = std::clamp(ability / 2 + rnd.below(15) - 7, 0, 50);
        }
        // A score of 7 becomes 007, and a missing one three dots, so the answers start at the same
        // position on each card.
        const QByteArray sub = subjective < 0 ? QByteArray("...") : QByteArray::number(subjective).rightJustified(3, '0');
        const QByteArray fieldData = p.kh + "1" + sub + answers;
        s.cards.append(QString::fromLatin1(QByteArray(1, paperA ? 'A' : 'B') + fieldData));

        // Scoring as the Card Reading screen does it: every code looked up in daf.
        cj->setText(r, "da", examdata::cjAnswers(paperA ? 'A' : 'B', answers.left(n)));
        QList<Fixed> sections(s.sections, zero);
        Fixed kgf = zero;
        for (int j = 0; j < n; ++j) {
            const Question &q = questions[j];
            Fixed score = zero;
            // An answer without a column in daf gives an empty name and scores zero. Partial
            // scores need no special case, since writeDaf has already put them in the columns.
            const QByteArray field = examdata::dafField(answers[j], q.sm);
            if (!field.isEmpty())
                score = daf->numberOr0(examdata::keyRecord(j + 1, paperA, n), field).rescaled(1);
            kgf += score;
            sections[q.section - 1] += score;
            if (opt.questionScores)
                cj->setNumber(r, "T" + QByteArray::number(j + 1), score);
        }
        // The table stores a missing mark as 0; only the card text keeps the difference between
        // missing and zero.
        const Fixed zgf = Fixed::fromInt(std::max(0, subjective), 1);
        cj->setNumber(r, "kgf", kgf);
        cj->setNumber(r, "zgf", zgf);
        cj->setNumber(r, "zcj", kgf + zgf);
        cj->setNumber(r, "bjmc", Fixed::fromInt(0));
        cj->setNumber(r, "njmc", Fixed::fromInt(0));
        for (int k = 1; k <= s.sections; ++k) {
            if (!cj->setNumber(r, "bf" + QByteArray::number(k), sections[k - 1]))
                return fail(error, cj->errorString());
        }
    }
    // Callers that only need the files may pass null.
    if (subject)
        *subject = std::move(s);
    return true;
}

bool writeDemoDeck(const DemoSubject &subject, const QString &path, QString *error)
{
    QByteArray text = "# The demo subject's cards: paper letter, exam number, subject mark, three\n"
                      "# subjective-score digits, the answers (see simulator/README.md).\n";
    // The first character is the paper letter and the deck wants a space after it, so A20260101...
    // becomes A 20260101... on its own line.
    for (const QString &card : subject.cards)
        text += card.left(1).toLatin1() + ' ' + card.mid(1).toLatin1() + '\n';
    QFile f(path);
    // An existing deck is replaced, and a write that takes fewer bytes than the text counts as a
    // failure.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace testsupport
