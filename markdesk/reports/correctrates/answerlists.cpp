// The individual comparison, the wrong-answer pupils and the wrong answers by option.
#include "reports/correctrates/answerlists.h"

#include "data/carddata.h"
#include "data/tables.h"
#include "report/dbfrows.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>

namespace reports {

namespace {

const QString kInfoTitle = QStringLiteral("提示信息");

QByteArray fieldName(const char *prefix, int n)
{
    return prefix + QByteArray::number(n);
}

// Only the first byte decides. An empty answer string, or one with another label, counts as paper
// B.
bool isPaperA(QByteArrayView cjDa)
{
    return !cjDa.isEmpty() && cjDa[0] == 'A';
}

// Class code then exam number, as text: the order of the class list everywhere ("1", "10", "2").
QByteArray classOrderKey(const dbf::Table &t, int recno)
{
    return t.text(recno, "bjdm") + '\0' + t.text(recno, "kh");
}

// A row source that shows one column of another with its text replaced.
class ReplacedColumn : public report::RowSource {
public:
    // Only a reference to the wrapped source is kept, so that source must outlive this object.
    // texts must follow the row order of the source.
    ReplacedColumn(const report::RowSource &rows, int column, QStringList texts)
        : m_rows(rows), m_column(column), m_texts(std::move(texts))
    {
    }
    int rowCount() const override { return m_rows.rowCount(); }
    int columnIndex(const QString &name) const override { return m_rows.columnIndex(name); }
    QString text(int row, int column) const override
    {
        // value() gives an empty string for a row beyond the replacement texts instead of failing.
        return column == m_column ? m_texts.value(row) : m_rows.text(row, column);
    }

private:
    const report::RowSource &m_rows;
    int m_column;
    QStringList m_texts;
};

} // namespace

// A key code that stands for no letters is shown as the code itself, and a blank as ".", so the
// brackets of an entry are not left empty.
QByteArray comparisonKey(char code, char sm)
{
    const QByteArray letters = keyLetters(code, sm);
    if (!letters.isEmpty())
        return letters;
    return code == ' ' ? QByteArray(".") : QByteArray(1, code);
}

// Question 7 answered B against key C gives "7  B(C)", padded with blanks to kEntryWidth.
// leftJustified pads but does not cut, so letters and key have to fit the width: comparisonPieces
// and comparisonLines split the list by position alone.
QByteArray comparisonEntry(int th, const QByteArray &letters, const QByteArray &key)
{
    const QByteArray entry = QByteArray::number(th).leftJustified(3, ' ') + letters + '(' + key + ')';
    return entry.leftJustified(kEntryWidth, ' ');
}

// The last piece may be shorter than kPieceWidth, and an empty list gives no pieces at all.
QList<QByteArray> comparisonPieces(const QByteArray &list)
{
    QList<QByteArray> out;
    for (qsizetype at = 0; at < list.size(); at += kPieceWidth)
        out.append(list.mid(at, kPieceWidth));
    return out;
}

// Ten entries at four a line give lines of 4, 4 and 2 entries. The carriage return stands between
// lines and not after the last one, and the padding at the end of each line is dropped. A perLine
// below 1 counts as 1.
QByteArray comparisonLines(const QByteArray &list, int perLine)
{
    const qsizetype line = qsizetype(kEntryWidth) * std::max(1, perLine);
    QByteArray out;
    for (qsizetype at = 0; at < list.size(); at += line) {
        if (at > 0)
            out += '\r';
        out += textcodec::trimmedRight(list.mid(at, line));
    }
    return out;
}

// There are four fixed columns and then one for each piece: 3 pieces give 7 columns. A count of 0
// still gives one piece column. Rows written under these headings must have the same width.
QStringList comparisonColumns(int pieces)
{
    QStringList c{QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("班级代码"),
                  QStringLiteral("客观分")};
    for (int i = 1; i <= std::max(1, pieces); ++i)
        c << QStringLiteral("错题情况%1").arg(i);
    return c;
}

// The note sits in the fifth cell, under the first piece column. For 3 pieces the five cells are
// followed by two blank ones to reach the 7 columns.
sheet::Row comparisonNoteRow(int pieces)
{
    sheet::Row row{sheet::Cell(), sheet::Cell(), sheet::Cell(), sheet::Cell(),
                   sheet::Cell(textcodec::toGbk(QStringLiteral("括号内是标准答案，括号外是学生所涂答案")))};
    while (row.size() < comparisonColumns(pieces).size())
        row.append(sheet::Cell());
    return row;
}

AnswerLists::AnswerLists(ui::Prompter &prompter, RunReport run)
    : m_prompter(prompter), m_run(std::move(run))
{
}

int AnswerLists::entriesPerLine(const QByteArray &paperCode)
{
    // An entry is 27.1 mm in the layouts' 8-point grid; the zdldr layouts leave room for this many.
    if (paperCode == "a3")
        return 7;
    if (paperCode == "b4")
        return 6;
    if (paperCode == "lx")
        return 5;
    if (paperCode == "a4")
        return 4;
    return 3;
}

bool AnswerLists::failed(const QString &error)
{
    m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
    return false;
}

QString AnswerLists::workTable(const CorrectRateScreen &screen, const QString &name) const
{
    return QDir(screen.programDir()).filePath(name);
}

// The chosen class is held as GBK bytes and is converted before it is put in front of the kind.
// Class "3" gives "3班" followed by the kind.
QString AnswerLists::title(const CorrectRateScreen &screen, const QString &kind) const
{
    if (!screen.byClass())
        return kind;
    return textcodec::fromGbk(screen.chosenClass()) + QStringLiteral("班") + kind;
}

// The method lists each card's wrong answers, writes them to lscjk, previews that table and then
// offers the same lists as an Excel file. The record numbers in the statistics' cards index cj,
// which is why cj is opened here again.
void AnswerLists::comparison(CorrectRateScreen &screen, QWidget *)
{
    if (!screen.paper().check(m_prompter))
        return;
    const std::optional<YearStatistics> y = screen.buildStatistics();
    if (!y)
        return;
    QList<int> cards = y->cards;
    QString error;
    auto cj = dbf::Table::open(examdata::dataPath(screen.programDir(), QStringLiteral("cj.dbf")), &error);
    if (!cj) {
        failed(error);
        return;
    }
    if (screen.examNumberRange()) {
        const QByteArray from = textcodec::trimmed(screen.examNumberFrom());
        const QByteArray to = textcodec::trimmed(screen.examNumberTo());
        // The limits are compared as text, byte by byte, so "10" sorts before "9". Blanks are
        // trimmed from the limits and from each exam number, so that padding plays no part.
        if (from.isEmpty() || to.isEmpty() || from > to) {
            m_prompter.message(QStringLiteral("请先输入要打印的学生学号范围"), ui::kInformation, kInfoTitle);
            return;
        }
        cards.removeIf(
            [&](int r) { return !textcodec::inRange(textcodec::trimmed(cj->text(r, "kh")), from, to); });
    }

    // lscjk: the cards with every field of cj, the whole list and its pieces, in class and
    // exam-number order.
    std::sort(cards.begin(), cards.end(),
              [&](int a, int b) { return classOrderKey(*cj, a) < classOrderKey(*cj, b); });
    // The key holds paper A's questions and then paper B's, kgts of each. With 60 rows kgts is 30,
    // and paper B's question 5 is at index 30 + 5 - 1 = 34.
    const int kgts = int(y->key.size() / 2);
    const int daField = cj->fieldIndex("da");
    QList<QByteArray> lists;
    int pieces = 1;
    for (int r : cards) {
        const QByteArray cjDa = cj->text(r, daField);
        const int base = isPaperA(cjDa) ? 0 : kgts;
        QByteArray list;
        for (int q = 1; q <= kgts; ++q) {
            const KeyQuestion &k = y->key[base + q - 1];
            // Letters are compared, not codes, so two codes that stand for the same letters count
            // as equal. An answer without letters also matches a key without letters and gives no
            // entry.
            const QByteArray letters = keyLetters(examdata::cjAnswerCode(cjDa, q), k.sm);
            if (letters != keyLetters(k.code, k.sm))
                list += comparisonEntry(q, letters, comparisonKey(k.code, k.sm));
        }
        // The longest list sets the number of piece columns in the Excel file. It starts at 1, so
        // that column exists even when nobody has a wrong answer.
        pieces = std::max(pieces, int(comparisonPieces(list).size()));
        lists.append(list);
    }

    // lscjk in one write: the cards with every field of cj, the whole list in dtms and its first
    // fourteen pieces in dtms1 ...
    QList<dbf::Field> fields = cj->fields();
    fields.append(dbf::Field::memo("dtms"));
    for (int i = 1; i <= kPieceFields; ++i)
        fields.append(dbf::Field::character(fieldName("dtms", i), kPieceWidth));
    auto lscjk = dbf::Table::create(workTable(screen, QStringLiteral("lscjk.dbf")), fields, &error);
    if (!lscjk) {
        failed(error);
        return;
    }
    // All records are built before the single append, so a field that fails leaves lscjk without
    // rows instead of half filled.
    QList<dbf::Record> records;
    for (int i = 0; i < cards.size(); ++i) {
        dbf::Record rec = lscjk->blankRecord();
        bool ok = true;
        for (int f = 0; ok && f < cj->fields().size(); ++f) {
            // A memo field's record bytes only refer to text stored elsewhere, so its content is
            // fetched with memo(). The other fields are passed on raw.
            const bool memo = cj->fields()[f].type == dbf::FieldType::Memo;
            ok = rec.setText(f, memo ? cj->memo(cards[i], f) : cj->raw(cards[i], f));
        }
        ok = ok && rec.setMemo("dtms", lists[i]);
        const QList<QByteArray> parts = comparisonPieces(lists[i]);
        // Pieces beyond kPieceFields go into no field of their own; the dtms memo still holds the
        // whole list.
        for (int p = 0; ok && p < std::min(int(parts.size()), kPieceFields); ++p)
            ok = rec.setText(fieldName("dtms", p + 1), parts[p]);
        if (!ok) {
            failed(rec.errorString());
            return;
        }
        records.append(rec);
    }
    if (!lscjk->appendRecords(records)) {
        failed(lscjk->errorString());
        return;
    }

    const report::DbfRows rows(*lscjk);
    const int perLine = entriesPerLine(screen.paper().code());
    QStringList printed;
    // The table keeps the list unbroken. Only the printed text is split into lines, because the
    // number of entries a line holds depends on the paper.
    for (const QByteArray &list : lists)
        printed << textcodec::fromGbk(comparisonLines(list, perLine));
    // The printed texts match the rows by position: lists, records and printed were all filled in
    // the order of cards. Sorting one of them alone would put answers under the wrong pupil.
    const ReplacedColumn shown(rows, rows.columnIndex(QStringLiteral("dtms")), printed);
    const report::Values values{{QStringLiteral("njbj"), screen.title().trimmed()},
                                {QStringLiteral("qd"), screen.qd() ? 1 : 0}};
    // The Excel file is offered only after the report has succeeded.
    if (!reportSucceeded(m_run(screen.paper().layoutName(QStringLiteral("zdldr")), shown, values,
                               report::Target::Preview, 1),
                         m_prompter))
        return;

    const QString file =
        m_prompter.saveFile(QStringLiteral("EXCEL"), QStringLiteral("个人答题对照表"), QStringLiteral("XLS"));
    // Without a file name the export is skipped; lscjk has been written and previewed by then.
    if (file.isEmpty())
        return;
    QList<sheet::Row> sheetRows{comparisonNoteRow(pieces)};
    for (int r = 1; r <= lscjk->recordCount(); ++r) {
        // A record without a readable score gets a blank cell, not a zero.
        const auto kgf = lscjk->number(r, "kgf");
        sheet::Row row{sheet::Cell(textcodec::trimmed(lscjk->text(r, "kh"))),
                       sheet::Cell(textcodec::trimmed(lscjk->text(r, "xm"))),
                       sheet::Cell(textcodec::trimmed(lscjk->text(r, "bjdm"))),
                       kgf ? sheet::Cell(*kgf) : sheet::Cell()};
        // Record numbers start at 1 and list indexes at 0. Short lists are filled up with blank
        // cells to the common width: 2 pieces out of 3 leave one blank.
        const QList<QByteArray> parts = comparisonPieces(lists[r - 1]);
        for (int i = 0; i < pieces; ++i)
            row.append(i < parts.size() ? sheet::Cell(parts[i]) : sheet::Cell());
        sheetRows.append(row);
    }
    if (!sheet::writeBiff5(file, sheet::sheetNameFor(QFileInfo(file).completeBaseName()),
                           comparisonColumns(pieces), sheetRows, &error))
        failed(error);
}

namespace {

// In GBK the label takes three bytes, one for the letter and two for the character, so it fits the
// four-byte jb field.
QByteArray paperLabel(bool paperA)
{
    return textcodec::toGbk(paperA ? QStringLiteral("A卷") : QStringLiteral("B卷"));
}

} // namespace

// The method adds the names of the pupils who answered wrongly to ZDLTJ. buildStatistics has to
// run before the table is opened, because the loop relies on record i + 1 of ZDLTJ belonging to
// stats.rows[i].
void AnswerLists::wrongPupils(CorrectRateScreen &screen, QWidget *)
{
    if (!screen.paper().check(m_prompter))
        return;
    const std::optional<YearStatistics> y = screen.buildStatistics();
    if (!y)
        return;
    QString error;
    auto cj = dbf::Table::open(examdata::dataPath(screen.programDir(), QStringLiteral("cj.dbf")), &error);
    auto zdltj = dbf::Table::open(workTable(screen, QStringLiteral("ZDLTJ.dbf")), &error);
    if (!cj || !zdltj) {
        failed(error);
        return;
    }
    const int kgts = int(y->key.size() / 2);
    const bool onePaper = y->stats.rsa == 0 || y->stats.rsb == 0;
    // One list for all cards against one key: the present paper's, or paper A's when shared.
    const bool together = onePaper || screen.qd();
    // The offset is kgts only when paper A has no cards and the key is not shared. With kgts 30,
    // question 5 is then read from index 34, otherwise from index 4.
    const int keyBase = together && !screen.qd() && y->stats.rsa == 0 ? kgts : 0;
    const int daField = cj->fieldIndex("da"), xmField = cj->fieldIndex("xm");
    // Papers apart repeat every question number: each row names its paper.
    if (!zdltj->hasField("jb") && !zdltj->addField(dbf::Field::character("jb", 4))) {
        failed(zdltj->errorString());
        return;
    }

    // Record numbers of questions nobody got wrong are collected here and removed after the loop.
    // Removing them inside it could upset the pairing of record i + 1 with row i.
    QList<int> empty;
    for (int i = 0; i < y->stats.rows.size(); ++i) {
        const RateRow &row = y->stats.rows[i];
        const int q = row.th;
        const KeyQuestion &k = y->key[(together ? keyBase : row.paperA ? 0 : kgts) + q - 1];
        QByteArray list;
        for (int r : y->cards) {
            const QByteArrayView cjDa = cj->textView(r, daField);
            // When the papers are listed apart, a card counts only for the rows of its own paper.
            if (!together && isPaperA(cjDa) != row.paperA)
                continue;
            const char code = examdata::cjAnswerCode(cjDa, q);
            // Codes are compared directly here, whereas comparison() compares the letters they
            // stand for. A wrong code without letters shows as "()" after the name.
            if (code == k.code)
                continue;
            list += textcodec::trimmed(cj->text(r, xmField)) + '(' + keyLetters(code, k.sm) + ")  ";
        }
        if (list.isEmpty())
            empty.append(i + 1);
        else if (!zdltj->setMemo(i + 1, "dcs", list) ||
                 !zdltj->setText(i + 1, "jb", together ? QByteArray() : paperLabel(row.paperA))) {
            failed(zdltj->errorString());
            return;
        }
    }
    if (!zdltj->remove(empty)) {
        failed(zdltj->errorString());
        return;
    }
    const auto range = screen.questionRange();
    // The selection follows the removal, so its record numbers refer to the questions that remain.
    // Without a question range all of them are taken.
    QList<int> order = zdltj->select([&](int r) {
        const int th = zdltj->text(r, "TH").trimmed().toInt();
        return !range || (th >= range->from && th <= range->to);
    });
    if (screen.orderByErrorRate()) {
        // ZDL is compared as a number, so 9.5 comes before 10, and the lowest value comes first.
        // The stable sort keeps questions with equal values in table order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return zdltj->text(a, "ZDL").trimmed().toDouble() < zdltj->text(b, "ZDL").trimmed().toDouble();
        });
    }
    // This happens when no question has a wrong answer or when the range leaves none. The message
    // takes the place of an empty report.
    if (order.isEmpty()) {
        m_prompter.message(QStringLiteral("没有数据"), ui::kInformation, QStringLiteral("提示"));
        return;
    }
    const report::Values values{{QStringLiteral("bt"), title(screen, QStringLiteral("答错学生统计"))},
                                {QStringLiteral("njbj"), screen.title().trimmed()}};
    reportSucceeded(m_run(screen.paper().layoutName(QStringLiteral("ct")), report::DbfRows(*zdltj, order),
                          values, report::Target::Preview, 1),
                    m_prompter);
}

// For each question with a key, the method groups the pupils by the wrong option they chose and
// writes one tjk record. It reads cj and da itself instead of calling buildStatistics, so it makes
// its own checks for the class and both files.
void AnswerLists::wrongByOption(CorrectRateScreen &screen, QWidget *)
{
    if (!screen.paper().check(m_prompter))
        return;
    // After this refusal an empty class code passed to selectCards below can only mean that the
    // print is not by class.
    if (screen.byClass() && screen.chosenClass().isEmpty()) {
        m_prompter.message(QStringLiteral("请您选择您要统计的班级。"), ui::kExclamation, kInfoTitle);
        return;
    }
    const QString cjPath = examdata::dataPath(screen.programDir(), QStringLiteral("cj.dbf"));
    if (!QFileInfo::exists(cjPath)) {
        m_prompter.message(QStringLiteral("该科目成绩不存在,请您先阅卷后再做正答率统计。"), ui::kExclamation,
                           kInfoTitle);
        return;
    }
    const QString daPath = examdata::dataPath(screen.programDir(), QStringLiteral("da.dbf"));
    if (!QFileInfo::exists(daPath)) {
        m_prompter.message(QStringLiteral("请您先输入标准答案。"), ui::kExclamation, kInfoTitle);
        return;
    }
    QString error;
    auto cj = dbf::Table::open(cjPath, &error);
    // da is opened only when cj was, so error still holds the reason of the first failure.
    auto da = cj ? dbf::Table::open(daPath, &error) : nullptr;
    if (!cj || !da) {
        failed(error);
        return;
    }
    const QList<KeyQuestion> key = readKey(*da);
    const int kgts = int(key.size() / 2);
    const QList<int> cards = selectCards(*cj, screen.byClass() ? screen.chosenClass() : QByteArray(), true);
    const int daField = cj->fieldIndex("da"), xmField = cj->fieldIndex("xm");
    // With a shared key every card counts as paper A.
    const auto paperA = [&](int r) { return screen.qd() || isPaperA(cj->textView(r, daField)); };
    // With a shared key paperA is true for every card, so hasB stays false. Only the first kgts
    // key rows are then used, and the rows carry no paper label.
    bool hasA = false, hasB = false;
    for (int r : cards)
        (paperA(r) ? hasA : hasB) = true;
    QList<int> rows; // key rows used: one paper's, or both, paper A first
    // With kgts 30 and cards of paper B only, the rows used are 30 to 59. Without cards there are
    // none.
    for (int i = 0; i < 2 * kgts; ++i) {
        if ((i < kgts && hasA) || (i >= kgts && hasB))
            rows.append(i);
    }
    const bool both = hasA && hasB;

    const QString path = workTable(screen, QStringLiteral("tjk.dbf"));
    auto tjk = dbf::Table::create(
        path,
        {dbf::Field::character("jb", 4), dbf::Field::numeric("th", 3), dbf::Field::character("da", 5),
         dbf::Field::memo("dcs")},
        &error);
    if (!tjk) {
        failed(error);
        return;
    }
    for (int i : rows) {
        const KeyQuestion &k = key[i];
        if (k.code == '.' || k.code == '>' || k.code == ' ')
            continue; // no key: nothing is wrong
        // Both halves of the key map to question numbers from 1: with kgts 30, index 34 gives 34 %
        // 30 + 1 = 5.
        const int q = i % kgts + 1;
        QByteArray lines;
        // Only cards whose code is in this list are named. A card with "." is left out here,
        // although wrongPupils lists it as wrong.
        const QByteArray options = k.sm == 'M' ? QByteArray("ABCDE") : QByteArray("ABCDEFGHIJKLMNO");
        for (char x : options) {
            if (x == k.code)
                continue;
            QByteArray names;
            for (int r : cards) {
                // With both papers present, the first kgts rows take paper A's cards and the later
                // rows the others.
                if (both && paperA(r) != (i < kgts))
                    continue;
                if (examdata::cjAnswerCode(cj->textView(r, daField), q) == x)
                    names += cj->raw(r, xmField) + ' ';
            }
            // An option nobody chose gets no line. The carriage return goes before each further
            // line, so the memo does not start or end with one. A question without wrong options
            // still gets its record, with an empty dcs.
            if (names.isEmpty())
                continue;
            if (!lines.isEmpty())
                lines += '\r';
            lines +=
                textcodec::toGbk(QStringLiteral("答")) + x + textcodec::toGbk(QStringLiteral("：")) + names;
        }
        dbf::Record rec = tjk->blankRecord();
        // The chain stops at the first step that fails. If the record reports no error, the append
        // was what failed, and the message comes from the table.
        if (!rec.setText("jb", both ? paperLabel(i < kgts) : QByteArray()) ||
            !rec.setNumber("th", textcodec::Fixed::fromInt(k.th)) ||
            !rec.setText("da", keyLetters(k.code, k.sm)) || !rec.setMemo("dcs", lines) ||
            !tjk->appendRecord(rec)) {
            failed(rec.errorString().isEmpty() ? tjk->errorString() : rec.errorString());
            return;
        }
    }
    const report::Values values{{QStringLiteral("bt"), title(screen, QStringLiteral("答错学生分类统计"))},
                                {QStringLiteral("njbj"), screen.title().trimmed()}};
    // The layout is the same ct one that wrongPupils uses, and both tables carry jb and dcs.
    // Renaming a field in one of them would set the two apart.
    reportSucceeded(m_run(screen.paper().layoutName(QStringLiteral("ct")), report::DbfRows(*tjk), values,
                          report::Target::Preview, 1),
                    m_prompter);
}

} // namespace reports
