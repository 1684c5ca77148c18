// The Comprehensive Indicators print over the indicator table the score report prepared.
#include "reports/classsheets/indicators.h"

#include "report/dbfrows.h"
#include "ui/prompter.h"

#include <algorithm>

namespace reports {

// With paper "a4" the result is "a4dkzhzbbj" for the detailed print and "a4dkzhzb" for the plain
// one.
QString indicatorsLayout(const QByteArray &paperCode, bool detailed)
{
    if (paperCode.isEmpty())
        return {};
    return QString::fromLatin1(paperCode) + (detailed ? QStringLiteral("dkzhzbbj") : QStringLiteral("dkzhzb"));
}

// m_paper reads the folder from m_prepared, not from the parameter, which has been moved from by
// then. This relies on m_prepared being declared before m_paper.
IndicatorsPrint::IndicatorsPrint(Prepared prepared, ui::Prompter &prompter, RunReport run)
    : m_prepared(std::move(prepared)), m_prompter(prompter), m_run(std::move(run)),
      m_paper(m_prepared.programDir)
{
    title = m_prepared.values.value(QStringLiteral("xxbj")).toString();
}

bool IndicatorsPrint::confirm()
{
    if (!m_paper.check(m_prompter))
        return false;
    QString why;
    const auto table = dbf::Table::open(m_prepared.table, &why);
    if (!table) {
        m_prompter.message(why, ui::kStop, QStringLiteral("错误"));
        return false;
    }
    // The edited title goes into a copy, so the prepared values stay as they were for another
    // confirm().
    report::Values values = m_prepared.values;
    values.insert(QStringLiteral("xxbj"), title);
    const report::DbfRows rows(*table);
    // Copies set from outside the dialog are brought into range here: 0 becomes 1 and 1200 becomes
    // 999.
    return reportSucceeded(
        m_run(layoutName(), rows, values, report::Target::Preview, std::clamp(copies, 1, 999)),
        m_prompter);
}

bool IndicatorsPrint::cancel()
{
    return m_paper.store(m_prompter);
}

} // namespace reports
