// Scoring looks a card's answers up by position: record j (paper A) or N + j (paper B).
#include "data/scorelookup.h"

#include "data/answercodes.h"
#include "data/tables.h"
#include "dbf/table.h"

namespace examdata {

textcodec::Fixed questionScore(const dbf::Table &da, const dbf::Table &daf, int questionCount,
                               char paper, int question, char code)
{
    const textcodec::Fixed zero = textcodec::Fixed::fromInt(0, 1);
    if (question < 1 || question > questionCount)
        return zero;
    // With 50 questions, question 3 is record 3 for paper A and record 53 for paper B.
    const int record = keyRecord(question, paper == 'A', questionCount);
    if (record > daf.recordCount())
        return zero;
    const QByteArray sm = da.text(record, "sm");
    // A blank sm is passed on as a space, because at(0) needs at least one character.
    const QByteArray field = dafField(code, sm.isEmpty() ? ' ' : sm.at(0));
    if (field.isEmpty())
        return zero;
    const int index = daf.fieldIndex(field);
    if (index < 0)
        return zero;
    const auto value = daf.number(record, index);
    return value ? value->rescaled(1) : zero;
}

ScoreLookup::ScoreLookup(const dbf::Table &da, const dbf::Table &daf)
    : m_questions(da.recordCount() / 2)
{
    // One row of 128 codes per key record: with 50 questions there are 12800 entries, and code 'A'
    // (65) of record 53 lies at 52 * 128 + 65 = 6721. tenths() uses the same formula, so both must
    // change together.
    m_table.fill(0, qsizetype(2) * m_questions * 128);
    for (int paper = 0; paper < 2; ++paper) {
        const char p = paper == 0 ? 'A' : 'B';
        for (int j = 1; j <= m_questions; ++j) {
            const int record = keyRecord(j, paper == 0, m_questions);
            // Only the printable ASCII codes are looked up; the others keep the 0 from the fill.
            for (int c = 32; c < 127; ++c)
                m_table[qsizetype(record - 1) * 128 + c] =
                    questionScore(da, daf, m_questions, p, j, char(c)).raw;
        }
    }
}

} // namespace examdata
