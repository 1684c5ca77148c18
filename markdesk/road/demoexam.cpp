// The demo examination: pupils, key, cards and hand-marked scores from one seed.
#include "road/demoexam.h"

#include "data/answercodes.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace road {

namespace {

// Builds a made-up examination from one random seed and answers questions about it. makeDemoExam
// draws both keys first, then the pupils with their answers and hand-marked scores, and last picks
// the absentees and the reader mishaps by index. The const methods only read that result: deck
// turns it into reader lines, questionScore works out what an answer should earn, and the lookups
// by exam number and the rows for import use the same pupils. The draws come from one generator in
// a fixed order, so adding or dropping one changes everything drawn after it.
const QString kSurnames = QStringLiteral("王李张刘陈杨赵黄周吴徐孙胡朱高林何郭马罗梁宋郑谢韩唐冯于董萧程曹袁邓许傅沈曾彭吕");
const QString kGiven = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞宇浩然欣怡子涵梓轩思雨");

// The letters of a set code as the demo chose them; the code for the card is the one the
// format's code set gives those letters.
QByteArray codeFor(const QByteArray &letters)
{
    // A blank still takes one character, since answers are looked up by position; one letter
    // stands for itself and only larger sets get a code.
    if (letters.isEmpty())
        return ".";
    if (letters.size() == 1)
        return letters;
    return QByteArray(1, examdata::codeForOptions(letters));
}

QByteArray randomSet(std::mt19937 &rng, int minSize)
{
    // Draws again until the set has at least minSize letters, so minSize must not exceed four.
    // Letters are added in the order A to D, which lets two sets be compared as plain byte arrays.
    for (;;) {
        QByteArray set;
        for (char c : QByteArray("ABCD"))
            if (std::uniform_int_distribution<int>(0, 1)(rng))
                set += c;
        if (set.size() >= minSize)
            return set;
    }
}

bool strictSubset(const QByteArray &part, const QByteArray &whole)
{
    if (part.isEmpty() || part.size() >= whole.size())
        return false;
    return std::all_of(part.begin(), part.end(), [&](char c) { return whole.contains(c); });
}

} // namespace

DemoExam makeDemoExam(int pupils, int classes, unsigned seed, bool twists)
{
    DemoExam exam;
    exam.seed = seed;
    exam.classes = classes;
    // Fifty questions at 2 points and ten at 3 make 130, and the 20 of subjectiveMax bring that to
    // the total of 150.
    exam.ranges = {{1, 30, 2, 0, 1}, {31, 50, 2, 0, 2}, {51, 60, 3, 1, 3}};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);

    // The keys: single answers, then sets of two to four options.
    QList<QByteArray> keyLetters[2];
    for (int p = 0; p < 2; ++p) {
        QByteArray &key = p == 0 ? exam.keyA : exam.keyB;
        for (int q = 1; q <= kQuestions; ++q) {
            // From question 51 on a key has at least two letters; the partial answers below divide
            // by the key's size less one and rely on it.
            const QByteArray letters = q <= 50 ? QByteArray(1, "ABCD"[rng() % 4]) : randomSet(rng, 2);
            keyLetters[p].append(letters);
            key += codeFor(letters);
        }
    }

    const int perClass = (pupils + classes - 1) / classes;
    for (int i = 0; i < pupils; ++i) {
        DemoPupil pupil;
        const int klass = i / perClass + 1;
        const int seat = i % perClass + 1;
        pupil.bjdm = QByteArray::number(klass);
        const QByteArray k = QByteArray::number(klass).rightJustified(2, '0');
        pupil.kh = "2027" + k + QByteArray::number(seat).rightJustified(2, '0');
        // Either form keeps eight digits: with 50 to a class, seat 7 of class 3 is 20270307; with
        // 120 to a class, seat 120 of class 3 is 27030120.
        if (perClass > 99) // large years: class and seat share the last four digits
            pupil.kh = "27" + QByteArray::number(klass).rightJustified(2, '0') +
                       QByteArray::number(seat).rightJustified(4, '0');
        pupil.name = kSurnames.at(int(rng() % kSurnames.size()));
        const int given = unit(rng) < 0.6 ? 2 : 1;
        for (int g = 0; g < given; ++g)
            pupil.name += kGiven.at(int(rng() % kGiven.size()));
        pupil.paper = unit(rng) < 0.5 ? 'A' : 'B';
        const double ability = 0.35 + 0.6 * unit(rng);
        for (int q = 1; q <= kQuestions; ++q) {
            const QByteArray &key = keyLetters[pupil.paper == 'A' ? 0 : 1][q - 1];
            QByteArray letters;
            const double r = unit(rng);
            // Three in a hundred are blank; otherwise the key is chosen with the chance that
            // ability gives. Half of the misses on sets keep the first letters of the key, so ACD
            // becomes A or AC and earns the partial score. The last branch redraws until the
            // answer differs from the key.
            if (r < 0.03)
                letters.clear(); // left blank
            else if (unit(rng) < ability)
                letters = key;
            else if (q > 50 && unit(rng) < 0.5)
                letters = key.left(1 + int(rng() % (key.size() - 1))); // some options only
            else
                for (letters = key; letters == key;)
                    letters = q <= 50 ? QByteArray(1, "ABCD"[rng() % 4]) : randomSet(rng, 1);
            pupil.answers += codeFor(letters);
        }
        const double marked = std::clamp(ability * exam.subjectiveMax * (0.8 + 0.3 * unit(rng)), 0.0,
                                         exam.subjectiveMax);
        // Doubling before rounding gives steps of half a point: 13.3 becomes 26.6, then 27, then
        // 13.5.
        pupil.subjective = std::round(marked * 2) / 2;
        exam.pupils.append(pupil);
    }
    // A few pupils missed the examination.
    for (int i = 7; i < pupils; i += pupils / 5 + 3)
        exam.pupils[i].hasCard = false;

    if (twists && pupils >= 60) {
        // Moves on to the next pupil with a card. From 60 pupils up the absentees are at least 15
        // apart, so this is one step at most.
        auto carded = [&](int from) {
            while (!exam.pupils[from].hasCard)
                ++from;
            return from;
        };
        // With 300 pupils these are 3, 100, 150, 155, 200, 291 and 130. g lies before d, so its
        // number has gone through already when d's card repeats it.
        const int a = carded(3), b = carded(pupils / 3), c = carded(pupils / 2), d = carded(pupils / 2 + 5),
                  e = carded(2 * pupils / 3), f = carded(pupils - 9), g = carded(pupils / 2 - 20);
        // The change is made to a copy, so the pupil keeps the true number that correctionFor
        // gives back: 20270104 is shown as 2027.104.
        QByteArray misread = exam.pupils[a].kh;
        misread[4] = '.';
        exam.twists.append({DemoTwist::Misread, a, misread});
        QByteArray several = exam.pupils[b].kh;
        several[6] = '>';
        exam.twists.append({DemoTwist::Misread, b, several});
        exam.twists.append({DemoTwist::RefedCard, c, exam.pupils[c].kh});
        // Pupil d marked the number of pupil g, whose card came first.
        exam.twists.append({DemoTwist::WrongNumber, d, exam.pupils[g].kh});
        exam.twists.append({DemoTwist::Double, e, exam.pupils[e].kh});
        exam.twists.append({DemoTwist::Jam, f, exam.pupils[f].kh});
    }
    return exam;
}

QByteArray DemoExam::deck() const
{
    QByteArray out = "# The demo examination: two key cards, then the answer cards of the year.\n"
                     "serial DEMO2027\nversion 1.00\nfeed-ms 20\n";
    auto card = [](char paper, const QByteArray &kh, const QByteArray &answers) {
        return QByteArray(1, paper) + ' ' + kh + "1000" + answers;
    };
    out += card('A', "00000000", keyA) + "\n";
    out += card('B', "00000000", keyB) + "\n";
    for (int i = 0; i < pupils.size(); ++i) {
        const DemoPupil &p = pupils[i];
        if (!p.hasCard)
            continue;
        QByteArray marked = p.kh;
        QByteArray before, after;
        for (const DemoTwist &t : twists) {
            if (t.pupil != i)
                continue;
            // A repeated card goes after the pupil's own, while the double feed and the jam go
            // before it, so that the card proper still follows them.
            switch (t.kind) {
            case DemoTwist::Misread:
            case DemoTwist::WrongNumber:
                marked = t.marked;
                break;
            case DemoTwist::RefedCard:
                after += card(p.paper, p.kh, p.answers) + "\n";
                break;
            case DemoTwist::Double:
                before += card(p.paper, p.kh, p.answers) + "  double\n";
                break;
            case DemoTwist::Jam:
                before += QByteArray(1, p.paper) + " -  jam\n";
                break;
            }
        }
        out += before + card(p.paper, marked, p.answers) + "\n" + after;
    }
    return out;
}

double DemoExam::questionScore(const DemoPupil &pupil, int question) const
{
    const QByteArray &key = pupil.paper == 'A' ? keyA : keyB;
    const char given = pupil.answers.at(question - 1);
    const char wanted = key.at(question - 1);
    for (const ScoreRange &r : ranges) {
        if (question < r.first || question > r.last)
            continue;
        if (given == '.')
            return 0;
        if (given == wanted)
            return r.full;
        if (r.partial > 0) {
            // The letters behind the codes, as the demo chose them.
            auto letters = [](char code) {
                // codeFor leaves single letters as they are, so only the other codes need
                // decoding. For the key ABD the answer AB earns 1, AC nothing and ABD 3.
                if (code >= 'A' && code <= 'D')
                    return QByteArray(1, code);
                return examdata::optionLetters(code, 'M');
            };
            if (strictSubset(letters(given), letters(wanted)))
                return r.partial;
        }
        return 0;
    }
    return 0;
}

double DemoExam::objectiveScore(const DemoPupil &pupil) const
{
    double sum = 0;
    for (int q = 1; q <= kQuestions; ++q)
        sum += questionScore(pupil, q);
    return sum;
}

QByteArray DemoExam::correctionFor(const QByteArray &marked) const
{
    // For a wrong number the marked value is another pupil's real number: with 300 pupils in 6
    // classes, 20270331 gives 20270406.
    for (const DemoTwist &t : twists)
        if ((t.kind == DemoTwist::Misread || t.kind == DemoTwist::WrongNumber) && t.marked == marked)
            return pupils[t.pupil].kh;
    return {};
}

bool DemoExam::isRefed(const QByteArray &kh) const
{
    return std::any_of(twists.begin(), twists.end(), [&](const DemoTwist &t) {
        return t.kind == DemoTwist::RefedCard && pupils[t.pupil].kh == kh;
    });
}

bool DemoExam::isWrongNumber(const QByteArray &kh) const
{
    return std::any_of(twists.begin(), twists.end(),
                       [&](const DemoTwist &t) { return t.kind == DemoTwist::WrongNumber && t.marked == kh; });
}

QByteArray DemoExam::nameListCsv() const
{
    QByteArray out = QStringLiteral("考号,姓名,班级代码\n").toUtf8();
    for (const DemoPupil &p : pupils)
        out += p.kh + ',' + p.name.toUtf8() + ',' + p.bjdm + '\n';
    return out;
}

QList<QStringList> DemoExam::subjectiveRows() const
{
    QList<QStringList> rows;
    // Absentees are in the name list but have no row here.
    for (const DemoPupil &p : pupils)
        if (p.hasCard)
            rows.append({QString::fromLatin1(p.kh), QString::fromLatin1(p.bjdm), QString::number(p.subjective, 'f', 1)});
    return rows;
}

} // namespace road
