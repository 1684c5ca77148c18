// The Correct Rate dialog's three answer-list buttons bound to the lists.
#include "reports/correctrates/answerlistactions.h"

namespace reports {

AnswerListActions answerListActions(AnswerLists &lists)
{
    AnswerListActions a;
    a.comparison = [&lists](CorrectRateScreen &s, QWidget *w) { lists.comparison(s, w); };
    a.wrongPupils = [&lists](CorrectRateScreen &s, QWidget *w) { lists.wrongPupils(s, w); };
    a.wrongByOption = [&lists](CorrectRateScreen &s, QWidget *w) { lists.wrongByOption(s, w); };
    return a;
}

} // namespace reports
