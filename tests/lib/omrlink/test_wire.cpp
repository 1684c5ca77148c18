// Exact wire transcripts of the command layer against a scripted reader: every byte the host
// sends, echoes and block acknowledgements included, written out by hand so that they do not
// depend on the simulator's reading of the protocol.
#include "omrlink/omrtables.h"
#include "omrlink/omrtool.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using omr::Link;
using omr::MemoryPort;
using omr::OmrTool;

namespace {

// One expected host byte and what the reader sends once it has seen it.
struct Step {
    int host;
    QByteArray reply;
};

QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray out;
    for (int x : v)
        out.append(char(x));
    return out;
}

// Answers the probe, then any byte with one byte (to program tables) until a script is armed;
// from then on each host byte must be the script's next one.
struct ScriptedReader {
    std::vector<Step> script;
    size_t next = 0;
    bool armed = false;
    QString mismatch;
    MemoryPort *port = nullptr;
    Link link;
    OmrTool tool;

    ScriptedReader()
        : link([this](int) {
              auto p = std::make_unique<MemoryPort>();
              port = p.get();
              p->onWrite = [this](MemoryPort &pp, const QByteArray &b) {
                  for (char c : b)
                      onByte(pp, static_cast<unsigned char>(c));
              };
              return p;
          }),
          tool(link)
    {
        link.setBudgetUnitMicros(2);
        EXPECT_TRUE(link.OpenPort(1));
    }

    void onByte(MemoryPort &p, int c)
    {
        if (!armed) {
            p.deliver(QByteArray(1, c == 0x55 ? char(0xAA) : char(1)));
            return;
        }
        if (next >= script.size()) {
            if (mismatch.isEmpty())
                mismatch = QStringLiteral("extra host byte %1 after the script").arg(c);
            return;
        }
        if (!mismatch.isEmpty())
            return;
        if (script[next].host != c) {
            mismatch =
                QStringLiteral("host byte %1 is %2, expected %3").arg(next).arg(c).arg(script[next].host);
            return;
        }
        p.deliver(script[next++].reply);
    }

    void arm(std::vector<Step> s)
    {
        script = std::move(s);
        next = 0;
        armed = true;
        mismatch.clear();
    }

    void expectDone() const
    {
        EXPECT_TRUE(mismatch.isEmpty()) << mismatch.toStdString();
        EXPECT_EQ(next, script.size()) << "script stopped at step " << next;
    }
};

// Code 128-C curve with exact widths, 6 samples a module, as the host keeps it (doubled).
struct Curve {
    std::vector<int> samples;
    int x0 = 0, x1 = 0;
};

Curve renderCode(const QByteArray &digits, int pad)
{
    const int spm = 6, quiet = 10;
    std::vector<int> widths;
    for (int v : omr::code128CSymbols(digits.constData(), int(digits.size())))
        for (auto w : omr::code128Widths(v))
            widths.push_back(w);
    Curve c;
    c.samples.assign(size_t(quiet * spm), 220);
    for (size_t e = 0; e < widths.size(); ++e)
        c.samples.insert(c.samples.end(), size_t(widths[e] * spm), e % 2 == 0 ? 30 : 220);
    c.x0 = quiet * spm + spm; // middle of the start symbol's 2-module first bar
    c.x1 = int(c.samples.size()) - spm - 1;
    c.samples.insert(c.samples.end(), size_t(quiet * spm + pad), 220);
    return c;
}

// Transcript of DecodeBarcode: queries 13, 14, 11 (header) and 12 (samples, last first, halved,
// blocks of 10 each acknowledged, then the rest, also when that is empty).
std::vector<Step> barcodeScript(const std::vector<int> &raw, int p, int r, int s, int symbols, int direction)
{
    const int ready = 7;
    const int q = p + int(raw.size()) - 1;
    auto query = [&](std::vector<Step> &out, int number, const QByteArray &answer) {
        out.push_back({33, bytes({ready})});
        out.push_back({ready, {}});
        out.push_back({number, answer});
    };
    std::vector<Step> out;
    query(out, 13, bytes({30}));
    out.push_back({30, {}});
    query(out, 14, bytes({1}));
    out.push_back({1, {}});
    const int header[] = {1,       direction, p & 255, p >> 8, q & 255, q >> 8,
                          r & 255, r >> 8,    s & 255, s >> 8, symbols};
    query(out, 11, bytes({header[0]}));
    for (size_t i = 0; i + 1 < std::size(header); ++i)
        out.push_back({header[i], bytes({header[i + 1]})});
    out.push_back({symbols, {}});
    QByteArray wire;
    for (auto it = raw.rbegin(); it != raw.rend(); ++it)
        wire.append(char(*it / 2));
    std::vector<QByteArray> blocks;
    for (int at = 0; at <= int(wire.size()); at += 10)
        blocks.push_back(wire.mid(at, 10));
    query(out, 12, blocks[0]);
    for (size_t b = 1; b < blocks.size(); ++b)
        out.push_back({0, blocks[b]});
    out.push_back({0, {}});
    return out;
}

} // namespace

TEST(Wire, FormatBeginAndStatusQuery)
{
    struct Case {
        int status;
        QByteArray reply;
    };
    for (const Case &c : {Case{100, "OK"}, Case{3, "03"}, Case{16, "16"}, Case{73, "73"}}) {
        SCOPED_TRACE(c.status);
        ScriptedReader r;
        // "B": the command, the reader's byte, its echo.
        r.arm({{16, bytes({0x42})}, {0x42, {}}});
        EXPECT_EQ(r.tool.CompileFormatLine("B"), 0);
        r.expectDone();
        // Start, then the query prefix with its ready byte echoed, query 1 and the echoed status.
        r.arm({{24, {}}, {33, bytes({5})}, {5, {}}, {1, bytes({c.status})}, {c.status, {}}});
        EXPECT_EQ(r.tool.SendCommandLine("/ "), 0);
        QByteArray reply = "xx";
        r.tool.GetReply(reply);
        EXPECT_EQ(reply, c.reply);
        r.expectDone();
    }
}

TEST(Wire, CardDataRequests)
{
    ScriptedReader r;
    for (const char *line : {"T A 1 2", "+ 1 *", "F 1 2 U S 1 40 D"})
        ASSERT_EQ(r.tool.CompileFormatLine(line), 0) << line;

    // Header: 34, parameter 1 (answered, not echoed), plain 1; count echoed; one block of 1
    // acknowledged. Data: 34, parameter 1, plain 42; count 41 echoed; blocks 20, 20, 1. The data
    // repeat the letter, then the 40 positions.
    const QByteArray data = QByteArray("AB.D") + QByteArray(36, 'x') + "Z";
    r.arm({{34, {}},
           {1, bytes({9})},
           {1, bytes({1})},
           {1, "A"},
           {0, {}},
           {34, {}},
           {1, bytes({9})},
           {42, bytes({41})},
           {41, data.left(20)},
           {0, data.mid(20, 20)},
           {0, data.mid(40)},
           {0, {}}});
    r.tool.SendCommandLine("001" + QByteArray(41, ' ') + "/");
    r.expectDone();
    QByteArray reply;
    r.tool.GetReply(reply);
    EXPECT_EQ(reply, QByteArray(data).replace('.', '*'));

    // A count that is a multiple of 20 still ends with an empty block and its acknowledgement.
    r.arm({{34, {}},
           {1, bytes({9})},
           {1, bytes({1})},
           {1, "A"},
           {0, {}},
           {34, {}},
           {1, bytes({9})},
           {40, bytes({40})},
           {40, data.left(20)},
           {0, data.mid(20, 20)},
           {0, {}},
           {0, {}}});
    r.tool.SendCommandLine("001" + QByteArray(40, ' '));
    r.expectDone();
}

TEST(Wire, BarcodeCurveTransfer)
{
    struct Case {
        const char *digits;
        bool mirrored;
        int pad; // samples after the code: 530 samples end with an empty block
    };
    for (const Case &c : {Case{"123456", false, 2}, Case{"123456", true, 5}, Case{"90817263", false, 0}}) {
        SCOPED_TRACE(std::string(c.digits) + (c.mirrored ? " mirrored" : ""));
        const Curve curve = renderCode(c.digits, c.pad);
        std::vector<int> raw = curve.samples;
        const int p = 300, last = int(raw.size()) - 1, q = p + last;
        int r = q - curve.x1, s = q - curve.x0;
        if (c.mirrored) {
            // The reader scanned the other way: the start symbol lies at the end of its curve.
            std::reverse(raw.begin(), raw.end());
            r = p + curve.x0;
            s = p + curve.x1;
        }
        const int symbols = int(std::strlen(c.digits)) / 2 + 1;
        ScriptedReader reader;
        reader.arm(barcodeScript(raw, p, r, s, symbols, c.mirrored ? 2 : 1));
        EXPECT_EQ(reader.tool.DecodeBarcode(), QByteArray("OK"));
        EXPECT_EQ(reader.tool.BarcodeDigits(), QByteArray(c.digits));
        reader.expectDone();
    }
}
