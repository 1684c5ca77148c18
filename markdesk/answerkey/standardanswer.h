// The Standard Answer screen ("读标准答案"): the exam parameters, score ranges, the key grid over
// data/da.dbf, typed answers and key cards. One method per button or box; the values of the
// screen's fields live here so that a test can set them as a person types them.
#pragma once

#include "answerkey/answerkey.h"
#include "reader/formats.h"
#include "ui/tablemodel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace answerkey {

// The grid's columns over da, in order.
QList<ui::GridColumn> keyGridColumns();

class StandardAnswer {
public:
    enum class Focus { Unchanged, LastQuestion };

    StandardAnswer(QString programDir, ui::Prompter &prompter, reader::ReaderClient &reader);
    ~StandardAnswer();

    // Creates csk (one blank record), da and daf when missing and fills the fields from csk;
    // false after showing why the tables cannot be opened.
    bool open();

    // The drop-down of formats ("格式文件"): the descriptions in list order.
    QStringList formatItems() const { return reader::formatDescriptions(m_formats); }
    int formatIndex = -1;
    int questionCount = 0;       // "客观题数"
    textcodec::Fixed total;      // "总分分数"
    ScoreRange range{0, 0, {}, {}, 1};
    bool sameAnswers = false;    // "AB卷答案相同"
    bool manualInput() const { return m_manual; }
    bool typedSaveEnabled() const { return m_manual; } // "存盘"
    // "当前总分": half the sum of df, two decimals.
    QString currentTotal() const;

    void saveParameters();            // "保 存" (B)
    void saveScores();                // "保 存" (D)
    void sameAnswersChanged(bool on); // written at once
    void manualInputChanged(bool on);
    void saveTypedAnswers();          // "存盘"
    void readAnswers();               // "读 答 案"
    // "详细分数设置" and "重新分配评分库": true when the Detailed Score Settings dialog is to open.
    bool detailedSettings();
    bool reassignScoringTable();
    void exit();

    // The key as the grid shows it (null before open() and after exit()).
    dbf::Table *key() const { return m_da.get(); }
    // The grid's current record after an action (1 after typed answers were saved).
    int gridRecord() const { return m_gridRecord; }
    Focus takeFocus() { return std::exchange(m_focus, Focus::Unchanged); }

private:
    bool show(const Result &r);
    bool answerTablesExist();

    QString m_programDir;
    ui::Prompter &m_prompter;
    reader::ReaderClient &m_reader;
    QList<reader::FormatEntry> m_formats;
    std::unique_ptr<dbf::Table> m_da;
    bool m_manual = false;
    int m_gridRecord = 1;
    Focus m_focus = Focus::Unchanged;
};

} // namespace answerkey
