// The Correct Rate dialog's three answer-list buttons bound to the lists.
#pragma once

#include "reports/correctrates/answerlists.h"
#include "reports/correctrates/correctratedialog.h"

namespace reports {

// lists must outlive the dialog.
AnswerListActions answerListActions(AnswerLists &lists);

} // namespace reports
