// The Format Dictionary screen ("格式文件"): edits the command lines of one format file and
// registers a new answer-card format in gsk/gsk.dbf. The grid edits the open file in place, so
// typed lines are stored at once; saving removes blank lines and registers the format.
#pragma once

#include "reader/formats.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace dbf {
class Table;
}
namespace ui {
class Prompter;
}

namespace formats {

class FormatDictionary {
public:
    enum class Kind { AnswerCard, NonAnswerCard };
    // Where the screen wants the focus after an action.
    enum class Focus { Unchanged, FileName, Grid };

    FormatDictionary(QString programDir, ui::Prompter &prompter);
    ~FormatDictionary();

    // The state the screen opens in: answer card, nothing chosen.
    void open();

    // The option pair.
    void chooseAnswerCard();
    void chooseNonAnswerCard();
    // The drop-down: an index into items(); the last item is "新增答题卡".
    void chooseFormat(int index);
    // Leaving the file-name field with the text it holds.
    void fileNameLeft(const QString &text);
    // The description field as typed (only while it is editable).
    void setDescription(const QString &text) { m_description = text; }
    void browse();
    // A click on record recno of the grid: when the current record was the last, a free line is
    // appended first.
    void gridClicked(int recno);
    void insertRow();
    void deleteRow();
    void save();
    // "打印答题卡": a PDF of the blank card of each paper the open format defines, on A4, for a
    // school without pre-printed cards to print on plain paper and scan back.
    void printCards();
    // "确  定" and closing the screen: every table is closed.
    void close();

    Kind kind() const { return m_kind; }
    QStringList items() const;
    int chosen() const { return m_chosen; } // -1: nothing chosen
    bool dropDownEnabled() const { return m_kind == Kind::AnswerCard; }
    QString fileName() const { return m_fileName; }
    QString description() const { return m_description; }
    bool fileNameEditable() const { return m_fileNameEditable; }
    bool descriptionEditable() const { return m_descriptionEditable; }
    bool browseEnabled() const { return m_kind == Kind::NonAnswerCard; }
    // A non-answer card's save only confirms what the grid stored; it is offered once a file is open.
    bool saveEnabled() const { return m_kind == Kind::NonAnswerCard ? m_file != nullptr : m_saveEnabled; }
    // The open format file shown in the grid (null when none) and its current record.
    dbf::Table *file() const { return m_file.get(); }
    int current() const { return m_current; }
    void setCurrent(int recno) { m_current = recno; }
    // Read and reset by the screen after each action.
    Focus takeFocus();

    static QString newAnswerCardItem() { return QStringLiteral("新增答题卡"); }
    static QString chooseFileFirstMessage() { return QStringLiteral("请先选择格式文件"); }

private:
    void loadList();
    void closeFile();
    // Creates the file when missing, opens it, gives an empty one a blank line, shows record 1.
    bool openFile(const QString &path, bool create);
    // Validation of an answer card's name: a plain file name that fits csk.gswj.
    bool acceptableName(const QString &name);
    bool failed(const QString &why);
    bool hasFileName() const { return !m_fileName.trimmed().isEmpty() && m_file; }

    QString m_programDir;
    ui::Prompter &m_prompter;
    QList<reader::FormatEntry> m_entries;
    Kind m_kind = Kind::AnswerCard;
    int m_chosen = -1;
    QString m_fileName;
    QString m_description;
    bool m_fileNameEditable = false;
    bool m_descriptionEditable = false;
    bool m_saveEnabled = false;
    std::unique_ptr<dbf::Table> m_file;
    int m_current = 0;
    Focus m_focus = Focus::Unchanged;
};

} // namespace formats
