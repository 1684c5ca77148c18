// Scoring the read cards. The scores are computed in memory and cj is written again as a whole
// (a temporary table that replaces it in one rename), so no kill or failure leaves a card half
// scored or a table half written.
#include "reader/scoring.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/examsetup.h"
#include "data/scorelookup.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reader/recordwrite.h"
#include "sheet/sheet.h"

#include <QFile>
#include <QMap>
#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <set>
#include <vector>

namespace reader {

using textcodec::Fixed;

namespace {

ScoringResult outcome(ScoringOutcome o, const QString &message, const QString &title,
                      int style = ui::kInformation)
{
    ScoringResult r;
    r.outcome = o;
    r.message = message;
    r.title = title;
    r.style = style;
    return r;
}

ScoringResult failed(const QString &message)
{
    return outcome(ScoringOutcome::Failed, message, QStringLiteral("错误"), ui::kStop);
}

const QString kInfoTitle = QStringLiteral("提示信息");
const QString kNoteTitle = QStringLiteral("提示");

// What scoring keeps of one card for the exports.
struct ScoredCard {
    QByteArray kh, xm, bjdm, da; // da right-trimmed
    int64_t zcj = 0;             // tenths
    QList<int> questionTenths;
};

// The scored table written as a temporary table beside path and put in path's place.
class TableRewrite {
public:
    TableRewrite(QString path, QList<dbf::Field> fields)
        : m_path(std::move(path)), m_copy(m_path), m_tmpPath(m_copy.path()), m_fields(std::move(fields))
    {
    }
    ~TableRewrite() { m_out.reset(); }

    bool begin(QString *error)
    {
        if (!m_copy.acquire(error))
            return false;
        m_out = dbf::Table::create(m_tmpPath, m_fields, error);
        return m_out != nullptr;
    }
    dbf::Table &table() { return *m_out; }

    // Forces the temporary table to the disk, closes it and renames it over path, so that a
    // power cut finds the old or the new table.
    bool commit(QString *error)
    {
        if (!m_out->syncToDisk()) {
            *error = m_out->errorString();
            return false;
        }
        m_out.reset();
        if (!dbf::renameOver(m_tmpPath, m_path, error))
            return false;
        m_copy.keep();
        return true;
    }

private:
    QString m_path;
    RewriteCopy m_copy;
    QString m_tmpPath;
    QList<dbf::Field> m_fields;
    std::unique_ptr<dbf::Table> m_out;
};

// A number field's bytes that hold a number or nothing: digits, blanks, one sign and a point.
bool plainNumber(QByteArrayView raw)
{
    for (char c : raw) {
        if (!((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '-'))
            return false;
    }
    return true;
}

// Copies record recno of the source into rec (same field positions) byte for byte.
bool copyRecord(const dbf::Table &source, int recno, dbf::Record &rec)
{
    const QList<dbf::Field> &fields = source.fields();
    for (int i = 0; i < fields.size(); ++i) {
        const QByteArrayView raw = source.rawView(recno, i);
        switch (fields[i].type) {
        case dbf::FieldType::Memo:
            // A memo's bytes point into the old memo file: its text goes over instead.
            if (!rec.setMemo(i, source.memo(recno, i)))
                return false;
            continue;
        case dbf::FieldType::Numeric:
        case dbf::FieldType::Float:
            // A number field holding no number stays blank.
            if (!plainNumber(raw))
                continue;
            break;
        default:
            break;
        }
        if (!rec.setRaw(i, raw))
            return false;
    }
    return true;
}

// Records go into the rewritten table in blocks: one write each instead of one per field.
constexpr int kRecordsPerWrite = 512;

// An answer code of the answers export spelled out: "." empty, sets as their letters, "F".."O"
// as letters when the question of the card's paper is a multiple-choice one.
QByteArray spelledOut(char code, char sm)
{
    if (code == examdata::kNoMark)
        return {};
    if ((code >= 'A' && code <= 'E') || code == examdata::kErrorMark)
        return QByteArray(1, code);
    const QByteArray letters = examdata::optionLetters(code, sm);
    return letters.isEmpty() ? QByteArray(1, code) : letters;
}

// The spelled-out text of every code for each kind of question, made once: a cell then costs
// two array look-ups.
class SpelledCodes {
public:
    const QByteArray &text(char code, char sm)
    {
        int &slot = m_slotOfKind[uchar(sm)];
        if (slot < 0) {
            slot = int(m_texts.size());
            m_texts.emplace_back();
            for (int c = 0; c < 256; ++c)
                m_texts.back()[size_t(c)] = spelledOut(char(c), sm);
        }
        return m_texts[size_t(slot)][uchar(code)];
    }

private:
    std::array<int, 256> m_slotOfKind = makeEmptySlots();
    std::vector<std::array<QByteArray, 256>> m_texts;

    static std::array<int, 256> makeEmptySlots()
    {
        std::array<int, 256> a;
        a.fill(-1);
        return a;
    }
};

enum class ExportsWritten { Yes, No, CjNotInPlace };

// Streams both exports into temporary files while cj goes to the disk (cjInPlace), and puts each
// file in its place only after the one before it: cj, then the scores, then the answers. A file
// on its way to the disk waits there while the next one is made.
ExportsWritten writeExports(const QString &programDir, const QList<ScoredCard> &cards, int questions,
                            const QList<char> &smA, const QList<char> &smB, std::future<bool> &cjInPlace,
                            QString *error)
{
    QStringList head = {QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码"),
                        QStringLiteral("得分"), QStringLiteral("卷型")};
    QStringList scoreColumns = head;
    QStringList answerColumns = head;
    answerColumns << QStringLiteral("答题");
    for (int j = 1; j <= questions; ++j) {
        scoreColumns << QStringLiteral("题%1").arg(j);
        answerColumns << QStringLiteral("题%1").arg(j);
    }
    const QString scoresPath = examdata::dataPath(programDir, scoresExportName());
    const QString answersPath = examdata::dataPath(programDir, answersExportName());
    // The sheets are streamed into their files cell by cell: a table of cells would take hundreds
    // of megabytes, and building cells costs more than writing them.
    auto rowHead = [](sheet::Biff2Writer &s, const ScoredCard &c) {
        const QByteArrayView da(c.da);
        s.text(0, c.kh);
        s.text(1, c.xm);
        s.text(2, c.bjdm);
        s.number(3, double(c.zcj) / 10.0);
        s.text(4, da.first(std::min<qsizetype>(1, da.size())));
    };

    sheet::Biff2Writer scoreSheet(scoresPath, scoreColumns);
    for (const ScoredCard &c : cards) {
        scoreSheet.beginRow(5 + questions);
        rowHead(scoreSheet, c);
        for (int j = 0; j < questions; ++j)
            scoreSheet.number(5 + j, double(c.questionTenths[j]) / 10.0);
    }
    if (!cjInPlace.get())
        return ExportsWritten::CjNotInPlace;
    QString scoresWhy;
    std::future<bool> scoresInPlace =
        std::async(std::launch::async, [&] { return scoreSheet.commit(&scoresWhy); });

    sheet::Biff2Writer answerSheet(answersPath, answerColumns);
    SpelledCodes spelled;
    for (const ScoredCard &c : cards) {
        answerSheet.beginRow(6 + questions);
        rowHead(answerSheet, c);
        answerSheet.text(5, c.da.size() > 4 ? QByteArrayView(c.da).sliced(4) : QByteArrayView());
        const bool paperA = !c.da.isEmpty() && c.da[0] == 'A';
        const QList<char> &sm = paperA ? smA : smB;
        for (int j = 1; j <= questions; ++j)
            answerSheet.text(5 + j, spelled.text(examdata::cjAnswerCode(c.da, j), sm[j - 1]));
    }
    QString why;
    const bool scoresOk = scoresInPlace.get();
    if (!scoresOk || !answerSheet.commit(&why)) {
        // An older export no longer matches the scores.
        QFile::remove(scoresPath);
        QFile::remove(answersPath);
        *error = scoresOk ? why : scoresWhy;
        return ExportsWritten::No;
    }
    return ExportsWritten::Yes;
}

} // namespace

bool ScoringResult::leavesNotReady() const
{
    return outcome == ScoringOutcome::NoKey || outcome == ScoringOutcome::NoScoreTable ||
           outcome == ScoringOutcome::NoCards;
}

QString scoresExportName()
{
    return QStringLiteral("各题目得分情况表.xls");
}

QString answersExportName()
{
    return QStringLiteral("各题目答题情况表.xls");
}

ScoringResult scoreCardTables(const QString &programDir, int sectionCount, const ScoringProgress &progress)
{
    const QString daPath = examdata::dataPath(programDir, QStringLiteral("da.dbf"));
    const QString dafPath = examdata::dataPath(programDir, QStringLiteral("daf.dbf"));
    const QString cjPath = examdata::dataPath(programDir, QStringLiteral("cj.dbf"));
    // A run killed while it rewrote cj left its copy; a scoring that stops early still clears it.
    removeRewriteLeftovers(cjPath);
    if (!QFile::exists(daPath))
        return outcome(ScoringOutcome::NoKey, QStringLiteral("没有答案库"), kNoteTitle);
    if (!QFile::exists(cjPath))
        return outcome(ScoringOutcome::NoScoreTable, QStringLiteral("没有成绩库"), kNoteTitle);

    QString err;
    auto da = dbf::Table::open(daPath, &err);
    if (!da)
        return failed(QStringLiteral("答案库 data/da.dbf 无法打开：%1").arg(err));
    auto cj = dbf::Table::open(cjPath, &err);
    if (!cj)
        return failed(QStringLiteral("成绩库 data/cj.dbf 无法打开：%1").arg(err));

    const int questions = da->recordCount() / 2;
    const int keyRecords = 2 * questions;
    if (sectionCount < 0)
        sectionCount = examdata::keySectionCount(*da);

    // A section 0 counts as section 1, in the key itself as well.
    const int bfIndex = da->fieldIndex("bf");
    std::set<int64_t> sectionNumbers;
    QList<int64_t> sectionOf(keyRecords + 1, 1);
    for (int r = 1; r <= keyRecords && bfIndex >= 0; ++r) {
        const auto bf = da->number(r, bfIndex);
        int64_t s = bf ? bf->rescaled(0).raw : 0;
        if (s == 0) {
            s = 1;
            if (!da->setNumber(r, bfIndex, Fixed::fromInt(1)))
                return failed(QStringLiteral("答案库 data/da.dbf 无法写入：%1").arg(da->errorString()));
        }
        sectionOf[r] = s;
        sectionNumbers.insert(s);
    }
    if (sectionNumbers.empty())
        sectionNumbers.insert(1);
    // Section columns by count: the k-th smallest section number goes to column k.
    QMap<int64_t, int> columnOfSection;
    for (int64_t s : sectionNumbers)
        columnOfSection.insert(s, int(columnOfSection.size()) + 1);
    const int sectionColumns = std::max(sectionCount, int(sectionNumbers.size()));

    // The columns scoring adds where missing.
    QList<dbf::Field> added;
    auto missing = [&](const QByteArray &name) {
        if (cj->hasField(name))
            return false;
        for (const dbf::Field &f : added) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return false;
        }
        return true;
    };
    for (int k = 1; k <= sectionColumns; ++k) {
        if (missing("bf" + QByteArray::number(k)))
            added << examdata::cjAddedSectionField(k);
        if (missing("mc" + QByteArray::number(k)))
            added << examdata::cjRankField(k);
    }
    QList<int> questionNumber(questions + 1, 0);
    for (int j = 1; j <= questions; ++j) {
        const auto th = da->number(j, "th");
        questionNumber[j] = th && th->raw > 0 ? int(th->rescaled(0).raw) : j;
        if (missing("T" + QByteArray::number(questionNumber[j])))
            added << examdata::cjQuestionField(questionNumber[j]);
    }
    QList<dbf::Field> outFields = cj->fields();
    outFields += added;

    const int cards = cj->recordCount();
    std::unique_ptr<dbf::Table> daf;
    if (QFile::exists(dafPath)) {
        daf = dbf::Table::open(dafPath, &err);
        if (!daf)
            return failed(QStringLiteral("评分库 data/daf.dbf 无法打开：%1").arg(err));
    }
    const bool canScore = cards > 0 && daf && daf->recordCount() > 0;

    // The stopping cases of an empty score table or no detailed scores still add the columns.
    if (!canScore) {
        if (!added.isEmpty()) {
            TableRewrite rewrite(cjPath, outFields);
            if (!rewrite.begin(&err))
                return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(err));
            QList<dbf::Record> block;
            for (int r = 1; r <= cards; ++r) {
                dbf::Record rec = rewrite.table().blankRecord();
                if (!copyRecord(*cj, r, rec))
                    return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(rec.errorString()));
                block << rec;
                if ((block.size() == kRecordsPerWrite || r == cards) && !rewrite.table().appendRecords(block))
                    return failed(
                        QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(rewrite.table().errorString()));
                if (block.size() == kRecordsPerWrite)
                    block.clear();
            }
            cj.reset();
            if (!rewrite.commit(&err))
                return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(err));
        }
        if (cards == 0)
            return outcome(ScoringOutcome::NoCards, QStringLiteral("成绩库中没有数据，请先录入试卷再判分"),
                           kInfoTitle);
        return outcome(ScoringOutcome::NoDetailedScores, QStringLiteral("请先读标准答案"), kInfoTitle);
    }

    const examdata::ScoreLookup lookup(*da, *daf);
    QList<char> smA(questions), smB(questions);
    for (int j = 1; j <= questions; ++j) {
        const QByteArray a = da->text(j, "sm");
        const QByteArray b = da->text(questions + j, "sm");
        smA[j - 1] = a.isEmpty() ? ' ' : a[0];
        smB[j - 1] = b.isEmpty() ? ' ' : b[0];
    }

    // Field positions in the rewritten table (the old fields keep theirs).
    auto indexIn = [&](const QByteArray &name) {
        for (int i = 0; i < outFields.size(); ++i) {
            if (outFields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    };
    const int kgfIndex = indexIn("kgf");
    const int zgfIndex = indexIn("zgf");
    const int zcjIndex = indexIn("zcj");
    const int cjDaIndex = indexIn("da");
    if (kgfIndex < 0 || zcjIndex < 0 || cjDaIndex < 0)
        return failed(QStringLiteral("成绩库 data/cj.dbf 缺少字段 kgf、zcj 或 da"));
    QList<int> sectionIndex(sectionColumns + 1, -1);
    for (int k = 1; k <= sectionColumns; ++k)
        sectionIndex[k] = indexIn("bf" + QByteArray::number(k));
    QList<int> questionIndex(questions + 1, -1);
    QList<int> questionColumn(questions + 1, 0);
    for (int j = 1; j <= questions; ++j) {
        questionIndex[j] = indexIn("T" + QByteArray::number(questionNumber[j]));
        questionColumn[j] = columnOfSection.value(sectionOf[j], 1);
    }

    // The bytes of each question's field for every code of either paper, formatted once: a card
    // then copies them. A score that does not fit its field is left to setNumber, which says so.
    struct QuestionField {
        int index = -1;
        int width = 0;
        QByteArray bytes[2]; // paper A, other papers: 128 codes of width bytes
        std::array<bool, 128> fits[2] = {};
    };
    std::vector<QuestionField> questionFields(size_t(questions) + 1);
    for (int j = 1; j <= questions; ++j) {
        QuestionField &q = questionFields[size_t(j)];
        q.index = questionIndex[j];
        if (q.index < 0)
            continue;
        const dbf::Field &f = outFields[q.index];
        if (f.type != dbf::FieldType::Numeric && f.type != dbf::FieldType::Float)
            continue;
        q.width = f.width;
        for (int p = 0; p < 2; ++p) {
            q.bytes[p] = QByteArray(128 * qsizetype(f.width), ' ');
            for (int c = 0; c < 128; ++c) {
                const Fixed score = Fixed::fromRaw(lookup.tenths(p == 0, j, char(c)), 1);
                q.fits[p][size_t(c)] =
                    score.rescaled(f.decimals).writeField(q.bytes[p].data() + c * f.width, f.width);
            }
        }
    }

    TableRewrite rewrite(cjPath, outFields);
    if (!rewrite.begin(&err))
        return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(err));
    dbf::Table &out = rewrite.table();
    QList<ScoredCard> scored;
    scored.reserve(cards);
    QList<int64_t> sections(sectionColumns + 1, 0);
    QList<dbf::Record> block;
    block.reserve(kRecordsPerWrite);
    const int khIndex = cj->fieldIndex("kh");
    const int xmIndex = cj->fieldIndex("xm");
    const int bjdmIndex = cj->fieldIndex("bjdm");
    QByteArray codes;
    for (int r = 1; r <= cards; ++r) {
        dbf::Record rec = out.blankRecord();
        if (!copyRecord(*cj, r, rec))
            return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(rec.errorString()));
        ScoredCard card;
        card.kh = cj->text(r, khIndex);
        card.xm = cj->text(r, xmIndex);
        card.bjdm = cj->text(r, bjdmIndex);
        card.da = cj->text(r, cjDaIndex);
        const bool paperA = !card.da.isEmpty() && card.da[0] == 'A';
        std::fill(sections.begin(), sections.end(), 0);
        int64_t kgf = 0;
        card.questionTenths.resize(questions);
        codes.resize(questions + 1);
        for (int j = 1; j <= questions; ++j) {
            const char code = examdata::cjAnswerCode(card.da, j);
            const int64_t t = lookup.tenths(paperA, j, code);
            kgf += t;
            sections[questionColumn[j]] += t;
            card.questionTenths[j - 1] = int(t);
            codes[j] = code;
        }
        const int64_t zgf =
            zgfIndex >= 0 ? cj->number(r, zgfIndex).value_or(Fixed::fromInt(0, 1)).rescaled(1).raw : 0;
        card.zcj = kgf + zgf;
        bool ok = rec.setNumber(kgfIndex, Fixed::fromRaw(kgf, 1)) &&
                  rec.setNumber(zcjIndex, Fixed::fromRaw(card.zcj, 1));
        for (int k = 1; ok && k <= sectionColumns; ++k)
            ok = sectionIndex[k] < 0 || rec.setNumber(sectionIndex[k], Fixed::fromRaw(sections[k], 1));
        const int paper = paperA ? 0 : 1;
        for (int j = 1; ok && j <= questions; ++j) {
            const QuestionField &q = questionFields[size_t(j)];
            const auto c = uchar(codes[j]);
            if (q.index < 0)
                continue;
            if (c < 128 && q.fits[paper][c])
                ok = rec.setRaw(q.index, QByteArrayView(q.bytes[paper].constData() + c * q.width, q.width));
            else
                ok = rec.setNumber(q.index, Fixed::fromRaw(card.questionTenths[j - 1], 1));
        }
        if (!ok)
            return failed(QStringLiteral("考号为%1的卡的分数无法写入成绩库：%2")
                              .arg(textcodec::fromGbk(card.kh), rec.errorString()));
        block << rec;
        scored << card;
        if (block.size() == kRecordsPerWrite || r == cards) {
            if (!out.appendRecords(block))
                return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(out.errorString()));
            block.clear();
            if (progress)
                progress(r, cards);
        }
    }
    cj.reset();
    ScoringResult done = outcome(ScoringOutcome::Scored, QStringLiteral("判分完毕"), kNoteTitle);
    done.cards = cards;
    if (cards > sheet::kMaxRows - 1) {
        if (!rewrite.commit(&err))
            return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(err));
        QFile::remove(examdata::dataPath(programDir, scoresExportName()));
        QFile::remove(examdata::dataPath(programDir, answersExportName()));
        done.outcome = ScoringOutcome::ExportsRefused;
        done.style = ui::kExclamation;
        done.message = QStringLiteral("判分完毕。成绩库有%1张卡，Excel 2.0 工作表最多容纳%2张卡（%3行），"
                                      "“各题目得分情况表”和“各题目答题情况表”没有导出。")
                           .arg(cards)
                           .arg(sheet::kMaxRows - 1)
                           .arg(sheet::kMaxRows);
        return done;
    }
    QString cjError;
    std::future<bool> cjInPlace = std::async(std::launch::async, [&] { return rewrite.commit(&cjError); });
    switch (writeExports(programDir, scored, questions, smA, smB, cjInPlace, &err)) {
    case ExportsWritten::Yes:
        break;
    case ExportsWritten::CjNotInPlace:
        return failed(QStringLiteral("成绩库 data/cj.dbf 无法改写：%1").arg(cjError));
    case ExportsWritten::No:
        done.outcome = ScoringOutcome::ExportsRefused;
        done.style = ui::kExclamation;
        done.message =
            QStringLiteral("判分完毕，但“各题目得分情况表”和“各题目答题情况表”无法导出：%1").arg(err);
        break;
    }
    return done;
}

bool scoreCards(const QString &programDir, const ScoringProgress &progress, QString *error)
{
    const ScoringResult r = scoreCardTables(programDir, -1, progress);
    if (r.outcome == ScoringOutcome::Scored)
        return true;
    if (error)
        *error = r.message;
    return false;
}

} // namespace reader
