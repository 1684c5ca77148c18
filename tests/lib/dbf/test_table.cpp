// Table engine: round trips through other readers, structural rewrites, damaged files.
#include "dbf/filelock.h"
#include "dbf/table.h"
#include "tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using dbf::Field;
using dbf::Table;
using textcodec::Fixed;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// Gives the table as dbfread sees it, with "encoding", "fields" and "records". A failing script is
// reported without stopping the test; output that is no JSON object gives an empty object, which
// the callers' size checks then catch.
QJsonObject dumpWithDbfread(const QString &path)
{
    int code = -1;
    const QByteArray out =
        testsupport::runProgram(kPython, {QStringLiteral(TEST_DATA_DIR "/dump_dbf.py"), path}, &code);
    EXPECT_EQ(code, 0) << out.constData();
    return QJsonDocument::fromJson(out).object();
}

// The tests index the dumped values by this order, from xm at 0 to bz at 5, so a new type belongs
// at the end.
QList<Field> everyType()
{
    return {Field::character("xm", 9), Field::numeric("df", 5, 1), Field::numeric("th", 3),
            Field::logical("zgf"),     Field::date("rq"),          Field::memo("bz")};
}

// Uses EXPECT because ASSERT needs a function returning void. A failed creation is reported here
// with its reason and returns null.
std::unique_ptr<Table> createOrFail(const QString &path, const QList<Field> &fields)
{
    QString err;
    auto t = Table::create(path, fields, &err);
    EXPECT_TRUE(t) << err.toStdString();
    return t;
}

QByteArray fileBytes(const QString &path)
{
    return testsupport::readAll(path);
}

} // namespace

// Writes one filled and one nearly blank record, closes the table and compares what dbfread and
// our own reader make of the file. Values go in by different setters, so their stored forms are
// tested along with the reading.
TEST(DbfTable, EveryFieldTypeReadsBackInDbfread)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("all.dbf");
    auto t = createOrFail(path, everyType());
    ASSERT_TRUE(t);
    ASSERT_EQ(t->append(), 1);
    ASSERT_TRUE(t->setString(1, "xm", QStringLiteral("张三丰")));
    // A raw value of -125 with one decimal is -12.5; the sign and the point fit in the five
    // characters of df.
    ASSERT_TRUE(t->setNumber(1, "df", Fixed::fromRaw(-125, 1)));
    ASSERT_TRUE(t->setNumber(1, "th", Fixed::fromInt(200)));
    ASSERT_TRUE(t->setLogical(1, "zgf", true));
    ASSERT_TRUE(t->setText(1, "rq", "20261231"));
    ASSERT_TRUE(t->setMemo(1, "bz", textcodec::toGbk(QStringLiteral("第一行\n第二行，较长的备注"))));
    ASSERT_EQ(t->append(), 2); // left blank except a long memo spanning several blocks
    // 300 characters of two bytes each in GBK, 600 bytes in all.
    const QByteArray longMemo = textcodec::toGbk(QString(300, QChar(0x6587)));
    ASSERT_TRUE(t->setMemo(2, "bz", longMemo));
    ASSERT_TRUE(t->setLogical(2, "zgf", false));
    t.reset();

    const QJsonObject dump = dumpWithDbfread(path);
    EXPECT_EQ(dump["encoding"].toString(), "cp936");
    const QJsonArray fields = dump["fields"].toArray();
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].toArray()[0].toString(), "xm");
    EXPECT_EQ(fields[5].toArray()[1].toString(), "M");
    const QJsonArray recs = dump["records"].toArray();
    ASSERT_EQ(recs.size(), 2);
    const QJsonArray r1 = recs[0].toArray();
    EXPECT_EQ(r1[0].toString(), QStringLiteral("张三丰"));
    EXPECT_DOUBLE_EQ(r1[1].toDouble(), -12.5);
    EXPECT_EQ(r1[2].toInt(), 200);
    EXPECT_EQ(r1[3].toBool(), true);
    EXPECT_EQ(r1[4].toString(), "2026-12-31");
    EXPECT_EQ(r1[5].toString(), QStringLiteral("第一行\n第二行，较长的备注"));
    const QJsonArray r2 = recs[1].toArray();
    EXPECT_EQ(r2[0].toString(), "");
    EXPECT_TRUE(r2[1].isNull());
    // The default of true makes a null or missing value fail, so this really proves a stored false
    // and not an unknown.
    EXPECT_EQ(r2[3].toBool(true), false);
    EXPECT_EQ(r2[5].toString(), QString(300, QChar(0x6587)));

    // And our own reader agrees after reopening.
    QString err;
    auto back = Table::open(path, &err);
    ASSERT_TRUE(back) << err.toStdString();
    EXPECT_EQ(back->string(1, "xm"), QStringLiteral("张三丰"));
    EXPECT_EQ(back->number(1, "df")->raw, -125);
    EXPECT_FALSE(back->number(2, "df").has_value());
    EXPECT_EQ(back->logical(1, "ZGF"), std::optional<bool>(true));
    EXPECT_EQ(back->memo(2, "bz"), longMemo);
}

// Reads the header byte by byte while the table is still open, so the file must be complete after
// each append and not only after closing.
TEST(DbfTable, HeaderCarriesTheGbkMarkAndExactSizes)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("h.dbf");
    auto t = createOrFail(path, {Field::character("kh", 15), Field::numeric("kgf", 6, 1)});
    t->append();
    t->append();
    const QByteArray b = fileBytes(path);
    EXPECT_EQ(quint8(b[0]), 0x03);
    EXPECT_EQ(quint8(b[29]), 0x7A);
    EXPECT_EQ(quint8(b[4]), 2);
    // Numbers in the header are stored low byte first. Two fields give 32 + 2 * 32 + 1 = 97 bytes,
    // and the last of them is the mark that ends the field list.
    const int headerLen = quint8(b[8]) | (quint8(b[9]) << 8);
    EXPECT_EQ(headerLen, 32 + 2 * 32 + 1);
    EXPECT_EQ(quint8(b[10]), 1 + 15 + 6);
    // A record takes 22 bytes: the deletion flag, 15 for kh and 6 for kgf. Two of them behind the
    // header and one end mark make 97 + 44 + 1 = 142 bytes, so leftover or missing bytes show up
    // here.
    EXPECT_EQ(b.size(), headerLen + 2 * 22 + 1);
    EXPECT_EQ(b.back(), char(0x1A));
}

// GBK takes two bytes for a Chinese character, so a plain cut at the field width could leave half
// of one.
TEST(DbfTable, TextIsCutWithoutSplittingACharacter)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cut.dbf");
    auto t = createOrFail(path, {Field::character("xm", 5)});
    t->append();
    ASSERT_TRUE(t->setString(1, "xm", QStringLiteral("张三李四")));
    // The width of 5 would end inside the third character. Two characters take 4 bytes and a space
    // fills the last.
    EXPECT_EQ(t->raw(1, 0), textcodec::toGbk(QStringLiteral("张三")) + ' ');
    t->append();
    ASSERT_TRUE(t->setString(2, "xm", QStringLiteral("a张三李")));
    // Here the single byte of "a" shifts the characters, so 1 + 2 + 2 fills the field exactly and
    // no space is added.
    EXPECT_EQ(t->raw(2, 0), textcodec::toGbk(QStringLiteral("a张三")));
    t.reset();
    const QJsonArray recs = dumpWithDbfread(path)["records"].toArray();
    EXPECT_EQ(recs[0].toArray()[0].toString(), QStringLiteral("张三"));
    EXPECT_EQ(recs[1].toArray()[0].toString(), QStringLiteral("a张三"));
}

// Rounding decimals away is allowed, while losing leading digits is not: a value too wide for its
// field is refused and the stored one stays as it was.
TEST(DbfTable, NumbersAreRoundedOrRefused)
{
    testsupport::ScratchDir dir;
    auto t = createOrFail(dir.file("n.dbf"), {Field::numeric("df", 4, 1), Field::character("c", 2)});
    t->append();
    ASSERT_TRUE(t->setNumber(1, "df", Fixed::fromRaw(225, 2))); // 2.25 -> 2.3
    EXPECT_EQ(t->raw(1, 0), " 2.3");
    EXPECT_FALSE(t->setNumber(1, "df", Fixed::fromInt(100))); // "100.0" needs 5
    EXPECT_FALSE(t->errorString().isEmpty());
    EXPECT_EQ(t->raw(1, 0), " 2.3");
    // Spaces around the number are ignored, and the value is stored in the field's own form with
    // one decimal, hence raw 75.
    ASSERT_TRUE(t->setText(1, "df", " 7.5 "));
    EXPECT_EQ(t->number(1, 0)->raw, 75);
    EXPECT_FALSE(t->setText(1, "df", "abc"));
    EXPECT_FALSE(t->setNumber(1, "c", Fixed::fromInt(1)));
    EXPECT_FALSE(t->setText(2, "c", "x")); // no record 2
}

// Deleting renumbers the remaining records at once, so each step below counts in the numbering
// left by the step before. The memo texts show that every record keeps its own memo through the
// rewrites.
TEST(DbfTable, RemoveCompactsAtOnce)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("r.dbf");
    auto t = createOrFail(path, {Field::character("kh", 4), Field::memo("bz")});
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(t->append(), i);
        t->setText(i, "kh", QByteArray::number(i));
        t->setMemo(i, "bz", "memo " + QByteArray::number(i));
    }
    ASSERT_TRUE(t->remove(2));
    // The numbers in one list all refer to the table before the call and may come in any order.
    // After the first removal the records are 1, 3, 4, 5, so positions 3 and 1 are "4" and "1",
    // and "3" and "5" remain.
    ASSERT_TRUE(t->remove(QList<int>{3, 1})); // now the records "4" and "1"
    EXPECT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->text(1, "kh"), "3");
    EXPECT_EQ(t->text(2, "kh"), "5");
    EXPECT_FALSE(t->remove(3));

    // A blank line inserted between two records, and before the first.
    ASSERT_EQ(t->insertAfter(1), 2);
    // Position 0 means before the first record. The keys are now blank, "3", blank, "5", so the
    // later removal of 1 and 3 takes out just the two blank lines.
    ASSERT_EQ(t->insertAfter(0), 1);
    EXPECT_EQ(t->recordCount(), 4);
    EXPECT_EQ(t->text(2, "kh"), "3");
    EXPECT_EQ(t->text(3, "kh"), "");
    EXPECT_EQ(t->memo(4, "bz"), "memo 5");
    // There are four records, so 5 is no valid position; 0 is the answer for failure, as record
    // numbers start from 1.
    EXPECT_EQ(t->insertAfter(5), 0);
    ASSERT_TRUE(t->remove(QList<int>{1, 3}));

    auto back = Table::open(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recordCount(), 2);
    EXPECT_EQ(back->memo(2, "bz"), "memo 5");
    const int headerLen = 32 + 2 * 32 + 1;
    // A record is 15 bytes long: the flag, 4 for kh and 10 for the memo's block number. With two
    // records the file has 97 + 30 + 1 = 128 bytes, so the removed ones really left it.
    EXPECT_EQ(fileBytes(path).size(), headerLen + 2 * 15 + 1);
    // Nothing but the table and its memo file is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    const QJsonArray recs = dumpWithDbfread(path)["records"].toArray();
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[0].toArray()[1].toString(), "memo 3");
}

// Adding a field changes the length of each record, and the first memo field also calls for a memo
// file that the table did not have. The old values must survive both rewrites.
TEST(DbfTable, ZapAndAddFieldRewriteTheTable)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf");
    auto t = createOrFail(path, {Field::character("kh", 6), Field::numeric("kgf", 6, 1)});
    for (int i = 1; i <= 3; ++i) {
        t->append();
        t->setText(i, "kh", "k" + QByteArray::number(i));
        t->setNumber(i, "kgf", Fixed::fromRaw(i * 15, 1));
    }
    ASSERT_TRUE(t->addField(Field::numeric("bf1", 5, 1)));
    ASSERT_TRUE(t->addField(Field::memo("bz")));
    EXPECT_FALSE(t->addField(Field::numeric("BF1", 5, 1))); // names compare without case
    ASSERT_TRUE(t->setNumber(2, "bf1", Fixed::fromRaw(35, 1)));
    ASSERT_TRUE(t->setMemo(3, "bz", "note"));
    t.reset();

    auto back = Table::open(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->fields().size(), 4);
    EXPECT_EQ(back->text(3, "kh"), "k3");
    EXPECT_EQ(back->number(3, "kgf")->raw, 45);
    // Records that were there before the field was added hold a blank in it, which reads as no
    // number and not as zero.
    EXPECT_FALSE(back->number(1, "bf1").has_value());
    EXPECT_EQ(back->number(2, "bf1")->raw, 35);
    EXPECT_EQ(back->memo(3, "bz"), "note");
    const QJsonArray recs = dumpWithDbfread(path)["records"].toArray();
    EXPECT_EQ(recs[2].toArray()[3].toString(), "note");

    ASSERT_TRUE(back->zap());
    EXPECT_EQ(back->recordCount(), 0);
    // The record appended after the zap must not show anything of the old first record or its
    // memo.
    EXPECT_EQ(back->append(), 1);
    EXPECT_TRUE(back->text(1, "kh").isEmpty());
    EXPECT_TRUE(back->memo(1, "bz").isEmpty());
    back.reset();
    auto again = Table::open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->recordCount(), 1);
    // The memo file is back to its 512-byte header, so the old note is gone from it and the blank
    // record's memo took up no block.
    EXPECT_EQ(fileBytes(dir.file("cj.fpt")).size(), 512);
}

TEST(DbfTable, RewritesOfATableWithAChineseNameWhateverTheLocale)
{
    // Tests run in the "C" locale, where a non-ASCII path once made the rewrite throw.
    testsupport::ScratchDir dir;
    QDir().mkpath(dir.file("格式"));
    const QString path = dir.file("格式/十个字.dbf");
    auto t = createOrFail(path, {Field::character("F", 30)});
    // append returns the number of the new record, which goes straight into setText. The second
    // line is empty, so it is the blank record that is removed next.
    for (const char *line : {"D 02 ABCD", "", "F 001 02 D S 01 08 R"})
        ASSERT_TRUE(t->setText(t->append(), "F", line));
    ASSERT_TRUE(t->remove(2)) << t->errorString().toStdString();
    ASSERT_EQ(t->insertAfter(0), 1);
    t.reset();
    auto back = Table::open(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->recordCount(), 3);
    // Removing record 2 and inserting a blank one at the front leaves blank, "D 02 ABCD" and this
    // line, in that order.
    EXPECT_EQ(back->text(3, "F"), "F 001 02 D S 01 08 R");
    ASSERT_TRUE(back->zap());
    EXPECT_EQ(Table::open(path)->recordCount(), 0);
}

// The first table is closed at the end of the inner block. The second has no memo field, so a memo
// file left under the same name would belong to nothing.
TEST(DbfTable, CreateOverwritesAndDropsAStaleMemoFile)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("x.dbf");
    {
        auto t = createOrFail(path, {Field::memo("bz")});
        t->append();
        t->setMemo(1, "bz", "old");
    }
    auto t = createOrFail(path, {Field::character("kh", 3)});
    EXPECT_EQ(t->recordCount(), 0);
    EXPECT_FALSE(QFile::exists(dir.file("x.fpt")));
    auto back = Table::open(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fields().size(), 1);
}

TEST(DbfTable, CreateRefusesBadLayouts)
{
    testsupport::ScratchDir dir;
    // In order: no fields at all, a name of 11 characters, a name starting with a digit, width 0,
    // width 255, a number of width 3 with 2 decimals (the digit, the point and the decimals need
    // 4), and two names that differ only in case.
    const QList<QList<Field>> bad = {
        {},
        {Field::character("toolongname", 3)},
        {Field::character("1st", 3)},
        {Field::character("a", 0)},
        {Field::character("a", 255)},
        {Field::numeric("n", 3, 2)},
        {Field::character("a", 3), Field::numeric("A", 3)},
    };
    for (const auto &fields : bad) {
        QString err;
        EXPECT_FALSE(Table::create(dir.file("bad.dbf"), fields, &err));
        EXPECT_FALSE(err.isEmpty());
    }
}

// The rows hold equal scores, a blank score and repeated classes, so ties and blanks have to be
// placed in each ordering.
TEST(DbfTable, OrderingsSelectionsAndCopies)
{
    testsupport::ScratchDir dir;
    auto t = createOrFail(dir.file("s.dbf"),
                          {Field::character("bjdm", 4), Field::numeric("zcj", 6, 1), Field::memo("bz")});
    const struct {
        const char *bj;
        const char *score;
    } rows[] = {{"02", "90.5"}, {"01", "88"}, {"02", ""}, {"01", "95"}, {"02", "90.5"}, {"10", "70"}};
    for (const auto &r : rows) {
        const int n = t->append();
        t->setText(n, "bjdm", r.bj);
        t->setText(n, "zcj", r.score);
        t->setMemo(n, "bz", "row " + QByteArray::number(n));
    }
    EXPECT_EQ(t->sortedBy({{"zcj", true}}), (QList<int>{4, 1, 5, 2, 6, 3})); // stable, blank last
    // The second key decides only within equal bjdm: "01" gives 4 (95) before 2 (88), "02" gives 1
    // and 5 (both 90.5) before the blank 3, and "10" comes last.
    EXPECT_EQ(t->sortedBy({{"bjdm", false}, {"zcj", true}}), (QList<int>{4, 2, 1, 5, 3, 6}));
    EXPECT_EQ(t->distinct("bjdm"), (QList<QByteArray>{"01", "02", "10"}));
    // The values come back as text in the field's stored form, so "88" has become "88.0". The
    // blank value is listed too and, unlike in sortedBy, comes first.
    EXPECT_EQ(t->distinct("zcj"), (QList<QByteArray>{"", "70.0", "88.0", "90.5", "95.0"}));
    const QList<int> sel = t->select([&](int r) { return t->text(r, "bjdm") == "02"; });
    EXPECT_EQ(sel, (QList<int>{1, 3, 5}));

    // The copy keeps the order given and not that of the table: record 5 becomes 1 and record 1
    // becomes 2. Memos are copied along with their records.
    ASSERT_TRUE(t->copyTo(dir.file("w.dbf"), {5, 1}, {"zcj", "bz"}));
    auto w = Table::open(dir.file("w.dbf"));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->fields().size(), 2);
    EXPECT_EQ(w->recordCount(), 2);
    EXPECT_EQ(w->memo(1, "bz"), "row 5");
    EXPECT_EQ(w->number(2, "zcj")->raw, 905);
    // A copy onto the table's own file is refused, as is a list that names an unknown field.
    EXPECT_FALSE(t->copyTo(dir.file("s.dbf"), {1}));
    EXPECT_FALSE(t->copyTo(dir.file("w2.dbf"), {1}, {"nosuch"}));
}

// A valid table as bytes, to damage in each case below.
static QByteArray sampleTable(const QString &path)
{
    auto t = createOrFail(path, {Field::character("kh", 8), Field::numeric("df", 4, 1)});
    for (int i = 1; i <= 3; ++i) {
        t->append();
        t->setText(i, "kh", "12345678");
    }
    // Closed before the bytes are read. The file is 97 bytes of header, three records of 13 bytes
    // and the end mark, 137 in all; the damage cases count on these sizes.
    t.reset();
    return fileBytes(path);
}

TEST(DbfTable, DamagedFilesAreRefused)
{
    testsupport::ScratchDir dir;
    const QByteArray good = sampleTable(dir.file("good.dbf"));
    ASSERT_TRUE(Table::fromBytes(good));
    const int headerLen = 32 + 2 * 32 + 1;
    // Overwrites bytes in a fresh copy of the good table without changing its length, so each case
    // has just the one fault it is named after.
    auto patched = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // Each reason is a fragment of the expected message, so a file refused by some other check
    // fails the test as well. Offset 4 holds the record count, 8 the header length, 10 the record
    // length; the first field begins at 32, with its type at 11 and its width at 16 within it. The
    // count that is 1000 too high is 1003, or 0x03EB, stored as eb 03.
    const struct {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"empty", QByteArray(), "比表头还短"},
        {"header cut", good.left(40), "表头"},
        {"header longer than file", patched(8, QByteArray("\xff\x7f", 2)), "表头"},
        {"record count beyond file", patched(4, QByteArray("\x04\x00\x00\x00", 4)), "条记录"},
        {"huge record count", patched(4, QByteArray("\xff\xff\xff\xff", 4)), "条记录"},
        {"widths do not add up", patched(10, QByteArray("\x0f\x00", 2)), "之和"},
        {"bad field width", patched(32 + 16, QByteArray("\x00", 1)), "宽度"},
        {"unknown field type", patched(32 + 11, "X"), "类型"},
        {"no end mark", patched(headerLen - 1, "\x01"), "结束标记"},
        {"end mark removed", QByteArray(good).remove(headerLen - 1, 1), "结束标记"},
        {"cut inside a record", good.left(headerLen + 22 + 11), "条记录"},
        {"record count 1000 too high", patched(4, QByteArray("\xeb\x03\x00\x00", 4)), "条记录"},
        {"garbage version", patched(0, "\x99"), "版本"},
        {"garbage", QByteArray(300, '\xAB'), "版本"},
    };
    for (const auto &c : cases) {
        QString err;
        EXPECT_FALSE(Table::fromBytes(c.bytes, {}, &err)) << c.what;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.reason))) << c.what << ": " << err.toStdString();
        // The same refusal when opened from disk.
        const QString p = dir.file("bad.dbf");
        testsupport::writeAll(p, c.bytes);
        EXPECT_FALSE(Table::open(p, &err)) << c.what;
        // The scan reads the file by its own route, so it has to refuse the same damage.
        EXPECT_FALSE(dbf::TableScan::open(p, &err)) << c.what;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.reason))) << c.what << ": " << err.toStdString();
    }
    // A record count short of the data is fine (data after the records is ignored).
    auto shorter = Table::fromBytes(patched(4, QByteArray("\x02\x00\x00\x00", 4)));
    ASSERT_TRUE(shorter);
    // The third record is still in the bytes, but the count of 2 decides.
    EXPECT_EQ(shorter->recordCount(), 2);
}

// Damage to the memo file's header, or a missing memo file, refuses the whole table. Damage inside
// one memo costs only that memo, and the table still opens.
TEST(DbfTable, MemoDamageIsReportedNotFollowed)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("m.dbf");
    {
        auto t = createOrFail(path, {Field::memo("bz")});
        t->append();
        t->setMemo(1, "bz", "hello");
        t->append();
        t->setMemo(2, "bz", "world");
    }
    const QByteArray dbfBytes = fileBytes(path);
    QByteArray fpt = fileBytes(dir.file("m.fpt"));
    QString err;
    EXPECT_FALSE(Table::open(dir.file("nofpt.dbf"), &err));
    testsupport::writeAll(dir.file("nofpt.dbf"), dbfBytes);
    EXPECT_FALSE(Table::open(dir.file("nofpt.dbf"), &err));
    EXPECT_TRUE(err.contains(QStringLiteral("备注文件"))) << err.toStdString();

    // 100 bytes are less than the 512-byte header of a memo file.
    EXPECT_FALSE(Table::fromBytes(dbfBytes, fpt.left(100), &err));
    QByteArray zeroBlock = fpt;
    // Bytes 6 and 7 hold the block size. With zero, block numbers could not be turned into
    // positions in the file.
    zeroBlock[6] = 0;
    zeroBlock[7] = 0;
    EXPECT_FALSE(Table::fromBytes(dbfBytes, zeroBlock, &err));

    // A memo whose stated length runs past the file reads as empty with an error.
    QByteArray longLen = fpt;
    // The first memo starts at 512 with four bytes of type and then its length, high byte first.
    // Changing the top byte turns the 5 of "hello" into 0x7F000005, over two thousand million,
    // which must not be used as a size to read or reserve.
    longLen[512 + 4] = '\x7f';
    auto t = Table::fromBytes(dbfBytes, longLen.left(580), &err);
    ASSERT_TRUE(t) << err.toStdString();
    EXPECT_TRUE(t->memo(1, "bz").isEmpty());
    EXPECT_FALSE(t->errorString().isEmpty());
    EXPECT_TRUE(t->memo(2, "bz").isEmpty()); // its block lies beyond the cut file
    EXPECT_FALSE(t->setMemo(1, "bz", "x"));  // read-only
}

TEST(DbfTable, FailedRewriteKeepsTheOldTable)
{
    // The table's folder is moved away under it, so no temporary file can be made at its path.
    testsupport::ScratchDir dir;
    const QString sub = dir.file("a");
    QDir().mkpath(sub);
    auto t = createOrFail(sub + "/t.dbf", {Field::character("kh", 3), Field::memo("bz")});
    t->append();
    t->append();
    t->setText(2, "kh", "two");
    // The open handle follows the file to its new folder, while the path the table remembers no
    // longer exists. Rewrites need that path and fail; a change in place goes through the handle
    // and still works.
    ASSERT_TRUE(QDir().rename(sub, dir.file("b")));
    EXPECT_FALSE(t->remove(1));
    EXPECT_FALSE(t->errorString().isEmpty());
    EXPECT_EQ(t->recordCount(), 2);
    EXPECT_FALSE(t->addField(Field::numeric("n", 3)));
    // The new field must not stay in memory after the rewrite failed, or the layout in memory
    // would no longer match the file.
    EXPECT_EQ(t->fields().size(), 2);
    EXPECT_FALSE(t->zap());
    EXPECT_EQ(t->text(2, "kh"), "two");
    EXPECT_TRUE(t->setText(1, "kh", "one")); // the table stays usable where it now lies
    t.reset();
    auto back = Table::open(dir.file("b/t.dbf"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recordCount(), 2);
    EXPECT_EQ(back->fields().size(), 2);
    EXPECT_EQ(back->text(2, "kh"), "two");
    EXPECT_EQ(back->text(1, "kh"), "one");
}

// Lets writes through until the n-th (from 1), which fails as a full disk would.
struct FailingWrite : dbf::WriteDevice {
    // Counting starts from 1, so the default of 0 lets all writes through.
    int failAt = 0;
    int writes = 0;
    bool write(QFileDevice &file, qint64 pos, QByteArrayView bytes) override
    {
        // The failing call puts no bytes in the file. Only the write whose number equals failAt
        // fails and those after it go through again, so a table that undoes a half-done change is
        // able to.
        return ++writes != failAt && dbf::WriteDevice::write(file, pos, bytes);
    }
};

// Fails each write of a change in turn, with a fresh table for each, and then looks at the table
// in memory, the bytes on disk and a reopened table.
TEST(DbfTable, AFailedWriteLeavesTheTableAsItWas)
{
    // An append is three writes (the records behind an end mark, the count, the flag), a zap one
    // whole file; whichever fails, the table in memory and on disk is the one before the call.
    const struct {
        const char *name;
        std::function<bool(Table &)> change;
        int writes;
    } cases[] = {
        {"append", [](Table &t) { return t.append() > 0; }, 3},
        {"zap", [](Table &t) { return t.zap(); }, 1},
    };
    for (const auto &c : cases) {
        for (int n = 1; n <= c.writes; ++n) {
            SCOPED_TRACE(std::string(c.name) + " failing at write " + std::to_string(n));
            testsupport::ScratchDir dir;
            auto t = createOrFail(dir.file("t.dbf"), {Field::character("kh", 3)});
            ASSERT_GT(t->append(), 0);
            ASSERT_TRUE(t->setText(1, "kh", "one"));
            // Set only after the first record is complete, so the count begins with the change
            // being tested.
            auto device = std::make_shared<FailingWrite>();
            device->failAt = n;
            t->setWriteDevice(device);
            EXPECT_FALSE(c.change(*t));
            EXPECT_FALSE(t->errorString().isEmpty());
            EXPECT_EQ(t->recordCount(), 1);
            EXPECT_EQ(t->text(1, "kh"), "one");
            t.reset();
            // The count in the header itself, not the one an open would put back.
            QFile file(dir.file("t.dbf"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Bytes 4 to 7 are the record count, low byte first. The file is read directly because
            // opening a table puts a raised count back and would hide one left behind.
            EXPECT_EQ(file.read(8).mid(4), QByteArray("\x01\0\0\0", 4));
            file.close();
            auto back = Table::open(dir.file("t.dbf"));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->recordCount(), 1);
            EXPECT_EQ(back->text(1, "kh"), "one");
            EXPECT_EQ(dumpWithDbfread(dir.file("t.dbf"))["records"].toArray().size(), 1);
        }
    }
}

// Checks both directions against an independent program: our table converted to CSV, then a CSV
// converted to a table that we read. It is skipped where the program or its driver is not
// installed.
TEST(DbfTable, LibreOfficeOpensOurTablesAndWritesOnesWeRead)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Calc reads and writes dBASE through the database drivers package.
    if (soffice.isEmpty() ||
        !QFile::exists(QFileInfo(QFileInfo(soffice).canonicalFilePath()).path() + "/libdbaselo.so"))
        GTEST_SKIP() << "LibreOffice with its dBASE driver (libreoffice-base-drivers) is not installed";
    testsupport::ScratchDir dir;
    const QString path = dir.file("xmk.dbf");
    {
        auto t = createOrFail(
            path, {Field::character("kh", 15), Field::character("xm", 9), Field::numeric("zcj", 6, 1)});
        t->append();
        t->setText(1, "kh", "20260001");
        t->setString(1, "xm", QStringLiteral("李小明"));
        t->setText(1, "zcj", "88.5");
    }
    // A profile inside the scratch folder keeps the user's own settings, and an instance already
    // running with them, out of the test.
    const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir.file("profile");
    int code = -1;
    testsupport::runProgram(soffice,
                            {profile, "--headless", "--infilter=dBase:61", "--convert-to",
                             "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", dir.file("out"), path},
                            &code);
    ASSERT_EQ(code, 0);
    const QString csv = QString::fromUtf8(fileBytes(dir.file("out/xmk.csv")));
    EXPECT_TRUE(csv.contains(QStringLiteral("李小明"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("88.5"))) << csv.toStdString();

    // The other way: LibreOffice writes a GBK table from a CSV file.
    QDir().mkpath(dir.file("lo"));
    testsupport::writeAll(dir.file("in.csv"),
                          QStringLiteral("KH,XM,ZCJ\nS001,王芳,88.5\nS002,赵雷,-3.25\n").toUtf8());
    testsupport::runProgram(soffice,
                            {profile, "--headless", "--infilter=CSV:44,34,76", "--convert-to", "dbf:dBase:61",
                             "--outdir", dir.file("lo"), dir.file("in.csv")},
                            &code);
    ASSERT_EQ(code, 0);
    QString err;
    auto lo = Table::open(dir.file("lo/in.dbf"), &err);
    ASSERT_TRUE(lo) << err.toStdString();
    ASSERT_EQ(lo->recordCount(), 2);
    // The CSV names its columns in capitals; fields are found without regard to case.
    EXPECT_EQ(lo->string(2, "xm"), QStringLiteral("赵雷"));
    EXPECT_EQ(lo->text(1, "kh"), "S001");
    const auto score = lo->number(2, "zcj");
    ASSERT_TRUE(score.has_value()) << lo->raw(2, lo->fieldIndex("zcj")).constData();
    // Compared by value and not by raw number, since the program that wrote the table chose how
    // many decimals the column has.
    EXPECT_EQ(score->compare(Fixed::fromRaw(-325, 2)), 0);
}

TEST(DbfTable, RecordViewHoldsEveryFieldAsRawViewGivesIt)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf");
    auto t = createOrFail(path, {Field::character("kh", 6), Field::numeric("kgf", 6, 1), Field::logical("zgf")});
    for (int i = 1; i <= 3; ++i) {
        t->append();
        t->setText(i, "kh", "k" + QByteArray::number(i));
        t->setNumber(i, "kgf", Fixed::fromRaw(i * 15, 1));
    }
    // Run once with three fields and once more after a fourth is added, so the lengths checked are
    // 1 + 6 + 6 + 1 = 14 and then 19 bytes.
    auto check = [&](const Table &table) {
        for (int r = 1; r <= table.recordCount(); ++r) {
            const dbf::RecordView view = table.record(r);
            ASSERT_TRUE(view.isValid());
            EXPECT_EQ(view.bytes().size(), 1 + 6 + 6 + 1 + (table.fields().size() > 3 ? 5 : 0));
            for (int f = 0; f < table.fields().size(); ++f) {
                EXPECT_EQ(view.raw(f), table.rawView(r, f)) << r << " " << f;
                // The offsets count from the start of the record, whose first byte is the deletion
                // flag; the first field therefore starts at 1.
                EXPECT_EQ(view.bytes().sliced(table.spans()[f].offset, table.fields()[f].width), table.rawView(r, f));
            }
            EXPECT_TRUE(view.raw(-1).isEmpty());
            EXPECT_TRUE(view.raw(int(table.fields().size())).isEmpty());
        }
    };
    check(*t);
    EXPECT_FALSE(t->record(0).isValid());
    // Records are numbered from 1 to 3. A view of any other number is invalid, and reading a field
    // from it gives an empty value.
    EXPECT_FALSE(t->record(4).isValid());
    EXPECT_TRUE(t->record(4).raw(0).isEmpty());
    EXPECT_EQ(t->spans()[0].offset, 1);

    // A new field added through another handle of the file: the view follows the new layout.
    auto other = Table::open(path);
    ASSERT_TRUE(other && other->addField(Field::numeric("bf1", 5, 1)));
    ASSERT_TRUE(other->setNumber(2, "bf1", Fixed::fromRaw(35, 1)));
    // t was opened before the field existed and is not reopened; asking it for a record is enough
    // to make it take up the new layout. 3.5 is padded to the width of 5.
    EXPECT_EQ(t->record(2).raw(3), "  3.5");
    check(*t);
}

TEST(DbfTable, TwoTablesOnOneFileSeeEachOthersWrites)
{
    // Screens open tables by path, so a table may be open twice; a rewrite by one must not turn
    // the other's writes into writes to the replaced file.
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf");
    auto a = createOrFail(path, {Field::character("kh", 4), Field::memo("bz")});
    for (int i = 1; i <= 3; ++i) {
        a->append();
        a->setText(i, "kh", QByteArray::number(i));
    }
    // The path is spelled differently on purpose: both tables must notice that they share one file
    // even when the names are not equal as text.
    auto b = Table::open(dir.path() + "/./cj.dbf");
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->remove(1));
    // The removal replaced the file that a had open, so a must have moved to the new one. Its
    // records are now "2" and "3".
    EXPECT_EQ(a->recordCount(), 2);
    ASSERT_TRUE(a->setText(1, "kh", "x")); // the record that was "2"
    ASSERT_TRUE(a->setMemo(2, "bz", "from a"));
    EXPECT_EQ(b->text(1, "kh"), "x");
    EXPECT_EQ(b->memo(2, "bz"), "from a");
    ASSERT_EQ(b->append(), 3);
    // Had a kept its own idea of three records or fewer, this append would overwrite the one b has
    // just added.
    ASSERT_EQ(a->append(), 4); // not over b's record
    ASSERT_TRUE(b->addField(Field::numeric("kgf", 6, 1)));
    // a writes to a field that b added, so it must have taken over the new layout first.
    ASSERT_TRUE(a->setText(4, "kgf", "12.5"));

    // A third table, opened afresh, shows that the changes of both reached the disk and not just
    // each other's memory.
    auto c = Table::open(path);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->recordCount(), 4);
    EXPECT_EQ(c->text(1, "kh"), "x");
    EXPECT_EQ(c->text(2, "kh"), "3");
    EXPECT_EQ(c->memo(2, "bz"), "from a");
    EXPECT_EQ(c->number(4, "kgf")->raw, 125);

    // Creating the table again under its name is seen by the open ones too.
    auto fresh = createOrFail(path, {Field::numeric("th", 3)});
    // The new table has other fields and no records. The old handle has to take over both, and its
    // append shows in the handle that created the table.
    EXPECT_EQ(a->recordCount(), 0);
    EXPECT_EQ(a->fieldIndex("th"), 0);
    EXPECT_EQ(a->append(), 1);
    EXPECT_EQ(fresh->recordCount(), 1);
}

// A lock held by another process keeps it; the system lets go of it when that process is
// killed, so the next taker wins at once and the file goes when it lets go in turn.
TEST(DbfFileLock, AKilledHolderLeavesNoLockBehind)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf.new.lck");
    // The shell takes the lock on its own descriptor, says so, and becomes the sleep that holds it.
    QProcess holder;
    // The path arrives as $0, which spares quoting it in the script. The final exec turns the
    // shell itself into the sleep, so the process killed below is the one that holds descriptor 9
    // and with it the lock; a child would outlive the kill and keep it.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                        QStringLiteral("exec 9>\"$0\"; flock 9; echo R; exec sleep 60"), path});
    // "R" is printed after flock has returned, so the lock is surely held before tryLock is
    // tested.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput(), "R\n");
    dbf::FileLock lock(path);
    EXPECT_FALSE(lock.tryLock());
    // busy tells a lock held by someone else from a failure for another reason.
    EXPECT_TRUE(lock.busy());
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(path)); // the killed holder's file stays ...
    EXPECT_TRUE(lock.tryLock());          // ... but not its lock
    dbf::FileLock second(path);
    // The lock also holds between two objects in the same process, not only between processes.
    EXPECT_FALSE(second.tryLock());
    EXPECT_TRUE(second.busy());
    lock.unlock();
    EXPECT_FALSE(QFileInfo::exists(path));
    // unlock removed the file, so the second lock has to create it again.
    EXPECT_TRUE(second.tryLock());
}

// A scan from the file and record views of the table agree with the table's own getters, across
// blocks (records of 8 bytes in blocks not a multiple of 100,000 of them), deleted records and an end mark.
TEST(DbfTable, ScansAndRecordViewsReadWhatTheTableReads)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("scan.dbf");
    auto t = createOrFail(path, {Field::character("kh", 3), Field::numeric("df", 3, 1), Field::logical("ok")});
    const int n = 100000;
    QList<dbf::Record> rows;
    for (int i = 0; i < n; ++i) {
        dbf::Record r = t->blankRecord();
        // The three divisors leave different fields blank: the record for i = 7 has no logical,
        // the one for i = 15 has neither kh nor df, and the one for i = 105 is blank throughout. i
        // counts from 0, so its record number is i + 1.
        if (i % 5)
            r.setText(0, QByteArray::number(i % 1000));
        if (i % 3)
            r.setNumber(1, Fixed::fromRaw(i % 10, 1));
        if (i % 7)
            r.setLogical(2, i % 2);
        rows.append(r);
    }
    ASSERT_TRUE(t->appendRecords(rows));
    t.reset();
    QByteArray bytes = fileBytes(path);
    const int headerLen = 32 + 3 * 32 + 1, recordLen = 1 + 3 + 3 + 1;
    // The flag is the first byte of a record, and skipping ten records of 8 bytes lands on record
    // 11. The table was closed before its bytes are changed and is opened again afterwards.
    bytes[headerLen + 10 * recordLen] = '*'; // deleted by another program
    testsupport::writeAll(path, bytes);
    t = Table::open(path);
    ASSERT_TRUE(t);

    QString err;
    auto scan = dbf::TableScan::open(path, &err);
    ASSERT_TRUE(scan) << err.toStdString();
    EXPECT_EQ(scan->recordCount(), n);
    EXPECT_EQ(scan->fields(), t->fields());
    EXPECT_EQ(scan->fieldIndex("DF"), 1);
    int seen = 0;
    // next returns an invalid view when nothing is left, and the records come in order from 1
    // without leaving out the deleted one.
    for (dbf::RecordView v = scan->next(); v.isValid(); v = scan->next()) {
        const int r = ++seen;
        ASSERT_EQ(v.recno(), r);
        const dbf::RecordView w = t->record(r);
        ASSERT_EQ(v.bytes(), w.bytes());
        ASSERT_EQ(v.isDeleted(), t->isDeleted(r));
        for (int f = 0; f < 3; ++f) {
            ASSERT_EQ(v.text(f), t->textView(r, f)) << r << " " << f;
            ASSERT_EQ(v.raw(f), t->rawView(r, f));
        }
        ASSERT_EQ(v.number(1), t->number(r, 1));
        ASSERT_EQ(v.logical(2), t->logical(r, 2));
        ASSERT_TRUE(v.raw(3).isEmpty());
        ASSERT_TRUE(v.raw(-1).isEmpty());
        // Field 0 holds text, so it gives no number even where its content is all digits.
        ASSERT_FALSE(v.number(0));
    }
    // An invalid view ends the loop both at the end of the table and on a read error; failed is
    // what tells the two apart.
    EXPECT_FALSE(scan->failed());
    EXPECT_EQ(seen, n);
    EXPECT_TRUE(t->record(10 + 1).isDeleted());
    EXPECT_FALSE(t->record(0).isValid());
    EXPECT_FALSE(t->record(n + 1).isValid());
    EXPECT_TRUE(t->record(n + 1).text(0).isEmpty());

    // An end mark where a deletion flag belongs ends the records, as for the table.
    bytes[headerLen + 70000 * recordLen] = char(0x1A);
    testsupport::writeAll(path, bytes);
    scan = dbf::TableScan::open(path);
    ASSERT_TRUE(scan);
    seen = 0;
    while (scan->next().isValid())
        ++seen;
    EXPECT_EQ(seen, 70000);
    EXPECT_FALSE(scan->failed());
    EXPECT_EQ(Table::open(path)->recordCount(), 70000);

    // A file cut short after the header was read fails the scan instead of ending it quietly.
    bytes[headerLen + 70000 * recordLen] = ' ';
    testsupport::writeAll(path, bytes);
    scan = dbf::TableScan::open(path);
    ASSERT_TRUE(scan);
    // Cut after the scan has accepted the header and its count of 100,000. Only 50,000 records are
    // left to read, and the scan may stop sooner than that, hence an upper bound and no exact
    // number.
    QFile::resize(path, headerLen + 50000 * recordLen);
    seen = 0;
    while (scan->next().isValid())
        ++seen;
    EXPECT_TRUE(scan->failed());
    EXPECT_LT(seen, 50001);
}
