// Deck file parser.
#include "simulator/deck.h"

#include <QBuffer>
#include <QFile>
#include <QList>
#include <cstring>

namespace sim {

namespace {

bool toInt(const QByteArray &s, int lo, int hi, int &v)
{
    bool ok = false;
    v = s.toInt(&ok);
    return ok && v >= lo && v <= hi;
}

bool toDouble(const QByteArray &s, double lo, double hi, double &v)
{
    bool ok = false;
    v = s.toDouble(&ok);
    return ok && v >= lo && v <= hi;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

bool allDigits(const QByteArray &s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.isEmpty();
}

// A reader answers at most 1001 field positions and the letter; longer data is a mistake.
constexpr int kMaxCardChars = 1002;

// "{n:W}" becomes the card number n zero-padded to W digits; "{n}" the number as it is.
// A width beyond what a card can hold leaves *why set and gives an empty text.
QByteArray substitute(QByteArray s, int n, QString &why)
{
    for (;;) {
        int at = s.indexOf("{n");
        if (at < 0)
            return s;
        int end = s.indexOf('}', at);
        if (end < 0)
            return s;
        QByteArray pattern = s.mid(at + 2, end - at - 2);
        int width = 0;
        if (pattern.startsWith(':')) {
            bool ok = false;
            width = pattern.mid(1).toInt(&ok);
            if (!ok || width < 0 || width > kMaxCardChars) {
                why = QStringLiteral("{n:W} takes a width from 0 to %1").arg(kMaxCardChars);
                return {};
            }
        }
        QByteArray num = QByteArray::number(n);
        if (num.size() < width)
            num = QByteArray(width - num.size(), '0') + num;
        else if (width > 0 && num.size() > width)
            num = num.right(width);
        s.replace(at, end - at + 1, num);
    }
}

// Puts a card in the deck unless it, or the deck with it, is larger than a reader can hold.
bool addCard(Deck &deck, const Card &card, qint64 &deckChars, const DeckLimits &limits, QString &why)
{
    const qint64 chars = card.fields.size() + (card.raw ? card.raw->size() : 0) +
                         (card.barcode ? card.barcode->digits.size() : 0);
    if (card.fields.size() > kMaxCardChars || (card.raw && card.raw->size() > kMaxCardChars) ||
        (card.barcode && card.barcode->digits.size() > kMaxCardChars)) {
        why = QStringLiteral("a card holds at most %1 characters").arg(kMaxCardChars);
        return false;
    }
    if (deckChars + chars > limits.maxDeckChars) {
        why = QStringLiteral("the deck would hold more than %1 of card data")
                  .arg(sizeText(limits.maxDeckChars));
        return false;
    }
    if (qint64(deck.cards.size()) >= limits.maxCards) {
        why = QStringLiteral("the deck would hold more than %1 cards").arg(limits.maxCards);
        return false;
    }
    deckChars += chars;
    deck.cards.push_back(card);
    return true;
}

struct Defaults {
    double blur = PrintedBarcode{}.blur;
    double noise = PrintedBarcode{}.noise;
};

bool parseCard(const QList<QByteArray> &tok, const Defaults &defs, uint32_t seed, Card &card, QString &why)
{
    const QByteArray &paper = tok[0];
    if (paper.size() != 1 || paper[0] < 'A' || paper[0] > 'Z') {
        why = QStringLiteral("paper letter must be one of A to Z: \"%1\"").arg(QString::fromLatin1(paper));
        return false;
    }
    card.paper = paper[0];
    if (tok.size() < 2) {
        why = QStringLiteral("card without field data (write - for none)");
        return false;
    }
    if (tok[1] != "-")
        card.fields = tok[1];
    for (int i = 2; i < tok.size(); ++i) {
        const QByteArray &t = tok[i];
        int eq = t.indexOf('=');
        QByteArray key = eq < 0 ? t : t.left(eq);
        QByteArray val = eq < 0 ? QByteArray() : t.mid(eq + 1);
        int n = 0;
        double x = 0;
        auto bar = [&]() -> PrintedBarcode & {
            if (!card.barcode) {
                card.barcode = PrintedBarcode{};
                card.barcode->blur = defs.blur;
                card.barcode->noise = defs.noise;
                card.barcode->seed = seed;
            }
            return *card.barcode;
        };
        if (key == "double" && eq < 0) {
            card.status = 3;
        } else if (key == "jam" && eq < 0) {
            card.status = 7;
        } else if (key == "status") {
            if (!toInt(val, 0, 255, n)) {
                why = QStringLiteral("status must be 0 to 255");
                return false;
            }
            card.status = n;
        } else if (key == "silence") {
            if (!toInt(val, 0, 1000000, n)) {
                why = QStringLiteral("silence needs a byte count");
                return false;
            }
            card.silenceAfter = n;
        } else if (key == "count") {
            bool ok = false;
            n = val.toInt(&ok);
            if (!ok || n == 0 || n < -255 || n > 255) {
                why = QStringLiteral("count needs a non-zero difference such as +2 or -1");
                return false;
            }
            card.countDelta = n;
        } else if (key == "raw") {
            if (val.isEmpty()) {
                why = QStringLiteral("raw needs characters");
                return false;
            }
            card.raw = val;
        } else if (key == "barcode") {
            if (!allDigits(val) || val.size() % 2 != 0 || val.size() > 60) {
                why = QStringLiteral("barcode needs an even number of digits (at most 60)");
                return false;
            }
            bar().digits = val;
        } else if (key == "dir") {
            if (!toInt(val, 1, 2, n)) {
                why = QStringLiteral("dir must be 1 or 2");
                return false;
            }
            bar().direction = n;
        } else if (key == "blur") {
            if (!toDouble(val, 0, 3, x)) {
                why = QStringLiteral("blur must be 0 to 3 modules");
                return false;
            }
            bar().blur = x;
        } else if (key == "noise") {
            if (!toDouble(val, 0, 100, x)) {
                why = QStringLiteral("noise must be 0 to 100");
                return false;
            }
            bar().noise = x;
        } else if (key == "gain") {
            if (!toDouble(val, -0.5, 0.5, x)) {
                why = QStringLiteral("gain must be -0.5 to 0.5 modules");
                return false;
            }
            bar().gain = x;
        } else if (key == "warp") {
            if (!toDouble(val, 0, 0.2, x)) {
                why = QStringLiteral("warp must be 0 to 0.2");
                return false;
            }
            bar().warp = x;
        } else if (key == "badcheck" && eq < 0) {
            bar().badCheck = true;
        } else {
            why = QStringLiteral("unknown card option \"%1\"").arg(QString::fromLatin1(t));
            return false;
        }
    }
    if (card.barcode && card.barcode->digits.isEmpty()) {
        why = QStringLiteral("barcode options without barcode=digits");
        return false;
    }
    return true;
}

// One line after another, with what the lines before set.
struct Parser {
    Deck &deck;
    const DeckLimits &limits;
    Defaults defs;
    qint64 deckChars = 0;

    // False with why set when the line is refused.
    bool line(QByteArray line, QString &why);
};

bool Parser::line(QByteArray line, QString &why)
{
    int hash = line.indexOf('#');
    if (hash >= 0)
        line.truncate(hash);
    line = line.simplified();
    if (line.isEmpty())
        return true;
    QList<QByteArray> tok = line.split(' ');
    const QByteArray key = tok[0];
    int n = 0;
    double x = 0;
    auto args = [&](int k) {
        if (tok.size() != k + 1) {
            why = QStringLiteral("%1 takes %2 value(s)").arg(QString::fromLatin1(key)).arg(k);
            return false;
        }
        return true;
    };
    bool ok = true;
    if (key == "serial") {
        ok = args(1) && tok[1].size() == 8;
        if (ok)
            deck.serial = tok[1];
        else if (why.isEmpty())
            why = QStringLiteral("serial must be 8 characters");
    } else if (key == "version") {
        ok = args(1) && tok[1].size() <= 8;
        if (ok)
            deck.version = tok[1];
        else if (why.isEmpty())
            why = QStringLiteral("version is at most 8 characters");
    } else if (key == "feed-ms") {
        ok = args(1) && toInt(tok[1], 0, 60000, n);
        if (ok)
            deck.feedMs = n;
        else if (why.isEmpty())
            why = QStringLiteral("feed-ms must be 0 to 60000");
    } else if (key == "timing-bytes") {
        std::array<uint8_t, 4> b{};
        ok = args(4);
        for (int i = 0; ok && i < 4; ++i) {
            ok = toInt(tok[i + 1], 0, 255, n);
            b[i] = uint8_t(n);
        }
        if (ok)
            deck.timingBytes = b;
        else if (why.isEmpty())
            why = QStringLiteral("timing-bytes takes four bytes 0 to 255");
    } else if (key == "stored-levels" || key == "measured-levels") {
        int a = 0, b = 0;
        ok = args(2) && toInt(tok[1], 0, 255, a) && toInt(tok[2], 0, 255, b);
        if (ok)
            (key == "stored-levels" ? deck.storedLevels : deck.measuredLevels) = std::make_pair(a, b);
        else if (why.isEmpty())
            why = QStringLiteral("levels take two values 0 to 255");
    } else if (key == "eeprom-silent-after") {
        ok = args(1) && toInt(tok[1], 0, 255, n);
        if (ok)
            deck.eepromSilentAfter = n;
        else if (why.isEmpty())
            why = QStringLiteral("eeprom-silent-after takes a read count");
    } else if (key == "eeprom-write-fails") {
        ok = args(0);
        deck.eepromWriteFails = ok;
    } else if (key == "barcode-blur") {
        ok = args(1) && toDouble(tok[1], 0, 3, x);
        if (ok)
            defs.blur = x;
        else if (why.isEmpty())
            why = QStringLiteral("barcode-blur must be 0 to 3");
    } else if (key == "barcode-noise") {
        ok = args(1) && toDouble(tok[1], 0, 100, x);
        if (ok)
            defs.noise = x;
        else if (why.isEmpty())
            why = QStringLiteral("barcode-noise must be 0 to 100");
    } else if (key == "repeat") {
        ok = tok.size() >= 3 && toInt(tok[1], 1, 100000, n);
        if (!ok) {
            why = QStringLiteral("repeat needs a count and a card");
        } else {
            QList<QByteArray> rest = tok.mid(2);
            for (int i = 1; ok && i <= n; ++i) {
                QList<QByteArray> t;
                for (const QByteArray &r : rest) {
                    t << substitute(r, i, why);
                    ok = ok && why.isEmpty();
                }
                Card card;
                ok = ok && parseCard(t, defs, uint32_t(deck.cards.size() + 1), card, why);
                // The first card tells what all of them will need.
                if (ok && i == 1 && deckChars + qint64(n) * card.fields.size() > limits.maxDeckChars) {
                    why = QStringLiteral("the deck would hold more than %1 of card data")
                              .arg(sizeText(limits.maxDeckChars));
                    ok = false;
                }
                if (ok && i == 1 && qint64(deck.cards.size()) + n > limits.maxCards) {
                    why = QStringLiteral("the deck would hold more than %1 cards").arg(limits.maxCards);
                    ok = false;
                }
                ok = ok && addCard(deck, card, deckChars, limits, why);
            }
        }
    } else if (key.size() == 1) {
        Card card;
        ok = parseCard(tok, defs, uint32_t(deck.cards.size() + 1), card, why) &&
             addCard(deck, card, deckChars, limits, why);
    } else {
        ok = false;
        why = QStringLiteral("unknown line \"%1\"").arg(QString::fromLatin1(key));
    }
    return ok;
}

} // namespace

bool readDeck(QIODevice &in, Deck &deck, QString *error, const DeckLimits &limits)
{
    deck = Deck{};
    Parser parser{deck, limits, {}, 0};
    qint64 lineNumber = 1;
    qint64 total = 0;
    QByteArray pending; // the line read in part
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
        deck = Deck{};
        return false;
    };
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0)
            return refuse(QStringLiteral("cannot be read: %1").arg(in.errorString()));
        const bool end = got == 0;
        const char *p = chunk.constData();
        const char *stop = p + got;
        while (p < stop) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(stop - p)));
            const char *lineEnd = nl ? nl : stop;
            if (pending.size() + (lineEnd - p) > limits.maxLineBytes)
                return refuse(QStringLiteral("a line is longer than %1").arg(sizeText(limits.maxLineBytes)));
            total += (nl ? nl + 1 : stop) - p;
            if (total > limits.maxDeckBytes)
                return refuse(
                    QStringLiteral("the deck is larger than %1").arg(sizeText(limits.maxDeckBytes)));
            pending.append(p, lineEnd - p);
            if (!nl)
                break;
            QString why;
            if (!parser.line(pending, why))
                return refuse(why);
            pending.clear();
            ++lineNumber;
            p = nl + 1;
        }
        if (end)
            break;
    }
    QString why;
    if (!pending.isEmpty() && !parser.line(pending, why))
        return refuse(why);
    return true;
}

bool parseDeck(const QByteArray &text, Deck &deck, QString *error, const DeckLimits &limits)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return readDeck(buffer, deck, error, limits);
}

bool loadDeck(const QString &path, Deck &deck, QString *error, const DeckLimits &limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    // A file known to be too large is refused before a byte of it is read.
    if (f.size() > limits.maxDeckBytes) {
        if (error)
            *error =
                QStringLiteral("%1: the deck is larger than %2").arg(path, sizeText(limits.maxDeckBytes));
        return false;
    }
    QString why;
    if (!readDeck(f, deck, &why, limits)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    return true;
}

void applyDeck(const Deck &deck, ReaderDevice &device)
{
    device.loadCards(deck.cards);
    if (deck.serial)
        device.setSerial(*deck.serial);
    if (deck.version)
        device.setVersion(*deck.version);
    if (deck.feedMs)
        device.setFeedMs(*deck.feedMs);
    if (deck.timingBytes)
        device.setFeedTimingBytes(*deck.timingBytes);
    auto fill = [](int v) {
        std::array<uint8_t, 40> a;
        a.fill(uint8_t(v));
        return a;
    };
    if (deck.storedLevels)
        device.setStoredLevels(fill(deck.storedLevels->first), fill(deck.storedLevels->second));
    if (deck.measuredLevels)
        device.setMeasuredLevels(fill(deck.measuredLevels->first), fill(deck.measuredLevels->second));
    device.setEepromSilentAfter(deck.eepromSilentAfter);
    device.setEepromWriteFails(deck.eepromWriteFails);
}

} // namespace sim
