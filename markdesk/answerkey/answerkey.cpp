// The answer key's rules over csk, da and daf.
#include "answerkey/answerkey.h"

#include "data/answercodes.h"
#include "data/formatfile.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "data/carddata.h"
#include "data/examsetup.h"
#include "data/readerstatus.h"
#include "reader/formats.h"
#include "reader/readerclient.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace answerkey {

using textcodec::Fixed;

// Keeps a subject's answer key in three tables under the program directory: csk with the exam
// parameters, da with 2N key records (question q at q and again at N + q), and daf with the scores
// derived from da. Saving the parameters sizes da, setting scores fills it, and answers then
// arrive typed or from a key card; both of those refuse while every df is 0. Both routes end in a
// rebuild of daf, where fillDetailedScores stores what derivedScores works out. No state is held
// between calls, so every step reopens its tables and reports through Result.
Result Result::refused(const QString &text, const QString &title, int style)
{
    return {Outcome::Refused, text, style, title};
}

Result Result::failed(const QString &reason)
{
    return {Outcome::Failed, reason, ui::kStop, QStringLiteral("错误")};
}

QString noAnswerTableMessage()
{
    return QStringLiteral("没有答案库，请先进行阅卷参数设置");
}

QString noSubjectAnswerTableMessage()
{
    return QStringLiteral("没有本科目的答案库，请先进行阅卷参数设置");
}

QString setScoresFirstMessage()
{
    return QStringLiteral("请先设置分数");
}

QString countChangeQuestion()
{
    return QStringLiteral("本次设置题数与成绩库原有题数不同，是否清除原成绩库？");
}

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");
const QString kNote = QStringLiteral("提示");

// Rescaling to no decimals makes raw the number itself; without it a value kept with one decimal
// would come out ten times too large.
int wholeNumber(const dbf::Table &t, int recno, QByteArrayView field)
{
    return int(t.numberOr0(recno, field).rescaled(0).raw);
}

QString dataFile(const QString &programDir, const char *name)
{
    return examdata::dataPath(programDir, QString::fromLatin1(name));
}

Result tableFailure(const QString &path, const QString &why)
{
    return Result::failed(QStringLiteral("无法读写 %1：%2").arg(QDir::toNativeSeparators(path), why));
}

// Files of data/ by pattern; false when one of them cannot be deleted.
bool removeDataFiles(const QString &programDir, const QString &pattern, QString *error)
{
    const QDir data(QDir(programDir).filePath(QStringLiteral("data")));
    bool ok = true;
    // A file that cannot be deleted does not stop the loop, so as many as possible go; error then
    // names the last one that failed.
    for (const QString &name : data.entryList({pattern}, QDir::Files | QDir::Hidden)) {
        if (!QFile::remove(data.filePath(name))) {
            ok = false;
            *error = QStringLiteral("无法删除 %1").arg(QDir::toNativeSeparators(data.filePath(name)));
        }
    }
    return ok;
}

bool anyScoreSet(const dbf::Table &da)
{
    // Only df counts here: a key with nothing but partial scores is still treated as having no
    // scores. One nonzero record is enough.
    for (int r = 1; r <= da.recordCount(); ++r) {
        if (da.numberOr0(r, "df").raw != 0)
            return true;
    }
    return false;
}

// The letters of the options in a weight mask, alphabetically.
QByteArray maskLetters(int mask)
{
    QByteArray out;
    // Bit 0 is A and bit 4 is E, so mask 10 (binary 01010) gives "BD". Going up from bit 0 yields
    // the alphabetical order that the daf field names need.
    for (int i = 0; i < 5; ++i) {
        if (mask & (1 << i))
            out += char('A' + i);
    }
    return out;
}

} // namespace

Result saveExamParameters(const QString &programDir, const ExamParameters &params,
                          const std::function<bool()> &confirmCountChange)
{
    const QByteArray gswj = textcodec::trimmed(params.gswj);
    if (gswj.isEmpty())
        return Result::refused(QStringLiteral("请选择格式文件并输入总分数"), kInfoTitle);
    // Zero questions is accepted and leaves da without records.
    if (params.questionCount < 0 || params.questionCount > kMaxQuestions)
        return Result::refused(QStringLiteral("客观题数应在0到200之间"), kNote);
    if (params.total < Fixed::fromInt(0) || params.total > Fixed::fromInt(1000))
        return Result::refused(QStringLiteral("总分分数应在0到1000之间"), kNote);
    // The size is in bytes, so a multi-byte character uses up more than one of the places.
    if (gswj.size() > examdata::kGswjWidth)
        return Result::refused(QStringLiteral("格式文件名超过12个字符，无法保存"), kNote);

    // The format is read before anything is written, so a damaged one changes nothing.
    QString why;
    const QString formatPath = reader::formatFilePath(gswj, programDir, &why);
    if (formatPath.isEmpty())
        return Result::refused(why, kNote, ui::kExclamation);
    auto format = dbf::Table::open(formatPath, &why);
    if (!format)
        return Result::refused(
            QStringLiteral("格式文件%1无法打开：%2").arg(QString::fromLocal8Bit(gswj), why), kNote,
            ui::kExclamation);
    // The exam-number width is what the standard card layout below is built from, so a format
    // without one is refused here.
    const auto kws = examdata::examNumberWidth(examdata::formatLines(*format));
    if (!kws || *kws < 1)
        return Result::refused(QStringLiteral("格式文件%1中没有考号字段（第一条F行第17-18位）")
                                   .arg(QString::fromLocal8Bit(gswj)),
                               kNote, ui::kExclamation);
    format.reset();

    const QString cskPath = dataFile(programDir, "csk.dbf");
    auto csk = examdata::openOrCreateCsk(cskPath, &why);
    if (!csk)
        return tableFailure(cskPath, why);
    const int n = params.questionCount;
    // The old count has to be read before kgts is overwritten further down. Zero means no count
    // was stored yet, and then nothing is asked or deleted.
    const int stored = wholeNumber(*csk, 1, "kgts");
    if (stored != 0 && stored != n) {
        if (confirmCountChange && !confirmCountChange())
            return Result::declined();
        QString error;
        const QString cjPath = dataFile(programDir, "cj.dbf");
        // Deleting comes before csk is written: if it fails, the old count is still stored, and
        // the next save sees the difference and asks again.
        if (QFileInfo::exists(cjPath) && !QFile::remove(cjPath))
            return Result::failed(QStringLiteral("无法删除 %1").arg(QDir::toNativeSeparators(cjPath)));
        bool removed = removeDataFiles(programDir, QStringLiteral("*.cdx"), &error);
        // The call stands left of && so that the .xls files are tried even when a .cdx file could
        // not be deleted.
        removed = removeDataFiles(programDir, QStringLiteral("*.xls"), &error) && removed;
        if (!removed)
            return Result::failed(error);
    }

    const examdata::CardLayout layout = examdata::CardLayout::standard(*kws, n);
    // The chain stops at the first write that fails, and errorString() then belongs to that write.
    // zgf gets false only when it holds no value yet, so an earlier choice survives a new save.
    const bool written = csk->setText(1, "gswj", gswj) && csk->setNumber(1, "kgts", Fixed::fromInt(n)) &&
                         csk->setNumber(1, "zfs", params.total) && csk->setNumber(1, "kgfs", Fixed::fromInt(n)) &&
                         (csk->logical(1, "zgf").has_value() || csk->setLogical(1, "zgf", false)) &&
                         csk->setNumber(1, "khq", Fixed::fromInt(layout.khq)) &&
                         csk->setNumber(1, "kws", Fixed::fromInt(layout.kws)) &&
                         csk->setLogical(1, "kmf", layout.kmf) &&
                         csk->setNumber(1, "kmq", Fixed::fromInt(layout.kmq)) &&
                         csk->setLogical(1, "zgff", layout.zgff) &&
                         csk->setNumber(1, "zgfq", Fixed::fromInt(layout.zgfq)) &&
                         csk->setNumber(1, "zws", Fixed::fromInt(layout.zws));
    if (!written)
        return tableFailure(cskPath, csk->errorString());
    // dax starts at 0 but is not reset, which keeps what setSameAnswers stored.
    if (!csk->number(1, "dax") && !csk->setNumber(1, "dax", Fixed::fromInt(0)))
        return tableFailure(cskPath, csk->errorString());

    const QString daPath = dataFile(programDir, "da.dbf");
    auto da = examdata::openOrCreate(daPath, examdata::daFields(), &why);
    if (!da)
        return tableFailure(daPath, why);
    // Any other record count empties the whole key, answers and scores included, while a matching
    // count keeps them. Going from 60 questions to 50 finds 120 records instead of 100, so da is
    // emptied and 100 blank records are appended.
    if (da->recordCount() != 2 * n && !da->zap())
        return tableFailure(daPath, da->errorString());
    while (da->recordCount() < 2 * n) {
        if (da->append() == 0)
            return tableFailure(daPath, da->errorString());
    }
    // Numbers both blocks from 1: with n = 60, record 60 gets 60, record 61 gets 1 and record 120
    // gets 60.
    for (int r = 1; r <= 2 * n; ++r) {
        if (!da->setNumber(r, "th", Fixed::fromInt(r <= n ? r : r - n)))
            return tableFailure(daPath, da->errorString());
    }
    const QString dafPath = dataFile(programDir, "daf.dbf");
    // daf only has to exist after this step; its records are not brought in line with da until a
    // rebuild.
    if (!examdata::openOrCreate(dafPath, examdata::dafFields(), &why))
        return tableFailure(dafPath, why);
    return Result::done();
}

Result setScores(const QString &programDir, const ScoreRange &range)
{
    const QString daPath = dataFile(programDir, "da.dbf");
    QString why;
    const examdata::ExamSetupRead setup = examdata::readExamSetup(programDir);
    using State = examdata::ExamSetupRead::State;
    if (setup.state == State::Missing || setup.state == State::Unreadable || !QFileInfo::exists(daPath))
        return Result::refused(noAnswerTableMessage(), kInfoTitle);
    const int n = setup.setup.questionCount;
    // With these tests 1 <= first <= last <= n holds, so q and n + q below stay within the 2N
    // records. When n is 0 every range is refused.
    if (range.first > range.last || range.last > n || range.first < 1 || range.last < 1)
        return Result::refused(QStringLiteral("题号错误"), kNote);
    if (range.full < range.partial)
        return Result::refused(QStringLiteral("部分分不能大于每题分数"), kNote);
    // Both fit N(4,1); a negative score would take points off a candidate.
    const Fixed most = Fixed::fromRaw(999, 1);
    // One bound for each value is enough: partial <= full was checked above, so partial also stays
    // under the maximum and full also stays at 0 or more.
    if (range.partial < Fixed::fromInt(0) || range.full > most)
        return Result::refused(QStringLiteral("分数应在0到99.9之间"), kNote);
    if (range.section < 1 || range.section > 10)
        return Result::refused(QStringLiteral("大题号应在1到10之间"), kNote);

    auto da = dbf::Table::open(daPath, &why);
    if (!da)
        return tableFailure(daPath, why);
    // Block B is found at n + q, which is only right while da has exactly 2N records.
    if (da->recordCount() != 2 * n)
        return Result::refused(noAnswerTableMessage(), kInfoTitle);
    for (int q = range.first; q <= range.last; ++q) {
        // The same scores go to both blocks: with n = 60, question 5 is written to records 5 and
        // 65.
        for (const int r : {q, n + q}) {
            if (!da->setNumber(r, "bf", Fixed::fromInt(range.section)) || !da->setNumber(r, "df", range.full) ||
                !da->setNumber(r, "bdf", range.partial))
                return tableFailure(daPath, da->errorString());
        }
    }
    // Setting only 31 to 60 of 60 questions leaves records 1 to 30 without a section; they get
    // section 1 here, while their df and bdf stay as they are.
    if (range.last == n) {
        for (int r = 1; r <= da->recordCount(); ++r) {
            if (wholeNumber(*da, r, "bf") == 0 && !da->setNumber(r, "bf", Fixed::fromInt(1)))
                return tableFailure(daPath, da->errorString());
        }
    }
    return Result::done();
}

Result setSameAnswers(const QString &programDir, bool same)
{
    const QString cskPath = dataFile(programDir, "csk.dbf");
    QString why;
    auto csk = examdata::openOrCreateCsk(cskPath, &why);
    if (!csk)
        return tableFailure(cskPath, why);
    // saveExamParameters leaves a stored dax alone, so this may be called before or after it. The
    // value matters when a key card is read, where it decides whether one block or both are
    // written.
    if (!csk->setNumber(1, "dax", Fixed::fromInt(same ? 1 : 0)))
        return tableFailure(cskPath, csk->errorString());
    return Result::done();
}

Result typeAnswers(const QString &programDir, const QList<QByteArray> &answers)
{
    const QString daPath = dataFile(programDir, "da.dbf");
    QString why;
    auto da = QFileInfo::exists(daPath) ? dbf::Table::open(daPath, &why) : nullptr;
    if (!da)
        return Result::refused(noAnswerTableMessage(), kInfoTitle);
    // Surplus answers are dropped, and records beyond the end of a short list keep their text.
    // Only daa changes; da and sm follow when saveTypedAnswers converts it.
    for (qsizetype i = 0; i < answers.size() && i < da->recordCount(); ++i) {
        if (!da->setText(int(i) + 1, "daa", answers[i]))
            return tableFailure(daPath, da->errorString());
    }
    return Result::done();
}

TypedAnswer convertTypedAnswer(QByteArrayView typed)
{
    // Case and surrounding blanks do not matter: " bd" is handled as "BD".
    const QByteArray text = textcodec::trimmed(typed).toUpper();
    TypedAnswer out;
    if (text.isEmpty()) {
        out.kind = TypedAnswer::Kind::Empty;
        out.code = examdata::kNoMark;
        out.pattern = QByteArray(7, '.');
        return out;
    }
    // A single letter may go up to O, but only A..E can be combined into a set below.
    if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'O') {
        out.kind = TypedAnswer::Kind::Single;
        out.code = text[0];
        out.pattern = examdata::daaPattern(out.code, 'S');
        return out;
    }
    // A seven-character pattern from an earlier save is too long for this branch and comes back
    // Unchanged, so saving twice does not convert it again.
    if (text.size() >= 2 && text.size() <= 5) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Each letter must be greater than the one before, which rules out repeats as well as
            // wrong order: "BD" passes, "DB" and "BB" do not.
            if (text[i] < 'A' || text[i] > 'E' || (i > 0 && text[i] <= text[i - 1]))
                return out; // out of order or not A..E: left as typed
        }
        out.kind = TypedAnswer::Kind::Set;
        // The whole set is stored as one character in da; the M passed on the next line makes the
        // pattern spell out its options instead of one letter.
        out.code = examdata::codeForOptions(text);
        out.pattern = examdata::daaPattern(out.code, 'M');
    }
    return out;
}

Result saveTypedAnswers(const QString &programDir)
{
    const QString daPath = dataFile(programDir, "da.dbf");
    QString why;
    auto da = QFileInfo::exists(daPath) ? dbf::Table::open(daPath, &why) : nullptr;
    if (!da) {
        // why is filled only when an existing da could not be opened. If it is empty the file was
        // not there, which is a refusal and not a failure.
        if (!why.isEmpty())
            return tableFailure(daPath, why);
        return Result::refused(noAnswerTableMessage(), kInfoTitle);
    }
    for (int r = 1; r <= da->recordCount(); ++r) {
        // The conversion runs over all records before the score check, so what was typed is kept
        // in converted form even if the step then refuses.
        const TypedAnswer t = convertTypedAnswer(da->text(r, "daa"));
        bool ok = true;
        switch (t.kind) {
        case TypedAnswer::Kind::Set:
        case TypedAnswer::Kind::Single:
            ok = da->setText(r, "daa", t.pattern) && da->setText(r, "da", QByteArray(1, t.code)) &&
                 da->setText(r, "sm", t.kind == TypedAnswer::Kind::Set ? "M" : "S");
            break;
        // An emptied answer clears the code and the pattern but leaves sm as it was.
        case TypedAnswer::Kind::Empty:
            ok = da->setText(r, "daa", t.pattern) && da->setText(r, "da", QByteArray(1, t.code));
            break;
        case TypedAnswer::Kind::Unchanged:
            break;
        }
        if (!ok)
            return tableFailure(daPath, da->errorString());
    }
    // With every df at 0 the rebuild would give no key answer a full score, so it is not started.
    if (!anyScoreSet(*da))
        return Result::refused(setScoresFirstMessage(), kInfoTitle);
    const QString dafPath = dataFile(programDir, "daf.dbf");
    // A missing daf is refused here, unlike in rebuildDetailedScores(programDir), which creates
    // it.
    if (!QFileInfo::exists(dafPath))
        return Result::refused(noAnswerTableMessage(), kInfoTitle);
    auto daf = dbf::Table::open(dafPath, &why);
    if (!daf)
        return tableFailure(dafPath, why);
    return rebuildDetailedScores(*da, *daf);
}

void decideSingleOrMultiple(dbf::Table &da, const QList<QByteArray> &formatLines, int questionCount)
{
    const int n = questionCount;
    // M is the starting value, so questions that no F line reaches and keys without a usable code
    // end up as M without further handling.
    for (int r = 1; r <= da.recordCount(); ++r)
        da.setText(r, "sm", "M");
    // z is the number of questions covered by the F lines so far. Each line takes the next
    // stretch, so the order of the lines decides which questions they describe.
    int z = 0;
    for (const QByteArray &line : formatLines) {
        if (z >= n)
            break;
        if (!line.startsWith('F'))
            continue;
        const auto type = examdata::twoDigits(line, 14);
        const auto count = examdata::twoDigits(line, 17);
        if (!type || !count)
            continue;
        const QByteArray letters = examdata::singleMarkLetters(formatLines, *type);
        if (letters.isEmpty())
            continue; // a digit field such as the exam number holds no questions
        // With lines of 20 and 40 questions the first covers 1 to 20 and the second 21 to 60; q <=
        // n cuts off a line that runs past the last question.
        for (int q = z + 1; q <= z + *count && q <= n; ++q) {
            for (const int r : {q, n + q}) {
                // A da shorter than 2N is tolerated: records that do not exist are skipped.
                if (r > da.recordCount())
                    continue;
                const QByteArray code = da.text(r, "da");
                if (code.isEmpty() || code[0] == ' ' || code[0] == examdata::kNoMark || code[0] == examdata::kErrorMark)
                    continue;
                // If the field's letters are ABCD, key B gives S, while a code outside them, as a
                // combined answer may have, gives M.
                da.setText(r, "sm", letters.contains(code[0]) ? "S" : "M");
            }
        }
        z += *count;
    }
}

bool isOptionCode(char code)
{
    // In ASCII the five signs directly follow Z, so the codes form one run from A to _. That is 31
    // codes, as many as there are non-empty sets of five options.
    return (code >= 'A' && code <= 'Z') || code == '\\' || code == '[' || code == ']' || code == '^' ||
           code == '_';
}

void writePatterns(dbf::Table &da, const QList<int> &recnos)
{
    for (const int r : recnos) {
        const QByteArray code = da.text(r, "da");
        // An empty or longer text is no key code, so the record keeps its pattern.
        if (code.size() != 1)
            continue;
        const char c = code[0];
        if (c == examdata::kNoMark || isOptionCode(c)) {
            // sm must already be decided, because the same code can give a different pattern as S
            // than as M. A blank sm is passed on as a space.
            const QByteArray sm = da.text(r, "sm");
            da.setText(r, "daa", examdata::daaPattern(c, sm.isEmpty() ? ' ' : sm[0]));
        }
    }
}

QByteArray patternOptions(QByteArrayView daa)
{
    // Padding or cutting to seven characters makes the fixed positions below valid for any input.
    // A blank daa becomes spaces, which match neither a letter nor a dot, and so returns empty.
    const QByteArray p = daa.toByteArray().leftJustified(7, ' ', true);
    QByteArray letters;
    // Each of the first five places may hold only its own letter or a dot, so "B......" is
    // rejected although B is an option.
    for (int i = 0; i < 5; ++i) {
        if (p[i] == char('A' + i))
            letters += p[i];
        else if (p[i] != '.')
            return {};
    }
    if (p[5] == 'F')
        letters += 'F';
    else if (p[5] != '.')
        return {};
    // The last place is shared by G to O, so a pattern can name at most one of them.
    if (p[6] >= 'G' && p[6] <= 'O')
        letters += p[6];
    else if (p[6] != '.')
        return {};
    // F..O stand alone; they never join a set.
    if (letters.size() > 1 && (letters.contains('F') || letters.back() >= 'G'))
        return {};
    return letters;
}

QList<DerivedScore> derivedScores(QByteArrayView code, QByteArrayView daa, Fixed full, Fixed part)
{
    QList<DerivedScore> out;
    if (code.size() != 1 || !isOptionCode(code[0]))
        return out;
    const QByteArray letters = patternOptions(daa);
    // Seven dots are a valid pattern without options, and such a key earns nothing.
    if (letters.isEmpty())
        return out;
    out.append({letters.toLower(), full});
    // A partial score of 0 needs no entries, since fillDetailedScores has already set every score
    // field to 0.
    if (letters.size() > 1 && part.raw != 0) {
        // For key ABD the mask is 11 (binary 01011), and the loop visits 10, 9, 8, 3, 2 and 1,
        // which are BD, AD, D, AB, B and A. The full set is left out because it already has the
        // full score.
        const int mask = examdata::optionMask(examdata::codeForOptions(letters), 'M');
        // Every non-empty proper subset of the key's options earns the partial score.
        for (int sub = (mask - 1) & mask; sub > 0; sub = (sub - 1) & mask)
            out.append({maskLetters(sub).toLower(), part});
    }
    return out;
}

namespace {

// daf record r from da record i: the copies of the key, every score 0, then the derived ones.
Result fillDetailedScores(const dbf::Table &da, int i, dbf::Table &daf, int r)
{
    QList<int> scoreFields;
    scoreFields.append(daf.fieldIndex("df"));
    scoreFields.append(daf.fieldIndex("wt"));
    for (const QByteArray &name : examdata::dafOptionFieldNames())
        scoreFields.append(daf.fieldIndex(name));
    // All score fields are looked up before the first write, so a daf with a different structure
    // is reported with its records untouched.
    if (scoreFields.contains(-1))
        return Result::failed(QStringLiteral("%1 的字段与详细分数库不符").arg(QDir::toNativeSeparators(daf.path())));

    const Fixed zero = Fixed::fromInt(0, 1);
    bool ok = r >= 1 && r <= daf.recordCount();
    // A blank th or bf is copied as blank rather than turned into 0.
    for (const char *f : {"th", "bf"})
        ok = ok && (da.number(i, f) ? daf.setNumber(r, f, *da.number(i, f)) : daf.setBlank(r, daf.fieldIndex(f)));
    ok = ok && daf.setText(r, "da", da.text(i, "da")) && daf.setText(r, "daa", da.text(i, "daa"));
    // Zeroing must come before the derived scores. When a single record is rebuilt it still holds
    // its earlier scores, and those of a former key would otherwise remain.
    for (const int f : scoreFields)
        ok = ok && daf.setNumber(r, f, zero);
    for (const DerivedScore &d :
         derivedScores(da.text(i, "da"), da.text(i, "daa"), da.numberOr0(i, "df"), da.numberOr0(i, "bdf")))
        ok = ok && daf.setNumber(r, d.field, d.score);
    if (!ok)
        return tableFailure(daf.path(), daf.errorString());
    return Result::done();
}

} // namespace

Result rebuildDetailedScores(dbf::Table &da, dbf::Table &daf)
{
    // Emptying daf also discards scores set by hand; rebuildDetailedScoreRecord is the way to
    // renew one record and keep the others.
    if (!daf.zap())
        return tableFailure(daf.path(), daf.errorString());
    for (int i = 1; i <= da.recordCount(); ++i) {
        // Because daf starts empty, its records get the same numbers as those of da, and the
        // single-record rebuild relies on that match.
        const int r = daf.append();
        if (r == 0)
            return tableFailure(daf.path(), daf.errorString());
        const Result filled = fillDetailedScores(da, i, daf, r);
        if (!filled.ok())
            return filled;
    }
    return Result::done();
}

Result rebuildDetailedScoreRecord(const dbf::Table &da, int record, dbf::Table &daf)
{
    // No record is appended here, so the number must exist in both tables.
    if (record < 1 || record > da.recordCount() || record > daf.recordCount())
        return Result::failed(QStringLiteral("答案库与详细分数库的记录数不符"));
    return fillDetailedScores(da, record, daf, record);
}

Result rebuildDetailedScores(const QString &programDir)
{
    const QString daPath = dataFile(programDir, "da.dbf");
    if (!QFileInfo::exists(daPath))
        return Result::refused(noAnswerTableMessage(), kInfoTitle);
    QString why;
    auto da = dbf::Table::open(daPath, &why);
    if (!da)
        return tableFailure(daPath, why);
    const QString dafPath = dataFile(programDir, "daf.dbf");
    // A missing daf is created, so this form needs only da to be present.
    auto daf = examdata::openOrCreate(dafPath, examdata::dafFields(), &why);
    if (!daf)
        return tableFailure(dafPath, why);
    return rebuildDetailedScores(*da, *daf);
}

namespace {

// NoCard is a normal end of feeding, while LinkFailed means that the exchange with the reader
// broke off; readKeyCard rebuilds daf after the first but not after the second.
enum class CardOutcome { Read, NoCard, LinkFailed };

// Feeds cards until one is read or the loop ends as the status table says.
CardOutcome feedUntilRead(reader::ReaderClient &reader, ui::Prompter &prompter, QByteArray *cardData)
{
    for (;;) {
        bool ok = false;
        const QByteArray status = reader::readStatus(reader, &ok);
        if (!ok)
            return CardOutcome::LinkFailed;
        // The card data is fetched before the card is ended, and a card counts as read only if
        // both steps succeed.
        if (examdata::isCardRead(status)) {
            *cardData = textcodec::trimmed(reader::readCardData(reader, 250, &ok));
            if (!ok || !reader::endCard(reader))
                return CardOutcome::LinkFailed;
            return CardOutcome::Read;
        }
        if (examdata::isFeederEmpty(status))
            return CardOutcome::NoCard;
        // For any other status the card is ended first and the message shown afterwards. Unless
        // the reaction ends the loop, the next pass asks for a new status.
        if (!reader::endCard(reader))
            return CardOutcome::LinkFailed;
        const examdata::StatusReaction reaction = examdata::statusReaction(status);
        if (!reaction.message.isEmpty())
            prompter.message(reaction.message, examdata::kStatusMessageStyle, examdata::statusMessageTitle());
        if (reaction.endsLoop)
            return CardOutcome::NoCard;
    }
}

} // namespace

Result readKeyCard(const QString &programDir, reader::ReaderClient &reader, ui::Prompter &prompter)
{
    const QString daPath = dataFile(programDir, "da.dbf");
    if (!QFileInfo::exists(daPath))
        return Result::refused(noSubjectAnswerTableMessage(), kInfoTitle);
    QString why;
    auto da = dbf::Table::open(daPath, &why);
    if (!da)
        return tableFailure(daPath, why);
    // Everything up to the reader check works on files only, so a missing score, format or key is
    // refused before the reader is touched.
    if (!anyScoreSet(*da))
        return Result::refused(setScoresFirstMessage(), kInfoTitle);
    const examdata::ExamSetupRead setup = examdata::readExamSetup(programDir);
    const QByteArray gswj = setup.setup.formatFile;
    const int n = setup.setup.questionCount;
    if (gswj.isEmpty() || n == 0)
        return Result::refused(QStringLiteral("请设置格式文件，客观题数"), kNote);
    if (da->recordCount() != 2 * n)
        return Result::refused(noSubjectAnswerTableMessage(), kInfoTitle);
    const examdata::CardLayout layout = setup.setup.layout;
    const bool same = setup.setup.sameAnswers;

    const QString formatPath = reader::formatFilePath(gswj, programDir, &why);
    if (formatPath.isEmpty())
        return Result::refused(why, kNote, ui::kExclamation);
    auto format = dbf::Table::open(formatPath, &why);
    if (!format)
        return Result::refused(
            QStringLiteral("格式文件%1无法打开：%2").arg(QString::fromLocal8Bit(gswj), why), kNote,
            ui::kExclamation);
    const QList<QByteArray> lines = examdata::formatLines(*format);
    format.reset();

    // Declined carries no text of its own; readerReady was given the prompter and does the
    // talking.
    if (!reader::readerReady(reader, prompter))
        return Result::declined();
    QByteArray card;
    // Starting as LinkFailed sends a failed format transfer down the same path as a link that
    // breaks while feeding.
    CardOutcome outcome = CardOutcome::LinkFailed;
    if (reader::sendFormatFile(reader, formatPath, &why))
        outcome = feedUntilRead(reader, prompter, &card);
    if (outcome == CardOutcome::LinkFailed) {
        // A failed link reads no card: the key stays as it was and nothing claims success.
        const QString reason = reader.errorString().isEmpty() ? why : reader.errorString();
        prompter.message(QStringLiteral("阅读机通讯失败：%1").arg(reason), ui::kStop, QStringLiteral("错误"));
        return Result::declined();
    }

    if (outcome == CardOutcome::Read && !card.isEmpty()) {
        // The first character is the paper type, and anything other than A counts as block B.
        const bool paperA = card[0] == 'A';
        const QByteArray fieldData = card.mid(1);
        // A short card leaves the missing questions blank, not unmarked.
        const QByteArray answers = fieldData.mid(layout.prefixWidth(), n).leftJustified(n, ' ', true);
        QList<int> written;
        for (int q = 1; q <= n; ++q) {
            const QByteArray code(1, answers[q - 1]);
            for (const bool blockA : {true, false}) {
                // When both papers share their answers each code goes to both blocks; otherwise
                // the other block's key is left alone.
                if (!same && blockA != paperA)
                    continue;
                const int r = examdata::keyRecord(q, blockA, n);
                if (!da->setText(r, "da", code))
                    return tableFailure(daPath, da->errorString());
                written.append(r);
            }
        }
        // The order matters: this reads the new codes and sets sm, which writePatterns then uses.
        // sm is decided again for all records, but patterns are rewritten only for those the card
        // filled.
        decideSingleOrMultiple(*da, lines, n);
        writePatterns(*da, written);
    }

    auto daf = examdata::openOrCreate(dataFile(programDir, "daf.dbf"), examdata::dafFields(), &why);
    if (!daf)
        return tableFailure(dataFile(programDir, "daf.dbf"), why);
    // Runs even when no card was read, so daf then matches the key already stored.
    const Result rebuilt = rebuildDetailedScores(*da, *daf);
    if (!rebuilt.ok())
        return rebuilt;
    prompter.message(QStringLiteral("读卡完毕"), ui::kInformation, kNote);
    return Result::done();
}

} // namespace answerkey
