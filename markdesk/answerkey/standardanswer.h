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
    // The reader the key cards are read with.
    reader::ReaderClient &readerClient() const { return m_reader; }
    QStringList formatItems() const { return reader::formatDescriptions(m_formats); }
    int formatIndex = -1;
    int questionCount = 0;  // "客观题数"
    textcodec::Fixed total; // "总分分数"
    // The score-range fields as typed: "从", "到", "每题", "漏选", and the "大题" spinner.
    struct RangeFields {
        QString first, last, full, partial;
        int section = 1;
    } range;
    bool sameAnswers = false; // "AB卷答案相同"
    bool manualInput() const { return m_manual; }
    bool typedSaveEnabled() const { return m_manual; } // "存盘"
    // "当前总分": half the sum of df, as the last action showed it.
    QString currentTotal() const { return m_total; }

    void saveParameters();            // "保 存" (B)
    void saveScores();                // "保 存" (D)
    void sameAnswersChanged(bool on); // written at once
    void manualInputChanged(bool on);
    void saveTypedAnswers(); // "存盘"
    void readAnswers();      // "读 答 案"
    // "详细分数设置" and "重新分配评分库": true when the Detailed Score Settings dialog is to open.
    bool detailedSettings();
    bool reassignScoringTable();
    // The Detailed Score Settings dialog was left: the key grid goes back to its first record.
    void detailedSettingsClosed() { m_gridRecord = 1; }
    void exit();

    // The key as the grid shows it (null before open() and after exit()).
    dbf::Table *key() const { return m_da.get(); }
    QString programDir() const { return m_programDir; }
    // The record the grid is to make current after an action (1 on opening, after the parameters
    // or typed answers were saved and after the detailed settings); 0: the grid stays where it is.
    int takeGridRecord() { return std::exchange(m_gridRecord, 0); }
    Focus takeFocus() { return std::exchange(m_focus, Focus::Unchanged); }

private:
    bool show(const Result &r);
    bool answerTablesExist();
    void showTotal(int decimals);

    QString m_programDir;
    ui::Prompter &m_prompter;
    reader::ReaderClient &m_reader;
    QList<reader::FormatEntry> m_formats;
    std::unique_ptr<dbf::Table> m_da;
    bool m_manual = false;
    QString m_total;
    int m_gridRecord = 0;
    Focus m_focus = Focus::Unchanged;
};

} // namespace answerkey
