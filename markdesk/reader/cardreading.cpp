// The Card Reading screen's rules. The reading loop keeps the order of commands and questions of
// the screen exactly; every card is in cj on disk before the reader is asked for the next one.
#include "reader/cardreading.h"

#include "data/answercodes.h"
#include "data/carddata.h"
#include "data/examsetup.h"
#include "data/readerstatus.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "reader/formats.h"
#include "reader/readerclient.h"
#include "reader/recordwrite.h"
#include "ui/prompter.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <set>
#include <vector>

namespace reader {

using textcodec::Fixed;

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");
const QString kError = QStringLiteral("错误");

QByteArray gbk(const QString &s)
{
    return textcodec::toGbk(s);
}

// An empty search matches any value, so a blank class or number restricts nothing.
bool beginsWith(const QByteArray &value, const QByteArray &search)
{
    return value.startsWith(search);
}

} // namespace

// The exam parameters a reading run works with.
struct CardReading::Run {
    examdata::CardLayout layout;
    bool subjectiveFromCard = false; // csk.zgf
    // Total and objective marks; their difference is the most a subjective score may be.
    Fixed zfs, kgfs;
};

// cj: the records of each exam number (blanks removed), in record order. The name library: the
// first record of each exam number, and all exam numbers sorted for the first record by prefix.
struct CardReading::Index {
    // Each list is in ascending order, as the records are indexed from the first to the last and
    // new ones are added at the end. The first entry is therefore the earliest card.
    QHash<QByteArray, QList<int>> scores;
    QHash<QByteArray, int> names;
    // Sorted by exam number, so that numbers sharing a prefix lie next to each other.
    std::vector<std::pair<QByteArray, int>> sortedNames;

    // Jumps to the first number not below the prefix and walks the run of matches, keeping the
    // lowest record number, as a search from the top of the file would. With ("101", 7) and
    // ("1012", 3), the prefix "101" gives 3. No match gives 0.
    int firstNameWithPrefix(const QByteArray &prefix) const
    {
        auto it = std::lower_bound(
            sortedNames.begin(), sortedNames.end(), prefix,
            [](const std::pair<QByteArray, int> &e, const QByteArray &p) { return e.first < p; });
        int first = 0;
        for (; it != sortedNames.end() && it->first.startsWith(prefix); ++it) {
            if (first == 0 || it->second < first)
                first = it->second;
        }
        return first;
    }
};

// The card being handled.
struct CardReading::Card {
    examdata::CardData data;
    QByteArray k;        // the exam number K
    QByteArray xm, bjdm; // from the name library
    // Stays empty when the run does not take subjective scores from the card.
    std::optional<Fixed> zgf;
    QByteArray answers; // A: what goes into cj.da
};

CardReading::CardReading(QString programDir, ui::Prompter &prompter, ReaderClient &reader)
    : m_dir(std::move(programDir)), m_prompter(prompter), m_reader(reader)
{
}

CardReading::~CardReading() = default;

// Built again whenever cj is reopened during a run. Without an open cj the index is left empty.
void CardReading::indexScores()
{
    if (!m_index)
        m_index = std::make_unique<Index>();
    m_index->scores.clear();
    for (int r = 1; m_cj && r <= m_cj->recordCount(); ++r)
        m_index->scores[m_cj->text(r, "kh").trimmed()].append(r);
}

void CardReading::indexNames()
{
    if (!m_index)
        m_index = std::make_unique<Index>();
    m_index->names.clear();
    m_index->sortedNames.clear();
    for (int r = 1; m_xmk && r <= m_xmk->recordCount(); ++r) {
        const QByteArray kh = m_xmk->text(r, "kh");
        // A number that occurs twice keeps its earlier record: at record 5 a number already stored
        // with 2 gives min(5, 2) = 2.
        m_index->names.insert(kh.trimmed(), std::min(r, m_index->names.value(kh.trimmed(), r)));
        m_index->sortedNames.emplace_back(kh, r);
    }
    std::sort(m_index->sortedNames.begin(), m_index->sortedNames.end());
}

void CardReading::info(const QString &text, const QString &title)
{
    m_prompter.message(text, ui::kInformation, title);
}

// Any answer but Yes, such as a cancelled question, counts as no.
bool CardReading::ask(const QString &text, int style)
{
    return m_prompter.message(text, style, kInfoTitle) == ui::Answer::Yes;
}

void CardReading::notReadyMessage(const QString &text)
{
    info(text);
    m_ready = false;
}

void CardReading::tick()
{
    if (m_tick)
        m_tick();
}

QString CardReading::enteredExamNumber() const
{
    return textcodec::fromGbk(m_entered);
}

// Checks the parameters, then the key, then cj, and stops at the first thing lacking. m_ready
// alone goes false when the user still has something to enter; m_unreadable is set as well when a
// file is there but cannot be used, or cj cannot be created.
void CardReading::open()
{
    m_ready = true;
    m_unreadable = false;
    const examdata::ExamSetupRead setup = examdata::readExamSetup(m_dir);
    using State = examdata::ExamSetupRead::State;
    if (setup.state == State::Missing) {
        notReadyMessage(QStringLiteral("请先进行参数设置"));
        return;
    }
    if (setup.state == State::Unreadable) {
        m_ready = false;
        m_unreadable = true;
        m_prompter.message(setup.error, ui::kStop, kError);
        return;
    }
    if (setup.state == State::NoRecord) {
        notReadyMessage(QStringLiteral("请先录入标准答案"));
        return;
    }
    m_gswj = setup.setup.formatFile;
    m_kws = setup.setup.examNumberWidth;
    const int kgts = setup.setup.questionCount;
    QString err;
    if (kgts == 0) {
        notReadyMessage(QStringLiteral("请先录入标准答案。"));
        return;
    }
    // A missing key file is no error here: da stays null and gets the same message as an empty
    // key. Only a file that fails to open counts as unreadable.
    std::unique_ptr<dbf::Table> da;
    if (QFile::exists(examdata::dataPath(m_dir, QStringLiteral("da.dbf")))) {
        da = dbf::Table::open(examdata::dataPath(m_dir, QStringLiteral("da.dbf")), &err);
        if (!da) {
            m_ready = false;
            m_unreadable = true;
            m_prompter.message(QStringLiteral("答案库 data/da.dbf 无法打开：%1").arg(err), ui::kStop, kError);
            return;
        }
    }
    if (!da || da->recordCount() == 0) {
        notReadyMessage(QStringLiteral("请先录入标准答案"));
        return;
    }
    // Needed before cj is created, as its field list depends on the number of sections.
    m_sectionCount = examdata::keySectionCount(*da);
    const QString cjPath = examdata::dataPath(m_dir, QStringLiteral("cj.dbf"));
    if (!QFile::exists(cjPath) &&
        !dbf::Table::create(cjPath, examdata::cjFields(kgts, m_sectionCount), &err)) {
        m_ready = false;
        m_unreadable = true;
        m_prompter.message(QStringLiteral("成绩库 data/cj.dbf 无法建立：%1").arg(err), ui::kStop, kError);
        return;
    }
    m_cj = dbf::Table::open(cjPath, &err);
    if (!m_cj) {
        m_ready = false;
        m_unreadable = true;
        m_prompter.message(QStringLiteral("成绩库 data/cj.dbf 无法打开：%1").arg(err), ui::kStop, kError);
    }
    m_cardsRead = m_cj ? m_cj->recordCount() : 0;
    // Without a work object summarise cannot be stopped, so the result holds a value here, even
    // when cj failed to open.
    m_classCodes = summarise({}, nullptr)->classes;
}

int CardReading::examNumberWidth() const
{
    const examdata::ExamSetupRead setup = examdata::readExamSetup(m_dir);
    return setup.ok() ? setup.setup.examNumberWidth : 0;
}

// Two lines of legend: the codes F to S on the first, T to _ on the second.
QStringList CardReading::setCodeLegend()
{
    QStringList lines(2);
    for (char c = 'F'; c <= '_'; ++c) {
        QString &line = lines[c <= 'S' ? 0 : 1];
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        line +=
            QString(QLatin1Char(c)) + QLatin1Char('=') + QString::fromLatin1(examdata::optionLetters(c, 'M'));
    }
    return lines;
}

// One pass over cj gathers the distinct class codes, sorted by their GBK bytes, and the first
// record whose number begins with lastK. An empty lastK leaves current at 0. Nothing is returned
// if the user stops the work, so the caller can keep its old values.
std::optional<CardReading::Summary> CardReading::summarise(const QByteArray &lastK, ui::Work *work) const
{
    Summary out;
    std::set<QByteArray> classes;
    const int count = m_cj ? m_cj->recordCount() : 0;
    const int kh = m_cj ? m_cj->fieldIndex("kh") : -1, bjdm = m_cj ? m_cj->fieldIndex("bjdm") : -1;
    for (int r = 1; r <= count; ++r) {
        // Reports at records 1, 1025, 2049 and so on, which keeps the cost of the progress display
        // small on a large table.
        if (work && r % 1024 == 1 && !work->step(r - 1, count))
            return std::nullopt;
        if (out.current == 0 && !lastK.isEmpty() && m_cj->textView(r, kh).startsWith(lastK))
            out.current = r;
        const QByteArrayView code = m_cj->textView(r, bjdm);
        if (!code.isEmpty())
            classes.insert(code.toByteArray());
    }
    if (work && !work->step(count, count))
        return std::nullopt;
    for (const QByteArray &c : classes)
        out.classes << textcodec::fromGbk(c);
    return out;
}

// Uses m_run for the number of questions, so beginRun must have set it up first.
bool CardReading::ensureScores()
{
    const QString cjPath = examdata::dataPath(m_dir, QStringLiteral("cj.dbf"));
    QString err;
    // The file may have gone since the screen was opened; the table still held for it is dropped
    // before a new one is created.
    if (!QFile::exists(cjPath)) {
        closeScores();
        if (!dbf::Table::create(cjPath, examdata::cjFields(m_run->layout.kgts, std::max(1, m_sectionCount)),
                                &err)) {
            m_prompter.message(QStringLiteral("成绩库 data/cj.dbf 无法建立：%1").arg(err), ui::kStop, kError);
            return false;
        }
    }
    // Reloading keeps the table object. Only when that fails is it replaced, and then m_changed
    // tells whoever holds the old one.
    if (!m_cj || !m_cj->reload()) {
        m_cj = dbf::Table::open(cjPath, &err);
        if (m_changed)
            m_changed();
    }
    if (!m_cj) {
        m_prompter.message(QStringLiteral("成绩库 data/cj.dbf 无法打开：%1").arg(err), ui::kStop, kError);
        return false;
    }
    return true;
}

// m_changed is called while m_cj is null, so the function behind it must cope with having no
// table.
void CardReading::closeScores()
{
    m_cj.reset();
    if (m_changed)
        m_changed();
}

// The old table is let go before the file is opened again. Record numbers may have changed, so the
// index is rebuilt during a run. m_cj can be null afterwards, and callers within a run have to
// check it.
void CardReading::reloadScores()
{
    m_cj.reset();
    m_cj = dbf::Table::open(examdata::dataPath(m_dir, QStringLiteral("cj.dbf")));
    if (m_reading)
        indexScores();
    if (m_changed)
        m_changed();
}

// Sets up a run, or leaves none: each failure after m_run is made resets it, and m_reading turns
// true only at the end. The format goes to the reader before cj is created or reloaded, so a
// reader that refuses it leaves cj alone.
bool CardReading::beginRun()
{
    // The exam parameters are read afresh for every run.
    QString err;
    const examdata::ExamSetupRead setup = examdata::readExamSetup(m_dir);
    if (!setup.ok() || setup.setup.formatFile.isEmpty() || setup.setup.questionCount == 0) {
        m_prompter.message(QStringLiteral("请设置格式文件，客观题数"), ui::kPlain, QStringLiteral("提示"));
        m_ready = false;
        return false;
    }
    if (m_options.enterClass && m_options.className.trimmed().isEmpty()) {
        info(QStringLiteral("输入要录入的班级"));
        return false;
    }
    m_run = std::make_unique<Run>();
    m_run->layout = setup.setup.layout;
    m_run->subjectiveFromCard = setup.setup.subjectiveOnCard;
    m_run->zfs = setup.setup.total;
    m_run->kgfs = setup.setup.objective;
    if (!sendFormat(m_reader, setup.setup.formatFile, &err, m_dir)) {
        m_prompter.message(QStringLiteral("格式文件无法发送到阅读机：%1").arg(err), ui::kStop, kError);
        m_run.reset();
        return false;
    }
    if (!ensureScores()) {
        m_run.reset();
        return false;
    }
    m_cardsRead = m_cj->recordCount();
    m_cardsThisRun = 0;
    m_previous.clear();
    m_entered.clear();
    // The name library is read afresh for each run, at its first card.
    m_xmk.reset();
    // Must come before m_reading is set, as findInScores relies on the index from then on.
    indexScores();
    m_reading = true;
    tick();
    return true;
}

// Handles one feed and tells readCards whether to go on. *lastK changes only when the card came to
// have a number, so a misread card that was dropped leaves the previous one in place.
CardReading::Step CardReading::feedNextCard(QByteArray *lastK)
{
    const FedCard fed = feedCard(m_reader, m_prompter);
    switch (fed.fed) {
    case Fed::Card: {
        Card card;
        const Step step = handleCard(fed.data, card);
        if (!card.k.isEmpty())
            *lastK = card.k;
        tick();
        return step;
    }
    // The empty hopper ends the run unless the user says Yes, which gives time to put in more
    // cards.
    case Fed::FeederEmpty:
        return ask(QStringLiteral("是否继续读卡？"), ui::kQuestionYesNoDefaultThird) ? Step::Next
                                                                                     : Step::EndLoop;
    case Fed::NextCard:
        tick();
        return Step::Next;
    case Fed::EndLoop:
        break;
    }
    return Step::EndLoop;
}

// Clears m_reading first, so later searches read cj directly instead of using the run's index.
void CardReading::endRun(const QByteArray &lastK)
{
    m_reading = false;
    m_run.reset();
    {
        // Every card is stored already: a stop keeps the card handled last current and the
        // drop-down as it was.
        const auto work = m_prompter.beginWork(QStringLiteral("正在整理本次读卡结果…"));
        if (const std::optional<Summary> s = summarise(lastK, work.get())) {
            m_current = s->current;
            m_classCodes = s->classes;
        }
    }
    tick();
}

void CardReading::readCards()
{
    if (!beginRun())
        return;
    QByteArray lastK;
    while (feedNextCard(&lastK) == Step::Next) {
    }
    endRun(lastK);
}

// Needs m_run for the layout. On false the card has been reported and must not be stored.
bool CardReading::parseCard(const QByteArray &reply, Card &card)
{
    const examdata::CardLayout &layout = m_run->layout;
    card.data = examdata::parseCardData(reply, layout);
    if (card.data.complete)
        return true;
    // A short line would store a card with answers it never had.
    const int need = 1 + layout.prefixWidth() + layout.kgts;
    m_prompter.message(QStringLiteral("卡的数据不完整（读到%1个字符，格式需要%2个），本张卡未录入")
                           .arg(textcodec::trimmed(reply).size())
                           .arg(need),
                       ui::kInformation, kError);
    return false;
}

int CardReading::earlierCardOf(const Card &card) const
{
    return m_cj->recordCount() > 0 ? findInScores(card.k, true, true) : 0;
}

// Takes a card through its checks in turn: completeness, exam number, name library, subjective
// score, repeated number. Nothing is written to cj before all of them have passed. A rejected card
// gives Next, so the run goes on; EndLoop is for trouble that would meet the following cards too.
CardReading::Step CardReading::handleCard(const QByteArray &reply, Card &card)
{
    if (!parseCard(reply, card) || !examNumber(card))
        return Step::Next;
    card.answers = examdata::cjAnswers(card.data.paper, card.data.answers);
    // False has two meanings, told apart by m_xmk: with the library open the user dropped this
    // card, without it the run cannot continue.
    if (!nameLibrary(card))
        return m_xmk ? Step::Next : Step::EndLoop;
    if (m_run->subjectiveFromCard) {
        bool keep = true;
        if (subjectiveScore(card, &keep) == Step::EndLoop)
            return Step::EndLoop;
        if (!keep)
            return Step::Next;
    }
    if (const int earlier = earlierCardOf(card); earlier > 0)
        return repeatedExamNumber(card, earlier);
    storeNew(card);
    return Step::Next;
}

// Settles K from the marked positions, asking the user when they make no clean number. False drops
// the card, and card.k then stays empty.
bool CardReading::examNumber(Card &card)
{
    const QByteArray e = card.data.examNumber;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < e.size(); ++i) {
        if (e[i] != examdata::kNoMark) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const bool marked = first >= 0;
    QByteArray k;
    // Unmarked positions at both ends are cut off. Writing x for kNoMark, "xx1203x" gives first 2,
    // last 5 and K "1203". With a fixed count of 5 it gives "1203x", which still holds an unmarked
    // position and so counts as misread.
    if (marked)
        k = m_options.fixedDigits ? e.mid(first, std::max(0, m_options.digits))
                                  : e.mid(first, last - first + 1);
    // A card without any mark is a misread one also with a digit count: a blank K is no number.
    const bool misread = !marked || k.contains(examdata::kNoMark) || k.contains(examdata::kErrorMark);
    m_entered = k;
    tick();
    if (misread) {
        if (!ask(QStringLiteral("考号涂错，录入无效, 是否手工修改考号?")))
            return false;
        // A card without marks offers the number of the previous card as a start, since
        // neighbouring cards often have neighbouring numbers.
        const QByteArray start = marked ? k : m_previous;
        m_entered = start;
        tick();
        k = gbk(m_prompter.enterExamNumber(textcodec::fromGbk(start)).trimmed());
        if (k.isEmpty())
            return false;
    }
    card.k = k;
    m_entered = k;
    m_previous = k;
    tick();
    return true;
}

// Exact search takes a number without blanks; the other takes a prefix. Both outputs are cleared
// first, so a miss leaves name and class blank.
bool CardReading::findInNameLibrary(const QByteArray &kh, bool exact, QByteArray *xm, QByteArray *bjdm)
{
    xm->clear();
    bjdm->clear();
    if (!m_xmk || !m_index)
        return false;
    const int r = exact ? m_index->names.value(kh, 0) : m_index->firstNameWithPrefix(kh);
    if (r == 0)
        return false;
    *xm = m_xmk->text(r, "xm");
    *bjdm = m_xmk->text(r, "bjdm");
    return true;
}

bool CardReading::nameLibrary(Card &card)
{
    QString err;
    const QString path = examdata::dataPath(m_dir, QStringLiteral("xmk.dbf"));
    // beginRun drops the library, so this happens at the first card of a run that gets here; later
    // cards use the table and index already in memory.
    if (!m_xmk) {
        m_xmk = examdata::openOrCreate(path, examdata::xmkFields(), &err);
        if (!m_xmk) {
            m_prompter.message(QStringLiteral("姓名库 data/xmk.dbf 无法打开：%1").arg(err), ui::kStop,
                               kError);
            return false;
        }
        indexNames();
    }
    if (findInNameLibrary(card.k, true, &card.xm, &card.bjdm))
        return true;
    // With the check switched off an unknown number is accepted, and the card goes on with a blank
    // name.
    if (!m_options.checkNameLibrary)
        return true;
    info(QStringLiteral("姓名库中没有本考号，请检查是否考号涂错"));
    if (!ask(QStringLiteral("是否录入本考号？")))
        return false;
    // Repeats until a number is found or the entry is left empty, which drops the card. A typed
    // number is matched as a prefix, so "1203" is accepted when the library has "12031"; the card
    // keeps the number as typed.
    for (;;) {
        const QByteArray typed = gbk(m_prompter.enterExamNumber(QString()).trimmed());
        if (typed.isEmpty())
            return false;
        card.k = typed;
        m_entered = typed;
        m_previous = typed;
        tick();
        if (findInNameLibrary(typed, false, &card.xm, &card.bjdm))
            return true;
        info(QStringLiteral("姓名库中没有本考号，请重新录入考号"));
    }
}

// Uses two results: the step says whether the run goes on, *keep whether this card is stored. A
// format without a subjective field ends the run, because the next card would fail in the same
// way.
CardReading::Step CardReading::subjectiveScore(Card &card, bool *keep)
{
    const examdata::CardLayout &layout = m_run->layout;
    if (!layout.zgff) {
        info(QStringLiteral("格式文件中没有定义主观分位，请修改参数设置"));
        return Step::EndLoop;
    }
    const QByteArray z = card.data.subjectiveScore.left(3);
    auto wrong = [&] {
        info(QStringLiteral("主观分涂错，录入无效"), kError);
        *keep = false;
        return Step::Next;
    };
    if (z.startsWith("...") || z.contains(examdata::kErrorMark))
        return wrong();
    QByteArray digits;
    // Digits must be adjacent and include the middle position: ".45" and "45." both give 45, "145"
    // gives 145. "4.5", "..5" and "4.." are refused, as their value would be ambiguous.
    if (z.size() >= 3) {
        const bool d1 = z[0] != '.', d2 = z[1] != '.', d3 = z[2] != '.';
        if (!d1 && d2 && d3)
            digits = z.mid(1, 2);
        else if (d1 && d2 && !d3)
            digits = z.left(2);
        else if (d1 && d2 && d3)
            digits = z;
        else
            return wrong();
    } else {
        // One or two positions: the number they hold ("." alone is 0).
        for (char c : z) {
            if (c < '0' || c > '9')
                break;
            digits += c;
        }
        if (digits.isEmpty())
            digits = "0";
    }
    bool isNumber = false;
    const int value = digits.toInt(&isNumber);
    if (!isNumber)
        return wrong();
    const Fixed score = Fixed::fromInt(value, 1);
    // Equality is allowed: with a total of 150 and 100 objective marks, 50 is accepted and 51
    // refused.
    if (score > m_run->zfs - m_run->kgfs) {
        info(QStringLiteral("主观分大于总分减客观分，录入无效"), kError);
        *keep = false;
        return Step::Next;
    }
    card.zgf = score;
    return Step::Next;
}

// Returns the first matching record or 0. Exact comparison needs kh without blanks; otherwise kh
// is a prefix. With classToo and a class entered for the run, records of other classes are passed
// over, so the same number in another class is no repeat.
int CardReading::findInScores(const QByteArray &kh, bool exact, bool classToo) const
{
    const QByteArray cls = gbk(m_options.className.trimmed());
    auto classMatches = [&](int r) {
        return !classToo || !m_options.enterClass || beginsWith(m_cj->text(r, "bjdm"), cls);
    };
    // The index holds whole numbers, so it serves exact searches only, and only during a run,
    // while it is kept in step with cj.
    if (exact && m_reading && m_index) {
        for (int r : m_index->scores.value(kh)) {
            if (classMatches(r))
                return r;
        }
        return 0;
    }
    for (int r = 1; r <= m_cj->recordCount(); ++r) {
        const QByteArray v = exact ? m_cj->text(r, "kh").trimmed() : m_cj->text(r, "kh");
        if ((exact ? v == kh : beginsWith(v, kh)) && classMatches(r))
            return r;
    }
    return 0;
}

// The class entered for the run goes before the one in the name library. Without either the code
// is blank.
QByteArray CardReading::classForCard(const QByteArray &kh)
{
    if (m_options.enterClass)
        return gbk(m_options.className.trimmed());
    QByteArray xm, bjdm;
    findInNameLibrary(kh, false, &xm, &bjdm);
    return bjdm;
}

// Asks until the number is free or the entry is empty, which means cancelled. The test goes by
// prefix and across all classes: "12" is refused while "1203" is stored.
QByteArray CardReading::typedNumberNotInScores(const QByteArray &start)
{
    for (;;) {
        m_entered = start;
        tick();
        const QByteArray m = gbk(m_prompter.enterExamNumber(textcodec::fromGbk(start)).trimmed());
        if (m.isEmpty() || findInScores(m, false, false) == 0)
            return m;
        info(QStringLiteral("本考号已经录入，请重新输入"));
    }
}

static RecordValues cardValues(const QByteArray &kh, const QByteArray &xm, const QByteArray &bjdm,
                               const std::optional<Fixed> &zgf, bool withZgf, const QByteArray &da)
{
    RecordValues v = {{"kh", kh, {}}, {"xm", xm, {}}, {"da", da, {}}, {"bjdm", bjdm, {}}};
    // The field is written only when the run takes subjective scores; otherwise a rewritten record
    // keeps the score it has.
    if (withZgf)
        v.append({"zgf", {}, zgf.value_or(Fixed::fromInt(0, 1))});
    return v;
}

// Appends the card to cj and brings the counters and the index up to date. A failed write changes
// none of them.
bool CardReading::storeNew(const Card &card)
{
    QString err;
    const RecordValues v =
        cardValues(card.k, card.xm, classForCard(card.k), card.zgf, m_run->subjectiveFromCard, card.answers);
    // A result of 0 means not stored. A record number together with a text in err means stored,
    // but perhaps not yet on the disk, so the card still counts below.
    if (appendRecord(*m_cj, v, &err) == 0) {
        m_prompter.message(
            QStringLiteral("考号为%1的卡无法写入成绩库：%2").arg(textcodec::fromGbk(card.k), err), ui::kStop,
            kError);
        return false;
    }
    if (!err.isEmpty())
        m_prompter.message(QStringLiteral("考号为%1的卡已写入成绩库，但无法确保写到磁盘上：%2")
                               .arg(textcodec::fromGbk(card.k), err),
                           ui::kExclamation, kError);
    ++m_cardsRead;
    ++m_cardsThisRun;
    m_current = m_cj->recordCount();
    // Without this a second card with the same number in this run would not be noticed.
    if (m_index)
        m_index->scores[m_cj->text(m_current, "kh").trimmed()].append(m_current);
    if (m_changed)
        m_changed();
    return true;
}

// Yes to overwriting leads to a second question: either the earlier card gets a corrected number
// and this one a new record, or this card replaces the earlier one. No leads to correcting this
// card's own number. Declining that, or leaving a number empty, drops the card and leaves cj as it
// was.
CardReading::Step CardReading::repeatedExamNumber(Card &card, int earlier)
{
    const int count = m_cj->recordCount();
    const QString question = QStringLiteral("考号出现重复,在前%1张，姓名%2班级%3，是否覆盖？")
                                 .arg(count - earlier + 1)
                                 .arg(textcodec::fromGbk(m_cj->raw(earlier, m_cj->fieldIndex("xm"))),
                                      textcodec::fromGbk(m_cj->raw(earlier, m_cj->fieldIndex("bjdm"))));
    const QString cjPath = examdata::dataPath(m_dir, QStringLiteral("cj.dbf"));
    QString err;
    // The table was closed for the rewriting, so it has to be opened again even after a failure.
    // The run continues only if that works.
    auto failedWrite = [&] {
        m_prompter.message(
            QStringLiteral("考号为%1的卡无法写入成绩库：%2").arg(textcodec::fromGbk(card.k), err), ui::kStop,
            kError);
        reloadScores();
        return m_cj ? Step::Next : Step::EndLoop;
    };
    if (ask(question)) {
        int target = earlier;
        if (ask(QStringLiteral("是否手工修改前面错卡的考号?"))) {
            const QByteArray m = typedNumberNotInScores(card.k);
            if (m.isEmpty())
                return Step::Next;
            QByteArray xm, bjdm;
            findInNameLibrary(m, false, &xm, &bjdm);
            if (m_options.enterClass)
                bjdm = gbk(m_options.className.trimmed());
            const int wrong = findInScores(card.k, false, false);
            // rewriteRecord works on the file by its path, so the table must not be open
            // meanwhile.
            closeScores();
            if (wrong > 0 &&
                !rewriteRecord(cjPath, wrong, {{"kh", m, {}}, {"xm", xm, {}}, {"bjdm", bjdm, {}}}, &err))
                return failedWrite();
            // Also rebuilds the index, which storeNew then extends with the new record.
            reloadScores();
            if (!m_cj)
                return Step::EndLoop;
            // The card itself goes into a new record.
            storeNew(card);
            m_entered = card.k;
            tick();
            return Step::Next;
        }
        // The earlier card's record takes this card.
        closeScores();
        if (!rewriteRecord(cjPath, target,
                           cardValues(card.k, card.xm, classForCard(card.k), card.zgf,
                                      m_run->subjectiveFromCard, card.answers),
                           &err))
            return failedWrite();
        reloadScores();
        // The record keeps its place and no record is added, so the card counters stay as they
        // are.
        m_current = target;
        return m_cj ? Step::Next : Step::EndLoop;
    }
    if (!ask(QStringLiteral("是否手工修改当前卡的考号?")))
        return Step::Next; // dropped
    const QByteArray typed = typedNumberNotInScores(card.k);
    if (typed.isEmpty())
        return Step::Next;
    // The corrected number may belong to someone else, so name and class are looked up again; they
    // turn blank if nothing matches.
    findInNameLibrary(typed, false, &card.xm, &card.bjdm);
    card.k = typed;
    m_entered = typed;
    m_previous = typed;
    storeNew(card);
    return Step::Next;
}

// Replaces the scores through scoreCardTables and shows its message only after cj is open again,
// so the screen has its records back by then.
void CardReading::score(const ScoringProgress &progress)
{
    // The replacement of cj must not find it open.
    closeScores();
    const ScoringResult r = scoreCardTables(m_dir, m_sectionCount, progress);
    reloadScores();
    if (r.leavesNotReady())
        m_ready = false;
    m_prompter.message(r.message, r.style, r.title);
}

void CardReading::deleteCard(int recno)
{
    if (!m_ready) {
        info(QStringLiteral("请先录入答案"));
        return;
    }
    if (!m_cj || recno < 1 || recno > m_cj->recordCount())
        return;
    const QString kh = m_cj->string(recno, "kh");
    if (!ask(QStringLiteral("确定删除考号为%1的记录吗？").arg(kh)) ||
        !ask(QStringLiteral("请再次确认删除考号为%1的记录").arg(kh)))
        return;
    if (!m_cj->remove(recno))
        m_prompter.message(QStringLiteral("记录无法删除：%1").arg(m_cj->errorString()), ui::kStop, kError);
    m_cardsRead = m_cj->recordCount();
    // Stays at the same position where possible: deleting 4 of 10 leaves 4 current, deleting 10
    // moves to 9, and deleting the only record gives 0.
    m_current = std::min(recno, m_cj->recordCount());
    if (m_changed)
        m_changed();
}

void CardReading::deleteClass(const QString &classCode)
{
    if (classCode.isEmpty()) {
        info(QStringLiteral("选择要删除的班级"));
        return;
    }
    if (!m_ready) {
        info(QStringLiteral("请先录入答案"));
        return;
    }
    if (!m_cj || m_cj->recordCount() == 0 || !ask(QStringLiteral("确认删除吗？")))
        return;
    const QByteArray cls = gbk(classCode.trimmed());
    // Compares the whole code, not a prefix, so deleting class "3" leaves class "31" alone. The
    // records are gathered first and removed in one call, so no record number shifts during the
    // search.
    const QList<int> doomed = m_cj->select([&](int r) { return m_cj->text(r, "bjdm").trimmed() == cls; });
    if (!doomed.isEmpty() && !m_cj->remove(doomed))
        m_prompter.message(QStringLiteral("记录无法删除：%1").arg(m_cj->errorString()), ui::kStop, kError);
    m_cardsRead = m_cj->recordCount();
    m_current = m_cj->recordCount() > 0 ? 1 : 0;
    if (m_changed)
        m_changed();
}

void CardReading::deleteAll()
{
    if (!m_ready) {
        info(QStringLiteral("请先录入答案"));
        return;
    }
    if (!m_cj || m_cj->recordCount() == 0 || !ask(QStringLiteral("确认删除吗？")))
        return;
    QString err;
    // The spreadsheets are removed only once the records are gone; if emptying cj fails, they stay
    // with it.
    if (!m_cj->zap())
        m_prompter.message(QStringLiteral("记录无法删除：%1").arg(m_cj->errorString()), ui::kStop, kError);
    else if (!examdata::removeDataSpreadsheets(m_dir, &err))
        m_prompter.message(err, ui::kStop, kError);
    m_cardsRead = m_cj->recordCount();
    m_current = 0;
    if (m_changed)
        m_changed();
}

// Cuts the class code out of each exam number and writes it to the record. Codes already present
// are replaced, after one question for the whole table.
void CardReading::generateClassCodes(const QString &from, const QString &to)
{
    if (!m_ready) {
        info(QStringLiteral("请先录入答案"));
        return;
    }
    if (!m_cj)
        return;
    const bool some =
        !m_cj->select([&](int r) { return !m_cj->text(r, "bjdm").trimmed().isEmpty(); }).isEmpty();
    if (some && !ask(QStringLiteral("部分考生班级代码已存在，是否更改？")))
        return;
    if (from.trimmed().isEmpty() || to.trimmed().isEmpty()) {
        info(QStringLiteral("请填写班级代码在考号中的起始位数"));
        return;
    }
    const int a = from.trimmed().toInt();
    const int b = to.trimmed().toInt();
    for (int r = 1; r <= m_cj->recordCount(); ++r) {
        const QByteArray kh = m_cj->text(r, "kh");
        // Positions count from 1 and include both ends: 3 to 4 of "12034567" is mid(2, 2), giving
        // "03". Text that is no number turns into 0, and then, as with an end before the start,
        // the code is blank.
        const QByteArray code = a >= 1 && b >= a ? kh.mid(a - 1, b - a + 1) : QByteArray();
        if (!m_cj->setText(r, "bjdm", code)) {
            m_prompter.message(QStringLiteral("班级代码无法写入：%1").arg(m_cj->errorString()), ui::kStop,
                               kError);
            // Stops at the first failure; the records before it keep their new codes.
            break;
        }
    }
    if (m_changed)
        m_changed();
}

} // namespace reader
