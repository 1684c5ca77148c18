// Whole-record appends: a record built in memory and written in one write, the states an
// interrupted append can leave, and the leftovers of an interrupted rewrite.
#include "dbf/table.h"
#include "tempdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using dbf::Field;
using dbf::Record;
using dbf::Table;
using textcodec::Fixed;

namespace {

QJsonObject dumpWithDbfread(const QString &path)
{
    int code = -1;
    const QByteArray out = testsupport::runProgram(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral(TEST_DATA_DIR "/dump_dbf.py"), path}, &code);
    EXPECT_EQ(code, 0) << out.constData();
    return QJsonDocument::fromJson(out).object();
}

QList<Field> cardFields()
{
    return {Field::character("kh", 8), Field::character("xm", 6), Field::numeric("fs", 5, 1),
            Field::logical("qk"), Field::memo("bz")};
}

} // namespace

TEST(DbfRecord, SettersMirrorTheTableAndOneAppendWritesAll)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf");
    auto t = Table::create(path, cardFields());
    ASSERT_TRUE(t);

    Record r = t->blankRecord();
    ASSERT_TRUE(r.isValid());
    EXPECT_TRUE(r.setText("kh", "20270001"));
    EXPECT_TRUE(r.setString("xm", QStringLiteral("张三丰"))); // 6 bytes exactly
    EXPECT_TRUE(r.setNumber(2, Fixed::fromRaw(875, 1)));
    EXPECT_TRUE(r.setLogical("QK", false)); // names without regard to case
    EXPECT_TRUE(r.setMemo("bz", textcodec::toGbk(QStringLiteral("补考"))));

    // Values that do not fit or parse are refused and leave the field as it was.
    struct Bad {
        const char *what;
        std::function<bool(Record &)> set;
    };
    const std::vector<Bad> bad = {
        {"number too wide", [](Record &x) { return x.setNumber("fs", Fixed::fromInt(12345)); }},
        {"text that is no number", [](Record &x) { return x.setText("fs", "8x"); }},
        {"logical into a number", [](Record &x) { return x.setLogical("fs", true); }},
        {"number into a logical", [](Record &x) { return x.setNumber("qk", Fixed::fromInt(1)); }},
        {"no such field", [](Record &x) { return x.setText("nope", "1"); }},
        {"field index out of range", [](Record &x) { return x.setBlank(9); }},
    };
    for (const Bad &b : bad) {
        EXPECT_FALSE(b.set(r)) << b.what;
        EXPECT_FALSE(r.errorString().isEmpty()) << b.what;
    }
    EXPECT_EQ(r.raw(2), " 87.5");
    EXPECT_TRUE(r.setString("xm", QStringLiteral("欧阳小明"))); // cut between characters
    EXPECT_EQ(textcodec::fromGbk(r.raw(1)), QStringLiteral("欧阳小"));

    ASSERT_EQ(t->appendRecord(r), 1);
    QList<Record> many;
    for (int i = 2; i <= 4; ++i) {
        Record x = t->blankRecord();
        x.setText("kh", QByteArray::number(20270000 + i));
        x.setNumber("fs", Fixed::fromInt(i));
        many.append(x);
    }
    ASSERT_TRUE(t->appendRecords(many));
    EXPECT_EQ(t->recordCount(), 4);
    t.reset();

    const QJsonArray recs = dumpWithDbfread(path)["records"].toArray();
    ASSERT_EQ(recs.size(), 4);
    EXPECT_EQ(recs[0].toArray()[0].toString(), "20270001");
    EXPECT_EQ(recs[0].toArray()[1].toString(), QStringLiteral("欧阳小"));
    EXPECT_DOUBLE_EQ(recs[0].toArray()[2].toDouble(), 87.5);
    EXPECT_EQ(recs[0].toArray()[3].toBool(true), false);
    EXPECT_EQ(recs[0].toArray()[4].toString(), QStringLiteral("补考"));
    EXPECT_EQ(recs[3].toArray()[0].toString(), "20270004");
    EXPECT_TRUE(recs[3].toArray()[3].isNull()); // an unset logical stays unknown
    EXPECT_EQ(recs[3].toArray()[4].toString(), "");
}

TEST(DbfRecord, ARecordOfOtherFieldsIsRefused)
{
    testsupport::ScratchDir dir;
    auto t = Table::create(dir.file("t.dbf"), {Field::character("kh", 8)});
    ASSERT_TRUE(t);
    const Record before = t->blankRecord();
    ASSERT_TRUE(t->addField(Field::numeric("fs", 3)));
    EXPECT_EQ(t->appendRecord(before), 0);
    EXPECT_FALSE(t->appendRecords({t->blankRecord(), before}));
    EXPECT_EQ(t->appendRecord(Record()), 0);
    EXPECT_EQ(t->recordCount(), 0);
    EXPECT_EQ(t->appendRecord(t->blankRecord()), 1);

    auto ro = Table::fromBytes(testsupport::readAll(dir.file("t.dbf")));
    ASSERT_TRUE(ro);
    EXPECT_EQ(ro->appendRecord(ro->blankRecord()), 0);
}

// The file after each write of an interrupted append of two records to a table of two: our
// reader and dbfread must agree, and on the old table until the last write is done.
TEST(DbfRecord, EveryStepOfAnAppendReadsAsTheOldOrTheNewTable)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("t.dbf");
    QByteArray before, after;
    {
        auto t = Table::create(path, {Field::character("kh", 4), Field::numeric("fs", 3)});
        for (const char *kh : {"a", "b"}) {
            Record r = t->blankRecord();
            r.setText("kh", kh);
            r.setNumber("fs", Fixed::fromInt(7));
            t->appendRecord(r);
        }
        before = testsupport::readAll(path);
        Record c = t->blankRecord(), d = t->blankRecord();
        c.setText("kh", "c");
        d.setText("kh", "d");
        ASSERT_TRUE(t->appendRecords({c, d}));
        after = testsupport::readAll(path);
    }
    const int headerLen = 32 + 2 * 32 + 1;
    const int recLen = 1 + 4 + 3;
    ASSERT_EQ(after.size(), headerLen + 4 * recLen + 1);

    // Rebuild the intermediate files: the records behind an end mark, a partial write of
    // them, then the raised count, then the flag that shows them.
    QByteArray hidden = before.left(headerLen + 2 * recLen) + after.mid(headerLen + 2 * recLen);
    hidden[headerLen + 2 * recLen] = char(0x1A);
    QByteArray counted = hidden;
    counted[4] = char(4);
    const QByteArray partial = hidden.left(headerLen + 2 * recLen + 5);
    struct Step {
        const char *name;
        QByteArray bytes;
        int expected;
    };
    const std::vector<Step> steps = {{"partial records", partial, 2},
                                     {"records behind the mark", hidden, 2},
                                     {"count raised", counted, 2},
                                     {"done", after, 4}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(testsupport::writeAll(path, s.bytes));
        const QJsonArray recs = dumpWithDbfread(path)["records"].toArray();
        EXPECT_EQ(recs.size(), s.expected);
        auto t = Table::open(path);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->recordCount(), s.expected);
        EXPECT_EQ(t->text(s.expected, "kh"), s.expected == 4 ? "d" : "b");
        // Opening put a raised count back, so readers trusting the count agree as well.
        EXPECT_EQ(quint8(testsupport::readAll(path)[4]), s.expected);
        // The next append goes where the interrupted one began.
        Record e = t->blankRecord();
        e.setText("kh", "e");
        EXPECT_EQ(t->appendRecord(e), s.expected + 1);
        t.reset();
        EXPECT_EQ(dumpWithDbfread(path)["records"].toArray().size(), s.expected + 1);
    }
}

TEST(DbfRecord, OpenRemovesTheTemporariesOfAKilledRewrite)
{
    testsupport::ScratchDir dir;
    const QString path = dir.file("cj.dbf");
    ASSERT_TRUE(Table::create(path, cardFields()));

    // A process that has ended, and this one (which may be in a rewrite of its own).
    QProcess gone;
    gone.start(QStringLiteral("/bin/sleep"), {"0.05"});
    ASSERT_TRUE(gone.waitForStarted());
    const QString dead = QString::number(gone.processId());
    ASSERT_TRUE(gone.waitForFinished());
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const QStringList leftovers = {"cj.dbf." + dead + ".mhtmp", "cj.fpt." + dead + ".mhtmp"};
    const QStringList kept = {"cj.dbf." + alive + ".mhtmp", "cjx.dbf." + dead + ".mhtmp",
                              "cj.txt." + dead + ".mhtmp", "cj.dbf.bak"};
    for (const QString &name : leftovers + kept)
        ASSERT_TRUE(testsupport::writeAll(dir.file(name), "x"));
    ASSERT_TRUE(Table::open(path));
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(dir.file(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFile::exists(dir.file(name))) << name.toStdString();
}
