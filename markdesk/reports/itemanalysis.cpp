// Item analysis: classical test statistics over the scored cards, one pass per key.
#include "reports/itemanalysis.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/formatfile.h"
#include "data/tables.h"
#include "dbf/table.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace reports {

// Turns scored card records into item statistics in two stages. loadItems reads the tables, sets
// up one pass per answer key and adds each marked record to it as a row; analyseItems then works
// on one pass with no access to the tables. Within a pass, scores, choices and unreadable are flat
// arrays, candidates by questions, that share one index, so a row must bring exactly one value per
// question to each of the three. analyseItems needs the candidates' totals first, because the
// groups, the correlations and the reliability are all built on them.
void ItemInput::addCandidate(const QList<double> &rowScores, const QList<uint16_t> &rowChoices,
                             const QList<uint8_t> &rowUnreadable)
{
    scores.append(rowScores);
    choices.append(rowChoices);
    unreadable.append(rowUnreadable);
}

namespace {

// Bit 0 stands for A, so "ABD" gives 1 + 2 + 8 = 11. Letters outside A to O are dropped, which
// keeps the shift within 16 bits.
uint16_t maskOf(const QByteArray &letters)
{
    uint16_t mask = 0;
    for (char c : letters)
        if (c >= 'A' && c <= 'O')
            mask |= uint16_t(1u << (c - 'A'));
    return mask;
}

// A bin width of 1, 2 or 5 times a power of ten that gives about ten bins.
double binWidthFor(double maxTotal)
{
    // Also keeps a zero total away from the logarithm below.
    if (maxTotal <= 10)
        return 1;
    const double raw = maxTotal / 10;
    // For a maximum of 120, raw is 12 and power is 10; 1 x 10 is too small, so the width becomes 2
    // x 10 = 20.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

bool nearlyZero(double v) { return std::fabs(v) < 1e-12; }

} // namespace

// Makes one run over the candidates for totals and groups, then one run per question that gathers
// sums and turns them into figures. Figures that cannot be computed stay empty optionals instead
// of becoming zero.
PaperResult analyseItems(const ItemInput &in)
{
    PaperResult out;
    out.paper = in.paper;
    const int n = in.candidates();
    const int k = in.questions;
    out.candidates = n;
    for (int j = 0; j < k; ++j)
        out.maxTotal += in.fullScore.value(j);
    out.binWidth = binWidthFor(out.maxTotal);
    // The extra bin takes the top total: a maximum of 100 with width 10 gives 11 bins, the last
    // for 100 itself.
    out.histogram = QList<int>(int(std::floor(out.maxTotal / out.binWidth)) + 1, 0);
    // Without questions the result keeps one empty bin and no items.
    if (k == 0)
        return out;

    QList<double> totals(n, 0);
    for (int i = 0; i < n; ++i) {
        // The index is widened before the multiplication so that a large pass cannot overflow int.
        const double *row = in.scores.constData() + qsizetype(i) * k;
        totals[i] = std::accumulate(row, row + k, 0.0);
    }
    for (double t : totals) {
        // The small addend keeps a total that summed to just under 30 in the bin that starts at
        // 30. The clamp puts totals outside the expected range into the first or last bin instead
        // of outside the list.
        const int bin = std::clamp(int(std::floor(t / out.binWidth + 1e-9)), 0, int(out.histogram.size()) - 1);
        ++out.histogram[bin];
    }
    double sumT = 0;
    for (double t : totals)
        sumT += t;
    out.mean = n ? sumT / n : 0;
    double varT = 0;
    for (double t : totals)
        varT += (t - out.mean) * (t - out.mean);
    // Divides by n, not n - 1, as the question variances below do; the reliability sets one
    // against the other, so both must use the same divisor.
    varT = n ? varT / n : 0;
    out.sd = std::sqrt(varT);

    // Upper and lower groups: the best and the worst 27 % by total, ties kept in record order.
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return totals[a] > totals[b]; });
    // Ten candidates give 2.7, rounded to groups of 3. Two groups of this size never exceed n, so
    // nobody lands in both; with fewer than two candidates there are no groups.
    const int g = n >= 2 ? std::max(1, int(std::lround(0.27 * n))) : 0;
    out.groupSize = g;
    QList<uint8_t> group(n, 0); // 1 upper, 2 lower
    for (int r = 0; r < g; ++r) {
        group[order[r]] = 1;
        group[order[n - 1 - r]] = 2;
    }

    double sumItemVar = 0;
    // Stays true until some score lies strictly between zero and the full score.
    bool dichotomous = true;
    for (int j = 0; j < k; ++j) {
        ItemResult item;
        item.question = j + 1;
        item.fullScore = in.fullScore.value(j);
        item.key = in.key.value(j);
        const uint16_t keyMask = maskOf(item.key);
        const QByteArray letters = in.options.value(j);

        double sx = 0, sxx = 0, sxt = 0, upperSum = 0, lowerSum = 0;
        int full = 0, blank = 0;
        // Both lists run parallel to letters, one counter per offered option.
        QList<int> count(letters.size(), 0), upper(letters.size(), 0);
        for (int i = 0; i < n; ++i) {
            const qsizetype at = qsizetype(i) * k + j;
            const double x = in.scores[at];
            sx += x;
            sxx += x * x;
            sxt += x * totals[i];
            // The tolerance lets a score that differs only by rounding count as full. A question
            // worth nothing never counts as full, and so gets no discrimination figures.
            if (item.fullScore > 0 && x >= item.fullScore - 1e-9)
                ++full;
            if (x > 1e-9 && x < item.fullScore - 1e-9)
                dichotomous = false;
            if (group[i] == 1)
                upperSum += x;
            else if (group[i] == 2)
                lowerSum += x;
            const uint16_t mask = in.choices[at];
            // An unreadable mark has no option bits either, but the candidate did mark something,
            // so it is not counted as blank.
            if (mask == 0 && !in.unreadable[at])
                ++blank;
            // Needs the exact set of options: with key ABD, a card marked AB does not count.
            if (group[i] == 1 && keyMask && mask == keyMask)
                ++item.upperKey;
            for (int o = 0; o < letters.size(); ++o) {
                // The letters must lie between A and O for this shift; loadItems filters them. A
                // card marked A and C counts for both options, so the shares of one question can
                // add up to more than 1.
                if (mask & (1u << (letters[o] - 'A'))) {
                    ++count[o];
                    if (group[i] == 1)
                        ++upper[o];
                }
            }
        }
        const double mean = n ? sx / n : 0;
        const double varX = n ? sxx / n - mean * mean : 0;
        const double covXT = n ? sxt / n - mean * out.mean : 0;
        // The mean of squares less the squared mean can come out slightly below zero by rounding,
        // hence the floor at zero.
        sumItemVar += std::max(0.0, varX);
        item.p = item.fullScore > 0 ? mean / item.fullScore : 0;
        item.blankShare = n ? double(blank) / n : 0;
        for (int o = 0; o < letters.size(); ++o) {
            OptionShare share;
            share.letter = letters[o];
            share.share = n ? double(count[o]) / n : 0;
            share.upper = upper[o];
            share.inKey = keyMask & (1u << (letters[o] - 'A'));
            item.options.append(share);
        }

        // A question everybody or nobody got right separates no one.
        const bool separates = n >= 2 && item.fullScore > 0 && full != 0 && full != n;
        // With groups of 3, a 2-point question and sums of 6 and 2, d is (6 - 2) / 3 / 2 = 0.67.
        if (separates && g > 0)
            item.d = (upperSum - lowerSum) / g / item.fullScore;
        // Takes the question out of the total before correlating, since it would otherwise
        // correlate with itself: cov(x, T - x) = cov(x, T) - var(x), and var(T - x) = var(T) - 2
        // cov(x, T) + var(x).
        const double covRest = covXT - varX;
        const double varRest = varT - 2 * covXT + varX;
        // Both variances must be clearly above zero, as their product is the divisor under the
        // root.
        if (separates && !nearlyZero(varX) && varRest > 1e-12)
            item.rpb = covRest / std::sqrt(varX * varRest);

        // An empty d or rpb raises no flag, and a d of exactly 0.2 passes.
        if (item.d && *item.d < kLowDiscrimination)
            item.reasons << QStringLiteral("区分度低");
        if (item.rpb && *item.rpb < 0)
            item.reasons << QStringLiteral("相关为负");
        // Without a key no option can be called wrong, and without candidates every option would
        // be reported as chosen by nobody.
        if (keyMask && n > 0) {
            for (const OptionShare &s : std::as_const(item.options)) {
                if (s.inKey)
                    continue;
                if (s.share == 0)
                    item.reasons << QStringLiteral("%1无人选").arg(QLatin1Char(s.letter));
                else if (s.upper > item.upperKey)
                    item.reasons << QStringLiteral("%1高分组多选").arg(QLatin1Char(s.letter));
            }
        }
        item.flagged = !item.reasons.isEmpty();
        out.items.append(item);
    }

    // Equal full scores and scores of all or nothing make alpha the KR-20 of the paper.
    for (int j = 1; j < k && dichotomous; ++j)
        dichotomous = std::fabs(in.fullScore[j] - in.fullScore[0]) < 1e-9;
    out.kr20 = dichotomous;
    // Alpha needs two questions and some spread in the totals. With k = 2, question variances
    // summing to 0.5 and a total variance of 0.75, it is 2 x (1 - 0.667) = 0.67. It can be
    // negative, when the question variances add up to more than the variance of the totals.
    if (k >= 2 && n >= 2 && varT > 1e-12) {
        out.reliability = double(k) / (k - 1) * (1 - sumItemVar / varT);
        out.sem = out.sd * std::sqrt(std::max(0.0, 1 - *out.reliability));
    }
    return out;
}

namespace {

char firstOr(const QByteArray &text, char fallback) { return text.isEmpty() ? fallback : text[0]; }

// The option letters of every question of one paper's block of the card format: the answer
// fields follow the prefix of exam number, subject mark and subjective score.
QList<QByteArray> formatOptions(const QList<QByteArray> &lines, char paper, int prefixWidth, int questions)
{
    QList<QByteArray> out;
    bool inBlock = false, seenBlock = false;
    // Counts answer fields from the start of the block, the prefix fields included.
    int position = 0;
    for (const QByteArray &line : lines) {
        // A line starting with "T " opens the block of the paper named in its third character; the
        // next such line ends the wanted block.
        if (line.startsWith("T ")) {
            if (inBlock)
                break;
            inBlock = line.size() > 2 && line[2] == paper;
            seenBlock = seenBlock || inBlock;
            position = 0;
            continue;
        }
        if (!inBlock || !line.startsWith("F"))
            continue;
        const auto type = examdata::twoDigits(line, 14);
        const auto count = examdata::twoDigits(line, 17);
        if (!type || !count)
            continue;
        const QByteArray letters = examdata::singleMarkLetters(lines, *type);
        // One format line can describe several fields with the same options. With a prefix of 12,
        // positions 0 to 11 are passed over and position 12 becomes question 1.
        for (int c = 0; c < *count; ++c, ++position)
            if (position >= prefixWidth && out.size() < questions)
                out.append(letters);
    }
    // A paper without a block of its own uses the block of paper A. The test on 'A' ends the
    // recursion after one step.
    if (!seenBlock && paper != 'A')
        return formatOptions(lines, 'A', prefixWidth, questions);
    return out;
}

QByteArray lettersUpTo(char last)
{
    QByteArray out;
    for (char c = 'A'; c <= last; ++c)
        out.append(c);
    return out;
}

} // namespace

// Every failure sets load.error and returns before a pass is added, so passes is empty whenever
// error is set. The checks run from settings to key to scores, and the message names the first
// step still to be done.
ItemLoad loadItems(const QString &programDir, const QByteArray &classCode)
{
    ItemLoad load;
    QString error;
    const QString cskPath = examdata::dataPath(programDir, QStringLiteral("csk.dbf"));
    const QString daPath = examdata::dataPath(programDir, QStringLiteral("da.dbf"));
    const QString cjPath = examdata::dataPath(programDir, QStringLiteral("cj.dbf"));
    if (!QFile::exists(cskPath)) {
        load.error = QStringLiteral("请先做阅卷参数设置");
        return load;
    }
    if (!QFile::exists(daPath)) {
        load.error = QStringLiteral("请先做标准答案设置");
        return load;
    }
    if (!QFile::exists(cjPath)) {
        load.error = QStringLiteral("成绩库不存在");
        return load;
    }
    auto csk = dbf::Table::open(cskPath, &error);
    // Each table is opened only if the one before it was, so testing cj covers all three and error
    // keeps the text of the first failure.
    auto da = csk ? dbf::Table::open(daPath, &error) : nullptr;
    auto cj = da ? dbf::Table::open(cjPath, &error) : nullptr;
    if (!cj) {
        load.error = QStringLiteral("数据表无法打开：%1").arg(error);
        return load;
    }
    const int questions = csk->recordCount() ? int(csk->numberOr0(1, "kgts").toDouble()) : 0;
    // The key table holds a record per question for each of the two papers, hence twice the number
    // of questions.
    if (questions <= 0 || da->recordCount() < 2 * questions) {
        load.error = QStringLiteral("请先做标准答案设置");
        return load;
    }
    QList<int> scoreField(questions);
    for (int j = 0; j < questions; ++j) {
        // The columns T1, T2 and so on are looked up once here; a missing one means the cards are
        // not scored yet.
        scoreField[j] = cj->fieldIndex(QByteArray("T") + QByteArray::number(j + 1));
        if (scoreField[j] < 0) {
            load.error = QStringLiteral("成绩库尚未判分，请先判分再做试题分析");
            return load;
        }
    }
    const bool merged = int(csk->numberOr0(1, "dax").toDouble()) == 1;
    const examdata::CardLayout layout = examdata::cardLayoutFromCsk(*csk);
    QList<QByteArray> lines;
    const QByteArray gswj = csk->text(1, "gswj").trimmed();
    if (!gswj.isEmpty()) {
        // If the format cannot be opened, lines stays empty and the options are worked out from
        // the marks and the key at the end.
        if (auto format = dbf::Table::open(examdata::gskPath(programDir, QString::fromLatin1(gswj))))
            lines = examdata::formatLines(*format);
    }

    ItemInput passA, passB;
    passA.paper = merged ? "AB" : "A";
    passB.paper = "B";
    // Both passes are always set up. When the papers are merged, passB receives no candidates and
    // is dropped at the end.
    for (ItemInput *pass : {&passA, &passB}) {
        const bool paperA = pass != &passB;
        pass->questions = questions;
        const QList<QByteArray> fromFormat =
            formatOptions(lines, paperA ? 'A' : 'B', layout.prefixWidth(), questions);
        for (int j = 1; j <= questions; ++j) {
            const int rec = examdata::keyRecord(j, paperA, questions);
            const char sm = firstOr(da->text(rec, "sm"), 'S');
            pass->fullScore.append(da->numberOr0(rec, "df").toDouble());
            pass->key.append(examdata::optionLetters(firstOr(da->text(rec, "da"), '.'), sm));
            QByteArray letters;
            for (char c : fromFormat.value(j - 1))
                if (c >= 'A' && c <= 'O')
                    letters.append(c);
            pass->options.append(letters);
        }
    }

    // Question kinds and the options each code stands for, looked up once instead of per card.
    QByteArray sm(2 * questions + 1, 'S');
    for (int rec = 1; rec <= 2 * questions; ++rec)
        sm[rec] = firstOr(da->text(rec, "sm"), 'S');
    // First index 1 for kind 'M' and 0 for the others, second index the 7-bit answer code. codeTop
    // stays 0 for a code that stands for no letter, so it never raises the maximum.
    uint16_t codeMask[2][128] = {};
    char codeTop[2][128] = {};
    for (int kind = 0; kind < 2; ++kind) {
        for (int c = 0; c < 128; ++c) {
            const QByteArray letters = examdata::optionLetters(char(c), kind ? 'M' : 'S');
            codeMask[kind][c] = maskOf(letters);
            for (char l : letters)
                codeTop[kind][c] = std::max(codeTop[kind][c], l);
        }
    }

    const QByteArray wanted = classCode.trimmed();
    const int daField = cj->fieldIndex("da");
    // The first half belongs to passA, the second to passB.
    QList<char> highest(2 * questions, 'D');
    for (int r = 1; r <= cj->recordCount(); ++r) {
        if (cj->isDeleted(r))
            continue;
        if (!wanted.isEmpty() && cj->text(r, "bjdm").trimmed() != wanted)
            continue;
        const QByteArray answers = cj->text(r, daField);
        bool marked = false;
        // One mark is enough; a record without any counts as absent and stays out of the
        // statistics.
        for (int j = 1; j <= questions && !marked; ++j)
            marked = examdata::cjAnswerCode(answers, j) != examdata::kNoMark;
        if (!marked) {
            ++load.absent;
            continue;
        }
        // The answer text starts with the paper letter. Merged papers share passA, but the kind of
        // question is still looked up in the record of the candidate's own paper.
        const bool paperA = answers.startsWith('A');
        ItemInput &pass = (paperA || merged) ? passA : passB;
        QList<double> rowScores(questions);
        QList<uint16_t> rowChoices(questions);
        QList<uint8_t> rowUnreadable(questions);
        for (int j = 1; j <= questions; ++j) {
            // Masked to 7 bits to stay inside the tables of 128 entries.
            const uint8_t code = uint8_t(examdata::cjAnswerCode(answers, j)) & 0x7F;
            const int kind = sm[examdata::keyRecord(j, paperA, questions)] == 'M' ? 1 : 0;
            // An empty score counts as zero.
            rowScores[j - 1] = cj->number(r, scoreField[j - 1]).value_or(textcodec::Fixed{}).toDouble();
            rowChoices[j - 1] = codeMask[kind][code];
            rowUnreadable[j - 1] = code == examdata::kErrorMark;
            char &top = highest[(&pass == &passA ? 0 : questions) + j - 1];
            top = std::max(top, codeTop[kind][code]);
        }
        pass.addCandidate(rowScores, rowChoices, rowUnreadable);
    }
    // Where the format says nothing, the card offers at least A to D and every letter in use.
    for (ItemInput *pass : {&passA, &passB}) {
        const int base = pass == &passA ? 0 : questions;
        for (int j = 0; j < questions; ++j) {
            if (!pass->options[j].isEmpty())
                continue;
            // With key E and no mark beyond D, the options become A to E.
            char top = highest[base + j];
            for (char c : pass->key[j])
                top = std::max(top, c);
            pass->options[j] = lettersUpTo(top);
        }
    }
    if (passA.candidates())
        load.passes.append(passA);
    if (passB.candidates())
        load.passes.append(passB);
    if (load.passes.isEmpty())
        load.error = QStringLiteral("数据库中无数据");
    return load;
}

} // namespace reports
