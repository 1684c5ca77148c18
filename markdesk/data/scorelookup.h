// The score a card earns for one question, looked up in the detailed scores daf.
#pragma once

#include "textcodec/textcodec.h"

#include <QList>
#include <cstdint>

namespace dbf {
class Table;
}

namespace examdata {

// The look-up of one question: for paper 'A' the daf record of question j is j, for any other
// paper questionCount + j, and the same record of da gives the question's sm; the answer code
// and sm name the field (dafField). A code that scores nothing (">", anything that is no answer
// code), a record or field the tables lack and a blank value all give 0. At one decimal.
textcodec::Fixed questionScore(const dbf::Table &da, const dbf::Table &daf, int questionCount,
                               char paper, int question, char code);

// The same look-up for every question, paper and code, taken once from the tables, for scoring
// many cards: score() is then an array access.
class ScoreLookup {
public:
    // questionCount = half the records of da.
    ScoreLookup(const dbf::Table &da, const dbf::Table &daf);

    int questionCount() const { return m_questions; }
    // The score in tenths.
    int64_t tenths(bool paperA, int question, char code) const
    {
        if (question < 1 || question > m_questions)
            return 0;
        const auto c = static_cast<unsigned char>(code);
        if (c >= 128)
            return 0;
        const int record = paperA ? question : m_questions + question;
        return m_table[qsizetype(record - 1) * 128 + c];
    }
    textcodec::Fixed score(char paper, int question, char code) const
    {
        return textcodec::Fixed::fromRaw(tenths(paper == 'A', question, code), 1);
    }

private:
    int m_questions = 0;
    QList<int64_t> m_table; // 128 codes per key record
};

} // namespace examdata
