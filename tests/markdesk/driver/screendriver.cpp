/*
 * Drives one screen of the program at a time with random input and then checks the tables it
 * leaves behind. run makes a demo subject, copies it afresh for an episode, damages some of its
 * tables and calls the screen's drive function until the episode's actions are used up. Prompter,
 * reader and Episode share one random generator by reference, seeded from the run's seed and the
 * episode number, so the order of draws decides what happens: adding or moving a draw changes what
 * a known seed does. Afterwards the tables whose digest changed go through dbfread, and new work
 * files in data/ become findings.
 */
#include "screendriver.h"

#include "answerkey/detailedscores.h"
#include "answerkey/standardanswer.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "demosubject.h"
#include "formats/formatdictionary.h"
#include "formats/formatlist.h"
#include "items/itemanalysisscreen.h"
#include "reader/cardcounting.h"
#include "reader/cardreading.h"
#include "reader/findexamnumber.h"
#include "reader/readerclient.h"
#include "registry/examinee.h"
#include "registry/nameimport.h"
#include "reports/correctrates/answerlists.h"
#include "reports/classsheets/classsheet.h"
#include "reports/correctrates/correctratescreen.h"
#include "reports/classsheets/indicators.h"
#include "reports/shared/prepared.h"
#include "reports/bands/scoreband.h"
#include "reports/scorereport/scorereport.h"
#include "reports/scoresheets/scoresheet.h"
#include "reports/scoresheets/sectionscore.h"
#include "subjective/subjectiveimport.h"
#include "subjective/subjectivescore.h"
#include "textcodec/textcodec.h"
#include "ui/prompter.h"
#include "ui/tablemodel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

namespace screendriver {

namespace {

using Rng = std::mt19937_64;

// Gives 0 to n - 1, and 0 without a draw when n is 0 or less, so a count of an empty list needs no
// test here. The C++ standard fixes what mt19937_64 yields but not how its distributions use it,
// so a plain remainder keeps a seed's values the same across standard libraries.
int below(Rng &rng, int n)
{
    return n <= 0 ? 0 : int(rng() % uint64_t(n));
}
// True for the draws 0 to percent - 1 out of 0 to 99: chance(rng, 15) holds for 0 to 14. It uses
// up one draw whatever the answer is.
bool chance(Rng &rng, int percent)
{
    return below(rng, 100) < percent;
}
// The list must not be empty, since below gives 0 for it and list[0] would be out of range. The
// result refers into the list, so with a temporary list it has to be used or copied within the
// same statement.
template <typename T> const T &pick(Rng &rng, const QList<T> &list)
{
    return list[below(rng, int(list.size()))];
}

// What a person may type into a free text field.
QString typedValue(Rng &rng, const QStringList &known = {})
{
    // Twelve of the fourteen draws give fixed or awkward input. The other two, about one in seven,
    // take a value the state knows, or a number of up to eight digits when none is known.
    switch (below(rng, 14)) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("-1");
    case 3:
        // One below the smallest 32-bit integer, so it is a well-formed number that an int cannot
        // hold.
        return QStringLiteral("-2147483649");
    case 4:
        // Larger than an unsigned 64-bit integer can hold, so conversions of that width fail too.
        return QStringLiteral("99999999999999999999");
    case 5:
        return QStringLiteral("1e9");
    case 6:
        return QStringLiteral("abc");
    case 7:
        return QStringLiteral("考号张三");
    case 8:
        return QString(200, QLatin1Char('9'));
    case 9:
        // 200 characters, but 400 bytes in GBK and 600 in UTF-8: a length counted in characters
        // says little about the room this needs in a table field.
        return QString(200, QChar(0x4E2D));
    case 10:
        return QStringLiteral(" 12 ");
    case 11:
        return QString::number(below(rng, 100));
    default:
        if (!known.isEmpty())
            return pick(rng, known);
        return QString::number(rng() % 100000000);
    }
}

// Both ends are included and come up more often than the values between. For 1 to 10, the value 1
// has one draw in five of its own and a tenth of the remaining three fifths, 26 percent together.
int typedInt(Rng &rng, int low, int high)
{
    switch (below(rng, 5)) {
    case 0:
        return low;
    case 1:
        return high;
    default:
        return low + below(rng, high - low + 1);
    }
}

// The person: any button of the box, any file offered, anything typed.
class RandomPrompter : public ui::Prompter {
public:
    // Generator and counts are kept as references, so both must outlive the prompter.
    RandomPrompter(Rng &rng, Counts &counts) : m_rng(rng), m_counts(counts) {}
    QStringList openChoices; // files a dialog may return
    QString outDir;          // where chosen save paths go
    QStringList examNumbers; // exam numbers of the state, typed now and then
    bool verbose = false;
    long budget = 0; // prompts left in this action before the person only refuses

    ui::Answer message(const QString &text, int style, const QString &title) override
    {
        ++m_counts.prompts;
        const ui::MessageStyle s = ui::decodeStyle(style);
        // Episode::act sets the budget to 60, shared by the four kinds of prompt. The first 60 are
        // answered at random; from the 61st on the escape answer is given, so a screen that asks
        // again after a refused value does not keep the action going on random answers.
        const ui::Answer a = --budget < 0 ? ui::escapeAnswer(s) : pick(m_rng, s.buttons);
        if (verbose)
            std::fprintf(stderr, "    box %d \"%s\" -> %d\n", style,
                         qPrintable(QString(title + ": " + text).left(120)), int(a));
        return a;
    }
    QString openFile(const QString &caption, const QString &) override
    {
        ++m_counts.prompts;
        QString r;
        // The tests stop at the first that fails, so a spent budget or an empty list costs no
        // draw. An empty result is the cancelled dialog, about 15 percent of the time while the
        // budget lasts.
        if (--budget >= 0 && !openChoices.isEmpty() && !chance(m_rng, 15))
            r = pick(m_rng, openChoices);
        if (verbose)
            std::fprintf(stderr, "    open \"%s\" -> %s\n", qPrintable(caption), qPrintable(r));
        return r;
    }
    QString saveFile(const QString &caption, const QString &defaultName, const QString &extension) override
    {
        ++m_counts.prompts;
        QString r;
        if (--budget >= 0) {
            // One draw in six each for cancel, a path below a folder that does not exist, the
            // folder itself and the proposed name. The last two go to out0 to out3; with just four
            // such names, later saves in an episode often meet a file that is already there.
            switch (below(m_rng, 6)) {
            case 0:
                break; // cancelled
            case 1:
                r = outDir + QStringLiteral("/no/such/folder/x");
                break;
            case 2:
                r = outDir; // a folder
                break;
            case 3:
                r = outDir + QLatin1Char('/') + defaultName;
                break;
            default:
                r = outDir + QStringLiteral("/out%1").arg(below(m_rng, 4));
            }
        }
        if (verbose)
            std::fprintf(stderr, "    save \"%s\" -> %s\n", qPrintable(caption), qPrintable(r));
        return ui::withDefaultExtension(r, extension);
    }
    QString enterExamNumber(const QString &start) override
    {
        ++m_counts.prompts;
        // Once the budget is spent the answer is an empty string. The result is trimmed below, so
        // the typed value with blanks around 12 arrives as plain 12.
        const QString r = --budget < 0 ? QString() : typedValue(m_rng, examNumbers);
        if (verbose)
            std::fprintf(stderr, "    exam number [%s] -> %s\n", qPrintable(start), qPrintable(r.left(40)));
        return r.trimmed();
    }

private:
    Rng &m_rng;
    Counts &m_counts;
};

// The reader: every status, garbage and silence; cards from the state's deck, whole or cut.
class RandomReader : public reader::ScriptedReaderClient {
public:
    RandomReader(Rng &rng, Counts &counts, QStringList cards)
        : m_rng(rng), m_counts(counts), m_cards(std::move(cards))
    {
        // The responder captures this, so the reader has to stay at its address while it may be
        // called. run keeps it as a local for the length of one episode and hands it on by
        // reference.
        setResponder(
            [this](const QByteArray &sent, const QByteArray &buffer) { return reply(sent, buffer); });
    }
    long budget = 0; // exchanges left in this action before the reader only reports an empty feeder

    // Called by Episode::act before an action, so failure and version hold for one action and are
    // drawn anew for the next.
    void newAction(long exchanges)
    {
        budget = exchanges;
        setFailure(chance(m_rng, 5) ? QStringLiteral("通讯错，未联机") : QString());
        // The second chance is drawn only when the first fails: 10 percent give no version, 5
        // percent of the remaining 90, so 4.5 percent, give garbage, and 85.5 percent give a plain
        // one.
        setVersion(chance(m_rng, 10)  ? QByteArray()
                   : chance(m_rng, 5) ? QByteArray("\x01?")
                                      : QByteArray("1.00"));
    }

private:
    // sent is the command and buffer what the caller had ready for the reply. Giving buffer back
    // unchanged plays a reader that did not answer.
    QByteArray reply(const QByteArray &sent, const QByteArray &buffer)
    {
        ++m_counts.readerCalls;
        // With the budget gone a status request gets "16" and other commands get silence, so a
        // loop that reads until the feeder is empty comes to its end even when the deck never runs
        // out.
        if (--budget < 0)
            return sent == "/ " ? QByteArray("16") : buffer;
        if (sent == "/ ") {
            // Four of the sixteen entries are OK, so a status request goes well one time in four.
            // The repeats are the weighting: adding an entry makes the others rarer.
            static const QList<QByteArray> statuses = {"OK", "OK", "OK", "OK", "16", "01", "03", "04",
                                                       "05", "06", "07", "08", "99", "",   "O",  "\xff\xfe"};
            return pick(m_rng, statuses);
        }
        if (sent.startsWith("001")) {
            // The card is drawn from the deck without being taken out, so the same one may come
            // several times in a run. The fixed text stands in when the state has no cards.
            QByteArray card = m_cards.isEmpty() ? QByteArray("A12345678") : pick(m_rng, m_cards).toLatin1();
            switch (below(m_rng, 8)) {
            case 0:
                // The length runs from 0 to the whole card, hence the + 1.
                return card.left(below(m_rng, int(card.size()) + 1));
            case 1:
                return QByteArray(below(m_rng, 300), '.');
            case 2: {
                // Up to four bytes change, as a position may be drawn twice. Any byte value may
                // come in, zero and values above 127 included.
                for (int i = 0; i < 4 && !card.isEmpty(); ++i)
                    card[below(m_rng, int(card.size()))] = char(below(m_rng, 256));
                return card;
            }
            case 3:
                return buffer; // silence: the blanks come back
            case 4:
                return QByteArray();
            // Three draws in eight, 5 to 7, deliver the card unharmed.
            default:
                return card;
            }
        }
        // Commands other than the status request and the ones beginning with 001: half of them get
        // silence, a quarter nothing at all and a quarter an error text.
        switch (below(m_rng, 4)) {
        case 0:
            return QByteArray();
        case 1:
            return QByteArray("ER");
        default:
            return buffer;
        }
    }

    Rng &m_rng;
    Counts &m_counts;
    QStringList m_cards;
};

// ---- starting states -------------------------------------------------------------------

struct Base {
    // The finished program folder. Episodes work on a copy and leave this one as it was made.
    // While it is empty the base has not been built, which is how run tells whether the large one
    // is still to be made.
    QString dir;
    QStringList cards;
    QStringList examNumbers;
};

// The old copy is removed first, so files an earlier episode made cannot turn up in the next. copy
// sets ec anew, so the result tells about the copy alone.
bool copyFolder(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::remove_all(to.toStdString(), ec);
    // A symbolic link is copied as a link: one with an absolute target still points to the same
    // file as in the base, and that file is not duplicated.
    std::filesystem::copy(
        from.toStdString(), to.toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    return !ec;
}

// Makes the demo subject in dir and checks that it has what the screens need. On failure it
// returns false with the reason in error and leaves base untouched, so base->dir is still empty.
bool makeBase(const QString &dir, const testsupport::DemoOptions &options, Base *base, QString *error)
{
    testsupport::DemoSubject subject;
    if (!testsupport::makeDemoSubject(dir, &subject, error, options))
        return false;
    // Without the program folder's formats and layouts (a build of the driver alone) every
    // action that needs a format or a layout would stop at its first check.
    for (const char *folder : {"gsk/gsk.dbf", "report", "data/mrz.dbf"}) {
        if (!QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(folder))) {
            *error = QStringLiteral("the starting state has no %1 (is the program folder built?)")
                         .arg(QLatin1String(folder));
            return false;
        }
    }
    // The name import hands spreadsheets to xlsconv beside the program.
    const QString xlsconv = QStringLiteral(MARKHALL_DIST "/xlsconv");
    // The converter is optional: when it was not built the base is made without it and no error is
    // given.
    if (QFile::exists(xlsconv))
        QFile::copy(xlsconv, dir + QStringLiteral("/xlsconv"));
    base->dir = dir;
    base->cards = subject.cards;
    for (const auto &p : subject.pupils)
        base->examNumbers << QString::fromLatin1(p.kh);
    return true;
}

// The import sources an open dialog may return: name lists and score lists as CSV, files of
// other programs, garbage and names that are not there.
QStringList writeSources(const QString &dir, Rng &rng, const QStringList &examNumbers)
{
    QDir().mkpath(dir);
    QStringList out;
    // A file goes on the list only when it was opened and written in full, so a failed write does
    // not offer half a file as if it were meant.
    auto put = [&](const QString &name, const QByteArray &data) {
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(data) == data.size())
            out << path;
    };
    // One time in ten there are no rows and the two lists consist of their title line; otherwise
    // there are 1 to 60.
    const int n = chance(rng, 10) ? 0 : below(rng, 60) + 1;
    QByteArray names = "考号,姓名,班级代码\r\n";
    QByteArray scores = "考号,班级代码,主观分\r\n";
    for (int i = 0; i < n; ++i) {
        // The || binds tighter than the ?:, so a typed value is used when no exam numbers are
        // known or in 20 percent of rows, and a known number otherwise. The same kh goes into both
        // lists, which makes them agree row by row.
        const QByteArray kh = examNumbers.isEmpty() || chance(rng, 20) ? typedValue(rng).toUtf8()
                                                                       : pick(rng, examNumbers).toLatin1();
        // None of the values typedValue makes up holds a comma, a quote or a line break, so
        // joining them without quoting keeps them in their columns.
        names += kh + "," + typedValue(rng).toUtf8() + "," + QByteArray::number(below(rng, 12)) + "\r\n";
        scores += kh + "," + QByteArray::number(below(rng, 12)) + "," + typedValue(rng).toUtf8() + "\r\n";
    }
    put(QStringLiteral("names.csv"), names);
    put(QStringLiteral("scores.csv"), scores);
    put(QStringLiteral("empty.csv"), QByteArray());
    put(QStringLiteral("titles.csv"), "a,b,c\r\n");
    // The length is given because the data holds zero bytes; taken as a C string it would end at
    // the first of them.
    put(QStringLiteral("garbage.xls"), QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0\0", 10));
    put(QStringLiteral("garbage.dbf"), QByteArray(100, '\x03'));
    // The same names again under a file name with a space and characters outside ASCII, so the
    // path has to survive being handed on.
    put(QStringLiteral("名 单.csv"), names);
    const QString sheets = QStringLiteral(MARKHALL_SOURCE_DIR "/tests/lib/sheet/data");
    // Spreadsheets go through xlsconv, a program of its own: now and then one.
    const QStringList xls = QDir(sheets).entryList({QStringLiteral("*.xls")}, QDir::Files);
    // The spreadsheet is offered from its place in the source tree and not copied into dir.
    if (!xls.isEmpty() && chance(rng, 15))
        out << sheets + QLatin1Char('/') + pick(rng, xls);
    // The last two choices cannot be read as a list: a file that was never written and the folder
    // itself.
    out << dir + QStringLiteral("/missing.csv") << dir;
    return out;
}

// Reads four bytes, lowest first: 2C 01 00 00 gives 300. The cast to uchar matters where char is
// signed, as a byte from 0x80 up would otherwise spread its sign over the higher bits. The caller
// makes sure that at + 3 lies inside d.
quint32 le32(const QByteArray &d, int at)
{
    return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 | quint32(uchar(d[at + 2])) << 16 |
           quint32(uchar(d[at + 3])) << 24;
}
// The reverse of le32, with the same demand on the size of d.
void putLe32(QByteArray &d, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xff);
}

// Damages one table as a school's disk or another program might have left it.
QString damage(const QString &path, Rng &rng)
{
    QFile f(path);
    // QFile creates a file that is not there when it is opened for reading and writing. Such a
    // table is then found to have 0 bytes and reported as short; missing is returned here when the
    // open itself fails.
    if (!f.open(QIODevice::ReadWrite))
        return QStringLiteral("missing");
    QByteArray d = f.readAll();
    // A dbf file begins with 32 fixed bytes. From here on offsets up to 31 can be used without a
    // further test, and the size is never 0.
    if (d.size() < 32) {
        f.close();
        return QStringLiteral("short");
    }
    // Bytes 8 and 9 hold the length of the header, bytes 10 and 11 that of one record, both lowest
    // byte first. These are the file's own claims, so the cases below hold them against the real
    // size before cutting.
    const int header = uchar(d[8]) | uchar(d[9]) << 8;
    const int recLen = uchar(d[10]) | uchar(d[11]) << 8;
    QString what;
    switch (below(rng, 8)) {
    case 0:
        // Returns at once, because the write at the end of the function would bring the file back.
        // It is closed first so that no handle is open on it when it is removed.
        f.close();
        QFile::remove(path);
        return QStringLiteral("missing");
    case 1: // empty: the header alone
        // Cuts right behind the header and sets the count at offset 4 to 0, so header and file
        // still agree. 0x1a is the end mark of a dbf file.
        if (header <= d.size()) {
            d.truncate(header);
            putLe32(d, 4, 0);
            d.append('\x1a');
        }
        what = QStringLiteral("empty");
        break;
    case 2: // one record
        // Keeps the first record. With a header of 129 bytes and records of 23, the file becomes
        // 152 bytes and the end mark, and the count becomes 1.
        if (header + recLen <= d.size() && le32(d, 4) > 0) {
            d.truncate(header + recLen);
            putLe32(d, 4, 1);
            d.append('\x1a');
        }
        what = QStringLiteral("one");
        break;
    case 3: // cut short
        // Leaves 0 to size - 1 bytes, so the cut may fall in the header, inside a record or before
        // the first byte.
        d.truncate(below(rng, int(d.size())));
        what = QStringLiteral("cut");
        break;
    case 4: { // wrong record count
        const quint32 n = le32(d, 4);
        // One too many, far too many and one too few, where a count of 0 stays 0 and does not wrap
        // round. The last two are -1 and the largest value when read as a signed 32-bit number.
        const quint32 counts[] = {n + 1, n + 1000, n ? n - 1 : 0, 0xffffffffu, 0x7fffffffu};
        putLe32(d, 4, counts[below(rng, 5)]);
        what = QStringLiteral("count");
        break;
    }
    case 5: { // wrong field size
        // A header is 32 fixed bytes, 32 for each field and one terminator: with three fields it
        // is 129 bytes, and (129 - 33) / 32 gives 3 again. The smaller of header and file size is
        // used so that a header longer than the file does not count fields that are not there.
        const int fields = std::max(1, (std::min<int>(header, int(d.size())) - 33) / 32);
        // The length of a field is the byte at offset 16 of its 32-byte description; for the
        // second field that is 32 + 32 + 16 = 80.
        const int at = 32 + 32 * below(rng, fields) + 16;
        // Needed since at least one field is assumed above: a file of 40 bytes would otherwise be
        // written at offset 48.
        if (at < d.size())
            d[at] = char(below(rng, 256));
        what = QStringLiteral("field");
        break;
    }
    case 6: // wrong code page
        // Byte 29 of the header names the code page; the text in the records is left as it is.
        d[29] = char(below(rng, 256));
        what = QStringLiteral("codepage");
        break;
    default: { // no field list terminator, or a header length that lies
        // Half the time the 0x0d that closes the field list is overwritten, looked for only where
        // a field description could begin. Otherwise the header length becomes a random value from
        // 0 to 1023, as the high byte is 0 to 3.
        if (chance(rng, 50)) {
            for (int i = 32; i < std::min<int>(header, int(d.size())); i += 32)
                if (d[i] == '\x0d')
                    d[i] = 'X';
        } else {
            d[8] = char(below(rng, 256));
            d[9] = char(below(rng, 4));
        }
        what = QStringLiteral("header");
    }
    }
    f.resize(0);
    // readAll left the position at the old end, and resize does not have to bring it back. Writing
    // from there would put a run of zero bytes in front of the table.
    f.seek(0);
    f.write(d);
    return what;
}

// A file that cannot be opened gives an empty digest, the same value QMap::value returns for a
// path it does not hold.
QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Every table below the program folder with its contents' digest.
QMap<QString, QByteArray> tables(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, {QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // The import sources and the exports of the episode are not tables of the program. The
        // test looks at the whole path, so the work folder must not itself lie below a folder
        // named in or out.
        if (p.contains(QStringLiteral("/in/")) || p.contains(QStringLiteral("/out/")))
            continue;
        out.insert(p, digest(p));
    }
    return out;
}

// Names without their path. Hidden and System bring in dot files and broken links as well, which a
// plain listing would leave out.
QStringList dataFiles(const QString &dir)
{
    return QDir(dir + QStringLiteral("/data")).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A file in data/ is a work file unless it is a table, its memo file or a spreadsheet export.
bool isWorkFile(const QString &name)
{
    // Compared in lower case, so XMK.DBF counts as a table just as xmk.dbf does.
    const QString lower = name.toLower();
    return !(lower.endsWith(QLatin1String(".dbf")) || lower.endsWith(QLatin1String(".fpt")) ||
             lower.endsWith(QLatin1String(".xls")) || lower.endsWith(QLatin1String(".dtz")));
}

// dbfread over the tables written in this episode: the names that it cannot open, with why.
// dbfread is lenient with a file cut short or a count that lies, so the header is held to the
// file as well (the fields fill the record, the records fill the file), except for the tables
// the starting state damaged: a screen that writes one field into such a table need not mend
// its header, it must only leave a table that opens.
QStringList dbfreadFailures(const QStringList &paths, const QStringList &damaged)
{
    if (paths.isEmpty())
        return {};
    // Prints one line per failing table: path, tab, reason. The tab is part of the contract, since
    // run uses it to tell a verdict on a table from trouble with the check itself. Record length
    // is the field widths plus one byte for the deletion mark, and one end mark may follow the
    // records: fields of 22 bytes make records of 23, and five of them after a header of 129 make
    // 244 or 245 bytes.
    static const char *script = R"(
import sys, struct, dbfread
args = sys.argv[1:]
cut = args.index('--')
damaged = set(args[cut + 1:])
for p in args[:cut]:
    try:
        t = dbfread.DBF(p, encoding='gbk', char_decode_errors='replace', ignore_missing_memofile=True)
        for r in t:
            pass
        if p in damaged:
            continue
        d = open(p, 'rb').read()
        n, hl, rl = struct.unpack('<IHH', d[4:12])
        widths = sum(f.length for f in t.fields)
        if widths + 1 != rl:
            raise ValueError('fields of %d bytes in records of %d' % (widths, rl))
        if len(d) not in (hl + n * rl, hl + n * rl + 1):
            raise ValueError('%d records of %d bytes after %d: %d bytes' % (n, rl, hl, len(d)))
    except Exception as e:
        print(p + '\t' + type(e).__name__ + ': ' + str(e)[:200])
)";
    QProcess py;
    // The paths are passed as separate arguments without a shell, so blanks and Chinese names need
    // no quoting. The "--" parts the tables to check from the list of damaged ones and must be
    // there even when that list is empty, because the script looks for it.
    py.start(QStringLiteral("/usr/bin/python3"),
             QStringList{QStringLiteral("-c"), QString::fromLatin1(script)} + paths +
                 QStringList{QStringLiteral("--")} + damaged);
    // Also false when the interpreter could not be started. The line returned has no tab, so none
    // of the tables is taken as checked.
    if (!py.waitForFinished(120000))
        return {QStringLiteral("dbfread did not finish")};
    QStringList out;
    for (const QByteArray &line : py.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            out << QString::fromUtf8(line);
    // An uncaught Python error, such as a dbfread that is not installed, ends the script with a
    // status other than 0. The last 300 bytes are taken because a traceback names the error at its
    // end.
    if (py.exitCode() != 0)
        out << QStringLiteral("dbfread failed: ") + QString::fromUtf8(py.readAllStandardError().right(300));
    return out;
}

// ---- one episode -----------------------------------------------------------------------

struct Episode {
    // run fills this struct by position, so a member added, removed or moved here needs the same
    // change in the list there. The first four are references to locals of run and hold for one
    // episode.
    Rng &rng;
    RandomPrompter &prompter;
    RandomReader &reader;
    Counts &counts;
    QString dir;
    QString out;
    QStringList examNumbers;
    bool big = false;
    bool verbose = false;
    int left = 0;             // actions left in this episode
    int done = 0;             // actions done in this episode
    bool knownFaults = false; // drive into the faults known and being mended too
    int renderPercent = 30;   // actions that find the layouts and render for real (to PDF)
    QString layouts;          // the layout folder, empty when the state has none
    // An empty folder set in place of layouts for the actions that are not to render.
    QString noLayouts;

    // Runs one action: false when the episode's budget is spent.
    bool act(const char *name, const std::function<void()> &f)
    {
        // An action may start another one from a dialog callback, as the imports do. If the outer
        // one took the last of the allowance, the inner one is refused here and f does not run, so
        // a caller must not count on what f would have set.
        if (left <= 0)
            return false;
        // Counted before f runs, so the action is already included when f itself calls act.
        --left;
        ++done;
        ++counts.actions;
        ++counts.perAction[QString::fromLatin1(name)];
        // Both budgets are set anew for every action; one that used up its prompts does not leave
        // the next without any. An action started inside another refills them for the outer one
        // too.
        prompter.budget = 60;
        reader.newAction(big ? 400 : 150);
        // Rendering is slow under the sanitizers: most actions find no layout and take that path.
        report::setLayoutDir(!layouts.isEmpty() && chance(rng, renderPercent) ? layouts : noLayouts);
        QElapsedTimer timer;
        timer.start();
        f();
        const qint64 ms = timer.elapsed();
        counts.actionMs += ms;
        if (verbose)
            std::fprintf(stderr, "  %s (%lld ms)\n", name, (long long)ms);
        return true;
    }

    // A report as the real renderer makes it (to PDF) for small tables, otherwise every cell
    // read through the row source; now and then the device fails.
    report::Result runReport(const QString &layout, const report::RowSource &rows,
                             const report::Values &values, int copies)
    {
        if (chance(rng, 10))
            return {false, QStringLiteral("打印机未就绪"), 0, {}};
        // Rendering needs both a table of at most 300 rows and the draw. act also draws whether
        // the layouts can be found, so a report that gets here may still have none to work with.
        if (rows.rowCount() <= 300 && chance(rng, renderPercent)) {
            // All reports of an episode go to the same file, and no more than two copies are
            // rendered whatever the screen asked for.
            return report::run(layout, rows, values, report::Output::pdf(out + QStringLiteral("/report.pdf")),
                               std::clamp(copies, 1, 2));
        }
        static const QStringList columns = {QStringLiteral("kh"),   QStringLiteral("xm"),
                                            QStringLiteral("bjdm"), QStringLiteral("zcj"),
                                            QStringLiteral("kgf"),  QStringLiteral("zgf")};
        QList<int> idx;
        for (const QString &c : columns)
            idx << rows.columnIndex(c);
        // Adding up the text lengths makes use of each cell that is read, and it yields a page
        // count from 1 to 7 that depends on the data: 20 characters give 20 % 7 + 1 = 7 pages.
        // Columns the source does not have come with a negative index and are skipped.
        qsizetype chars = 0;
        for (int r = 0; r < rows.rowCount(); ++r)
            for (int i : idx)
                if (i >= 0)
                    chars += rows.text(r, i).size();
        report::Result ok;
        ok.ok = true;
        ok.pages = int(chars % 7) + 1;
        return ok;
    }
    // The function returned captures this, so the Episode must outlive every dialog or screen that
    // was given it. The output the caller chose is ignored: runReport decides where a report goes.
    reports::RunReport runner()
    {
        return [this](const QString &layout, const report::RowSource &rows, const report::Values &values,
                      const report::Output &, int copies) { return runReport(layout, rows, values, copies); };
    }
    // The same for screens whose runner takes no number of copies; the flag in its place is
    // ignored.
    reports::LayoutRunner layoutRunner()
    {
        return [this](const QString &layout, const report::RowSource &rows, const report::Values &values,
                      bool) { return runReport(layout, rows, values, 1); };
    }

    // A person typing into a cell of a screen's grid.
    void editCell(dbf::Table *table, const QList<ui::GridColumn> &columns)
    {
        if (!table || table->recordCount() == 0 || columns.isEmpty())
            return;
        // The model is made anew for each edit, so its row count is that of the table as the last
        // action left it.
        ui::TableModel model(table, columns);
        const QModelIndex index = model.index(below(rng, model.rowCount()), below(rng, model.columnCount()));
        // Goes by the model's own flags, as a grid view does, so a cell that is read-only is not
        // written even when it was drawn.
        if (index.isValid() && (model.flags(index) & Qt::ItemIsEditable))
            model.setData(index, typedValue(rng, examNumbers));
    }
    // Records count from 1. One time in ten the result is -1, 0 or 1; otherwise it is 0 to n + 1,
    // so with five records 0 and 6 come up beside the real ones. Without a table it is 0 or 1 in
    // that case.
    int randomRecno(dbf::Table *table)
    {
        const int n = table ? table->recordCount() : 0;
        return chance(rng, 10) ? below(rng, 3) - 1 : below(rng, n + 2);
    }
};

// ---- the screens -----------------------------------------------------------------------

void driveFormats(Episode &e)
{
    // Tosses for one of the two format screens. run calls again while actions are left, so an
    // episode may go through both.
    if (chance(e.rng, 50)) {
        formats::FormatList list(e.dir, e.prompter);
        const bool open = list.open();
        while (e.left > 0) {
            // After a failed open the one thing left to do is to leave. The exit uses up an
            // action, which keeps run from entering a screen that does not open for ever.
            if (!open) {
                e.act("formatlist.exit", [&] { list.exit(); });
                return;
            }
            switch (below(e.rng, 8)) {
            case 0:
                e.act("formatlist.addAvailable", [&] {
                    // Tests like this stand for a control that is greyed out: a person could not
                    // have pressed it, so the call is skipped. The action still counts against the
                    // allowance.
                    if (list.availableEditable())
                        list.addAvailable();
                });
                break;
            case 1:
                e.act("formatlist.editAvailable", [&] {
                    if (list.availableEditable())
                        e.editCell(list.available(), {{"gsmc", {}, true}, {"gswj", {}, true}});
                    // Called whether or not a cell was changed before.
                    list.editAvailable();
                });
                break;
            case 2:
                e.act("formatlist.deleteAvailable",
                      [&] { list.deleteAvailable(e.randomRecno(list.available())); });
                break;
            case 3:
                e.act("formatlist.copyToList", [&] { list.copyToList(e.randomRecno(list.available())); });
                break;
            case 4:
                e.act("formatlist.addEntry", [&] {
                    if (list.listEditable())
                        list.addEntry();
                });
                break;
            case 5:
                e.act("formatlist.editList", [&] {
                    if (list.listEditable())
                        e.editCell(list.list(), {{"gsdm", {}, true}, {"gsmc", {}, true}, {"gswj", {}, true}});
                    list.editList();
                });
                break;
            case 6:
                e.act("formatlist.deleteEntry", [&] { list.deleteEntry(e.randomRecno(list.list())); });
                break;
            default:
                e.act("formatlist.exit", [&] { list.exit(); });
                return;
            }
        }
        return;
    }
    formats::FormatDictionary dict(e.dir, e.prompter);
    e.act("dictionary.open", [&] { dict.open(); });
    while (e.left > 0) {
        switch (below(e.rng, 11)) {
        case 0:
            e.act("dictionary.answerCard", [&] { dict.chooseAnswerCard(); });
            break;
        case 1:
            e.act("dictionary.nonAnswerCard", [&] { dict.chooseNonAnswerCard(); });
            break;
        case 2:
            e.act("dictionary.chooseFormat", [&] {
                // Gives 0 to the number of items, the last being one past the end. In 5 percent of
                // cases 2 is taken off, which can reach -2.
                if (dict.dropDownEnabled())
                    dict.chooseFormat(below(e.rng, int(dict.items().size()) + 1) -
                                      (chance(e.rng, 5) ? 2 : 0));
            });
            break;
        case 3:
            e.act("dictionary.fileName", [&] {
                // The names f0.dbf to f4.dbf come back often, so a file made earlier in the
                // episode is likely to be named again.
                if (dict.fileNameEditable())
                    dict.fileNameLeft(chance(e.rng, 40) ? QStringLiteral("f%1.dbf").arg(below(e.rng, 5))
                                                        : typedValue(e.rng));
            });
            break;
        case 4:
            e.act("dictionary.description", [&] {
                if (dict.descriptionEditable())
                    dict.setDescription(typedValue(e.rng));
            });
            break;
        case 5:
            e.act("dictionary.browse", [&] {
                if (dict.browseEnabled())
                    dict.browse();
            });
            break;
        case 6:
            e.act("dictionary.grid", [&] {
                if (dict.file()) {
                    dict.gridClicked(e.randomRecno(dict.file()));
                    e.editCell(dict.file(), {{"F", {}, true}});
                }
            });
            break;
        case 7:
            e.act("dictionary.insertRow", [&] {
                // The record is drawn without asking whether a dictionary is loaded; randomRecno
                // accepts a null table.
                dict.setCurrent(e.randomRecno(dict.file()));
                dict.insertRow();
            });
            break;
        case 8:
            e.act("dictionary.deleteRow", [&] {
                dict.setCurrent(e.randomRecno(dict.file()));
                dict.deleteRow();
            });
            break;
        case 9:
            e.act("dictionary.save", [&] {
                if (dict.saveEnabled())
                    dict.save();
            });
            break;
        default:
            e.act("dictionary.close", [&] { dict.close(); });
            return;
        }
        dict.takeFocus();
    }
    // Reached when the allowance ran out before a close was drawn. Called outside act, as there is
    // no action left to count it against.
    dict.close();
}

void driveAnswerKey(Episode &e)
{
    if (chance(e.rng, 15)) {
        answerkey::DetailedScores scores(e.dir);
        e.act("detailed.open", [&] {
            // Up to three cells are changed, and none when the open failed. The exit below is
            // called in both cases.
            if (scores.open())
                for (int i = below(e.rng, 4); i > 0; --i)
                    e.editCell(scores.table(), answerkey::detailedScoreColumns());
        });
        e.act("detailed.exit", [&] { scores.exit(); });
        return;
    }
    answerkey::StandardAnswer key(e.dir, e.prompter, e.reader);
    bool open = false;
    e.act("key.open", [&] { open = key.open(); });
    // open is still false when the open failed and also when act had no allowance left to run it.
    if (!open)
        return;
    while (e.left > 0) {
        switch (below(e.rng, 10)) {
        case 0:
            e.act("key.parameters", [&] {
                // Runs from -1, one before the first entry, to the last entry.
                key.formatIndex = below(e.rng, int(key.formatItems().size()) + 1) - 1;
                key.questionCount = typedInt(e.rng, 0, answerkey::kMaxQuestions);
                key.total = textcodec::Fixed::fromInt(typedInt(e.rng, 0, 1000), 2);
                key.saveParameters();
            });
            break;
        case 1:
            e.act("key.scores", [&] {
                // The four limits are free text and drawn apart from each other, so the first
                // question may lie behind the last, or be no number at all.
                key.range.first = typedValue(e.rng);
                key.range.last = typedValue(e.rng);
                key.range.full = typedValue(e.rng);
                key.range.partial = typedValue(e.rng);
                key.range.section = typedInt(e.rng, 1, 10);
                key.saveScores();
            });
            break;
        case 2:
            e.act("key.sameAnswers", [&] { key.sameAnswersChanged(chance(e.rng, 50)); });
            break;
        case 3:
            e.act("key.manualInput", [&] { key.manualInputChanged(chance(e.rng, 50)); });
            break;
        case 4:
            e.act("key.typedAnswers", [&] {
                if (key.typedSaveEnabled()) {
                    for (int i = below(e.rng, 5); i > 0; --i)
                        e.editCell(key.key(), answerkey::keyGridColumns());
                    key.saveTypedAnswers();
                }
            });
            break;
        case 5:
            e.act("key.readAnswers", [&] { key.readAnswers(); });
            break;
        case 6:
            e.act("key.detailed", [&] {
                // When the screen agrees to open the detailed settings, the dialog is played here
                // over the same folder. It has to be left before detailedSettingsClosed, which is
                // where the outer screen learns that it is over.
                if (key.detailedSettings()) {
                    answerkey::DetailedScores scores(key.programDir());
                    if (scores.open())
                        for (int i = below(e.rng, 6); i > 0; --i)
                            e.editCell(scores.table(), answerkey::detailedScoreColumns());
                    scores.exit();
                    key.detailedSettingsClosed();
                }
            });
            break;
        case 7:
            e.act("key.reassign", [&] { key.reassignScoringTable(); });
            break;
        case 8:
            e.act("key.grid", [&] {
                if (key.manualInput())
                    e.editCell(key.key(), answerkey::keyGridColumns());
            });
            break;
        default:
            e.act("key.exit", [&] { key.exit(); });
            return;
        }
        key.takeGridRecord();
        key.takeFocus();
    }
    key.exit();
}

void driveCardReading(Episode &e)
{
    reader::CardReading reading(e.dir, e.prompter, e.reader);
    e.act("reading.open", [&] { reading.open(); });
    while (e.left > 0) {
        // Asked again before every action, since an action may change the answer.
        if (!reading.isReady()) {
            // The screen has no exit call of its own; the empty action keeps the exit in the
            // counts and uses up allowance, and the screen goes with the return.
            e.act("reading.exit", [] {});
            return;
        }
        switch (below(e.rng, 10)) {
        // Two cases share the reading of cards, which makes it twice as likely as the other
        // actions. The steps after it have little to work on without it.
        case 0:
        case 1: {
            e.act("reading.readCards", [&] {
                // A reference into the screen, so the settings are in force when readCards runs.
                reader::ReadingOptions &o = reading.options();
                o.checkNameLibrary = chance(e.rng, 50);
                o.fixedDigits = chance(e.rng, 50);
                o.digits = typedInt(e.rng, 1, 30);
                o.enterClass = chance(e.rng, 30);
                o.className = typedValue(e.rng).left(30);
                reading.readCards();
            });
            break;
        }
        case 2:
            e.act("reading.score", [&] { reading.score(); });
            break;
        case 3:
            e.act("reading.deleteCard", [&] { reading.deleteCard(e.randomRecno(reading.scores())); });
            break;
        case 4:
            e.act("reading.deleteClass", [&] {
                const QStringList codes = reading.classCodes();
                // An empty code is passed when there are no classes, and in one of five cases
                // otherwise.
                reading.deleteClass(codes.isEmpty() || chance(e.rng, 20) ? QString() : pick(e.rng, codes));
            });
            break;
        case 5:
            e.act("reading.deleteAll", [&] { reading.deleteAll(); });
            break;
        case 6:
            e.act("reading.classCodes", [&] {
                static const QStringList two = {
                    QString(),           QStringLiteral("0"),  QStringLiteral("1"),  QStringLiteral("3"),
                    QStringLiteral("8"), QStringLiteral("99"), QStringLiteral("12"), QStringLiteral("5")};
                // The two are drawn separately, so the second may be smaller than the first, equal
                // to it or empty.
                reading.generateClassCodes(pick(e.rng, two), pick(e.rng, two));
            });
            break;
        case 7:
            e.act("reading.find", [&] {
                // Built inside the action, so it gets the format file and number width the reading
                // screen has at this moment.
                reader::FindExamNumber find(reading.programDir(), reading.formatFile(),
                                            reading.examNumberWidth(), e.prompter, e.reader);
                QStringList fields;
                for (int i = below(e.rng, 4); i > 0; --i)
                    fields << typedValue(e.rng, e.examNumbers).left(30);
                find.find(fields);
            });
            break;
        case 8:
            e.act("reading.grid", [&] {
                reading.setCurrentRecord(e.randomRecno(reading.scores()));
                e.editCell(reading.scores(), {{"kh", {}, true}, {"xm", {}, true}, {"bjdm", {}, true}});
            });
            break;
        default:
            e.act("reading.exit", [] {});
            return;
        }
    }
}

void driveCardCounting(Episode &e)
{
    reader::CardCounting counting(e.dir, e.prompter, e.reader);
    while (e.left > 0) {
        e.act("counting.count", [&] {
            counting.needed = typedInt(e.rng, 1, 99999);
            // Four in five of the large numbers are brought down to 1 to 200. Just 150 reader
            // exchanges are allowed in an action, or 400 over large tables, so a count of 99999
            // ends with the empty feeder and not with the number reached.
            if (counting.needed > 200 && chance(e.rng, 80))
                counting.needed = below(e.rng, 200) + 1;
            // From -1 to one past the last format, so both sides of the valid range come up.
            counting.count(below(e.rng, int(counting.formatDescriptions().size()) + 2) - 1);
        });
        // A second action of its own, refused by act when the count took the last one. This screen
        // has no exit case and is left when the allowance is gone.
        if (chance(e.rng, 10))
            e.act("counting.restore", [&] { reader::restoreCountingFormats(e.dir); });
    }
}

void driveMapping(Episode &e, registry::ColumnMapping &mapping, int columns)
{
    const int targets = int(mapping.targets().size());
    for (int i = below(e.rng, 6); i > 0; --i) {
        QList<int> selected;
        // Between none and two columns, and the same one may be picked twice. With four columns
        // the index is 0 to 4, where 4 is past the end, and now and then 2 less.
        for (int j = below(e.rng, 3); j > 0; --j)
            selected << below(e.rng, columns + 1) - (chance(e.rng, 5) ? 2 : 0);
        const int target = below(e.rng, targets + 1) - (chance(e.rng, 5) ? 2 : 0);
        switch (below(e.rng, 5)) {
        case 0:
            // Start and length reach from -2 to 30, so negative, zero and overlong cuts are all
            // tried.
            mapping.mapMiddle(e.prompter, selected, target, typedInt(e.rng, -2, 30), typedInt(e.rng, -2, 30));
            break;
        case 1:
            mapping.mapJoined(e.prompter, selected, target);
            break;
        case 2:
            mapping.mapFixed(e.prompter, selected, target, typedValue(e.rng), typedInt(e.rng, -2, 25));
            break;
        case 3:
            // The number of lines is read at the time of the call because earlier rounds may have
            // added some; the index goes from -1 to one past the last.
            mapping.removeLine(below(e.rng, int(mapping.lines().size()) + 2) - 1);
            break;
        default:
            mapping.mapDirect(e.prompter, selected, target);
        }
    }
}

void driveExaminees(Episode &e)
{
    registry::Examinee screen(e.dir, e.prompter);
    screen.setConversionTimeout(20000);
    // The screen is handed the sink by reference and prints into it, so it has to be there as long
    // as actions run.
    report::PdfSink names(e.out + QStringLiteral("/names.pdf"));
    screen.setSink(names);
    e.act("examinee.open", [&] { screen.open(); });
    // The screen calls this back in place of its import dialog, in the middle of another action.
    // It is counted as an action of its own, and when the allowance is gone the dialog closes
    // without mapping or importing anything.
    screen.setImportDialog([&](registry::NameImport &import) {
        e.act("import.map", [&] {
            driveMapping(e, import.mapping(), int(import.source().titles.size()));
            // One import in five is given up after the mapping was made.
            if (chance(e.rng, 80))
                import.importRows();
        });
    });
    while (e.left > 0) {
        switch (below(e.rng, 11)) {
        case 0:
            e.act("examinee.add", [&] { screen.addRecord(); });
            break;
        case 1:
            e.act("examinee.appendBelow", [&] {
                // The current record may lie outside the table, so adding below it or deleting it
                // also happens with no valid record under the cursor.
                screen.setCurrent(e.randomRecno(screen.table()));
                screen.appendBelow();
            });
            break;
        case 2:
            e.act("examinee.delete", [&] {
                screen.setCurrent(e.randomRecno(screen.table()));
                screen.deleteRecord();
            });
            break;
        case 3:
            e.act("examinee.find", [&] {
                if (chance(e.rng, 50))
                    screen.searchByExamNumber();
                else
                    screen.searchByName();
                screen.find(typedValue(e.rng, e.examNumbers));
            });
            break;
        case 4:
            e.act("examinee.assignClass", [&] {
                screen.assignClass(typedValue(e.rng, e.examNumbers), typedValue(e.rng, e.examNumbers),
                                   typedValue(e.rng));
            });
            break;
        case 5:
            e.act("examinee.duplicates", [&] { screen.duplicateCheck(); });
            break;
        case 6:
            e.act("examinee.print", [&] {
                const bool partial = chance(e.rng, 50);
                const QString from = typedValue(e.rng, e.examNumbers);
                const QString to = typedValue(e.rng, e.examNumbers);
                // Known and mended elsewhere: a range that matches nobody, 16,384 names or more.
                dbf::Table *xmk = screen.table();
                const int rows = xmk ? xmk->recordCount() : 0;
                if (rows >= 16384 && !e.knownFaults)
                    return;
                // The limits are trimmed and turned into GBK here so that they can be compared
                // with the bytes in the table.
                const QByteArray low = textcodec::toGbk(from.trimmed());
                const QByteArray high = textcodec::toGbk(to.trimmed());
                // Looks for one record in the range and leaves the action when there is none. A
                // full print and a range with an empty end go straight to print, as does
                // everything under --known-faults. The search stops at the first match.
                if (partial && !low.isEmpty() && !high.isEmpty() && !e.knownFaults) {
                    bool any = false;
                    for (int r = 1; r <= rows && !any; ++r)
                        any = textcodec::inRange(xmk->text(r, "kh"), low, high);
                    if (!any)
                        return;
                }
                screen.print(partial, from, to, below(e.rng, 7) - 1);
            });
            break;
        case 7:
            e.act("examinee.browse", [&] { screen.browse(); });
            break;
        case 8:
        case 9:
            e.act("examinee.grid", [&] {
                static const QList<ui::GridColumn> cols = {{"kh", QStringLiteral("考号"), true},
                                                           {"xm", QStringLiteral("姓名"), true},
                                                           {"bjdm", QStringLiteral("班级代码"), true}};
                e.editCell(screen.table(), cols);
            });
            break;
        default:
            e.act("examinee.exit", [] {});
            return;
        }
    }
}

void driveSubjective(Episode &e)
{
    subjective::SubjectiveScore screen(e.dir, e.prompter);
    bool open = false;
    e.act("subjective.open", [&] { open = screen.open(); });
    screen.setImportDialog([&](subjective::SubjectiveImport &import) {
        e.act("subjectiveimport.map", [&] {
            // The number of titles in the source tells how many columns there are to pick from.
            driveMapping(e, import.mapping(), int(import.source().titles.size()));
            if (chance(e.rng, 80))
                import.importRows();
        });
    });
    while (e.left > 0) {
        switch (below(e.rng, 9)) {
        case 0:
            e.act("subjective.byClass", [&] {
                // The actions go on even when the open failed. Each of them asks ready or editable
                // first, so in that state they do nothing but use up allowance.
                if (screen.ready())
                    screen.setByClass(chance(e.rng, 50));
            });
            break;
        case 1:
            e.act("subjective.chooseClass", [&] {
                // One time in ten a typed value is given where a class from the list belongs.
                if (screen.ready() && screen.byClass())
                    screen.chooseClass(screen.classes().isEmpty() || chance(e.rng, 10)
                                           ? typedValue(e.rng)
                                           : pick(e.rng, screen.classes()));
            });
            break;
        case 2:
            e.act("subjective.save", [&] {
                if (screen.ready())
                    screen.save();
            });
            break;
        case 3:
            e.act("subjective.clear", [&] {
                if (screen.editable())
                    screen.clearScores();
            });
            break;
        case 4:
            e.act("subjective.delete", [&] {
                if (screen.editable())
                    screen.deleteRecord(e.randomRecno(screen.table()));
            });
            break;
        case 5:
            e.act("subjective.browse", [&] {
                if (screen.editable())
                    screen.browse();
            });
            break;
        case 6:
        case 7:
            e.act("subjective.grid", [&] {
                if (screen.editable())
                    e.editCell(screen.table(), {{"zgf", QStringLiteral("主观分"), true}});
            });
            break;
        default:
            e.act("subjective.close", [&] { screen.close(); });
            return;
        }
    }
    screen.close();
    (void)open;
}

void drivePaper(Episode &e, reports::PaperChoice &paper)
{
    // Seven times in ten the choice stays as it was; otherwise it is -1 to 6.
    if (chance(e.rng, 30))
        paper.setPosition(below(e.rng, 8) - 1);
}

// The print dialogs the score report opens, each driven through its own actions.
class RandomDialogs : public reports::ReportDialogs {
public:
    // Holds a reference to the Episode, which in turn must outlive these dialogs.
    explicit RandomDialogs(Episode &e) : m_e(e) {}
    bool provides(reports::ReportDialog) const override { return true; }

    // Runs inside the action that opened the dialog and does not call act. The one to five rounds
    // thus count as a single action and share its 60 prompts. A loop that ends without cancel
    // drops the dialog without a closing call.
    void scoreSheet(const reports::Prepared &p, QWidget *) override
    {
        reports::ScoreSheetPrint print(p, m_e.prompter, m_e.runner());
        for (int i = below(m_e.rng, 5) + 1; i > 0; --i) {
            drivePaper(m_e, print.paper());
            print.arrangement = reports::Arrangement(below(m_e.rng, 3));
            // The remainder brings the number down to 1 to 3: 1 gives 2 and 999 gives 1.
            print.copies = typedInt(m_e.rng, 1, 999) % 3 + 1;
            print.ranks = chance(m_e.rng, 50);
            print.subjectiveObjective = chance(m_e.rng, 50);
            print.title = typedValue(m_e.rng);
            switch (below(m_e.rng, 6)) {
            case 0:
                print.confirm();
                break;
            case 1:
                print.previewByClass();
                break;
            case 2:
                print.printByClass();
                break;
            case 3:
                print.exportSheet();
                break;
            case 4:
                print.exportByClass();
                break;
            default:
                print.cancel();
                return;
            }
        }
    }
    void sectionScores(const reports::Prepared &p, QWidget *) override
    {
        reports::SectionScorePrint print(p, m_e.prompter, m_e.runner());
        for (int i = below(m_e.rng, 5) + 1; i > 0; --i) {
            drivePaper(m_e, print.paper());
            print.copies = below(m_e.rng, 3) + 1;
            print.statisticsOnly = chance(m_e.rng, 50);
            print.ranks = chance(m_e.rng, 50);
            print.rankAgain = chance(m_e.rng, 50);
            print.title = typedValue(m_e.rng);
            switch (below(m_e.rng, 5)) {
            case 0:
                print.confirm();
                break;
            case 1:
                print.compareClasses();
                break;
            case 2:
                print.previewByClass();
                break;
            case 3:
                print.printByClass();
                break;
            default:
                print.cancel();
                return;
            }
        }
    }
    void indicators(const reports::Prepared &p, QWidget *) override
    {
        reports::IndicatorsPrint print(p, m_e.prompter, m_e.runner());
        drivePaper(m_e, print.paper());
        // Half the time the title comes from the prepared values, where a missing entry gives an
        // empty string.
        print.title =
            chance(m_e.rng, 50) ? p.values.value(QStringLiteral("xxbj")).toString() : typedValue(m_e.rng);
        print.copies = below(m_e.rng, 3) + 1;
        print.detailed = chance(m_e.rng, 50);
        if (chance(m_e.rng, 70))
            print.confirm();
        else
            print.cancel();
    }
    void correctRates(const reports::Prepared &p, QWidget *) override;
    void classSheets(const reports::Prepared &p, QWidget *) override
    {
        reports::ClassSheetPrint print(p, m_e.prompter, m_e.runner());
        for (int i = below(m_e.rng, 3) + 1; i > 0; --i) {
            drivePaper(m_e, print.paper());
            print.title = typedValue(m_e.rng);
            print.copies = below(m_e.rng, 3) + 1;
            print.someQuestions = chance(m_e.rng, 50);
            // Cut to three characters, so the long typed values arrive as 999 and the like.
            print.fromQuestion = typedValue(m_e.rng).left(3);
            print.toQuestion = typedValue(m_e.rng).left(3);
            switch (below(m_e.rng, 3)) {
            case 0:
                print.previewByClass();
                break;
            case 1:
                print.printByClass();
                break;
            default:
                print.cancel();
                return;
            }
        }
    }
    void scoreBands(const reports::Prepared &p, QWidget *) override;

private:
    Episode &m_e;
};

// Declared ahead because the dialogs below and the screens of their own are driven by the same two
// functions.
void driveCorrectRateScreen(Episode &e, reports::CorrectRateScreen &screen, int actions);
void driveScoreBandScreen(Episode &e, reports::ScoreBandScreen &screen, int actions);

void RandomDialogs::correctRates(const reports::Prepared &p, QWidget *)
{
    // Opens the screen anew over the program folder of the prepared report and drives one to four
    // actions, all within the action that called it up.
    reports::CorrectRateScreen screen(p.programDir, m_e.prompter);
    screen.setRunner(m_e.layoutRunner());
    screen.open();
    driveCorrectRateScreen(m_e, screen, below(m_e.rng, 4) + 1);
}

void RandomDialogs::scoreBands(const reports::Prepared &p, QWidget *)
{
    reports::ScoreBandScreen screen(p.programDir, m_e.prompter);
    report::FolderSink prints(m_e.out);
    screen.setSink(prints);
    screen.open();
    driveScoreBandScreen(m_e, screen, below(m_e.rng, 4) + 1);
}

void driveScoreReport(Episode &e)
{
    // The screen keeps a pointer to the dialogs. Locals are destroyed in reverse order, so the
    // dialogs have to be declared first to outlive it.
    RandomDialogs dialogs(e);
    reports::ScoreReport screen(e.dir, e.prompter, &dialogs);
    bool open = false;
    e.act("report.open", [&] { open = screen.open(); });
    if (!open)
        return;
    auto fixed = [&](int low, int high) { return textcodec::Fixed::fromInt(typedInt(e.rng, low, high), 2); };
    while (e.left > 0) {
        reports::ReportSettings &s = screen.settings();
        // The settings are changed between actions and outside act, so a change can meet whichever
        // action is drawn next. The three limits are drawn separately and may stand in any order,
        // with low above excellent for instance.
        if (chance(e.rng, 30)) {
            s.excellent = fixed(0, 9999);
            s.pass = fixed(0, 9999);
            s.low = fixed(0, 9999);
        }
        if (chance(e.rng, 20))
            s.absent = chance(e.rng, 50);
        switch (below(e.rng, 10)) {
        case 0:
            e.act("report.byClass", [&] {
                if (screen.byClassEnabled())
                    screen.byClassToggled(chance(e.rng, 50));
            });
            break;
        case 1:
            e.act("report.chooseClass", [&] {
                if (screen.classListEnabled() && !screen.classList().isEmpty())
                    screen.classChosen(pick(e.rng, screen.classList()));
            });
            break;
        case 2:
            e.act("report.partial", [&] {
                if (screen.partialEnabled()) {
                    screen.partialToggled(chance(e.rng, 50));
                    // At least 1, because a width of 0 would cut both ends of the range to
                    // nothing. toLatin1 turns Chinese characters into question marks, so the range
                    // holds one byte per character.
                    const int digits = std::max(1, screen.rangeDigits());
                    s.from = typedValue(e.rng, e.examNumbers).toLatin1().left(digits);
                    s.to = typedValue(e.rng, e.examNumbers).toLatin1().left(digits);
                }
            });
            break;
        case 3:
            e.act("report.sort", [&] {
                if (screen.sortEnabled())
                    screen.sortOrderChanged(reports::SortOrder(below(e.rng, 3) + 1));
            });
            break;
        case 4:
            e.act("report.printSettings", [&] {
                if (screen.enabled(reports::Action::PrintSettings))
                    screen.printSettings();
            });
            break;
        case 5:
            e.act("report.sectionScores", [&] {
                if (screen.enabled(reports::Action::SectionScores))
                    screen.sectionScores();
            });
            break;
        case 6:
            e.act("report.classSheets", [&] {
                if (screen.enabled(reports::Action::ClassSheets))
                    screen.classSheets();
            });
            break;
        case 7:
            e.act("report.indicators", [&] {
                if (screen.enabled(reports::Action::Indicators))
                    screen.indicators();
            });
            break;
        case 8:
            e.act("report.correctRates", [&] {
                if (screen.enabled(reports::Action::CorrectRates))
                    screen.correctRates();
            });
            break;
        // There is no exit here: the screen is driven until the allowance is used up.
        default:
            e.act("report.grid", [&] { screen.gridOrder(); });
        }
    }
}

void driveScoreBandScreen(Episode &e, reports::ScoreBandScreen &screen, int actions)
{
    for (int i = 0; i < actions; ++i) {
        // leaveLower follows the three values, as it does when a person moves on from the field,
        // so the screen can react to limits that contradict each other, such as an upper one of 0
        // and a lower one of 999.
        if (chance(e.rng, 40)) {
            reports::BandLimits &l = screen.limits();
            l.upper = typedInt(e.rng, 0, 999);
            l.lower = typedInt(e.rng, 0, 999);
            l.width = typedInt(e.rng, 0, 99);
            screen.leaveLower();
        }
        switch (below(e.rng, 6)) {
        case 0:
            screen.setByClass(chance(e.rng, 50));
            break;
        case 1:
            // From -1 to one past the last class.
            screen.chooseClass(below(e.rng, int(screen.classes().size()) + 2) - 1);
            break;
        case 2:
            screen.setTitle(typedValue(e.rng));
            screen.setLandscape(chance(e.rng, 50));
            screen.setCopies(below(e.rng, 3) + 1);
            drivePaper(e, screen.paper());
            break;
        case 3:
            if (screen.printsEnabled())
                screen.bandPrint();
            break;
        case 4:
            if (screen.printsEnabled())
                screen.echelonPrint();
            break;
        // Ends the loop early, so fewer actions than asked for may be done.
        default:
            screen.exit();
            return;
        }
    }
}

void driveScoreBands(Episode &e)
{
    reports::ScoreBandScreen screen(e.dir, e.prompter);
    report::FolderSink prints(e.out);
    screen.setSink(prints);
    // An exit drawn inside the loop below does not end it: the same screen object is driven on
    // until the allowance is gone and then left once more.
    e.act("bands.open", [&] { screen.open(); });
    while (e.left > 0)
        e.act("bands.action", [&] { driveScoreBandScreen(e, screen, 1); });
    screen.exit();
}

void driveCorrectRateScreen(Episode &e, reports::CorrectRateScreen &screen, int actions)
{
    // The lists are given the Episode's runner, the screen the layout runner; both end up in
    // runReport.
    reports::AnswerLists lists(e.prompter, e.runner());
    for (int i = 0; i < actions; ++i) {
        switch (below(e.rng, 10)) {
        case 0:
            screen.setByClass(chance(e.rng, 50));
            // The class is chosen whether or not the class mode was just switched on.
            if (!screen.classes().isEmpty())
                screen.chooseClass(pick(e.rng, screen.classes()));
            break;
        case 1:
            // The ends reach from -1 to 250 and are drawn apart, so the range may be reversed or
            // begin before the first question.
            screen.setQuestionRange(chance(e.rng, 50), typedInt(e.rng, -1, 250), typedInt(e.rng, -1, 250));
            break;
        case 2:
            screen.setExamNumberRange(chance(e.rng, 50), typedValue(e.rng, e.examNumbers).toLatin1().left(15),
                                      typedValue(e.rng, e.examNumbers).toLatin1().left(15));
            break;
        case 3:
            screen.setOrderByErrorRate(chance(e.rng, 50));
            screen.setPaperSaving(chance(e.rng, 50));
            screen.setTitle(typedValue(e.rng));
            drivePaper(e, screen.paper());
            break;
        case 4:
            if (screen.printsEnabled())
                screen.printYear();
            break;
        case 5:
            if (screen.printsEnabled())
                screen.printByClass(chance(e.rng, 50));
            break;
        case 6:
            if (screen.printsEnabled())
                lists.comparison(screen);
            break;
        case 7:
            if (screen.printsEnabled())
                lists.wrongPupils(screen);
            break;
        case 8:
            if (screen.printsEnabled())
                lists.wrongByOption(screen);
            break;
        default:
            screen.exit();
            return;
        }
    }
}

void driveCorrectRate(Episode &e)
{
    reports::CorrectRateScreen screen(e.dir, e.prompter);
    screen.setRunner(e.layoutRunner());
    e.act("rate.open", [&] { screen.open(); });
    while (e.left > 0)
        e.act("rate.action", [&] { driveCorrectRateScreen(e, screen, 1); });
    screen.exit();
}

void driveItemAnalysis(Episode &e)
{
    items::ItemAnalysisScreen screen(e.dir, e.prompter);
    report::FolderSink prints(e.out);
    screen.setSink(prints);
    bool open = false;
    e.act("items.open", [&] { open = screen.open(); });
    if (!open)
        return;
    while (e.left > 0) {
        switch (below(e.rng, 7)) {
        case 0:
            // Without any class choice below gives 0, so index 0 is set on an empty list.
            e.act("items.class",
                  [&] { screen.setClassIndex(below(e.rng, int(screen.classChoices().size()))); });
            break;
        case 1:
            e.act("items.paper", [&] { screen.setPaper(below(e.rng, 7) - 1); });
            break;
        case 2:
            e.act("items.preview", [&] { screen.preview(); });
            break;
        case 3:
            e.act("items.print", [&] { screen.print(); });
            break;
        case 4:
            e.act("items.pdf", [&] { screen.savePdf(); });
            break;
        case 5:
            e.act("items.export", [&] { screen.exportSheet(); });
            break;
        default:
            e.act("items.exit", [&] { screen.exit(); });
            return;
        }
    }
    screen.exit();
}

void drive(Screen screen, Episode &e)
{
    // Each of these functions runs at least one action while allowance is left, and run relies on
    // it: one that returned without calling act would be entered again without end. A new screen
    // needs a case here and a name in screenNames.
    switch (screen) {
    case Screen::Formats:
        return driveFormats(e);
    case Screen::AnswerKey:
        return driveAnswerKey(e);
    case Screen::CardReading:
        return driveCardReading(e);
    case Screen::CardCounting:
        return driveCardCounting(e);
    case Screen::Examinees:
        return driveExaminees(e);
    case Screen::Subjective:
        return driveSubjective(e);
    case Screen::ScoreReport:
        return driveScoreReport(e);
    case Screen::ScoreBands:
        return driveScoreBands(e);
    case Screen::CorrectRate:
        return driveCorrectRate(e);
    case Screen::ItemAnalysis:
        return driveItemAnalysis(e);
    }
}

// The tables a screen reads, for the starting state's damage.
const QStringList &stateTables()
{
    // The loop over this list draws from the generator for each entry, so adding or moving a table
    // changes what a known seed does.
    static const QStringList t = {QStringLiteral("data/xmk.dbf"), QStringLiteral("data/csk.dbf"),
                                  QStringLiteral("data/da.dbf"),  QStringLiteral("data/daf.dbf"),
                                  QStringLiteral("data/cj.dbf"),  QStringLiteral("data/mrz.dbf"),
                                  QStringLiteral("gsk/gsk.dbf"),  QStringLiteral("gsk/ygsk.dbf")};
    return t;
}

} // namespace

QStringList screenNames()
{
    // The order is that of the Screen values, as screenByName turns the position straight into
    // one. A name put in the wrong place would drive another screen.
    return {QStringLiteral("formats"),  QStringLiteral("answerkey"), QStringLiteral("cardreading"),
            QStringLiteral("counting"), QStringLiteral("examinees"), QStringLiteral("subjective"),
            QStringLiteral("report"),   QStringLiteral("bands"),     QStringLiteral("correctrate"),
            QStringLiteral("items")};
}

// Returns false for an unknown name and leaves *screen as it was.
bool screenByName(const QString &name, Screen *screen)
{
    const qsizetype i = screenNames().indexOf(name);
    if (i < 0)
        return false;
    *screen = Screen(i);
    return true;
}

// Runs episodes until counts->actions reaches options.actions, or the one episode asked for.
// counts is added to and not cleared, so the caller passes a fresh one. Failing to make or copy a
// starting state ends the run with a finding; a finding on a table or work file does not.
QList<Finding> run(Screen screen, const Options &options, Counts *counts)
{
    QList<Finding> findings;
    const QString work = options.workDir;
    QDir().mkpath(work);
    QString error;
    Base small, big;
    testsupport::DemoOptions smallOptions;
    smallOptions.classes = 3;
    smallOptions.perClass = 20;
    if (!makeBase(work + QStringLiteral("/base-small"), smallOptions, &small, &error)) {
        // Episode -1 marks a failure before the first episode.
        findings.append({-1, QStringLiteral("cannot make the demo subject: ") + error});
        return findings;
    }
    const QString emptyLayouts = work + QStringLiteral("/no-layouts");
    QDir().mkpath(emptyLayouts);
    qputenv("PRINT_TO_PDF_DIR", (work + QStringLiteral("/prints")).toLocal8Bit());

    const long first = options.onlyEpisode >= 0 ? options.onlyEpisode : 0;
    QElapsedTimer phase;
    QSet<QByteArray> wholeTables; // digests of the tables dbfread found whole
    // The check comes before each episode, so an allowance of 0 makes the base and drives nothing,
    // even with a single episode asked for.
    for (long episode = first; counts->actions < options.actions; ++episode) {
        phase.start();
        // An episode's generator depends on seed and number alone, which lets --episode repeat one
        // without those before it. The factor keeps runs with neighbouring seeds apart: with a
        // plain sum, episode 1 of seed 1 would equal episode 0 of seed 2.
        Rng rng(options.seed * 0x9E3779B97F4A7C15ull + uint64_t(episode));
        // The starting state.
        const bool useBig = options.bigTables && chance(rng, 8);
        // Built when an episode first asks for it and kept for the later ones, so a short run may
        // never pay for it.
        if (useBig && big.dir.isEmpty()) {
            testsupport::DemoOptions bigOptions;
            bigOptions.classes = 40;
            bigOptions.perClass = 500; // 20,000 names and about as many cards
            bigOptions.questions = 60;
            if (!makeBase(work + QStringLiteral("/base-big"), bigOptions, &big, &error)) {
                findings.append({episode, QStringLiteral("cannot make the large subject: ") + error});
                return findings;
            }
        }
        const Base &base = useBig ? big : small;
        const QString dir = work + QStringLiteral("/episode");
        if (!copyFolder(base.dir, dir)) {
            findings.append({episode, QStringLiteral("cannot copy the starting state")});
            return findings;
        }
        QStringList state, damaged;
        state << (useBig ? QStringLiteral("20000") : QStringLiteral("demo"));
        for (const QString &t : stateTables()) {
            // Twelve percent for each of the eight tables, so on average about one table of an
            // episode is damaged.
            if (chance(rng, 12)) {
                const QString what = damage(dir + QLatin1Char('/') + t, rng);
                // The path is put together as QDirIterator puts it together in tables, since the
                // lists are later compared as plain strings.
                damaged << dir + QLatin1Char('/') + t;
                state << QFileInfo(t).baseName() + QLatin1Char(':') + what;
                ++counts->states[what];
            }
        }
        if (chance(rng, 5)) {
            // Nothing at all: a fresh data folder.
            for (const QString &t : stateTables())
                if (t.startsWith(QLatin1String("data/")) && !t.endsWith(QLatin1String("mrz.dbf")))
                    QFile::remove(dir + QLatin1Char('/') + t);
            state << QStringLiteral("no-tables");
            ++counts->states[QStringLiteral("no-tables")];
        }
        ++counts->states[state.first()];
        const QString out = dir + QStringLiteral("/out");
        QDir().mkpath(out);

        Counts &c = *counts;
        RandomPrompter prompter(rng, c);
        prompter.verbose = options.verbose;
        prompter.outDir = out;
        // The first 200 numbers are enough and are used again and again, which makes it likely
        // that a typed number, a card and an import row name the same pupil.
        prompter.examNumbers = base.examNumbers.mid(0, 200);
        prompter.openChoices = writeSources(dir + QStringLiteral("/in"), rng, prompter.examNumbers);
        // The format files themselves can be picked in an open dialog too, so a screen may be
        // pointed at a table the program already uses.
        for (const QString &g : QDir(dir + QStringLiteral("/gsk")).entryList({QStringLiteral("*.dbf")}))
            prompter.openChoices << dir + QStringLiteral("/gsk/") + g;
        RandomReader reader(rng, c, base.cards.mid(0, 200));

        // Taken after the damage and the sources were written, so that neither counts as something
        // the screen did.
        const QMap<QString, QByteArray> before = tables(dir);
        const QStringList dataBefore = dataFiles(dir);
        // Written before the screen is entered, so after a crash the last such line tells which
        // episode to repeat.
        std::fprintf(stderr, "episode %ld (seed %llu): %s\n", episode, (unsigned long long)options.seed,
                     qPrintable(state.join(QLatin1Char(' '))));
        Episode e{rng,
                  prompter,
                  reader,
                  c,
                  dir,
                  out,
                  prompter.examNumbers,
                  useBig,
                  options.verbose,
                  0,
                  0,
                  options.knownFaults,
                  30,
                  {},
                  {}};
        // Large tables render a fifth as often: 30 percent becomes 6.
        e.renderPercent = useBig ? options.renderPercent / 5 : options.renderPercent;
        // One episode in five has no layout folder, and then act hands out the empty one for all
        // its actions.
        e.layouts = chance(rng, 20) ? QString() : dir + QStringLiteral("/report");
        e.noLayouts = emptyLayouts;
        e.left = std::max(1, below(rng, options.episodeActions) + 1);
        if (useBig)
            e.left = std::min(e.left, 30);
        // The last episode is cut to what the run has left. After 990 of 1000 actions, an episode
        // drawn with 25 gets 10.
        e.left = int(std::min<long>(e.left, options.actions - c.actions));
        // restart returns the time so far and begins again; the time spent driving is counted by
        // act, and the clock is started once more for the checks.
        c.setupMs += phase.restart();
        // Leaving the screen and entering it again over the same tables.
        while (e.left > 0)
            drive(screen, e);
        ++c.episodes;
        phase.restart();

        // What the episode left: tables it wrote must open, no work file in data/.
        // The same bytes get the same verdict: a table already found whole in an episode before
        // (a 20,000-record table rebuilt alike) is not read again.
        QStringList written;
        const QMap<QString, QByteArray> after = tables(dir);
        auto verdictKey = [&](const QString &path) {
            // Damaged tables are held to a milder check, so their verdict must not be used for an
            // undamaged table with the same bytes. The suffix keeps the two apart.
            return after.value(path) + (damaged.contains(path) ? "/damaged" : "/whole");
        };
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (before.value(it.key()) != it.value() && !wholeTables.contains(verdictKey(it.key())))
                written << it.key();
        // Counts the tables handed to dbfread, so one left out because its bytes were already
        // found whole is not in the number. A table the screen deleted is not looked at either.
        c.tablesChecked += written.size();
        const QStringList failures = dbfreadFailures(written, damaged);
        // True for an empty list as well, which is the good case. One line without a tab means the
        // check itself broke down, and then no table of this episode is remembered as whole.
        const bool ran = std::all_of(failures.cbegin(), failures.cend(),
                                     [](const QString &f) { return f.contains(QLatin1Char('\t')); });
        for (const QString &path : written)
            if (ran && !std::any_of(failures.cbegin(), failures.cend(),
                             [&](const QString &f) { return f.startsWith(path + QLatin1Char('\t')); }))
                wholeTables.insert(verdictKey(path));
        // The episode folder is taken out of the text, so the same trouble reads alike whichever
        // work folder was used.
        for (const QString &f : failures)
            findings.append(
                {episode,
                 QStringLiteral(
                     "a table written that dbfread cannot open or whose header disagrees with it: ") +
                     QString(f).replace(dir + QLatin1Char('/'), QString())});
        // Only names that were not there when the episode began count, so a leftover from the base
        // is not held against the screen.
        for (const QString &f : dataFiles(dir))
            if (!dataBefore.contains(f) && isWorkFile(f))
                findings.append({episode, QStringLiteral("work file left in data/: ") + f});
        for (const Finding &f : findings)
            if (f.episode == episode)
                std::fprintf(stderr, "  FINDING: %s\n", qPrintable(f.what));
        c.checkMs += phase.elapsed();
        // Comes after the checks, so a repeated episode reports its findings like any other.
        if (options.onlyEpisode >= 0)
            break;
        // e.done is what this episode added, so the line appears when the total passed a multiple
        // of 5000: going from 4990 to 5010 compares 1 with 0.
        if (c.actions / 5000 != (c.actions - e.done) / 5000) {
            std::printf("  ... %ld actions, %ld episodes, %lld findings\n", c.actions, c.episodes,
                        (long long)findings.size());
            std::fflush(stdout);
        }
    }
    return findings;
}

} // namespace screendriver
