// The Single-Subject Score Report screen's rules: opening, settings, selection and the preparing
// actions. Tables are opened by path when needed; the grid shows the working copy dkcj.
#include "reports/scorereport/scorereport.h"

#include "reports/shared/ranking.h"
#include "reports/shared/stagedtable.h"

#include "data/examsetup.h"
#include "data/namelibrary.h"
#include "data/tables.h"
#include "sheet/sheet.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace reports {

using textcodec::Fixed;

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");
constexpr int kStepEvery = 256; // records between two steps of a job

// An empty text passes, because all_of holds on an empty range. checkedSelection() depends on
// that: a bound left blank must not be refused as non-digit text.
bool allDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A range bound read as a number; an empty bound is 0.
qint64 boundValue(QByteArrayView text)
{
    // toLongLong() answers 0 for text it cannot convert, so a wrong bound would go unnoticed here.
    // checkedSelection() refuses such text first, along with bounds longer than 18 digits, and 18
    // digits always fit a qint64.
    return text.isEmpty() ? 0 : QByteArray(text.data(), text.size()).toLongLong();
}

// A number field by index; blank counts as 0.
Fixed num(const dbf::Table &t, int recno, int field)
{
    // The argument of value_or() is evaluated even when the record holds a number, so the index
    // test is needed to keep a field of -1 from indexing the field list.
    return t.number(recno, field).value_or(Fixed::fromInt(0, field >= 0 ? t.fields()[field].decimals : 0));
}

// The percentage is built as a whole number of hundredths: 2 of 3 gives 20000 / 3, rounded to
// 6667, which is 66.67. The product is taken in 64 bits because an int would overflow from a count
// of 214749 on. An empty set gives 0 instead of a division by zero.
Fixed percentOf(int count, int n)
{
    return Fixed::fromRaw(n == 0 ? 0 : textcodec::roundHalfUp(int64_t(count) * 10000, n), 2);
}

// The sum is brought to two decimals before the division, so the rounding happens once, at the
// last digit kept. A sum of 250.5 over 3 becomes 25050 / 3 = 8350, which is 83.50. With n at 0 the
// average is 0.
Fixed averageOf(const Fixed &sum, int n)
{
    const Fixed s = sum.rescaled(2);
    return Fixed::fromRaw(n == 0 ? 0 : textcodec::roundHalfUp(s.raw, n), 2);
}

// The statistics of a set of totals, as the score sheet and the indicators count them.
struct Stats {
    int n = 0;
    int excellent = 0, pass = 0, low = 0;
    Fixed highest = Fixed::fromInt(0, 1), lowest = Fixed::fromInt(0, 1), sum = Fixed::fromInt(0, 1);

    // The three lines are tested independently and each includes its own value. With lines at 80
    // and 60 a total of 80 counts as excellent and as a pass, so the counts do not add up to n.
    void add(const Fixed &total, const ReportSettings &s)
    {
        // The first total replaces the starting zeros outright; otherwise the lowest would stay at
        // 0 for a set of positive totals. This needs n before its increment.
        highest = n == 0 || total > highest ? total : highest;
        lowest = n == 0 || total < lowest ? total : lowest;
        sum += total;
        ++n;
        excellent += total >= s.excellent;
        pass += total >= s.pass;
        low += total <= s.low;
    }
    Fixed average() const { return averageOf(sum, n); }
};

// textcodec::trimmed() without the copy.
QByteArrayView spaceTrimmed(QByteArrayView v)
{
    // Only blanks are stripped, no other white space. The result still points into the caller's
    // bytes, so it must be copied before those bytes go away; open() does so with toByteArray().
    while (!v.isEmpty() && v.front() == ' ')
        v = v.sliced(1);
    while (!v.isEmpty() && v.back() == ' ')
        v.chop(1);
    return v;
}

} // namespace

namespace {

// A part of the sort key: text without blanks, left-filled with "0" to width, cut to width.
void putKeyPart(char *out, int width, QByteArrayView text)
{
    // The blanks are left out of the count, so "A 12" at width 6 has three characters kept and
    // three zeros in front: "000A12".
    const int kept = int(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
    const int fill = std::max(0, width - kept);
    std::memset(out, '0', size_t(fill));
    char *at = out + fill;
    for (char c : text) {
        // A text longer than the part has no fill, and this bound drops its tail so the next part
        // of the key is not overwritten.
        if (c != ' ' && at < out + width)
            *at++ = c;
    }
}

// sortKey() into 50 bytes of a record, without a copy.
void putSortKey(char *out, QByteArrayView classCode, QByteArrayView examNumber)
{
    // The class takes the first 30 bytes and the exam number the last 20, so comparing keys groups
    // by class and then goes by number. The zero fill puts class 2 before class 10, while the
    // plain text order of m_classes has 10 before 2.
    putKeyPart(out, 30, classCode);
    putKeyPart(out + 30, 20, examNumber);
}

} // namespace

QByteArray sortKey(QByteArrayView classCode, QByteArrayView examNumber)
{
    // The bytes may start uninitialised because putSortKey() writes all 50 of them, either as fill
    // or as text.
    QByteArray out(50, Qt::Uninitialized);
    putSortKey(out.data(), classCode, examNumber);
    return out;
}

QString rateText(int count, int n)
{
    return QString::fromLatin1(percentOf(count, n).toText()) + QLatin1Char('%');
}

// A null dialogs is accepted: enabled() then answers false for each action, and the action methods
// ask it before they touch m_dialogs.
ScoreReport::ScoreReport(QString programDir, ui::Prompter &prompter, ReportDialogs *dialogs)
    : m_dir(std::move(programDir)), m_prompter(prompter), m_dialogs(dialogs)
{
}

ScoreReport::~ScoreReport() = default;

// The work tables sit directly in the program directory, whereas da and cj are located through
// examdata::dataPath().
QString ScoreReport::workTable(const QString &name) const
{
    return QDir(m_dir).filePath(name + QStringLiteral(".dbf"));
}

// The result is false so that open() can report and leave in one statement. The preparing methods
// ignore it and return an empty optional themselves.
bool ScoreReport::failed(const QString &why)
{
    m_prompter.message(why, ui::kStop, QStringLiteral("错误"));
    return false;
}

void ScoreReport::disableAll()
{
    m_actionsEnabled = m_byClassEnabled = m_sortEnabled = m_partialEnabled = false;
}

// Two conditions must hold: the last open() succeeded, and the dialogs object provides the dialog
// that belongs to the action.
bool ScoreReport::enabled(Action action) const
{
    if (!m_actionsEnabled)
        return false;
    if (!m_dialogs)
        return false;
    switch (action) {
    case Action::PrintSettings: return m_dialogs->provides(ReportDialog::ScoreSheet);
    case Action::SectionScores: return m_dialogs->provides(ReportDialog::SectionScores);
    case Action::ClassSheets: return m_dialogs->provides(ReportDialog::ClassSheets);
    case Action::Indicators: return m_dialogs->provides(ReportDialog::Indicators);
    case Action::CorrectRates: return m_dialogs->provides(ReportDialog::CorrectRates);
    }
    return false;
}

// These widths stay below the 18 digits checkedSelection() accepts, so a bound typed within them
// is never refused for its length.
int ScoreReport::rangeDigits() const
{
    return m_settings.order == SortOrder::ExamNumber ? 15 : 5;
}

// Rebuilds dkcj from cj and derives the lists the other methods work on. Inputs are checked first,
// the records are then assembled in memory, and dkcj is created only when there is something to
// put in it. On any failure a message is shown, m_dkcj stays null and the actions stay disabled.
// The score lines are set anew each time; the partial range and the absent option are left as they
// were.
bool ScoreReport::open()
{
    m_dkcj.reset();
    m_classes.clear();
    m_class.clear();
    m_kh.clear();
    m_sections = 0;
    // Switched off before the first check, so each early return below leaves the screen disabled
    // without doing anything more.
    disableAll();

    const examdata::ExamSetupRead setup = examdata::readExamSetup(m_dir);
    // A setup that cannot be read is an error with a stop message; one that is read but not usable
    // only gets an information message below.
    if (setup.state == examdata::ExamSetupRead::State::Unreadable)
        return failed(setup.reason);
    if (!setup.ok()) {
        m_prompter.message(setup.error, ui::kInformation, kInfoTitle);
        return false;
    }
    QString why;
    const Fixed zfs = setup.setup.total.rescaled(1);
    // The total has one decimal and the product is read with two, so multiplying by 8 means 80
    // percent: a total of 100 is raw 1000, times 8 is 8000, which is 80.00. The next two lines
    // give 60 and 30 percent the same way.
    m_settings.excellent = Fixed::fromRaw(zfs.raw * 8, 2);
    m_settings.pass = Fixed::fromRaw(zfs.raw * 6, 2);
    m_settings.low = Fixed::fromRaw(zfs.raw * 3, 2);
    m_questions = setup.setup.questionCount;
    m_dax = setup.setup.sameAnswers ? 1 : 0;

    const QString daPath = examdata::dataPath(m_dir, QStringLiteral("da.dbf"));
    if (!QFileInfo::exists(daPath)) {
        m_prompter.message(QStringLiteral("请先做标准答案设置"), ui::kInformation, kInfoTitle);
        return false;
    }
    {
        auto da = dbf::Table::open(daPath, &why);
        if (!da)
            return failed(why);
        // The count decides how many bf and mc fields dkcj gets below. The block ends right after
        // it, so da is not held while cj is read.
        m_sections = examdata::keySectionCount(*da);
    }

    const QString cjPath = examdata::dataPath(m_dir, QStringLiteral("cj.dbf"));
    if (!QFileInfo::exists(cjPath)) {
        m_prompter.message(QStringLiteral("成绩库不存在"), ui::kInformation, kInfoTitle);
        return false;
    }
    // cj is read once, straight from its file; the cards kept go into dkcj's records as they
    // come, so neither table is held twice.
    auto cj = dbf::TableScan::open(cjPath, &why);
    if (!cj)
        return failed(why);
    // The indexes of these fields are used below without a test. Section scores are not required:
    // a missing bf field counts as 0. Nor are zgf and kgf, which is why prepareScoreSheet() tests
    // for them.
    for (const char *field : {"kh", "xm", "bjdm", "zcj", "bjmc", "njmc", "da"}) {
        if (cj->fieldIndex(field) < 0) {
            m_prompter.message(QStringLiteral("成绩库缺少字段 %1").arg(QLatin1String(field)),
                               ui::kInformation, kInfoTitle);
            return false;
        }
    }

    // dkcj gets every field of cj, the section fields it lacks, the section ranks and pxx; it is
    // filled in memory and written in one go.
    const QList<dbf::Field> cjFieldList = cj->fields();
    // The fields of cj must come first and in their own order. Only then does a record of cj fit
    // the front of a dkcj record byte for byte, and only then does a field index of cj mean the
    // same field in dkcj.
    QList<dbf::Field> fields = cjFieldList;
    // The lambda looks at the list as it grows, and without regard to case, so a field cj already
    // has is not added a second time under another spelling.
    auto has = [&](const QByteArray &name) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const dbf::Field &f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
    };
    for (int k = 1; k <= m_sections; ++k) {
        if (!has("bf" + QByteArray::number(k)))
            fields.append(examdata::cjAddedSectionField(k));
    }
    for (int k = 1; k <= m_sections; ++k) {
        if (!has("mc" + QByteArray::number(k)))
            fields.append(examdata::cjRankField(k));
    }
    if (!has("pxx"))
        fields.append(dbf::Field::character("pxx", 50));
    // dkcj's records as it will store them (made once the cards are known): fields one after
    // the other behind the deletion flag, a blank record all blanks.
    QList<dbf::FieldSpan> spans;
    // Offsets start at 1 because byte 0 is the deletion flag. Two fields of widths 15 and 8 would
    // lie at 1 and 16 and give a record of 24 bytes.
    int len = 1;
    for (const dbf::Field &f : fields) {
        spans.append({len, f.width, f.type, f.decimals});
        len += f.width;
    }
    const QList<dbf::FieldSpan> cjSpans = cj->spans();
    // The end of the last field is the length of a cj record including its flag. The list cannot
    // be empty here, since the required fields were found above.
    const int cjLen = cjSpans.last().offset + cjSpans.last().width;
    const QByteArray blank(len, ' ');

    // Cards with every answer unmarked are left out; records without card data stay. A kept
    // record's fields are copied as a record of dkcj would store them: texts as they are,
    // numbers in their stored form (one another program left unreadable as blank), logicals as
    // T or F; memo fields (of a cj made elsewhere) are filled afterwards.
    const int daField = cj->fieldIndex("da");
    const int cjKh = cj->fieldIndex("kh"), cjBj = cj->fieldIndex("bjdm"), cjZcj = cj->fieldIndex("zcj");
    QList<int> sectionField;
    for (int k = 1; k <= m_sections; ++k)
        sectionField.append(cj->fieldIndex("bf" + QByteArray::number(k)));
    QList<int> kept, memoFields;
    for (int f = 0; f < cjSpans.size(); ++f) {
        if (cjSpans[f].type == dbf::FieldType::Memo)
            memoFields.append(f);
    }
    QByteArray out;
    // Room for the case that no card is left out. The product is taken in qsizetype because
    // records times record length can exceed an int.
    out.reserve(qsizetype(cj->recordCount()) * len);
    QList<int64_t> totals;
    // One list per section, each with one entry per kept card, which is the shape
    // competitionRanks() is handed below.
    QList<QList<int64_t>> sectionValues(m_sections);
    kept.reserve(cj->recordCount());
    m_class.reserve(cj->recordCount());
    m_kh.reserve(cj->recordCount());
    totals.reserve(cj->recordCount());
    for (QList<int64_t> &v : sectionValues)
        v.reserve(cj->recordCount());
    // Values are brought to four decimals so that raw numbers can be compared whatever scale a
    // field has: 85.5 becomes 855000. A missing field or an unreadable number ranks as 0.
    const auto value = [](const dbf::RecordView &rec, int f) {
        const auto v = f < 0 ? std::nullopt : rec.number(f);
        return v ? v->rescaled(4).raw : 0;
    };
    for (dbf::RecordView rec = cj->next(); rec.isValid(); rec = cj->next()) {
        QByteArrayView answers = rec.text(daField);
        // The first four bytes of da are not answers. With nothing behind them the view is empty,
        // and the test below then keeps the record.
        answers = answers.size() <= 4 ? QByteArrayView() : answers.sliced(4);
        // Bytes past the last question must not decide whether a card counts as unmarked. A
        // question count of 0 leaves the text uncut.
        if (m_questions > 0 && answers.size() > m_questions)
            answers = answers.first(m_questions);
        // The emptiness test is needed because all_of is true for an empty range, which would drop
        // the records without card data. With four questions, four bytes followed by "...." are
        // left out, while the same bytes followed by ".B.." stay.
        if (!answers.isEmpty() && std::all_of(answers.begin(), answers.end(), [](char c) { return c == '.'; }))
            continue;
        // From here on entry i of kept, m_class, m_kh, totals and the section lists belongs to
        // record i + 1 of dkcj. The other methods rely on this when they read m_class[r - 1], so
        // these lists must be appended to together.
        kept.append(rec.recno());
        m_class.append(spaceTrimmed(rec.text(cjBj)).toByteArray());
        m_kh.append(spaceTrimmed(rec.text(cjKh)).toByteArray());
        totals.append(value(rec, cjZcj));
        for (int k = 0; k < m_sections; ++k)
            sectionValues[k].append(value(rec, sectionField[k]));
        // The position is remembered as an offset and the pointer taken after the append, because
        // growing the buffer may move it. The appended blanks also fill the fields cj does not
        // have.
        const qsizetype at = out.size();
        out.append(blank);
        char *dst = out.data() + at;
        std::memcpy(dst, rec.bytes().data(), size_t(cjLen));
        // The flag byte is set to blank, so the copy is a live record whatever byte was copied
        // from cj.
        dst[0] = ' ';
        for (int f = 0; f < cjSpans.size(); ++f) {
            const dbf::FieldSpan &sp = cjSpans[f];
            char *field = dst + sp.offset;
            switch (sp.type) {
            case dbf::FieldType::Numeric:
            case dbf::FieldType::Float: {
                const QByteArrayView raw = rec.raw(f);
                const auto v = Fixed::parse(raw, sp.decimals);
                // A number that cannot be parsed or does not fit its width is stored as blanks, so
                // no half-written field remains.
                if (!v || !v->writeField(field, sp.width))
                    std::memset(field, ' ', size_t(sp.width));
                break;
            }
            case dbf::FieldType::Logical: {
                const auto v = rec.logical(f);
                *field = v ? (*v ? 'T' : 'F') : ' ';
                break;
            }
            case dbf::FieldType::Memo:
                // The copied bytes refer to the memo file of cj and mean nothing in dkcj. The
                // field stays blank until setMemo() fills it after the records are written.
                std::memcpy(field, blank.constData() + sp.offset, size_t(sp.width));
                break;
            default: // C and D: already as stored
                break;
            }
        }
    }
    // An invalid record ends the loop both at the end of the table and on a read error; only this
    // test tells them apart. Without it a damaged cj would yield a shortened score list.
    if (cj->failed())
        return failed(cj->errorString());
    // This covers an empty cj as well as one where each card was unmarked. The return comes before
    // dkcj is created, so the table on disk is still the earlier one.
    if (kept.isEmpty()) {
        m_prompter.message(QStringLiteral("数据库中无数据"), ui::kInformation, kInfoTitle);
        return false;
    }

    // Names come from the library; one that cannot be read would print every name blank.
    const std::optional<examdata::NameLibrary> names = examdata::NameLibrary::load(m_dir, &why);
    if (!names)
        return failed(why);
    auto dkcj = dbf::Table::create(workTable(QStringLiteral("dkcj")), fields, &why);
    if (!dkcj)
        return failed(why);

    const int n = int(kept.size());
    // The ranks are taken over the kept cards only, so a card left out above does not count in
    // anybody's rank. They overwrite whatever bjmc and njmc held in cj.
    const QList<int> classRanks = competitionRanks(totals, m_class);
    const QList<int> yearRanks = competitionRanks(totals);
    QList<QList<int>> sectionRanks;
    for (int k = 0; k < m_sections; ++k)
        sectionRanks.append(competitionRanks(sectionValues[k]));

    // These indexes are also used on spans, which works because dkcj was created from the same
    // field list in the same order.
    const int xmF = dkcj->fieldIndex("xm"), pxxF = dkcj->fieldIndex("pxx");
    const int bjmcF = dkcj->fieldIndex("bjmc"), njmcF = dkcj->fieldIndex("njmc");
    QList<int> mcF;
    for (int k = 1; k <= m_sections; ++k)
        mcF.append(dkcj->fieldIndex("mc" + QByteArray::number(k)));
    // Gives false when the rank cannot be stored: the field is a character field, or the number is
    // too wide for it, such as rank 1000 in three digits.
    const auto put = [&](char *rec, int f, int rank) {
        return spans[f].type == dbf::FieldType::Character
                   ? false
                   : Fixed::fromInt(rank).rescaled(spans[f].decimals).writeField(rec + spans[f].offset, spans[f].width);
    };
    const auto putText = [&](char *rec, int f, QByteArrayView text) {
        char *field = rec + spans[f].offset;
        const int cut = textcodec::cutLength(text, spans[f].width);
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes. A missing name arrives here in just that form.
        if (cut > 0)
            std::memcpy(field, text.data(), size_t(cut));
        // The rest of the field is blanked so that the end of a longer text copied from cj does
        // not remain behind the new one.
        std::memset(field + cut, ' ', size_t(spans[f].width - cut));
    };
    for (int i = 0; i < n; ++i) {
        char *rec = out.data() + qsizetype(i) * len;
        char key[50];
        putSortKey(key, m_class[i], m_kh[i]);
        putText(rec, pxxF, QByteArrayView(key, sizeof key));
        const examdata::NameLibrary::Entry *name = names->find(m_kh[i]);
        // The library decides the name: a candidate it does not list gets a blank one, even where
        // cj had a name.
        putText(rec, xmF, name ? name->xm : QByteArrayView());
        bool ok = put(rec, bjmcF, classRanks[i]) && put(rec, njmcF, yearRanks[i]);
        for (int k = 0; ok && k < m_sections; ++k)
            ok = put(rec, mcF[k], sectionRanks[k][i]);
        // One rank that does not fit stops the whole opening, since a sheet with blank ranks would
        // look complete. m_class and m_kh are already filled at this point, but the methods using
        // them check for m_dkcj or start from a selection, which is empty without it.
        if (!ok)
            return failed(QStringLiteral("名次放不进名次字段"));
    }
    // The scan is closed before cj may be opened again for its memos.
    cj.reset();
    if (!dkcj->appendRawRecords(out))
        return failed(dkcj->errorString());
    // The assembled records are written, so their memory is released before the memos are loaded.
    out.clear();
    if (!memoFields.isEmpty()) {
        auto memos = dbf::Table::open(cjPath, &why);
        if (!memos)
            return failed(why);
        for (int i = 0; i < n; ++i) {
            for (int f : memoFields) {
                // Record i + 1 of dkcj came from record kept[i] of cj; the numbers differ as soon
                // as one card was left out. The field index is the same in both tables.
                if (!dkcj->setMemo(i + 1, f, memos->memo(kept[i], f)))
                    return failed(dkcj->errorString());
            }
        }
    }

    // Handed over only when the table is complete, so a non-null m_dkcj always means a usable
    // table with m_class and m_kh to match.
    m_dkcj = std::move(dkcj);
    QSet<QByteArray> seen;
    for (const QByteArray &c : m_class) {
        if (!seen.contains(c)) {
            seen.insert(c);
            m_classes.append(c);
        }
    }
    // The codes are compared as text, so 10 comes before 2.
    std::sort(m_classes.begin(), m_classes.end());
    m_actionsEnabled = m_byClassEnabled = m_sortEnabled = m_partialEnabled = true;
    m_settings.byClass = false;
    m_settings.classCode.clear();
    m_settings.order = SortOrder::ExamNumber;
    return true;
}

// Sorts the given record numbers and returns them; the table itself is not rearranged. By exam
// number the key pxx alone decides, which means class first and number second.
QList<int> ScoreReport::ordered(QList<int> recnos) const
{
    if (!m_dkcj)
        return {};
    const dbf::Table &t = *m_dkcj;
    const int pxx = t.fieldIndex("pxx");
    // Indexed by record number, hence one slot more than there are records; slot 0 is unused.
    // Reading the keys ahead spares the comparison a table access each time.
    QList<QByteArray> keys(t.recordCount() + 1);
    for (int r : recnos)
        keys[r] = t.raw(r, pxx);
    if (m_settings.order == SortOrder::ExamNumber) {
        std::stable_sort(recnos.begin(), recnos.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        return recnos;
    }
    const int rank = t.fieldIndex(m_settings.order == SortOrder::ClassRank ? "bjmc" : "njmc");
    QList<int64_t> ranks(t.recordCount() + 1);
    for (int r : recnos)
        ranks[r] = num(t, r, rank).raw;
    std::stable_sort(recnos.begin(), recnos.end(), [&](int a, int b) {
        // Equal ranks are common, so the sort key breaks the tie: two candidates ranked 5 appear
        // by class and exam number. Records equal in that too keep their earlier order.
        return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : keys[a] < keys[b];
    });
    return recnos;
}

// The grid ignores the partial range and shows the whole of the chosen class. While the class
// option is on but no class is picked it shows everybody, unlike selection(), which would take
// only records with a blank class.
QList<int> ScoreReport::gridOrder() const
{
    QList<int> recnos;
    if (!m_dkcj)
        return recnos;
    const bool oneClass = m_settings.byClass && !m_settings.classCode.isEmpty();
    const QByteArray chosen = textcodec::trimmed(m_settings.classCode);
    for (int r = 1; r <= m_dkcj->recordCount(); ++r) {
        if (!oneClass || m_class[r - 1] == chosen)
            recnos.append(r);
    }
    return ordered(recnos);
}

void ScoreReport::byClassToggled(bool on)
{
    m_settings.byClass = on;
    if (!on)
        m_settings.classCode.clear();
}

// The code is stored trimmed because the codes in m_class are trimmed as well and are compared
// byte for byte. An empty choice is stored too; checkedSelection() stops the actions later.
void ScoreReport::classChosen(const QByteArray &code)
{
    m_settings.classCode = textcodec::trimmed(code);
    if (m_settings.byClass && m_settings.classCode.isEmpty())
        m_prompter.message(QStringLiteral("请先选择班级再操作!"), ui::kInformation, kInfoTitle);
}

void ScoreReport::partialToggled(bool on)
{
    m_settings.partial = on;
}

// The bounds are exam numbers in one order and ranks in the others, so bounds typed for the old
// order must not be applied to the new one.
void ScoreReport::sortOrderChanged(SortOrder order)
{
    m_settings.order = order;
    m_settings.from.clear();
    m_settings.to.clear();
}

// Applies the class and the partial range and sorts the result. The bounds are taken as they are;
// the preparing methods go through checkedSelection(), which refuses bad ones first. Without an
// open table the list is empty.
QList<int> ScoreReport::selection() const
{
    QList<int> out;
    if (!m_dkcj)
        return out;
    const ReportSettings &s = m_settings;
    const QByteArray chosen = textcodec::trimmed(s.classCode);
    const QByteArray from = textcodec::trimmed(s.from), to = textcodec::trimmed(s.to);
    const int rankField = m_dkcj->fieldIndex(s.order == SortOrder::ClassRank ? "bjmc" : "njmc");
    for (int r = 1; r <= m_dkcj->recordCount(); ++r) {
        if (s.byClass && m_class[r - 1] != chosen)
            continue;
        if (s.partial) {
            if (s.order == SortOrder::ExamNumber) {
                if (!textcodec::inRange(m_kh[r - 1], from, to))
                    continue;
            } else {
                const int64_t rank = num(*m_dkcj, r, rankField).raw;
                // An empty bound leaves its side of the range open. The bounds themselves belong
                // to the range.
                if ((!from.isEmpty() && rank < boundValue(from)) || (!to.isEmpty() && rank > boundValue(to)))
                    continue;
            }
        }
        out.append(r);
    }
    return ordered(out);
}

// No value means the settings were refused and the user has been told. An empty list means the
// settings are valid but match nobody; no message was shown for that, so the callers give one.
std::optional<QList<int>> ScoreReport::checkedSelection()
{
    const ReportSettings &s = m_settings;
    const QByteArray chosen = textcodec::trimmed(s.classCode);
    if (s.byClass && chosen.isEmpty()) {
        m_prompter.message(QStringLiteral("请先选择班级"), ui::kInformation, kInfoTitle);
        return std::nullopt;
    }
    if (s.partial) {
        // An empty upper bound is accepted only together with a class. An empty lower bound counts
        // as 0, so "" to "30" is valid while "40" to "30" is refused.
        const QByteArray from = textcodec::trimmed(s.from), to = textcodec::trimmed(s.to);
        // Text in a bound (the fields take digits only) is refused like a reversed range.
        const bool bad = !allDigits(from) || !allDigits(to) || from.size() > 18 || to.size() > 18
                         || (to.isEmpty() && !s.byClass) || (!to.isEmpty() && boundValue(from) > boundValue(to));
        if (bad) {
            m_prompter.message(QStringLiteral("输入错误，请重新输入!"), ui::kInformation, kInfoTitle);
            return std::nullopt;
        }
    }
    return selection();
}

// With class 3 chosen and the suffix "班成绩单" the title reads "3班成绩单"; without a class it is the
// plain title.
QString ScoreReport::selectionTitle(const QString &plain, const QString &classSuffix) const
{
    if (m_settings.byClass && !m_settings.classCode.isEmpty())
        return textcodec::fromGbk(m_settings.classCode) + classSuffix;
    return plain;
}

report::Values ScoreReport::lineValues() const
{
    return {{QStringLiteral("yxf"), m_settings.excellent.toDouble()},
            {QStringLiteral("jgf"), m_settings.pass.toDouble()},
            {QStringLiteral("dff"), m_settings.low.toDouble()}};
}

// Lists the candidates of the name library who have no kept card, limited to the classes that
// occur in the selection. Nobody is listed unless the absent option is on.
QList<ScoreReport::Absent> ScoreReport::absentCandidates(const QList<int> &selected) const
{
    QList<Absent> out;
    if (!m_settings.absent || !m_dkcj)
        return out;
    const bool partial = m_settings.partial;
    // An absent candidate has no rank, so a range of ranks cannot contain one.
    if (partial && m_settings.order != SortOrder::ExamNumber)
        return out;
    // Presence is judged by all kept cards, not by the selection; otherwise a candidate outside
    // the chosen range would appear as absent. A candidate whose card was left out by open() as
    // unmarked does count as absent.
    QSet<QByteArray> classes, present(m_kh.begin(), m_kh.end());
    for (int r : selected)
        classes.insert(m_class[r - 1]);
    // Opening read the library already; one damaged since lists nobody.
    const std::optional<examdata::NameLibrary> xmk = examdata::NameLibrary::load(m_dir, nullptr);
    if (!xmk)
        return out;
    const QByteArray from = textcodec::trimmed(m_settings.from), to = textcodec::trimmed(m_settings.to);
    for (const examdata::NameLibrary::Entry &e : xmk->entries()) {
        Absent a{e.kh.toByteArray(), e.xm.toByteArray(), e.bjdm.toByteArray()};
        if (a.kh.isEmpty() || !classes.contains(a.bjdm) || present.contains(a.kh))
            continue;
        if (partial && !textcodec::inRange(a.kh, from, to))
            continue;
        present.insert(a.kh); // a repeated exam number is listed once
        out.append(a);
    }
    return out;
}

// Only these three fields are set; scores and ranks are left unset. The first failure stops the
// run with rows already added, which is harmless because the callers then give up the staged
// table.
bool ScoreReport::appendAbsent(dbf::Table &table, const QList<Absent> &absent, QString *error)
{
    for (const Absent &a : absent) {
        const int r = table.append();
        // append() answers 0 on failure, and the order of the tests keeps the setters from being
        // called with that number.
        if (r == 0 || !table.setText(r, "kh", a.kh) || !table.setText(r, "xm", a.xm)
            || !table.setText(r, "bjdm", a.bjdm)) {
            *error = table.errorString();
            return false;
        }
    }
    return true;
}

// Builds zcjtmp1 and the summary values for the score sheet. The statistics cover the selected
// candidates only: absent ones get a row but do not lower the average, unlike in
// prepareSectionScores(). No value comes back after a refusal, a failure or a cancelled run, and
// only a cancelled run ends without a message.
std::optional<Prepared> ScoreReport::prepareScoreSheet()
{
    const auto sel = checkedSelection();
    if (!sel)
        return std::nullopt;
    // This test also covers a table that is not open, because selection() is empty then. The
    // dereference below depends on it.
    if (sel->isEmpty()) {
        m_prompter.message(QStringLiteral("没有数据"), ui::kInformation, QStringLiteral("提示"));
        return std::nullopt;
    }
    const dbf::Table &d = *m_dkcj;
    // Takes over type and width from dkcj, so the raw bytes copied below fit the new field
    // exactly.
    auto fieldOf = [&](const char *name, const QByteArray &as) {
        dbf::Field f = d.fields()[d.fieldIndex(name)];
        f.name = as;
        return f;
    };
    const QList<dbf::Field> fields = {fieldOf("kh", "kh"),
                                      fieldOf("xm", "xm"),
                                      fieldOf("bjdm", "bjdm"),
                                      dbf::Field::numeric("km01_zgf", 6, 1),
                                      dbf::Field::numeric("km01_kgf", 6, 1),
                                      dbf::Field::numeric("km01_zcj", 6, 1),
                                      dbf::Field::numeric("km01_bjmc", 5),
                                      dbf::Field::numeric("km01_njmc", 5),
                                      dbf::Field::character("pxx", 50)};
    auto work = m_prompter.beginWork(QStringLiteral("正在准备成绩单…"));
    QString why;
    const auto fail = [&](const QString &error) {
        work.reset(); // the progress window goes before the message
        failed(error);
        return std::nullopt;
    };
    // The table is built at a path of its own and reaches its final name only through place(). The
    // early returns below come before that call.
    StagedTable staged(workTable(QStringLiteral("zcjtmp1")), QStringLiteral("zcjtmp1"));
    Stats st;
    {
        auto t = dbf::Table::create(staged.path(), fields, &why);
        if (!t)
            return fail(why);
        // Absent candidates have an empty sort key and rank 0, so they come first in every order.
        if (!appendAbsent(*t, absentCandidates(*sel), &why))
            return fail(why);
        const int khF = d.fieldIndex("kh"), xmF = d.fieldIndex("xm"), bjF = d.fieldIndex("bjdm");
        const int zgfF = d.fieldIndex("zgf"), kgfF = d.fieldIndex("kgf"), zcjF = d.fieldIndex("zcj");
        const int bjmcF = d.fieldIndex("bjmc"), njmcF = d.fieldIndex("njmc"), pxxF = d.fieldIndex("pxx");
        const int n = int(sel->size());
        for (int i = 0; i < n; ++i) {
            // The first step comes at record 0, then at 256, 512 and so on. A false answer means
            // the user cancelled, so the method leaves without a message.
            if (i % kStepEvery == 0 && !work->step(i, n))
                return std::nullopt;
            const int r = (*sel)[i];
            const Fixed total = num(d, r, zcjF);
            st.add(total, m_settings);
            const int o = t->append();
            // The numbers are positions in the field list above: 0 to 2 are kh, xm and bjdm, 3 and
            // 4 the two part scores, 5 the total, 6 and 7 the ranks, 8 the sort key. Changing that
            // list means changing them here.
            bool ok = o != 0 && t->setText(o, 0, d.raw(r, khF)) && t->setText(o, 1, d.raw(r, xmF))
                      && t->setText(o, 2, d.raw(r, bjF)) && t->setText(o, 8, d.raw(r, pxxF))
                      && t->setNumber(o, 5, total) && t->setNumber(o, 6, num(d, r, bjmcF))
                      && t->setNumber(o, 7, num(d, r, njmcF));
            // open() does not insist on zgf and kgf, so either may be missing; its column is then
            // left unset.
            if (ok && zgfF >= 0)
                ok = t->setNumber(o, 3, num(d, r, zgfF));
            if (ok && kgfF >= 0)
                ok = t->setNumber(o, 4, num(d, r, kgfF));
            if (!ok)
                return fail(t->errorString());
        }
        if (!work->step(n, n))
            return std::nullopt;
    }
    // The block above has ended, so the table object is gone before the file is moved to its final
    // name.
    if (!staged.place(false, &why))
        return fail(why);
    work.reset();
    // The classes of the selection go in the class list's order (text order: 1, 10, 11, 2),
    // the records inside each in the sheet's own.
    QSet<QByteArray> seen;
    for (int r : *sel)
        seen.insert(m_class[r - 1]);
    QVariantList classes;
    for (const QByteArray &c : m_classes) {
        if (seen.contains(c))
            classes.append(textcodec::fromGbk(c));
    }
    Prepared p{staged.finalPath(), lineValues(), m_dir};
    // The sort order is passed as its enumerator's number, so renumbering SortOrder changes what
    // the layout receives.
    p.values.insert({{QStringLiteral("xxbj"), selectionTitle(QStringLiteral("成绩单"), QStringLiteral("班成绩单"))},
                     {QStringLiteral("rs"), st.n},
                     {QStringLiteral("zgf"), st.highest.toDouble()},
                     {QStringLiteral("zdf"), st.lowest.toDouble()},
                     {QStringLiteral("pjf"), st.average().toDouble()},
                     {QStringLiteral("yxl"), rateText(st.excellent, st.n)},
                     {QStringLiteral("jgl"), rateText(st.pass, st.n)},
                     {QStringLiteral("dfl"), rateText(st.low, st.n)},
                     {QStringLiteral("yxr"), st.excellent},
                     {QStringLiteral("jgr"), st.pass},
                     {QStringLiteral("dfr"), st.low},
                     {QStringLiteral("px"), int(m_settings.order)},
                     {QStringLiteral("bbsz"), classes},
                     {QStringLiteral("wz"), QStringLiteral("data/")}});
    return p;
}

// Builds zcjtmp with the section scores and three closing statistics records. Absent candidates
// are part of the figures here and count as 0, so the average and the lowest score differ from
// those of prepareScoreSheet() when somebody is absent.
std::optional<Prepared> ScoreReport::prepareSectionScores()
{
    const auto sel = checkedSelection();
    if (!sel)
        return std::nullopt;
    if (m_sections == 0) {
        m_prompter.message(QStringLiteral("本科目没有相应的部分设置，请不要做此统计"), ui::kInformation,
                           kInfoTitle);
        return std::nullopt;
    }
    if (sel->isEmpty()) {
        m_prompter.message(QStringLiteral("没有数据"), ui::kInformation, QStringLiteral("提示"));
        return std::nullopt;
    }
    // Built in a staging table, then copied in its final order: absent candidates, the
    // selection in the sort order, the three statistics records last. Both are built aside.
    auto work = m_prompter.beginWork(QStringLiteral("正在准备部分成绩单…"));
    QString why;
    const auto fail = [&](const QString &error) {
        work.reset(); // the progress window goes before the message
        failed(error);
        return std::nullopt;
    };
    StagedTable stage(workTable(QStringLiteral("zcjtmp0")), QStringLiteral("zcjtmp0"));
    StagedTable staged(workTable(QStringLiteral("zcjtmp")), QStringLiteral("zcjtmp"));
    // Steps: the copy, each score field, each of the three records, the twenty slots.
    constexpr int kSteps = 1 + 11 + 3 + 20;
    int steps = 0;
    const auto step = [&] { return work->step(steps++, kSteps); };
    if (!step())
        return std::nullopt;
    if (!m_dkcj->copyTo(stage.path(), *sel))
        return fail(m_dkcj->errorString());
    QList<Fixed> maxs, mins, sums;
    int rows = 0;
    {
        auto t = dbf::Table::open(stage.path(), &why);
        if (!t)
            return fail(why);
        // Taken before the absent candidates are appended, because the two counts mark the groups
        // for the final order: records 1 to candidates are the selection, those up to rows the
        // absent.
        const int candidates = t->recordCount();
        if (!appendAbsent(*t, absentCandidates(*sel), &why))
            return fail(why);
        rows = t->recordCount();

        QList<QByteArray> scoreFields = {"zcj"};
        // Statistics stop at the tenth section, even if the key has more.
        for (int k = 1; k <= m_sections && k <= 10; ++k) {
            if (t->hasField("bf" + QByteArray::number(k)))
                scoreFields.append("bf" + QByteArray::number(k));
        }
        for (const QByteArray &f : scoreFields) {
            if (!step())
                return std::nullopt;
            Fixed mx = Fixed::fromInt(0, 1), mn = Fixed::fromInt(0, 1), sum = Fixed::fromInt(0, 1);
            for (int r = 1; r <= rows; ++r) {
                const Fixed v = t->numberOr0(r, f); // absent candidates count as 0
                // The first record seeds both extremes, so the starting zeros never compete with
                // real scores.
                mx = r == 1 || v > mx ? v : mx;
                mn = r == 1 || v < mn ? v : mn;
                sum += v;
            }
            maxs.append(mx);
            mins.append(mn);
            sums.append(sum);
        }
        // With fewer than ten sections the loop above takes fewer steps than planned: three
        // sections end at step 5. The counter jumps to 12, and the 3 records and 20 slots then end
        // at 35, which is kSteps.
        steps = 12;
        // The statistics records get 10000 in both rank fields, a number that sorts after each
        // rank below it.
        const Fixed rank10000 = Fixed::fromInt(10000);
        const char *const labels[] = {"最高分", "最低分", "平均分"};
        for (int i = 0; i < 3; ++i) {
            if (!step())
                return std::nullopt;
            const int r = t->append();
            bool ok = r != 0 && t->setString(r, "kh", QString::fromUtf8(labels[i])) && t->setNumber(r, "bjmc", rank10000)
                      && t->setNumber(r, "njmc", rank10000);
            for (qsizetype f = 0; ok && f < scoreFields.size(); ++f) {
                // maxs, mins and sums run parallel to scoreFields, with the total at index 0. The
                // average is divided by rows, which includes the absent candidates.
                const Fixed v = i == 0 ? maxs[f] : i == 1 ? mins[f] : averageOf(sums[f], rows);
                ok = t->setNumber(r, scoreFields[f], v);
            }
            if (!ok)
                return fail(t->errorString());
        }
        // Whatever the number of sections, the finished table has bf1 to bf10 and mc1 to mc10; the
        // missing ones are added as narrow text fields without content.
        for (int k = 1; k <= 10; ++k) {
            for (const char *prefix : {"bf", "mc"}) {
                if (!step())
                    return std::nullopt;
                const QByteArray name = prefix + QByteArray::number(k);
                if (!t->hasField(name) && !t->addField(dbf::Field::character(name, 2)))
                    return fail(t->errorString());
            }
        }
        // With 40 selected and 2 absent the statistics are records 43 to 45, and the order becomes
        // 41, 42, then 1 to 40, then 43 to 45.
        QList<int> order;
        for (int r = candidates + 1; r <= rows; ++r)
            order.append(r);
        for (int r = 1; r <= candidates; ++r)
            order.append(r);
        for (int r = rows + 1; r <= rows + 3; ++r)
            order.append(r);
        if (!t->copyTo(staged.path(), order))
            return fail(t->errorString());
        if (!work->step(kSteps, kSteps))
            return std::nullopt;
    }
    // Both files are put in place after the block has released the table, and only when the whole
    // run succeeded.
    if (!stage.place(false, &why) || !staged.place(false, &why))
        return fail(why);
    work.reset();
    Prepared p{staged.finalPath(), lineValues(), m_dir};
    p.values.insert({{QStringLiteral("xxbk"), selectionTitle(QStringLiteral("部分成绩单"), QStringLiteral("班部分成绩单"))},
                     {QStringLiteral("zgf"), maxs[0].toDouble()},
                     {QStringLiteral("zdf"), mins[0].toDouble()},
                     {QStringLiteral("pjf"), averageOf(sums[0], rows).toDouble()},
                     {QStringLiteral("px"), int(m_settings.order)},
                     {QStringLiteral("wz"), QStringLiteral("data/")}});
    return p;
}

// Copies the selection, cut down to the fields listed below, into zcjtmp. Absent candidates are
// not added to the table; the dialog only receives the option as the value pp.
std::optional<Prepared> ScoreReport::prepareClassSheets()
{
    const auto sel = checkedSelection();
    if (!sel)
        return std::nullopt;
    if (sel->isEmpty()) {
        m_prompter.message(QStringLiteral("没有数据"), ui::kInformation, QStringLiteral("提示"));
        return std::nullopt;
    }
    QList<QByteArray> fields;
    for (const char *f : {"kh", "xm", "bjdm", "zgf", "kgf", "zcj", "bjmc", "njmc", "da"}) {
        // zgf and kgf may be missing from cj, and copyTo() is given only names the table really
        // has.
        if (m_dkcj->hasField(f))
            fields.append(f);
    }
    QString why;
    {
        auto work = m_prompter.beginWork(QStringLiteral("正在准备成绩单和正答率…"));
        StagedTable staged(workTable(QStringLiteral("zcjtmp")), QStringLiteral("zcjtmp"));
        if (!work->step(0, 2))
            return std::nullopt;
        const bool copied = m_dkcj->copyTo(staged.path(), *sel, fields);
        why = m_dkcj->errorString();
        // The step is asked only after a successful copy, so a failed copy reaches its message
        // below and is not mistaken for a cancelled run.
        if (copied && !work->step(1, 2))
            return std::nullopt;
        if (!copied || !staged.place(false, &why)) {
            work.reset();
            failed(why);
            return std::nullopt;
        }
    }
    Prepared p{workTable(QStringLiteral("zcjtmp")), lineValues(), m_dir};
    p.values.insert({{QStringLiteral("qb"), m_dax},
                     {QStringLiteral("pxfs"), int(m_settings.order)},
                     {QStringLiteral("pp"), m_settings.absent ? 1 : 0}});
    return p;
}

// Works through three tables: zcjtmp holds the selection, lls one ranked row per class, and llsb
// the same rows in order of the average's rank with a totals row at the end. Only llsb is passed
// to the dialog. Before that the user may save it as a spreadsheet, and neither declining nor a
// failed save stops the dialog.
std::optional<Prepared> ScoreReport::prepareIndicators()
{
    const auto sel = checkedSelection();
    if (!sel)
        return std::nullopt;
    if (sel->isEmpty()) {
        m_prompter.message(QStringLiteral("没有数据"), ui::kInformation, QStringLiteral("提示"));
        return std::nullopt;
    }
    auto work = m_prompter.beginWork(QStringLiteral("正在统计综合指标…"));
    QString why;
    const auto fail = [&](const QString &error) {
        work.reset(); // the progress window goes before the message
        failed(error);
        return std::nullopt;
    };
    StagedTable zcjtmp(workTable(QStringLiteral("zcjtmp")), QStringLiteral("zcjtmp"));
    StagedTable lls(workTable(QStringLiteral("lls")), QStringLiteral("lls"));
    StagedTable llsb(workTable(QStringLiteral("llsb")), QStringLiteral("llsb"));
    const int n = int(sel->size());
    if (!work->step(0, n))
        return std::nullopt;
    if (!m_dkcj->copyTo(zcjtmp.path(), *sel))
        return fail(m_dkcj->errorString());
    // Per class (compared in full), and the whole selection for the totals row.
    QList<QByteArray> classes;
    QHash<QByteArray, Stats> perClass;
    Stats all;
    const int zcjF = m_dkcj->fieldIndex("zcj");
    for (int i = 0; i < n; ++i) {
        if (i % kStepEvery == 0 && !work->step(i, n))
            return std::nullopt;
        const int r = (*sel)[i];
        const QByteArray &c = m_class[r - 1];
        // This must be tested before perClass[c] below, since the index operator creates the
        // entry.
        if (!perClass.contains(c))
            classes.append(c);
        const Fixed total = num(*m_dkcj, r, zcjF);
        perClass[c].add(total, m_settings);
        // The totals row is counted from the candidates, not from the class averages. A class of
        // 10 averaging 60 and one of 30 averaging 80 give 3000 / 40 = 75, not 70.
        all.add(total, m_settings);
    }
    std::sort(classes.begin(), classes.end());

    // The rates are six wide with two decimals, just enough for 100.00. The spreadsheet's column
    // titles below follow this order and must change with it.
    const QList<dbf::Field> fields = {
        dbf::Field::character("bj", 10), dbf::Field::numeric("rs", 4),      dbf::Field::numeric("zgf", 5, 1),
        dbf::Field::numeric("zdf", 5, 1), dbf::Field::numeric("pjf", 6, 2), dbf::Field::numeric("pmc", 2),
        dbf::Field::numeric("jgr", 4),    dbf::Field::numeric("jgl", 6, 2), dbf::Field::numeric("jmc", 2),
        dbf::Field::numeric("yxr", 4),    dbf::Field::numeric("yxl", 6, 2), dbf::Field::numeric("ymc", 2),
        dbf::Field::numeric("dfr", 4),    dbf::Field::numeric("dfl", 6, 2), dbf::Field::numeric("dmc", 2)};
    // Writes the counted figures only. The four rank fields are filled by rankField(), so the
    // totals row, which is added after the ranking, has none.
    auto writeStats = [&](dbf::Table &t, int r, const QByteArray &bj, const Stats &s) {
        return t.setText(r, "bj", bj) && t.setNumber(r, "rs", Fixed::fromInt(s.n))
               && t.setNumber(r, "zgf", s.highest) && t.setNumber(r, "zdf", s.lowest)
               && t.setNumber(r, "pjf", s.average()) && t.setNumber(r, "jgr", Fixed::fromInt(s.pass))
               && t.setNumber(r, "jgl", percentOf(s.pass, s.n)) && t.setNumber(r, "yxr", Fixed::fromInt(s.excellent))
               && t.setNumber(r, "yxl", percentOf(s.excellent, s.n)) && t.setNumber(r, "dfr", Fixed::fromInt(s.low))
               && t.setNumber(r, "dfl", percentOf(s.low, s.n));
    };
    {
        auto table = dbf::Table::create(lls.path(), fields, &why);
        if (!table)
            return fail(why);
        for (const QByteArray &c : classes) {
            const int r = table->append();
            if (r == 0 || !writeStats(*table, r, c, perClass[c]))
                return fail(table->errorString());
        }
        struct RankOf {
            const char *value, *rank;
            bool ascending;
        };
        // A small share of low totals is the good result, so that rank alone runs in ascending
        // order.
        for (const RankOf &k : {RankOf{"pjf", "pmc", false}, RankOf{"yxl", "ymc", false},
                                RankOf{"jgl", "jmc", false}, RankOf{"dfl", "dmc", true}}) {
            // Ranks are two digits wide: more than 99 classes do not fit.
            if (!rankField(*table, k.value, k.rank, k.ascending, &why))
                return fail(why);
        }
        if (!table->copyTo(llsb.path(), table->sortedBy({{"pmc", false}})))
            return fail(table->errorString());
    }
    {
        auto table = dbf::Table::open(llsb.path(), &why);
        // A table that could not be opened gives record 0 here, so one test covers both failures.
        // The message then comes from why, as there is no table to ask.
        const int total = table ? table->append() : 0;
        if (total == 0 || !writeStats(*table, total, textcodec::toGbk(QStringLiteral("计")), all))
            return fail(table ? table->errorString() : why);
    }
    // The last point at which a cancelled run leaves the final tables untouched.
    if (!work->step(n, n))
        return std::nullopt;
    if (!zcjtmp.place(false, &why) || !lls.place(false, &why) || !llsb.place(false, &why))
        return fail(why);
    work.reset();
    const QString llsbPath = llsb.finalPath();
    auto table = dbf::Table::open(llsbPath, &why);
    if (!table)
        return fail(why);

    // The spreadsheet of the indicator table, offered before the dialog opens.
    const QString file = m_prompter.saveFile(QStringLiteral("EXCEL"), QStringLiteral("综合指标报表"), QStringLiteral("XLS"));
    // An empty name means no file is wanted; the method goes on to the dialog.
    if (!file.isEmpty()) {
        const QStringList columns = {
            QStringLiteral("班级"),     QStringLiteral("人数"),     QStringLiteral("最高分"),   QStringLiteral("最低分"),
            QStringLiteral("平均分"),   QStringLiteral("平均名次"), QStringLiteral("及格人数"), QStringLiteral("及格率"),
            QStringLiteral("及格名次"), QStringLiteral("优秀人数"), QStringLiteral("优秀率"),   QStringLiteral("优秀名次"),
            QStringLiteral("低分人数"), QStringLiteral("低分率"),   QStringLiteral("低分名次")};
        QList<sheet::Row> rows;
        for (int r = 1; r <= table->recordCount(); ++r) {
            sheet::Row row{sheet::Cell(table->text(r, "bj"))};
            // The first field is the class text, already in the row. Fields without a number, such
            // as the ranks of the totals row, become empty cells so the columns stay aligned.
            for (const dbf::Field &f : table->fields().mid(1)) {
                const auto v = table->number(r, f.name);
                row.append(v ? sheet::Cell(*v) : sheet::Cell());
            }
            rows.append(row);
        }
        QString error;
        if (!sheet::writeBiff5(file, sheet::sheetNameFor(QStringLiteral("综合指标报表")), columns, rows, &error))
            failed(error);
    }
    Prepared p{llsbPath, lineValues(), m_dir};
    p.values.insert({{QStringLiteral("xxbj"), QStringLiteral("综合指标报表")}, {QStringLiteral("bbb"), 1}});
    return p;
}

// Runs the opening again after a dialog has closed, so dkcj, the ranks and the class list follow
// the current cj. If that fails, its message is shown and the screen stays disabled.
void ScoreReport::afterDialog(bool clearPartial)
{
    m_dkcj.reset(); // every table closed before the opening runs again
    open();
    // open() resets these three only when it succeeds, so they are set here for the other case.
    m_settings.byClass = false;
    m_settings.classCode.clear();
    m_settings.order = SortOrder::ExamNumber;
    if (clearPartial) {
        m_settings.partial = false;
        m_settings.from.clear();
        m_settings.to.clear();
    }
}

// The four actions with a prepared table share this pattern: when nothing was prepared, the
// opening is not run again and the settings stay, so the user can correct them and retry. Only
// this action also clears the partial range afterwards.
void ScoreReport::printSettings(QWidget *parent)
{
    if (!enabled(Action::PrintSettings))
        return;
    if (const auto p = prepareScoreSheet()) {
        m_dialogs->scoreSheet(*p, parent);
        afterDialog(true);
    }
}

void ScoreReport::sectionScores(QWidget *parent)
{
    if (!enabled(Action::SectionScores))
        return;
    if (const auto p = prepareSectionScores()) {
        m_dialogs->sectionScores(*p, parent);
        afterDialog(false);
    }
}

void ScoreReport::classSheets(QWidget *parent)
{
    if (!enabled(Action::ClassSheets))
        return;
    if (const auto p = prepareClassSheets()) {
        m_dialogs->classSheets(*p, parent);
        afterDialog(false);
    }
}

void ScoreReport::indicators(QWidget *parent)
{
    if (!enabled(Action::Indicators))
        return;
    if (const auto p = prepareIndicators()) {
        m_dialogs->indicators(*p, parent);
        afterDialog(false);
    }
}

void ScoreReport::correctRates(QWidget *parent)
{
    if (!enabled(Action::CorrectRates))
        return;
    // The statistics read cj and da themselves; nothing is prepared.
    m_dialogs->correctRates(Prepared{QString(), lineValues(), m_dir}, parent);
    // There is no preparation that could be refused, so the screen is reopened after each run of
    // this dialog; the partial range is kept.
    afterDialog(false);
}

} // namespace reports
