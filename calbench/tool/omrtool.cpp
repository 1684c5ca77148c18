// Byte transfers of calibration, sampling views and diagnostics, and the status messages.
#include "tool/omrtool.h"

#include "omrlink/omrtool.h"

namespace omrtool {

// The link's command layer owns the status table; the pages show the same texts.
QByteArray StatusText(int status)
{
    return omr::OmrTool::StatusText(status);
}

QString StatusMessage(int status)
{
    return omr::OmrTool::StatusMessage(status);
}

// Surrounding white space is dropped first, so "OK" with a line end gives 100 and " 103 " gives
// 103. Empty or non-numeric text gives no value.
std::optional<int> statusNumber(const QByteArray &reply)
{
    const QByteArray text = reply.trimmed();
    if (text == "OK")
        return 100;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || text.isEmpty())
        return std::nullopt;
    return n;
}

QString replyMessage(const QByteArray &reply)
{
    if (auto n = statusNumber(reply))
        return StatusMessage(*n);
    // A reply that is no status is shown as it came, untrimmed.
    return QString::fromLatin1(reply);
}

// Reads 90 bytes in a fixed order. The first 10 are not stored but must be read to reach the rest;
// 10 to 49 fill single[0] to single[39] and 50 to 89 fill noPaper, so byte 57 lands in noPaper[7].
// A failure leaves the entries read so far overwritten.
bool receiveCalibration(ReaderLink &link, CalibrationLevels &levels)
{
    for (int k = 0; k < 90; ++k) {
        auto byte = link.receiveEchoed(2000, true);
        if (!byte)
            return false;
        if (k >= 50)
            levels.noPaper[k - 50] = *byte;
        else if (k >= 10)
            levels.single[k - 10] = *byte;
    }
    return true;
}

// Updates only entry 1 of both arrays, the single-sheet level first. If the second byte fails, the
// first is already stored.
bool receiveDoubleSheet(ReaderLink &link, CalibrationLevels &levels)
{
    auto single = link.receiveEchoed(2000, true);
    if (!single)
        return false;
    levels.single[1] = *single;
    auto noPaper = link.receiveEchoed(2000, true);
    if (!noPaper)
        return false;
    levels.noPaper[1] = *noPaper;
    return true;
}

// All 40 values or nothing: a failed byte discards the partial snapshot.
std::optional<Snapshot> channelSnapshot(ReaderLink &link)
{
    link.sendByte(31);
    Snapshot snapshot{};
    for (int i = 0; i < 40; ++i) {
        auto byte = link.receiveEchoed(20000, false);
        if (!byte)
            return std::nullopt;
        snapshot[i] = *byte;
    }
    return snapshot;
}

bool greyTransfer(ReaderLink &link, GreyTable &table)
{
    link.sendByte(32);
    auto rows = link.receiveEchoed(8000, true);
    if (!rows)
        return false;
    // The old table survives a missing row count, but is gone once the count has arrived. A later
    // failure leaves the rows received up to then.
    table.rows.clear();
    for (int r = 0; r < *rows; ++r) {
        table.rows.push_back({});
        for (int c = 0; c < 38; ++c) {
            auto value = link.receiveEchoed(20000, true);
            if (!value)
                return false;
            table.rows.back()[c] = *value;
        }
    }
    return true;
}

namespace {

std::vector<int> toValues(const QByteArray &bytes)
{
    std::vector<int> values;
    values.reserve(bytes.size());
    for (char c : bytes)
        values.push_back(static_cast<unsigned char>(c));
    return values;
}

} // namespace

// The read order is fixed: four levels, the number of marks, a start and end word for each mark,
// then one length word and two blocks. If the first byte fails the old curves stay; after that a
// failure leaves a partly filled set.
bool curveTransfer(ReaderLink &link, Curves &curves)
{
    link.sendByte(30);
    auto a = link.receiveEchoed(8000, true);
    if (!a)
        return false;
    curves = Curves{};
    curves.a = *a;
    int *levels[] = {&curves.b, &curves.c, &curves.d};
    for (int *level : levels) {
        auto v = link.receiveEchoed(2000, true);
        if (!v)
            return false;
        *level = *v;
    }
    auto marks = link.receiveEchoed(2000, true);
    if (!marks)
        return false;
    for (int k = 0; k < *marks; ++k) {
        auto start = link.receiveWord(2000);
        if (!start)
            return false;
        auto end = link.receiveWord(2000);
        if (!end)
            return false;
        curves.marks.push_back({*start, *end});
    }
    auto count = link.receiveWord(2000);
    if (!count)
        return false;
    // The one count gives the length of both blocks, so sync and channel end up equally long.
    auto sync = link.receiveChunked(*count, 2000);
    if (!sync)
        return false;
    curves.sync = toValues(*sync);
    auto channel = link.receiveChunked(*count, 2000);
    if (!channel)
        return false;
    curves.channel = toValues(*channel);
    return true;
}

namespace {

// N follows from the array type of the target table. Rows are appended, so the caller starts with
// an empty table, and a count of zero reads nothing.
template <size_t N>
bool receiveRows(ReaderLink &link, int rows, int budget, std::vector<std::array<int, N>> &out)
{
    for (int r = 0; r < rows; ++r) {
        out.push_back({});
        for (size_t k = 0; k < N; ++k) {
            auto v = link.receiveEchoed(budget, false);
            if (!v)
                return false;
            out.back()[k] = *v;
        }
    }
    return true;
}

} // namespace

// Needs the curves of a finished curveTransfer, because the number of lock rows is not sent but
// derived from the marks. Queries 3 to 7 run in order and the first failure ends the transfer,
// leaving the tables filled so far.
bool diagTransfer(ReaderLink &link, const Curves &curves, DiagTables &t)
{
    t = DiagTables{};
    // Five marks give four lock rows; with no marks the limit at zero avoids a negative count.
    const int marks = int(curves.marks.size());
    if (!link.query(3, 2000) || !receiveRows(link, std::max(0, marks - 1), 2000, t.lockSamples))
        return false;
    if (!link.query(4, 4000))
        return false;
    auto flag = link.receiveEchoed(2000, false);
    if (!flag || *flag != 1)
        return false;
    for (int k = 0; k < 4; ++k) {
        auto w = link.receiveWord(2000);
        if (!w)
            return false;
        t.decision[k] = *w;
    }
    // Set only after all four words have arrived, and it stays true if a later query fails.
    t.haveDecision = true;
    if (!link.query(5, 4000))
        return false;
    // This count sizes four tables, each with two rows more than it says: 10 gives 12.
    auto rows = link.receiveEchoed(4000, false);
    if (!rows || !receiveRows(link, *rows + 2, 4000, t.rowProfiles))
        return false;
    if (!link.query(6, 4000) || !receiveRows(link, 36, 4000, t.groupTables) ||
        !receiveRows(link, *rows + 2, 4000, t.rowTables))
        return false;
    if (!link.query(7, 4000) || !receiveRows(link, *rows + 2, 4000, t.rowFigures))
        return false;
    return true;
}

void pause(long iterations)
{
    // volatile keeps the compiler from removing the loop. The time taken depends on the processor,
    // and the caller is blocked meanwhile.
    volatile long sink = 0;
    for (long i = 0; i < iterations; ++i)
        sink = sink + 1;
}

} // namespace omrtool
