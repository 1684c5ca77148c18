// Layouts of the exam tables.
#include "data/tables.h"

#include "textcodec/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace examdata {

using dbf::Field;

QString dataPath(const QString &programDir, const QString &fileName)
{
    return QDir(programDir).filePath(QStringLiteral("data/") + fileName);
}

QString gskPath(const QString &programDir, const QString &fileName)
{
    return QDir(programDir).filePath(QStringLiteral("gsk/") + fileName);
}

bool isPlainFormatName(const QString &name)
{
    // The leading-dot test also refuses "." and "..", which contain no separator and would pass
    // the loop below.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        // Both slash directions and the drive colon are refused whatever the platform, as are
        // control characters, the null character included.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

QString notAFormatNameMessage(const QString &name)
{
    return QStringLiteral("格式文件名“%1”不是 gsk 文件夹中的文件名").arg(name);
}

QList<Field> xmkFields()
{
    return {Field::character("kh", 15), Field::character("xm", 9), Field::character("bjdm", 30)};
}

QList<Field> cskFields()
{
    return {Field::character("gswj", 12), Field::numeric("kgts", 3), Field::numeric("kgfs", 5, 1),
            Field::numeric("zfs", 5, 1),  Field::logical("zgf"),     Field::numeric("dax", 1),
            Field::numeric("khq", 3),     Field::numeric("kws", 2),  Field::logical("zgff"),
            Field::numeric("zgfq", 3),    Field::numeric("zws", 1),  Field::logical("kmf"),
            Field::numeric("kmq", 3)};
}

QList<Field> daFields()
{
    return {Field::numeric("th", 3),  Field::character("da", 1),  Field::character("daa", 7),
            Field::numeric("bf", 2),  Field::numeric("df", 4, 1), Field::numeric("bdf", 4, 1),
            Field::character("sm", 1)};
}

// The order matters: dafFields appends one column per name in this sequence, so reordering the
// list changes the layout of newly created tables, while existing ones are opened with the layout
// they have.
const QList<QByteArray> &dafOptionFieldNames()
{
    static const QList<QByteArray> names = {
        "a",  "b",  "c",   "d",   "e",   "f",   "g",   "h",   "i",    "j",    "k",    "l",    "m",    "n",
        "o",  "ab", "ac",  "ad",  "bc",  "bd",  "cd",  "abc", "abd",  "acd",  "bcd",  "abcd", "ae",   "be",
        "ce", "de", "abe", "ace", "ade", "bce", "bde", "cde", "abce", "abde", "acde", "bcde", "abcde"};
    return names;
}

QList<Field> dafFields()
{
    QList<Field> f = {Field::numeric("th", 3), Field::character("da", 1),  Field::character("daa", 7),
                      Field::numeric("bf", 2), Field::numeric("df", 4, 1), Field::numeric("wt", 4, 1)};
    for (const QByteArray &name : dafOptionFieldNames())
        f.append(Field::numeric(name, 4, 1));
    return f;
}

// The nine columns shared by both ways of creating cj. Only the width of bjdm differs, 30 from
// cjFields and 20 from cjSubjectiveFields; da grows with the exam, so 50 questions give it 54
// characters.
static QList<Field> cjHead(int questionCount, int bjdmWidth)
{
    return {Field::character("kh", 20),
            Field::character("bjdm", bjdmWidth),
            Field::character("xm", 8),
            Field::numeric("kgf", 6, 1),
            Field::numeric("zgf", 6, 1),
            Field::numeric("zcj", 6, 1),
            Field::numeric("bjmc", 5),
            Field::numeric("njmc", 5),
            Field::character("da", questionCount + 4)};
}

QList<Field> cjFields(int questionCount, int sectionCount)
{
    QList<Field> f = cjHead(questionCount, 30);
    // Score and rank columns alternate: two sections give bf1, mc1, bf2, mc2, and a count of 0
    // leaves just the nine head columns.
    for (int k = 1; k <= sectionCount; ++k) {
        f.append(Field::numeric("bf" + QByteArray::number(k), 6, 1));
        f.append(cjRankField(k));
    }
    return f;
}

// One character narrower than the bf columns cjFields makes, so the same section score can have
// width 5 or 6 depending on how its column came into the table.
Field cjAddedSectionField(int section)
{
    return Field::numeric("bf" + QByteArray::number(section), 5, 1);
}

Field cjRankField(int section)
{
    return Field::numeric("mc" + QByteArray::number(section), 5);
}

Field cjQuestionField(int question)
{
    return Field::numeric("T" + QByteArray::number(question), 4, 1);
}

QList<Field> cjSubjectiveFields(int questionCount)
{
    QList<Field> f = cjHead(questionCount, 20);
    f.append(Field::numeric("bf1", 6, 1));
    return f;
}

QList<Field> mrzFields()
{
    return {Field::numeric("dtz", 1)};
}

QList<Field> gskFields()
{
    return {Field::character("gsdm", 2), Field::character("gsmc", kGsmcWidth),
            Field::character("gswj", kGswjWidth)};
}

QList<Field> ygskFields()
{
    return {Field::character("gsmc", kGsmcWidth), Field::character("gswj", kGswjWidth)};
}

QList<Field> formatFileFields()
{
    return {Field::character("F", 30)};
}

std::unique_ptr<dbf::Table> openOrCreate(const QString &path, const QList<Field> &fields, QString *error)
{
    if (QFileInfo::exists(path))
        return dbf::Table::open(path, error);
    // The folder has to exist before the table can be created in it; mkpath also succeeds when it
    // is already there.
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(dir);
        return nullptr;
    }
    return dbf::Table::create(path, fields, error);
}

std::unique_ptr<dbf::Table> openOrCreateCsk(const QString &path, QString *error)
{
    auto t = openOrCreate(path, cskFields(), error);
    // The order of the tests matters: a null table is skipped, its error already passed on by
    // openOrCreate, and a record is appended only when there is none. A result of 0 from append()
    // is taken as failure, and the table is then closed by its unique_ptr.
    if (t && t->recordCount() == 0 && t->append() == 0) {
        if (error)
            *error = t->errorString();
        return nullptr;
    }
    return t;
}

textcodec::Fixed keyFullScore(const dbf::Table &da)
{
    int64_t tenths = 0;
    for (int r = 1; r <= da.recordCount(); ++r)
        tenths += da.numberOr0(r, "df").rescaled(1).raw;
    // Halving without a division: a sum of tenths times 5, read at two decimals, is half the sum.
    // A df sum of 200.1 is 2001 tenths, giving 10005 and so 100.05, where halving whole tenths
    // would lose the last 0.05.
    return textcodec::Fixed::fromRaw(tenths * 5, 2);
}

const QStringList &paperCaptions()
{
    static const QStringList captions = {QStringLiteral("B5 182x257毫米"), QStringLiteral("A4 210x297毫米"),
                                         QStringLiteral("A3 297x420毫米"), QStringLiteral("B4 257x364毫米"),
                                         QStringLiteral("窄行 241x279毫米")};
    return captions;
}

QByteArray paperCode(int position)
{
    // Runs parallel to paperCaptions: position 2 is the A4 caption there and "a4" here. A further
    // paper needs an entry in both lists and a wider 1 to 5 test here, in readPaperPosition and in
    // writePaperPosition.
    static const char *const codes[] = {"b5", "a4", "a3", "b4", "lx"};
    if (position < 1 || position > 5)
        return {};
    return codes[position - 1];
}

std::optional<int> readPaperPosition(const QString &programDir, QString *error)
{
    const QString path = dataPath(programDir, QStringLiteral("mrz.dbf"));
    // A missing table is not an error: *error is left untouched, so a caller can tell it from a
    // table that failed to open.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    auto t = dbf::Table::open(path, error);
    if (!t || t->recordCount() < 1)
        return std::nullopt;
    const auto v = t->number(1, "dtz");
    if (!v)
        return std::nullopt;
    const int64_t pos = v->rescaled(0).raw;
    // The range is tested on the 64-bit value, before the cast to int can cut anything off.
    if (pos < 1 || pos > 5)
        return std::nullopt;
    return int(pos);
}

bool writePaperPosition(const QString &programDir, int position, QString *error)
{
    // Each failing step returns through this helper, which tolerates a null error pointer and
    // gives false, so message and result stay together.
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (position < 1 || position > 5)
        return failed(QStringLiteral("paper position %1 outside 1..5").arg(position));
    QString why;
    auto t = dbf::Table::open(dataPath(programDir, QStringLiteral("mrz.dbf")), &why);
    if (!t)
        return failed(why);
    // Record 1 must exist before setNumber can write to it, so an empty table gets a record first.
    if (t->recordCount() == 0 && t->append() == 0)
        return failed(t->errorString());
    if (!t->setNumber(1, "dtz", textcodec::Fixed::fromInt(position)))
        return failed(t->errorString());
    return true;
}

bool removeDataSpreadsheets(const QString &programDir, QString *error)
{
    const QDir data(QDir(programDir).filePath(QStringLiteral("data")));
    // Hidden files are listed too, and QDir matches the pattern without regard to case by default,
    // so "A.XLS" is included. No match, or no data folder, gives an empty list and the result
    // true.
    const QStringList files = data.entryList({QStringLiteral("*.xls")}, QDir::Files | QDir::Hidden);
    bool ok = true;
    for (const QString &name : files) {
        // A failed deletion does not stop the loop, so the remaining files are still removed;
        // after several failures *error names the last one.
        if (!QFile::remove(data.filePath(name))) {
            ok = false;
            if (error)
                *error = QStringLiteral("cannot delete %1").arg(data.filePath(name));
        }
    }
    return ok;
}

} // namespace examdata
