// Taking the card data string apart.
#include "data/carddata.h"

#include "dbf/table.h"
#include "textcodec/textcodec.h"

namespace examdata {

// With kws = 9 the exam number takes positions 1 to 9, the subject mark 10 and the score 11 to 13.
// prefixWidth() is then 9 + 3 + 1 = 13, so the answers start at 14.
CardLayout CardLayout::standard(int kws, int kgts)
{
    CardLayout l;
    l.khq = 1;
    l.kws = kws;
    l.kmf = true;
    l.kmq = kws + 1;
    l.zgff = true;
    l.zgfq = kws + 2;
    l.zws = 3;
    l.kgts = kgts;
    return l;
}

CardLayout cardLayoutFromCsk(const dbf::Table &csk)
{
    CardLayout l;
    if (csk.recordCount() < 1)
        return l;
    auto num = [&](const char *f) { return int(csk.numberOr0(1, f).rescaled(0).raw); };
    auto flag = [&](const char *f) { return csk.logical(1, f).value_or(false); };
    l.khq = num("khq");
    // Positions count from 1, so a blank or zero start is read as the first position.
    if (l.khq < 1)
        l.khq = 1;
    l.kws = num("kws");
    l.kmf = flag("kmf");
    l.kmq = num("kmq");
    l.zgff = flag("zgff");
    l.zgfq = num("zgfq");
    l.zws = num("zws");
    l.kgts = num("kgts");
    return l;
}

// Cuts a field at a position counted from 1. A shortfall only ever clears *complete, so one flag
// can be passed through all the fields. Five characters cut from 4 with width 3 give the last two
// and clear the flag; a width of 0 gives nothing and leaves it alone.
static QByteArray slice(const QByteArray &data, int from, int width, bool *complete)
{
    if (width <= 0)
        return {};
    const qsizetype start = from - 1;
    if (start < 0 || start + width > data.size())
        *complete = false;
    if (start < 0 || start >= data.size())
        return {};
    return data.mid(start, width);
}

CardData parseCardData(QByteArrayView reply, const CardLayout &layout)
{
    CardData c;
    const QByteArray line = textcodec::trimmed(reply);
    if (line.isEmpty())
        return c;
    c.paper = line[0];
    c.paperA = c.paper == 'A';
    c.fieldData = line.mid(1);
    c.complete = true;
    c.examNumber = slice(c.fieldData, layout.khq, layout.kws, &c.complete);
    if (layout.kmf) {
        const QByteArray m = slice(c.fieldData, layout.kmq, 1, &c.complete);
        c.subjectMark = m.isEmpty() ? '\0' : m[0];
    }
    if (layout.zgff)
        c.subjectiveScore = slice(c.fieldData, layout.zgfq, layout.zws, &c.complete).left(3);
    c.answers = slice(c.fieldData, layout.prefixWidth() + 1, layout.kgts, &c.complete);
    // Padding gives each question a code, so a short line reads as unmarked answers, while
    // complete still tells that it was short.
    if (c.answers.size() < layout.kgts)
        c.answers = c.answers.leftJustified(layout.kgts, '.');
    return c;
}

QByteArray cjAnswers(char paper, QByteArrayView answers)
{
    QByteArray out(1, paper);
    out += textcodec::toGbk(QStringLiteral("卷"));
    out += ' ';
    out.append(answers.data(), answers.size());
    return out;
}

char cjAnswerCode(QByteArrayView cjDa, int question)
{
    // The paper letter, two GBK bytes and the blank fill indexes 0 to 3, so question 1 is at index
    // 4.
    const qsizetype i = 3 + question; // byte 4 + j, counted from 1
    if (question < 1 || i >= cjDa.size())
        return '.';
    return cjDa[i];
}

} // namespace examdata
