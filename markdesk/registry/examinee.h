// The Examinee screen's logic ("考生信息手工录入及维护"): the name library data/xmk.dbf edited
// in place, searched, checked for repeated exam numbers, given class codes by exam-number ranges,
// exported and printed, and the start of the name import.
#pragma once

#include "dbf/table.h"
#include "report/sink.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace ui {
class Prompter;
}

namespace registry {

class NameImport;

class Examinee {
public:
    enum class SearchMode { None, ExamNumber, Name };

    Examinee(QString programDir, ui::Prompter &prompter);
    ~Examinee();

    // Opening: the library opened (created when missing) with its blank records removed.
    bool open();
    // The library could not be read (said once): only "退出" is of use until it is mended.
    bool unreadable() const { return m_unreadable; }

    // The library the grid shows (null before open or when it could not be opened), the order
    // of its rows (empty: record order) and the current record (0: none).
    dbf::Table *table() const { return m_xmk.get(); }
    const QList<int> &order() const { return m_order; }
    int current() const { return m_current; }
    void setCurrent(int recno) { m_current = recno; }

    // "添加记录" and the grid moving down past its last row: a blank record at the end, in
    // record order. Its record number (0 on failure).
    int addRecord();
    // The grid moving down past its last row: a blank record below it, in the grid's order.
    int appendBelow();
    // "删除记录": the current record after the question (style 33).
    bool deleteRecord();

    // "按考号查询" / "按姓名查询": the mode and the label text that goes with it.
    void searchByExamNumber() { m_mode = SearchMode::ExamNumber; }
    void searchByName() { m_mode = SearchMode::Name; }
    SearchMode searchMode() const { return m_mode; }
    QString searchLabel() const;
    // "查找": the first record in the mode's order whose value begins with text.
    bool find(const QString &text);

    // "保存": class code C given to the exam numbers from F to T (or beginning with the only
    // bound given). The number of records changed, -1 when refused.
    int assignClass(const QString &from, const QString &to, const QString &classCode);

    // "重号查询": true when a repeated exam number was found (its second record is current).
    bool duplicateCheck();

    // "打印": paper 0..3 of B5, A4, A3, B4. The export data/学生姓名库.xls and the preview of the
    // paper's lxmk layout over the sorted selection; a selection an Excel 2.0 sheet cannot hold is
    // previewed without the export (told). False when refused or failed (told). The library is
    // opened again: the Table that table() gave before is gone.
    bool print(bool partial, const QString &from, const QString &to, int paper);
    // Where the print goes: the Qt side's report::PrintSink (the preview), or a test's sink.
    // Without a sink the print is refused with a message.
    void setSink(report::Sink &sink) { m_sink = &sink; }

    // "浏览": the name import. openDialog runs the Name Import dialog over the loaded import.
    using ImportDialog = std::function<void(NameImport &)>;
    void setImportDialog(ImportDialog open) { m_openImport = std::move(open); }
    // The source shown in the screen's read-only field.
    QString sourcePath() const { return m_sourcePath; }
    void browse();
    // The converter's time limit (ms).
    void setConversionTimeout(int ms) { m_conversionTimeoutMs = ms; }

    QString libraryPath() const;

private:
    bool reopen(bool removeBlank);
    void message(const QString &text);

    QString m_programDir;
    ui::Prompter &m_prompter;
    std::unique_ptr<dbf::Table> m_xmk;
    QList<int> m_order;
    int m_current = 0;
    bool m_unreadable = false;
    SearchMode m_mode = SearchMode::None;
    report::Sink *m_sink = nullptr;
    ImportDialog m_openImport;
    QString m_sourcePath;
    int m_conversionTimeoutMs = 180000;
};

// The paper captions of the screen's drop-down (B5, A4, A3, B4) and their layouts.
QStringList examineePapers();
QString nameListLayout(int paper);

} // namespace registry
