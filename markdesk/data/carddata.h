// The card data string: the reader's line for one card, taken apart by the exam parameters.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace dbf {
class Table;
}

namespace examdata {

// Where the fields lie in the card data (positions count from 1 after the paper type).
struct CardLayout {
    int khq = 1; // start of the exam number
    int kws = 0; // exam-number width
    bool kmf = false;
    int kmq = 0; // subject-mark position
    bool zgff = false;
    int zgfq = 0; // start of the subjective score
    int zws = 0;
    int kgts = 0; // number of objective questions

    // W: the answers start at W + 1. Counted from the flags, never from kmq.
    int prefixWidth() const { return kws + (zgff ? zws : 0) + (kmf ? 1 : 0); }
    // The layout that saving the exam parameters always produces for a given width and count.
    static CardLayout standard(int kws, int kgts);
};

// The layout held in csk's first record (a missing record gives the empty layout).
CardLayout cardLayoutFromCsk(const dbf::Table &csk);

struct CardData {
    char paper = '\0';          // the format letter the card was read with
    bool paperA = false;        // "A" is paper A, any other letter paper B
    QByteArray fieldData;       // everything after the paper type
    QByteArray examNumber;      // kws characters from khq
    char subjectMark = '\0';    // when kmf
    QByteArray subjectiveScore; // zws characters from zgfq (at most 3), when zgff
    QByteArray answers;         // kgts codes from W + 1, "." where the line ran short
    bool complete = false;      // the line held every position the layout names
};

// Takes apart a reply line; the blanks around it are removed first. An empty line gives
// paper '\0' and complete false.
CardData parseCardData(QByteArrayView reply, const CardLayout &layout);

// The cj.da value of a card: the paper type, "卷" (GBK) and a blank, then the answer codes;
// question j's code is then byte 4 + j.
QByteArray cjAnswers(char paper, QByteArrayView answers);
// The code of question j (from 1) in a cj.da value; '.' past its end.
char cjAnswerCode(QByteArrayView cjDa, int question);

} // namespace examdata
