// The reader's side of the serial protocol. Each command byte from the host expands into a queue of
// steps (send a byte and wait for its echo, take a parameter and answer it, send a block and wait
// for the host's 0, ...); host bytes drive the queue forward.
#include "simulator/readerdevice.h"

#include "omrlink/omrtables.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace sim {

namespace {

constexpr uint8_t kProbe = 0x55;
constexpr uint8_t kProbeAnswer = 0xAA;
constexpr uint8_t kReady = 1;
constexpr uint8_t kParamAnswer = 1;
constexpr uint8_t kDone = 100;
constexpr uint8_t kNoPaper = 16;
constexpr uint8_t kWriteFailed = 80;
constexpr int kSyncMarks = 30;

// run works off SendPlain, Delay and Call by itself. The other four stay at the front of the queue
// until hostByte gets the byte they wait for.
enum class StepKind {
    SendEchoed, // send one byte, wait for the same byte back
    SendPlain,  // send bytes, nothing awaited (probe answer)
    Param,      // take one byte, answer it with one byte
    Plain,      // take one byte, no answer
    Block,      // send bytes, wait for the host's 0
    Delay,      // feed time before what follows
    Call,       // run code that may queue more steps
};

struct Step {
    StepKind kind;
    QByteArray bytes;
    std::function<void(uint8_t)> take; // Param and Plain
    std::function<void()> call;        // Call
    int delayMs = 0;
    bool sent = false; // SendEchoed and Block: bytes are out, waiting for the host
};

// A deterministic pseudo-random byte, so every transfer of a card looks the same.
uint8_t hashByte(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 2654435761u ^ (b + 0x9e3779b9u) * 40503u ^ c * 97u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return uint8_t(h);
}

} // namespace

// Gives one character per position, without the format letter. Short fields are filled up with
// '.': a format of 10 positions and the fields "123" give 10 characters. Characters beyond the
// last position are passed on unchanged.
QByteArray encodeFields(const Format &format, const QByteArray &fields)
{
    QByteArray raw;
    const int positions = int(format.positions.size());
    for (int i = 0; i < std::max<int>(positions, int(fields.size())); ++i) {
        char ch = i < fields.size() ? fields[i] : '.';
        if (i < positions && format.positions[i].typeBits == 4 && ch >= '0' && ch <= '9') {
            // A digit from an "R" position comes from the code-set value of the raw letter.
            int value = ch - '0';
            int letter = value == 0 ? -1 : omr::codeSetLetterIndex(format.codeSet, value);
            ch = letter < 0 ? '.' : char('A' + letter);
        }
        raw.append(ch);
    }
    return raw;
}

// Holds the device's state. A host byte enters at hostByte, which either completes the waiting
// step or starts a command; commands queue steps, run executes them up to the next wait, and
// sendOut collects the bytes in out for the caller to fetch.
struct ReaderDevice::Impl {
    std::deque<Step> steps;
    std::vector<OutChunk> out;
    QStringList errors;
    // Kept for tests; bounded, since a long readersim session may see any amount of line noise.
    void note(const QString &e)
    {
        if (errors.size() < 1000)
            errors << e;
    }

    std::deque<Card> hopper;
    int fed = 0;
    // The card last fed, a copy taken out of the hopper. Queries refer to it until the next start,
    // and it is empty when that start finds no card.
    std::optional<Card> current;
    int currentStatus = kNoPaper;
    int sentForCard = 0; // bytes sent since the card's start command
    bool muted = false;  // card fault: silent until the next start, probe or idle spell
    bool silent = false; // reader switched off

    std::array<Format, 26> formats;
    std::array<int, 100> rowMarks{};
    // Per row line: the offset of each mark character in its text, and the character.
    std::array<std::vector<std::pair<int, char>>, 100> rowLineMarks;
    // The marks on a card are printed, not programmed: after a bare "B" (the grey and curve pages
    // send only "B" and "L") the last library's layout still says where a card's marks lie.
    std::array<Format, 26> keptFormats;
    std::array<std::vector<std::pair<int, char>>, 100> keptRowLineMarks;
    // Between 1 and 99. It sizes the grey table, the curves and the replies to queries 3, 5, 6 and
    // 7, so a change alters the lengths the host gets.
    int rows = kSyncMarks;
    int currentFormat = 0;
    int channel = 1;

    // With 256 entries every uint8_t address is in range. The version text lies at 200 to 207, the
    // serial at 208 to 215.
    std::array<uint8_t, 256> eeprom{};
    int eepromAddress = 0;
    int eepromReads = 0;
    int eepromSilentAfter = -1;
    bool writeFails = false;
    std::array<uint8_t, 4> timings{100, 0, 60, 1};
    // Index 0 is the sync channel, 1 the double-sheet circuit, 2 to 39 the channels 1 to 38.
    // Commands 10 and 25 copy measured to work, 11 and 26 copy work to stored, and snapshot draws
    // on work.
    std::array<uint8_t, 40> measuredSingle{}, measuredNoPaper{}, storedSingle{}, storedNoPaper{};
    std::array<uint8_t, 40> workSingle{}, workNoPaper{};
    int feedMs = 0;
    uint32_t snapshotCount = 0;

    Impl()
    {
        for (int i = 0; i < 40; ++i) {
            // Gives 70 to 109 with a sheet and 190 to 230 without. For i = 6 that is 70 + 42 % 40
            // = 72 and 190 + 30 = 220.
            measuredSingle[i] = uint8_t(70 + (i * 7) % 40);
            measuredNoPaper[i] = uint8_t(190 + (i * 5) % 45);
        }
        storedSingle = measuredSingle;
        storedNoPaper = measuredNoPaper;
        workSingle = measuredSingle;
        workNoPaper = measuredNoPaper;
        const char *version = "3.20    ";
        const char *serial = "00000001";
        for (int i = 0; i < 8; ++i) {
            eeprom[200 + i] = uint8_t(version[i]);
            eeprom[208 + i] = uint8_t(serial[i]);
        }
    }

    // --- output -------------------------------------------------------------------------------
    void sendOut(const QByteArray &bytes)
    {
        QByteArray b = bytes;
        // The fault cuts the output at an exact byte count. With silenceAfter 5 and 3 bytes
        // already sent, a 4-byte block is cut to 2 and the device falls mute. If the bytes just
        // fit, it falls mute at the next send.
        if (current && current->silenceAfter >= 0) {
            int room = current->silenceAfter - sentForCard;
            if (room < b.size()) {
                b.truncate(std::max(0, room));
                muted = true;
                current->silenceAfter = -1; // the fault has struck; once over, the card talks again
            }
        }
        sentForCard += int(b.size());
        if (b.isEmpty())
            return;
        // Bytes after a delay chunk go out once that delay has passed.
        if (out.empty())
            out.push_back({0, b});
        else
            out.back().bytes.append(b);
    }

    // --- step queue ---------------------------------------------------------------------------
    void sendEchoed(uint8_t v) { steps.push_back({StepKind::SendEchoed, QByteArray(1, char(v)), {}, {}, 0}); }
    // One step per byte, so each byte goes out once the one before it has been echoed.
    void sendEchoed(const QByteArray &bytes)
    {
        for (char c : bytes)
            sendEchoed(uint8_t(c));
    }
    // Low byte first: 1220 goes out as 196, then 4.
    void sendWord(int v)
    {
        sendEchoed(uint8_t(v & 0xff));
        sendEchoed(uint8_t((v >> 8) & 0xff));
    }
    // Without a function the byte is still taken and answered, which keeps the exchange in step
    // for values the device does not use.
    void param(std::function<void(uint8_t)> f = {})
    {
        steps.push_back({StepKind::Param, {}, std::move(f), {}, 0});
    }
    void plain(std::function<void(uint8_t)> f)
    {
        steps.push_back({StepKind::Plain, {}, std::move(f), {}, 0});
    }
    void block(const QByteArray &bytes) { steps.push_back({StepKind::Block, bytes, {}, {}, 0}); }
    void call(std::function<void()> f) { steps.push_back({StepKind::Call, {}, {}, std::move(f), 0}); }
    void delay(int ms) { steps.push_back({StepKind::Delay, {}, {}, {}, ms}); }

    // Blocks of 20 and a last block of the remainder, which may be empty.
    void chunked(const QByteArray &data)
    {
        // 45 bytes make blocks of 20, 20 and 5. 40 bytes make 20, 20 and an empty one, which sends
        // nothing and still waits for a 0.
        int i = 0;
        for (; i + 20 <= data.size(); i += 20)
            block(data.mid(i, 20));
        block(data.mid(i));
    }

    // Runs steps until one waits for the host.
    void run()
    {
        while (!steps.empty() && !muted) {
            Step &s = steps.front();
            switch (s.kind) {
            case StepKind::SendEchoed:
            case StepKind::Block:
                if (!s.sent) {
                    s.sent = true;
                    sendOut(s.bytes);
                }
                // The step stays at the front until hostByte has its answer. When sendOut has just
                // muted the device the queue is left standing too; hostByte clears it at the next
                // start or probe.
                return;
            case StepKind::SendPlain: {
                // s refers into the queue, so its bytes must be copied before pop_front destroys
                // it.
                QByteArray b = s.bytes;
                steps.pop_front();
                sendOut(b);
                break;
            }
            case StepKind::Param:
            case StepKind::Plain:
                return;
            case StepKind::Delay: {
                int ms = s.delayMs;
                steps.pop_front();
                // An empty chunk carries the delay; sendOut appends the bytes that follow to it.
                if (ms > 0)
                    out.push_back({ms, {}});
                break;
            }
            case StepKind::Call: {
                auto f = std::move(s.call);
                steps.pop_front();
                // The call may queue steps; they must run before those already waiting.
                std::deque<Step> rest;
                rest.swap(steps);
                f();
                for (auto &r : rest)
                    steps.push_back(std::move(r));
                break;
            }
            }
        }
        // Reached when a SendPlain, or the answer to a Param, has used up silenceAfter; the rest
        // of the exchange is dropped.
        if (muted)
            steps.clear();
    }

    // The order of the checks matters: a switched-off device ignores the byte, a mute one reacts
    // to start and probe alone, an idle one reads it as a command, and otherwise it answers the
    // step at the front.
    void hostByte(uint8_t b)
    {
        if (silent)
            return;
        if (muted) {
            // A silent card ends at the next start, or when the host reopens the port and probes.
            if (b != 24 && b != kProbe)
                return;
            muted = false;
            // Steps left from the cut-off exchange must go, or the start or probe byte would be
            // taken as an answer to them.
            steps.clear();
        }
        if (steps.empty()) {
            command(b);
            run();
            return;
        }
        Step &s = steps.front();
        switch (s.kind) {
        case StepKind::SendEchoed:
            if (uint8_t(s.bytes[0]) != b) {
                // The host gave up on this exchange and started another.
                note(QStringLiteral("echo %1 for %2").arg(b).arg(uint8_t(s.bytes[0])));
                // The byte is run as a new command instead of being dropped. If the device waits
                // for the echo of 100 and gets 24, the rest of the answer is discarded and 24 acts
                // as a start.
                steps.clear();
                command(b);
                run();
                return;
            }
            steps.pop_front();
            break;
        case StepKind::Block:
            if (b != 0) {
                note(QStringLiteral("block ack %1").arg(b));
                steps.clear();
                command(b);
                run();
                return;
            }
            steps.pop_front();
            break;
        case StepKind::Param: {
            auto f = s.take;
            steps.pop_front();
            // The answer goes out before the function runs, so whatever the function queues comes
            // after it on the line.
            sendOut(QByteArray(1, char(kParamAnswer)));
            if (f) {
                std::deque<Step> rest;
                rest.swap(steps);
                f(b);
                for (auto &r : rest)
                    steps.push_back(std::move(r));
            }
            break;
        }
        case StepKind::Plain: {
            // There is no acknowledgement here: what f queues, such as the reply to a query, is
            // the first thing the host hears.
            auto f = s.take;
            steps.pop_front();
            std::deque<Step> rest;
            rest.swap(steps);
            if (f)
                f(b);
            for (auto &r : rest)
                steps.push_back(std::move(r));
            break;
        }
        default:
            break;
        }
        run();
    }

    // --- commands -----------------------------------------------------------------------------
    void command(uint8_t b)
    {
        // Cases queue steps for the run that hostByte calls next. Changes made outside a step
        // function, such as copying levels, take effect at once, before the host has confirmed
        // anything.
        switch (b) {
        case 0:
            return; // the ack of an optional empty last block
        case kProbe:
            steps.push_back({StepKind::SendPlain, QByteArray(1, char(kProbeAnswer)), {}, {}, 0});
            return;
        case 5:
            sendEchoed(kReady);
            // The address stays until the next command 5, as command 7 does not advance it.
            param([this](uint8_t a) { eepromAddress = a; });
            return;
        case 7:
            call([this] {
                // Queues nothing once the limit is reached. With a limit of 3, three reads are
                // answered and the fourth gets no byte.
                if (eepromSilentAfter >= 0 && eepromReads >= eepromSilentAfter)
                    return;
                ++eepromReads;
                sendEchoed(eeprom[eepromAddress]);
            });
            return;
        case 10:
            // Measuring needs a sheet in the hopper but does not use it up; the card is still
            // there for the next start.
            if (hopper.empty()) {
                sendEchoed(kNoPaper);
                return;
            }
            sendEchoed(kDone);
            workSingle = measuredSingle;
            workNoPaper = measuredNoPaper;
            sendEchoed(levelTransfer(workSingle, workNoPaper));
            return;
        case 11:
            if (writeFails) {
                sendEchoed(kWriteFailed);
                return;
            }
            // Entry 1, the double-sheet circuit, is left out; command 26 stores it.
            for (int i = 0; i < 40; ++i)
                if (i != 1) {
                    storedSingle[i] = workSingle[i];
                    storedNoPaper[i] = workNoPaper[i];
                }
            sendEchoed(kDone);
            return;
        case 12:
            sendEchoed(kDone);
            sendEchoed(levelTransfer(storedSingle, storedNoPaper));
            return;
        case 16:
            sendEchoed(kReady);
            // Wrapped in a call, the reset waits for the echo of the 1. If the host sends another
            // byte instead, the formats stay.
            call([this] { resetFormats(); });
            return;
        case 17:
            for (int i = 0; i < 4; ++i)
                param();
            return;
        case 18:
            // A value above 2 is answered and ignored. The code set goes to the format chosen by
            // command 20, so that has to come first.
            param([this](uint8_t s) {
                if (s <= 2)
                    formats[currentFormat].codeSet = s;
            });
            param();
            return;
        case 19:
            param([this](uint8_t n) { rowLine(n); });
            return;
        case 20:
            // Selects the format that commands 18 and 23 write to; a byte other than 'A' to 'Z'
            // leaves the last choice in place.
            param([this](uint8_t x) {
                if (x >= 'A' && x <= 'Z')
                    currentFormat = x - 'A';
            });
            param();
            param();
            return;
        case 21:
            for (int i = 0; i < 3; ++i)
                param();
            return;
        case 22:
            // "L a b c": c is taken as the number of sync marks (rows) of the card.
            param();
            param();
            // A c of 40 gives 40 rows; 0 or 100 falls back to 30.
            param([this](uint8_t c) { rows = c >= 1 && c <= 99 ? c : kSyncMarks; });
            return;
        case 23:
            fieldLine();
            return;
        case 24:
            // No reply is queued; the host learns the result through query 1.
            start();
            return;
        case 25:
            if (hopper.empty()) {
                sendEchoed(kNoPaper);
                return;
            }
            sendEchoed(kDone);
            workSingle[1] = measuredSingle[1];
            workNoPaper[1] = measuredNoPaper[1];
            sendEchoed(workSingle[1]);
            sendEchoed(workNoPaper[1]);
            return;
        case 26:
            if (writeFails) {
                sendEchoed(kWriteFailed);
                return;
            }
            storedSingle[1] = workSingle[1];
            storedNoPaper[1] = workNoPaper[1];
            sendEchoed(kDone);
            return;
        case 28:
            // Kept as received; curves limits it to 1 to 38.
            param([this](uint8_t a) { channel = a; });
            param();
            param();
            return;
        case 30:
            curves();
            return;
        case 31:
            snapshot();
            return;
        case 32:
            greyTable();
            return;
        case 33:
            sendEchoed(kReady);
            plain([this](uint8_t q) { query(q); });
            return;
        case 34:
            dataRequest();
            return;
        case 37:
            storeTimings();
            return;
        case 38:
            param();
            param();
            return;
        default:
            note(QStringLiteral("unknown command %1").arg(b));
            return;
        }
    }

    // Makes 90 bytes: the counters 0 to 9, then 40 levels with a sheet and 40 without.
    QByteArray levelTransfer(const std::array<uint8_t, 40> &single, const std::array<uint8_t, 40> &noPaper)
    {
        QByteArray t;
        for (int i = 0; i < 10; ++i)
            t.append(char(i));
        for (uint8_t v : single)
            t.append(char(v));
        for (uint8_t v : noPaper)
            t.append(char(v));
        return t;
    }

    void resetFormats()
    {
        // Two resets in a row must not lose the kept layout, so an empty set of formats does not
        // replace it.
        if (std::any_of(formats.begin(), formats.end(),
                        [](const Format &f) { return !f.positions.empty(); })) {
            keptFormats = formats;
            keptRowLineMarks = rowLineMarks;
        }
        for (auto &f : formats)
            f = Format{};
        rowMarks.fill(0);
        for (auto &r : rowLineMarks)
            r.clear();
        currentFormat = 0;
        rows = kSyncMarks;
    }

    // 19 n, then the text length, then (position, character) pairs until a position of 0.
    using MarkList = std::vector<std::pair<int, char>>;
    void rowLine(uint8_t n)
    {
        // Shared, because the functions of the later steps must all fill the same list.
        auto marks = std::make_shared<MarkList>();
        param([this, n, marks](uint8_t) { rowPair(n, marks); });
    }
    void rowPair(uint8_t n, std::shared_ptr<MarkList> marks)
    {
        // Each pair queues the wait for the next one, so the list has no fixed length. Nothing is
        // stored until the 0 arrives, and an exchange broken off midway leaves the old row line in
        // place.
        param([this, n, marks](uint8_t pos) {
            if (pos == 0) {
                if (n < rowMarks.size()) {
                    rowMarks[n] = int(marks->size());
                    rowLineMarks[n] = *marks;
                }
                return;
            }
            param([this, n, marks, pos](uint8_t ch) {
                // Positions count from 1, offsets from 0: the bytes 3, 'A', 0 store the one mark
                // {2, 'A'}.
                marks->push_back({pos - 1, char(ch)});
                rowPair(n, marks);
            });
        });
    }

    void fieldLine()
    {
        auto vals = std::make_shared<std::array<uint8_t, 5>>();
        for (int i = 0; i < 5; ++i)
            param([vals, i](uint8_t v) { (*vals)[i] = v; });
        // Queued behind the five parameters, so it runs with the array complete.
        call([this, vals] {
            const auto &v = *vals;
            Format &f = formats[currentFormat];
            // Lines append, so their order sets the order of the characters in the raw data. A
            // count of 0 adds no position.
            for (int k = 0; k < v[2]; ++k) {
                FieldPos p;
                // The last byte packs three values. 23 gives type 4 from bits 2 and 3, mark
                // direction 3 from bits 0 and 1, and step direction 1 from bits 4 and 5.
                p.typeBits = v[4] & 12;
                p.row = v[3];
                p.count = v[2];
                p.startRow = v[0];
                p.startChannel = v[1];
                p.markDir = v[4] & 3;
                p.stepDir = (v[4] >> 4) & 3;
                p.index = k;
                f.positions.push_back(p);
            }
        });
    }

    void start()
    {
        sentForCard = 0;
        muted = false;
        if (hopper.empty()) {
            current.reset();
            currentStatus = kNoPaper;
            return;
        }
        current = hopper.front();
        hopper.pop_front();
        ++fed;
        currentStatus = current->status;
        if (feedMs > 0)
            delay(feedMs);
    }

    QByteArray rawOfCurrent() const
    {
        const int f = current ? current->paper - 'A' : -1;
        // A paper letter outside 'A' to 'Z' has no format; the empty one lets the fields pass
        // unchanged.
        return rawOfCurrent(f >= 0 && f < 26 ? formats[f] : Format{});
    }
    QByteArray rawOfCurrent(const Format &format) const
    {
        if (!current)
            return {};
        // The letter comes first, so the character of position k is at k + 1. Raw data given with
        // the card is used as it stands and skips the code-set conversion.
        QByteArray raw(1, current->paper);
        if (current->raw)
            raw += *current->raw;
        else
            raw += encodeFields(format, current->fields);
        return raw;
    }

    void dataRequest()
    {
        auto p = std::make_shared<int>(0);
        param([p](uint8_t v) { *p = v; });
        plain([this, p](uint8_t count) {
            QByteArray raw = rawOfCurrent();
            int from = std::max(0, *p - 1);
            QByteArray data = raw.mid(from, count);
            // A request past the end is filled up: raw "A12" with position 2 and count 5 gives
            // "12...".
            if (data.size() < count)
                data.append(QByteArray(count - data.size(), '.'));
            // The request for the letter alone stays exact, so a count fault strikes the data and
            // not the format.
            bool header = *p == 1 && count == 1;
            if (current && !header && current->countDelta != 0) {
                if (current->countDelta > 0)
                    data.append(QByteArray(current->countDelta, '.'));
                else
                    data.chop(std::min<int>(data.size(), -current->countDelta));
            }
            // The count is sent as requested even when countDelta has changed the data: count 5
            // with a delta of 2 announces 5 and delivers 7 bytes.
            sendEchoed(count);
            chunked(data);
        });
    }

    void storeTimings()
    {
        // The first 100 accepts the command; the result comes after the fourth value, as 80 or
        // another 100. A failed write leaves the old timings.
        sendEchoed(kDone);
        auto vals = std::make_shared<std::array<uint8_t, 4>>();
        for (int i = 0; i < 4; ++i)
            param([vals, i](uint8_t v) { (*vals)[i] = v; });
        call([this, vals] {
            if (writeFails) {
                sendEchoed(kWriteFailed);
                return;
            }
            timings = *vals;
            sendEchoed(kDone);
        });
    }

    // Depends on the card count alone, so repeated reads of one card's grey table and curves agree
    // as long as the layout stays the same.
    uint32_t cardSeed() const { return uint32_t(fed) * 7919u + 13u; }

    void snapshot()
    {
        ++snapshotCount;
        QByteArray s;
        for (int c = 0; c < 40; ++c) {
            // Columns 0..37 are the channels 1..38, 38 the double-sheet circuit, 39 the sync channel.
            int level = c < 38 ? workNoPaper[c + 2] : (c == 38 ? workNoPaper[1] : workNoPaper[0]);
            // Lies between -3 and 3: a hash byte of 20 gives 6 - 3 = 3. The snapshot count in the
            // hash varies it from one snapshot to the next.
            int jitter = hashByte(snapshotCount, c, 5) % 7 - 3;
            s.append(char(std::clamp(level + jitter, 0, 255)));
        }
        sendEchoed(s);
    }

    int greyRows() const { return rows; }

    // Marks the raw character of a position stands for, as indexes into its row line.
    std::vector<int> markedIndexes(const MarkList &marks, const FieldPos &p, char c, int codeSet) const
    {
        std::vector<int> on;
        if (c == '.' || marks.empty())
            return on;
        if (c == '>') {
            for (int i = 0; i < std::min<int>(2, int(marks.size())); ++i)
                on.push_back(i);
            return on;
        }
        if (p.typeBits == 4) {
            // Bit i of the mask stands for mark i: 5 turns on marks 0 and 2, and the loop stops at
            // 3, where nothing is left of the mask. A value of 0 or below marks nothing.
            int mask = omr::codeSetValueOfChar(codeSet, c);
            // A row line may hold more marks than the mask has bits.
            for (int i = 0; mask > 0 && i < int(marks.size()) && (mask >> i) != 0; ++i)
                if ((mask >> i) & 1)
                    on.push_back(i);
            return on;
        }
        // A character that occurs twice in the row line turns on both marks.
        for (int i = 0; i < int(marks.size()); ++i)
            if (marks[i].second == c)
                on.push_back(i);
        return on;
    }

    std::vector<std::array<uint8_t, 38>> grey() const
    {
        const int r = greyRows();
        std::vector<std::array<uint8_t, 38>> t(r);
        // Unmarked places get 0 to 2 and the marks further down 14 to 17, so the limit of 13 in
        // curves separates them.
        for (int row = 0; row < r; ++row)
            for (int ch = 0; ch < 38; ++ch)
                t[row][ch] = uint8_t(hashByte(cardSeed(), row, ch) % 3);
        if (!current)
            return t;
        const int fi = current->paper - 'A';
        if (fi < 0 || fi >= 26)
            return t;
        // Decided per format: a paper letter not yet programmed again after a reset still uses its
        // kept layout, together with the row lines kept at the same time.
        const bool live = !formats[fi].positions.empty();
        const Format &f = live ? formats[fi] : keptFormats[fi];
        const auto &lineMarks = live ? rowLineMarks : keptRowLineMarks;
        const QByteArray raw = rawOfCurrent(f);
        // Direction 0 is one row back, 1 one row on, 2 one channel down, 3 one channel up.
        static constexpr int dRow[4] = {-1, 1, 0, 0}, dCh[4] = {0, 0, -1, 1};
        for (int k = 0; k < int(f.positions.size()) && k + 1 < raw.size(); ++k) {
            const FieldPos &p = f.positions[k];
            const MarkList &marks = lineMarks[std::clamp(p.row, 0, 99)];
            for (int j : markedIndexes(marks, p, raw[k + 1], f.codeSet)) {
                int off = marks[j].first;
                // Rows and channels count from 1. Start row 5 and channel 10, step direction 1
                // with index 2 and mark direction 3 with offset 4 give row 7, channel 14, stored
                // at t[6][13].
                int row = p.startRow + dRow[p.stepDir] * p.index + dRow[p.markDir] * off;
                int ch = p.startChannel + dCh[p.stepDir] * p.index + dCh[p.markDir] * off;
                // A layout may point beyond the card; such marks are left out rather than written
                // outside the table.
                if (row >= 1 && row <= r && ch >= 1 && ch <= 38)
                    t[row - 1][ch - 1] = uint8_t(14 + hashByte(cardSeed(), row, ch) % 4);
            }
        }
        return t;
    }

    void greyTable()
    {
        auto g = grey();
        // The row count goes first; 30 rows then mean 30 * 38 = 1140 bytes, each echoed.
        sendEchoed(uint8_t(g.size()));
        QByteArray t;
        for (const auto &row : g)
            for (uint8_t v : row)
                t.append(char(v));
        sendEchoed(t);
    }

    // Sync marks every 38 samples, 16 long; the channel curve shows a mark where the grey table has one.
    void curves()
    {
        const int a = 60, b = 150, c = 50, d = 170;
        const auto g = grey();
        const int k = int(g.size());
        // 40 samples lead in and 40 lead out, so 30 rows make 1220.
        const int samples = 40 + 38 * k + 40;
        sendEchoed(uint8_t(a));
        sendEchoed(uint8_t(b));
        sendEchoed(uint8_t(c));
        sendEchoed(uint8_t(d));
        sendEchoed(uint8_t(k));
        QByteArray sync(samples, char(200)), chan(samples, char(195));
        const int ch = std::clamp(channel, 1, 38) - 1;
        for (int m = 0; m < k; ++m) {
            // The end is exclusive: m = 1 covers samples 78 to 93 and reports 78 and 94.
            int from = 40 + 38 * m, to = from + 16;
            sendWord(from);
            sendWord(to);
            bool mark = g[m][ch] >= 13;
            for (int x = from; x < to; ++x) {
                sync[x] = char(25 + hashByte(m, x, 1) % 10);
                if (mark)
                    chan[x] = char(40 + hashByte(m, x, 2) % 10);
            }
        }
        // Adds noise to the background after the marks are drawn. Marks are at most 49 and
        // untouched samples 195 or 200, so 150 tells them apart; the cast matters where char is
        // signed.
        for (int x = 0; x < samples; ++x) {
            if (uint8_t(sync[x]) > 150)
                sync[x] = char(195 + hashByte(x, 3, 3) % 10);
            if (uint8_t(chan[x]) > 150)
                chan[x] = char(190 + hashByte(x, 4, 4) % 10);
        }
        sendWord(samples);
        // Each curve is cut into blocks by itself. 1220 samples make 61 full blocks and then an
        // empty one.
        chunked(sync);
        chunked(chan);
    }

    void query(uint8_t q)
    {
        const int rows = greyRows();
        switch (q) {
        case 1:
            sendEchoed(uint8_t(currentStatus));
            return;
        case 3: {
            QByteArray t;
            // 16 values for each row but the last, rising from 100 to 170 and falling back, with
            // up to 4 added. With one row the reply is empty.
            for (int k = 0; k < rows - 1; ++k)
                for (int i = 0; i < 16; ++i)
                    t.append(char(100 + (i < 8 ? i * 10 : (15 - i) * 10) + hashByte(k, i, 6) % 5));
            sendEchoed(t);
            return;
        }
        case 4:
            sendEchoed(1);
            sendWord(180);
            sendWord(150);
            sendWord(120);
            sendWord(90);
            return;
        case 5: {
            sendEchoed(uint8_t(rows));
            QByteArray t;
            for (int r = 0; r < rows + 2; ++r)
                for (int i = 0; i < 20; ++i)
                    t.append(char(hashByte(r, i, 7) % 120));
            sendEchoed(t);
            return;
        }
        case 6: {
            QByteArray t;
            // 648 fixed bytes and 18 for each of rows + 2, which is 1224 at 30 rows.
            for (int i = 0; i < 12 * 3 * 18 + (rows + 2) * 18; ++i)
                t.append(char(hashByte(i, 8, 8) % 64));
            sendEchoed(t);
            return;
        }
        case 7: {
            QByteArray t;
            for (int i = 0; i < (rows + 2) * 12; ++i)
                t.append(char(hashByte(i, 9, 9) % 40));
            sendEchoed(t);
            return;
        }
        case 10:
            for (uint8_t v : timings)
                sendEchoed(v);
            return;
        case 11: {
            if (!current || !current->barcode) {
                // As long as the reply for a card with a barcode: two bytes, four words, one byte.
                sendEchoed(QByteArray(11, '\0'));
                return;
            }
            BarcodeCurve c = renderBarcode(*current->barcode);
            sendEchoed(uint8_t(c.flag));
            sendEchoed(uint8_t(c.direction));
            sendWord(c.P);
            sendWord(c.Q);
            sendWord(c.R);
            sendWord(c.S);
            sendEchoed(uint8_t(c.symbolCount));
            return;
        }
        case 12: {
            // Without a barcode nothing is sent, unlike query 11, which answers with zeros.
            if (!current || !current->barcode)
                return;
            BarcodeCurve c = renderBarcode(*current->barcode);
            // Last sample first, in blocks of 10.
            QByteArray t;
            for (auto it = c.samples.rbegin(); it != c.samples.rend(); ++it)
                t.append(char(*it));
            // Unlike chunked, this leaves no empty block at the end: 20 samples make two blocks,
            // 25 make 10, 10 and 5.
            for (int i = 0; i < t.size(); i += 10)
                block(t.mid(i, 10));
            return;
        }
        case 13:
            sendEchoed(uint8_t(current ? 30 : 0));
            return;
        case 14:
            sendEchoed(uint8_t(current && current->barcode ? 1 : 0));
            return;
        default:
            note(QStringLiteral("unknown query %1").arg(q));
            return;
        }
    }
};

ReaderDevice::ReaderDevice() : d(std::make_unique<Impl>()) {}
ReaderDevice::~ReaderDevice() = default;

void ReaderDevice::receive(const QByteArray &fromHost)
{
    for (char c : fromHost)
        d->hostByte(uint8_t(c));
}
void ReaderDevice::receiveByte(uint8_t b)
{
    d->hostByte(b);
}

QByteArray ReaderDevice::takeOutput()
{
    // Joins the chunks and drops their delays; takeTimedOutput keeps them.
    QByteArray all;
    for (auto &c : d->out)
        all += c.bytes;
    d->out.clear();
    return all;
}

std::vector<OutChunk> ReaderDevice::takeTimedOutput()
{
    std::vector<OutChunk> o;
    o.swap(d->out);
    return o;
}

bool ReaderDevice::hasOutput() const
{
    // True as well for a chunk that holds just a delay and no bytes yet.
    return !d->out.empty();
}

void ReaderDevice::idleTimeout()
{
    if (!d->steps.empty())
        d->note(QStringLiteral("host silent mid-command"));
    // The next byte is read as a command again. The current card and output not yet fetched stay.
    d->steps.clear();
    d->muted = false;
}

void ReaderDevice::loadCard(const Card &card)
{
    d->hopper.push_back(card);
}
void ReaderDevice::loadCards(const std::vector<Card> &cards)
{
    for (const Card &c : cards)
        d->hopper.push_back(c);
}
int ReaderDevice::cardsLeft() const
{
    return int(d->hopper.size());
}
int ReaderDevice::cardsFed() const
{
    return d->fed;
}
void ReaderDevice::setFeedMs(int ms)
{
    d->feedMs = std::max(0, ms);
}

void ReaderDevice::setSerial(const QByteArray &s)
{
    // Cut or padded with spaces to the 8 bytes of the field, so nothing of an older, longer serial
    // stays behind.
    for (int i = 0; i < 8; ++i)
        d->eeprom[208 + i] = uint8_t(i < s.size() ? s[i] : ' ');
}
QByteArray ReaderDevice::serial() const
{
    QByteArray s;
    for (int i = 0; i < 8; ++i)
        s.append(char(d->eeprom[208 + i]));
    return s;
}
void ReaderDevice::setVersion(const QByteArray &v)
{
    for (int i = 0; i < 8; ++i)
        d->eeprom[200 + i] = uint8_t(i < v.size() ? v[i] : ' ');
}
uint8_t ReaderDevice::eeprom(int a) const
{
    // The cast wraps the address into the table: 256 reads entry 0, -1 entry 255.
    return d->eeprom[uint8_t(a)];
}
void ReaderDevice::setEeprom(int a, uint8_t v)
{
    d->eeprom[uint8_t(a)] = v;
}
void ReaderDevice::setEepromSilentAfter(int reads)
{
    // Reads made before this call count too, and a negative number lifts the limit.
    d->eepromSilentAfter = reads;
}
void ReaderDevice::setEepromWriteFails(bool f)
{
    d->writeFails = f;
}
void ReaderDevice::setFeedTimingBytes(std::array<uint8_t, 4> b)
{
    d->timings = b;
}
std::array<uint8_t, 4> ReaderDevice::feedTimingBytes() const
{
    return d->timings;
}
void ReaderDevice::setMeasuredLevels(const std::array<uint8_t, 40> &s, const std::array<uint8_t, 40> &n)
{
    // The host sees these after command 10 or 25 has copied them to the work levels.
    d->measuredSingle = s;
    d->measuredNoPaper = n;
}
void ReaderDevice::setStoredLevels(const std::array<uint8_t, 40> &s, const std::array<uint8_t, 40> &n)
{
    // Changes what command 12 reports; the work levels, and with them snapshots, stay as they are.
    d->storedSingle = s;
    d->storedNoPaper = n;
}
std::array<uint8_t, 40> ReaderDevice::storedSingle() const
{
    return d->storedSingle;
}
std::array<uint8_t, 40> ReaderDevice::storedNoPaper() const
{
    return d->storedNoPaper;
}
void ReaderDevice::setSilent(bool s)
{
    // While this is set host bytes are ignored; queued steps and unfetched output stay as they
    // are.
    d->silent = s;
}
const Format &ReaderDevice::format(int i) const
{
    // An index out of range gets the nearest format. The reference points into the device, so a
    // reset by the host changes what it shows.
    return d->formats[std::clamp(i, 0, 25)];
}
int ReaderDevice::rowMarks(int row) const
{
    return row >= 0 && row < 100 ? d->rowMarks[row] : 0;
}
std::vector<std::array<uint8_t, 38>> ReaderDevice::greyTable() const
{
    return d->grey();
}
int ReaderDevice::sampledChannel() const
{
    return d->channel;
}
QByteArray ReaderDevice::lastRaw() const
{
    // Uses the live formats and not the kept ones: after a reset, digits in the card's fields stay
    // digits until the format is sent again.
    return d->rawOfCurrent();
}
QStringList ReaderDevice::protocolErrors() const
{
    return d->errors;
}

} // namespace sim
