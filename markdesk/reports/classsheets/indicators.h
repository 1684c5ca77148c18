// The Comprehensive Indicators dialog's rules ("单科综合指标打印设置" over llsb): the paper with
// its page size, the layout for the paper and "详细打印", the preview of the class indicator
// table, and the paper kept as the default on "取消".
#pragma once

#include "reports/shared/paperchoice.h"
#include "reports/shared/prepared.h"
#include "reports/shared/printparts.h"

#include <QString>

class QWidget;

namespace ui {
class Prompter;
}

namespace reports {

// "{b5,a4,a3,b4,lx}dkzhzb", with "bj" appended for the detailed print; empty when paperCode is.
QString indicatorsLayout(const QByteArray &paperCode, bool detailed);

class IndicatorsPrint {
public:
    // prepared.table is llsb; run receives the report (report::PrintSink on the Qt side).
    IndicatorsPrint(Prepared prepared, ui::Prompter &prompter, RunReport run = {});

    PaperChoice &paper() { return m_paper; }
    const PaperChoice &paper() const { return m_paper; }
    const Prepared &prepared() const { return m_prepared; }

    QString title;        // the title field, xxbj on opening
    int copies = 1;       // "打印份数：" 1..999
    bool detailed = true; // "详细打印"

    QString layoutName() const { return indicatorsLayout(m_paper.code(), detailed); }

    // "确定": refuses without a paper; else previews the table once per copy.
    bool confirm();
    // "取消": stores the paper as the default (the dialog then closes). Esc does not call this.
    bool cancel();

private:
    Prepared m_prepared;
    ui::Prompter &m_prompter;
    RunReport m_run;
    PaperChoice m_paper;
};

} // namespace reports
