/*
 * Turns the first record of the setup table into a typed ExamSetup and counts the distinct
 * sections of an answer key. readExamSetup tests for the file, opens it and tests for a record,
 * leaving at the first failure with a state and message, and only then hands the table to
 * examSetupOf. keySectionCount is independent of that path and works on a key table its caller has
 * open.
 */
#include "data/examsetup.h"

#include "data/tables.h"
#include "dbf/table.h"

#include <QFileInfo>
#include <set>

namespace examdata {

ExamSetup examSetupOf(const dbf::Table &csk)
{
    ExamSetup s;
    if (csk.recordCount() < 1)
        return s;
    auto whole = [&](const char *f) { return int(csk.numberOr0(1, f).rescaled(0).raw); };
    s.formatFile = textcodec::trimmed(csk.text(1, "gswj"));
    s.questionCount = whole("kgts");
    s.examNumberWidth = whole("kws");
    s.total = csk.numberOr0(1, "zfs");
    s.objective = csk.numberOr0(1, "kgfs");
    s.sameAnswers = whole("dax") == 1;
    s.subjectiveOnCard = csk.logical(1, "zgf").value_or(false);
    s.layout = cardLayoutFromCsk(csk);
    return s;
}

ExamSetupRead readExamSetup(const QString &programDir)
{
    // The state starts as Missing, so the branch for an absent file has only the message to set.
    ExamSetupRead read;
    const QString path = dataPath(programDir, QStringLiteral("csk.dbf"));
    if (!QFileInfo::exists(path)) {
        read.error = QStringLiteral("请先做阅卷参数设置");
        return read;
    }
    auto csk = dbf::Table::open(path, &read.reason);
    if (!csk) {
        read.state = ExamSetupRead::State::Unreadable;
        read.error = QStringLiteral("参数表 data/csk.dbf 无法打开：%1").arg(read.reason);
        return read;
    }
    if (csk->recordCount() < 1) {
        read.state = ExamSetupRead::State::NoRecord;
        read.error = QStringLiteral("请做本科目的阅卷参数设置");
        return read;
    }
    read.state = ExamSetupRead::State::Read;
    read.setup = examSetupOf(*csk);
    return read;
}

int keySectionCount(const dbf::Table &da)
{
    const int field = da.fieldIndex("bf");
    std::set<int64_t> sections;
    for (int r = 1; r <= da.recordCount(); ++r) {
        const auto bf = field >= 0 ? da.number(r, field) : std::nullopt;
        // Blank and 0 both end up as 1: records with bf blank, 0, 1, 2 and 2 give the set {1, 2},
        // so the count is 2.
        const int64_t s = bf ? bf->rescaled(0).raw : 0;
        sections.insert(s == 0 ? 1 : s);
    }
    return int(sections.size());
}

} // namespace examdata
