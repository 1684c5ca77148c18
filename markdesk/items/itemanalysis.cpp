// Item analysis: classical test statistics over the scored cards, one pass per key.
#include "items/itemanalysis.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/examsetup.h"
#include "data/formatfile.h"
#include "data/tables.h"
#include "dbf/table.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

namespace items {

void ItemInput::reserve(int questionCount, int n)
{
    questions = questionCount;
    scores.assign(questionCount, {});
    marks.assign(questionCount, {});
    for (int j = 0; j < questionCount; ++j) {
        scores[j].reserve(n);
        marks[j].reserve(n);
    }
}

void ItemInput::addCandidate(const QList<double> &rowScores, const QList<uint16_t> &rowChoices,
                             const QList<uint8_t> &rowUnreadable)
{
    if (int(scores.size()) != questions) {
        scores.resize(questions);
        marks.resize(questions);
    }
    for (int j = 0; j < questions; ++j) {
        scores[j].push_back(int16_t(std::lround(rowScores.value(j) * 10)));
        marks[j].push_back(uint16_t(rowChoices.value(j) | (rowUnreadable.value(j) ? kErrorBit : 0)));
    }
}

int Bins::binOf(int64_t t) const
{
    const int64_t b = perPoint ? t / 10 : (maxTenths > 0 ? t * count / maxTenths : 0);
    return int(std::clamp<int64_t>(b, 0, count - 1));
}

Bins binsFor(double maxTotal)
{
    Bins b;
    b.maxTenths = std::max<int64_t>(0, std::llround(maxTotal * 10));
    if (b.maxTenths <= 200 && b.maxTenths % 10 == 0) {
        b.perPoint = true;
        b.count = int(b.maxTenths / 10) + 1;
        return b;
    }
    // A round width that divides the full mark into 8 to 20 bins, nearest to ten of them.
    int64_t best = 0;
    for (int64_t power = 1; power <= b.maxTenths; power *= 10) {
        for (int64_t m : {10, 20, 25, 50}) {
            if ((m * power) % 10)
                continue;
            const int64_t w = m * power / 10; // tenths
            if (b.maxTenths % w)
                continue;
            const int64_t c = b.maxTenths / w;
            if (c >= 8 && c <= 20 && (best == 0 || std::abs(c - 10) < std::abs(best - 10)))
                best = c;
        }
    }
    b.count = best ? int(best) : 10;
    b.width = double(b.maxTenths) / 10 / b.count;
    return b;
}

double printedD(double v) { return std::floor(v * 100 + 0.5 + 1e-9) / 100; }

QString bandOf(const std::optional<double> &d)
{
    if (!d)
        return QStringLiteral("—");
    const double v = printedD(*d);
    if (v >= 0.40 - 1e-9)
        return QStringLiteral("很好");
    if (v >= 0.30 - 1e-9)
        return QStringLiteral("良好");
    if (v >= 0.20 - 1e-9)
        return QStringLiteral("尚可");
    return QStringLiteral("需修改");
}

namespace {

uint16_t maskOf(const QByteArray &letters)
{
    uint16_t mask = 0;
    for (char c : letters)
        if (c >= 'A' && c <= 'O')
            mask |= uint16_t(1u << (c - 'A'));
    return mask;
}

constexpr int kBlankSlot = 16; // slots 0..14 the options, 15 error marks

// Sums of one question over its candidates, gathered in one pass over its column.
struct Sums {
    int64_t x = 0, xx = 0, xt = 0;
    int64_t group[3] = {}; // score sums of the middle, upper and lower groups
    int full = 0, upperKey = 0;
    bool partial = false;
    int count[17][3] = {}; // per slot and group
    int64_t t[17] = {}, xs[17] = {}; // per slot: sums of the totals and of the scores of its choosers
};

void gather(const int16_t *x, const uint16_t *m, const int32_t *totals, const uint8_t *group, int n,
            int fullTenths, uint16_t keyMask, Sums &s)
{
    // Locals only: group is read through a byte pointer, which may alias anything the loop
    // wrote through a reference, so sums kept in s would go to memory on every candidate.
    int64_t sx = 0, sxx = 0, sxt = 0;
    int64_t sums[3] = {};
    int full = 0, partial = 0, upperKey = 0;
    int count[17][3] = {};
    int64_t t[17] = {}, xs[17] = {};
    for (int i = 0; i < n; ++i) {
        const int32_t xi = x[i];
        const int32_t ti = totals[i];
        const int gi = group[i];
        sx += xi;
        sxx += xi * xi;
        sxt += int64_t(xi) * ti;
        sums[gi] += xi;
        full += xi >= fullTenths;
        partial += xi > 0 && xi < fullTenths;
        const uint32_t mask = m[i];
        upperKey += gi == 1 && mask == keyMask;
        uint32_t bits = mask ? mask : 1u << kBlankSlot;
        int o = std::countr_zero(bits);
        ++count[o][gi];
        t[o] += ti;
        xs[o] += xi;
        // Several options marked (a multiple-choice answer): the rest of them.
        for (bits &= bits - 1; bits; bits &= bits - 1) {
            o = std::countr_zero(bits);
            ++count[o][gi];
            t[o] += ti;
            xs[o] += xi;
        }
    }
    s.x = sx;
    s.xx = sxx;
    s.xt = sxt;
    std::copy(sums, sums + 3, s.group);
    s.full = full;
    s.partial = partial != 0;
    s.upperKey = upperKey;
    std::memcpy(s.count, count, sizeof count);
    std::copy(t, t + 17, s.t);
    std::copy(xs, xs + 17, s.xs);
}

} // namespace

PaperResult analyseItems(const ItemInput &in)
{
    PaperResult out;
    out.paper = in.paper;
    const int n = in.candidates();
    const int k = in.questions;
    out.candidates = n;
    for (int j = 0; j < k; ++j)
        out.maxTotal += in.fullScore.value(j);
    out.passLine = std::round(out.maxTotal * 6) / 10;
    out.bins = binsFor(out.maxTotal);
    out.histogram = QList<int>(out.bins.count, 0);
    if (k == 0 || int(in.scores.size()) < k)
        return out;

    // Totals in tenths, a question's column at a time.
    std::vector<int32_t> totals(n, 0);
    for (int j = 0; j < k; ++j) {
        const int16_t *x = in.scores[j].data();
        for (int i = 0; i < n; ++i)
            totals[i] += x[i];
    }
    int64_t sumT = 0, sumTT = 0;
    for (int32_t t : totals) {
        sumT += t;
        sumTT += int64_t(t) * t;
        ++out.histogram[out.bins.binOf(t)];
    }
    const double meanT = n ? double(sumT) / n : 0; // tenths
    const double varT = n ? std::max(0.0, double(sumTT) / n - meanT * meanT) : 0;
    out.mean = meanT / 10;
    out.sd = std::sqrt(varT) / 10;

    // Upper and lower groups: the best and the worst 27 % by total, ties kept in record order.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return totals[a] > totals[b]; });
    if (n > 0) {
        out.highest = totals[order.front()] / 10.0;
        out.lowest = totals[order.back()] / 10.0;
        const double mid = n % 2 ? totals[order[n / 2]]
                                 : (int64_t(totals[order[n / 2 - 1]]) + totals[order[n / 2]]) / 2.0;
        out.median = mid / 10;
    }
    const int g = n >= 2 ? std::max(1, int(std::lround(0.27 * n))) : 0;
    out.groupSize = g;
    out.middleSize = n - 2 * g;
    std::vector<uint8_t> group(n, 0); // 0 middle, 1 upper, 2 lower
    for (int r = 0; r < g; ++r) {
        group[order[r]] = 1;
        group[order[n - 1 - r]] = 2;
    }

    double sumItemVar = 0, sumP = 0, sumD = 0;
    int withD = 0;
    bool dichotomous = true;
    std::vector<double> itemVar(k, 0), restVar(k, 0);
    out.items.reserve(k);
    for (int j = 0; j < k; ++j) {
        ItemResult item;
        item.question = j + 1;
        item.fullScore = in.fullScore.value(j);
        item.key = in.key.value(j);
        const uint16_t keyMask = maskOf(item.key);
        const QByteArray letters = in.options.value(j);
        const int fullTenths = int(std::lround(item.fullScore * 10));

        Sums s;
        gather(in.scores[j].data(), in.marks[j].data(), totals.data(), group.data(), n, fullTenths, keyMask, s);
        item.upperKey = s.upperKey;
        dichotomous = dichotomous && !s.partial;

        // In tenths; the correlations do not see the unit.
        const double mean = n ? double(s.x) / n : 0;
        const double varX = n ? std::max(0.0, double(s.xx) / n - mean * mean) : 0;
        const double covXT = n ? double(s.xt) / n - mean * meanT : 0;
        const double varRest = varT - 2 * covXT + varX;
        const double meanRest = meanT - mean;
        itemVar[j] = varX;
        restVar[j] = varRest;
        sumItemVar += varX;
        item.p = fullTenths > 0 ? mean / fullTenths : 0;
        sumP += item.p;

        auto optionRow = [&](int slot, char letter, bool inKey) {
            OptionRow row;
            row.letter = letter;
            row.inKey = inKey;
            row.middle = s.count[slot][0];
            row.upper = s.count[slot][1];
            row.lower = s.count[slot][2];
            const int chose = row.count();
            row.share = n ? double(chose) / n : 0;
            if (chose > 0 && chose < n && varRest > 1e-9) {
                const double cov = double(s.t[slot] - s.xs[slot]) / n - row.share * meanRest;
                row.rpb = cov / std::sqrt(row.share * (1 - row.share) * varRest);
            }
            return row;
        };
        for (char c : letters)
            item.options.append(optionRow(c - 'A', c, keyMask & (1u << (c - 'A'))));
        item.blank = optionRow(kBlankSlot, '.', false);
        item.blankShare = item.blank.share;

        // A question everybody or nobody got right separates no one.
        const bool separates = n >= 2 && fullTenths > 0 && s.full != 0 && s.full != n;
        if (separates && g > 0) {
            item.d = double(s.group[1] - s.group[2]) / g / fullTenths;
            sumD += *item.d;
            ++withD;
        }
        if (separates && varX > 1e-9 && varRest > 1e-9)
            item.rpb = (covXT - varX) / std::sqrt(varX * varRest);

        if (item.d && printedD(*item.d) < kLowDiscrimination - 1e-9)
            item.reasons << QStringLiteral("区分度低");
        if (item.rpb && *item.rpb < 0)
            item.reasons << QStringLiteral("相关为负");
        if (keyMask && n > 0) {
            for (const OptionRow &o : std::as_const(item.options)) {
                if (o.inKey)
                    continue;
                if (o.count() == 0)
                    item.reasons << QStringLiteral("%1无人选").arg(QLatin1Char(o.letter));
                else if (o.upper > item.upperKey)
                    item.reasons << QStringLiteral("%1高分组多选").arg(QLatin1Char(o.letter));
            }
            for (const OptionRow &o : std::as_const(item.options))
                if (!o.inKey && o.rpb && printedD(*o.rpb) > 0) // positive as printed
                    item.reasons << QStringLiteral("%1项相关为正").arg(QLatin1Char(o.letter));
        }
        out.items.append(item);
    }
    out.meanP = k ? sumP / k : 0;
    if (withD)
        out.meanD = sumD / withD;

    // Equal full scores and scores of all or nothing make alpha the KR-20 of the paper.
    for (int j = 1; j < k && dichotomous; ++j)
        dichotomous = std::fabs(in.fullScore[j] - in.fullScore[0]) < 1e-9;
    out.kr20 = dichotomous;
    if (k >= 2 && n >= 2 && varT > 1e-9) {
        out.reliability = double(k) / (k - 1) * (1 - sumItemVar / varT);
        out.sem = out.sd * std::sqrt(std::max(0.0, 1 - *out.reliability));
    }
    for (int j = 0; j < k; ++j) {
        ItemResult &item = out.items[j];
        if (k >= 3 && n >= 2 && restVar[j] > 1e-9)
            item.alphaIfDeleted = double(k - 1) / (k - 2) * (1 - (sumItemVar - itemVar[j]) / restVar[j]);
        if (item.alphaIfDeleted && out.reliability && *item.alphaIfDeleted > *out.reliability + 1e-12)
            item.reasons << QStringLiteral("删除后信度升高");
        item.flagged = !item.reasons.isEmpty();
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
    int position = 0;
    for (const QByteArray &line : lines) {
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
        for (int c = 0; c < *count; ++c, ++position)
            if (position >= prefixWidth && out.size() < questions)
                out.append(letters);
    }
    if (!seenBlock && paper != 'A')
        return formatOptions(lines, 'A', prefixWidth, questions);
    return out;
}

// A score field as scoring writes it (" 2.0", "12.5", "  3"), in tenths, read without the
// general parser; false for anything else (the caller asks the table then).
bool scoreTenths(QByteArrayView field, int32_t *out)
{
    // Scoring's own N(4,1), " 2.0" or "12.5", without a loop.
    if (field.size() == 4 && field[2] == '.') {
        const unsigned hundreds = uchar(field[0]) - '0', ones = uchar(field[1]) - '0', tenth = uchar(field[3]) - '0';
        if (ones < 10 && tenth < 10 && (field[0] == ' ' || hundreds < 10)) {
            *out = int32_t((field[0] == ' ' ? 0 : hundreds * 100) + ones * 10 + tenth);
            return true;
        }
    }
    const char *c = field.data();
    const char *end = c + field.size();
    while (c < end && *c == ' ')
        ++c;
    int32_t whole = 0;
    int digits = 0;
    for (; c < end && *c >= '0' && *c <= '9' && digits < 6; ++c, ++digits)
        whole = whole * 10 + (*c - '0');
    int32_t tenth = 0;
    if (c < end && *c == '.') {
        if (end - c < 2 || c[1] < '0' || c[1] > '9')
            return false;
        tenth = c[1] - '0';
        c += 2;
    }
    if (digits == 0 || c != end)
        return false;
    *out = whole * 10 + tenth;
    return true;
}

QByteArray lettersUpTo(char last)
{
    QByteArray out;
    for (char c = 'A'; c <= last; ++c)
        out.append(c);
    return out;
}

} // namespace

ItemLoad loadItems(const QString &programDir, const QByteArray &classCode)
{
    ItemLoad load;
    QString error;
    const QString daPath = examdata::dataPath(programDir, QStringLiteral("da.dbf"));
    const QString cjPath = examdata::dataPath(programDir, QStringLiteral("cj.dbf"));
    const examdata::ExamSetupRead setup = examdata::readExamSetup(programDir);
    if (setup.state == examdata::ExamSetupRead::State::Missing) {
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
    if (setup.state == examdata::ExamSetupRead::State::Unreadable) {
        load.error = QStringLiteral("数据表无法打开：%1").arg(setup.reason);
        return load;
    }
    auto da = dbf::Table::open(daPath, &error);
    // cj is read once, a block of records at a time, never whole: each record's values go to
    // the columns as it comes.
    auto cj = da ? dbf::TableScan::open(cjPath, &error) : nullptr;
    if (!cj) {
        load.error = QStringLiteral("数据表无法打开：%1").arg(error);
        return load;
    }
    const int questions = setup.setup.questionCount;
    if (questions <= 0 || da->recordCount() < 2 * questions) {
        load.error = QStringLiteral("请先做标准答案设置");
        return load;
    }
    std::vector<int> scoreField(questions);
    for (int j = 0; j < questions; ++j) {
        scoreField[j] = cj->fieldIndex(QByteArray("T") + QByteArray::number(j + 1));
        if (scoreField[j] < 0) {
            load.error = QStringLiteral("成绩库尚未判分，请先判分再做试题分析");
            return load;
        }
    }
    const bool merged = setup.setup.sameAnswers;
    const examdata::CardLayout layout = setup.setup.layout;
    QList<QByteArray> lines;
    const QByteArray gswj = setup.setup.formatFile;
    if (examdata::isPlainFormatName(QString::fromLatin1(gswj))) {
        if (auto format = dbf::Table::open(examdata::gskPath(programDir, QString::fromLatin1(gswj))))
            lines = examdata::formatLines(*format);
    }

    // Each column is given room for every record of the table: memory that is never written to
    // is not taken, so the pass of the paper not used costs nothing.
    ItemInput passA, passB;
    passA.paper = merged ? "AB" : "A";
    passB.paper = "B";
    for (ItemInput *pass : {&passA, &passB}) {
        const bool paperA = pass != &passB;
        pass->reserve(questions, paperA || !merged ? cj->recordCount() : 0);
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
    uint16_t codeMask[2][128] = {};
    for (int kind = 0; kind < 2; ++kind) {
        for (int c = 0; c < 128; ++c)
            codeMask[kind][c] =
                c == examdata::kErrorMark ? kErrorBit : maskOf(examdata::optionLetters(char(c), kind ? 'M' : 'S'));
    }
    // The table of codes of each question of each paper.
    std::vector<const uint16_t *> masksA(static_cast<size_t>(questions)), masksB(static_cast<size_t>(questions));
    for (int j = 1; j <= questions; ++j) {
        masksA[size_t(j - 1)] = codeMask[sm[examdata::keyRecord(j, true, questions)] == 'M'];
        masksB[size_t(j - 1)] = codeMask[sm[examdata::keyRecord(j, false, questions)] == 'M'];
    }

    // Where each question's score lies in a record, checked once against the record's length.
    const QList<dbf::FieldSpan> &spans = cj->spans();
    std::vector<int> scoreAt(static_cast<size_t>(questions)), scoreWidth(static_cast<size_t>(questions));
    qsizetype scoresEnd = 0;
    for (int j = 0; j < questions; ++j) {
        scoreAt[size_t(j)] = spans[scoreField[j]].offset;
        scoreWidth[size_t(j)] = spans[scoreField[j]].width;
        scoresEnd = std::max<qsizetype>(scoresEnd, scoreAt[size_t(j)] + scoreWidth[size_t(j)]);
    }

    // A record's values go first into a small block held by question and reach the columns a
    // block at a time: written straight into the columns, every record would touch 2 * questions
    // cache lines and pages. The options met in each question are gathered at that step as a
    // mask, whose highest letter is the last one in use.
    constexpr int kBlock = 64;
    std::vector<uint32_t> seen(static_cast<size_t>(2 * questions), 0);
    struct Block {
        std::vector<int16_t> scores; // [question][row]
        std::vector<uint16_t> marks;
        int rows = 0;
    } blocks[2];
    for (Block &b : blocks) {
        b.scores.resize(size_t(kBlock) * questions);
        b.marks.resize(size_t(kBlock) * questions);
    }
    const auto flush = [&](int p) {
        Block &b = blocks[p];
        ItemInput &pass = p == 0 ? passA : passB;
        uint32_t *met = seen.data() + (p == 0 ? 0 : questions);
        for (int j = 0; j < questions; ++j) {
            const int16_t *scores = b.scores.data() + size_t(j) * kBlock;
            const uint16_t *marks = b.marks.data() + size_t(j) * kBlock;
            pass.scores[j].insert(pass.scores[j].end(), scores, scores + b.rows);
            pass.marks[j].insert(pass.marks[j].end(), marks, marks + b.rows);
            uint32_t any = 0;
            for (int i = 0; i < b.rows; ++i)
                any |= marks[i];
            met[j] |= any;
        }
        b.rows = 0;
    };

    const QByteArray wanted = classCode.trimmed();
    const int daField = cj->fieldIndex("da");
    const int bjdmField = cj->fieldIndex("bjdm");
    for (dbf::RecordView rec = cj->next(); rec.isValid(); rec = cj->next()) {
        if (rec.isDeleted())
            continue;
        if (!wanted.isEmpty() && rec.text(bjdmField).trimmed() != wanted)
            continue;
        // Question j's code is byte 4 + j of cj.da (examdata::cjAnswerCode), "." past its end.
        const QByteArrayView answers = rec.text(daField);
        const char *codes = answers.data() + 4;
        const int coded = int(std::clamp<qsizetype>(answers.size() - 4, 0, questions));
        if (std::all_of(codes, codes + coded, [](char c) { return c == examdata::kNoMark; })) {
            // A record without card data (a subjective score only) is no card at all.
            load.blankCards += !answers.trimmed().isEmpty();
            continue;
        }
        const bool paperA = answers.startsWith('A');
        const int p = merged || paperA ? 0 : 1;
        const uint16_t *const *masks = (paperA ? masksA : masksB).data();
        Block &b = blocks[p];
        int16_t *scores = b.scores.data() + b.rows;
        uint16_t *marks = b.marks.data() + b.rows;
        for (int j = 0; j < coded; ++j)
            marks[size_t(j) * kBlock] = masks[j][uint8_t(codes[j]) & 0x7F];
        for (int j = coded; j < questions; ++j)
            marks[size_t(j) * kBlock] = masks[j][uint8_t(examdata::kNoMark)];
        const char *bytes = rec.bytes().data();
        const bool spanned = rec.bytes().size() >= scoresEnd;
        for (int j = 0; j < questions; ++j) {
            int32_t tenths = 0;
            const QByteArrayView field =
                spanned ? QByteArrayView(bytes + scoreAt[size_t(j)], scoreWidth[size_t(j)]) : rec.raw(scoreField[j]);
            if (!scoreTenths(field, &tenths)) {
                const auto score = rec.number(scoreField[j]);
                tenths = score ? int32_t(score->rescaled(1).raw) : 0;
            }
            scores[size_t(j) * kBlock] = int16_t(tenths);
        }
        if (++b.rows == kBlock)
            flush(p);
    }
    if (cj->failed()) {
        load.error = QStringLiteral("数据表无法打开：%1").arg(cj->errorString());
        load.blankCards = 0;
        return load;
    }
    flush(0);
    flush(1);
    // Where the format says nothing, the card offers at least A to D and every letter in use.
    for (ItemInput *pass : {&passA, &passB}) {
        const int base = pass == &passA ? 0 : questions;
        for (int j = 0; j < questions; ++j) {
            if (!pass->options[j].isEmpty())
                continue;
            const uint32_t options = seen[size_t(base + j)] & ~uint32_t(kErrorBit);
            char top = std::max('D', options ? char('A' + std::bit_width(options) - 1) : 'D');
            for (char c : pass->key[j])
                top = std::max(top, c);
            pass->options[j] = lettersUpTo(top);
        }
    }
    if (passA.candidates())
        load.passes.append(std::move(passA));
    if (passB.candidates())
        load.passes.append(std::move(passB));
    if (load.passes.isEmpty())
        load.error = QStringLiteral("数据库中无数据");
    return load;
}

} // namespace items
