// The Format List screen ("格式列表维护"): the available formats gsk/ygsk.dbf and the format list
// gsk/gsk.dbf, with their add, edit, delete and copy buttons. Deleting an entry never deletes
// its format file.
#pragma once

#include <QString>
#include <memory>

namespace dbf {
class Table;
}
namespace ui {
class Prompter;
}

namespace formats {

// gsdm of every entry rewritten as its record number with two digits ("01", "02", ...).
bool renumberFormatList(dbf::Table &gsk);
// A record number as a format code: two digits with a leading zero.
QByteArray formatCode(int recno);

class FormatList {
public:
    FormatList(QString programDir, ui::Prompter &prompter);
    ~FormatList();

    // Opens both tables when the screen opens; false after showing why.
    bool open();
    dbf::Table *available() const { return m_available.get(); }
    dbf::Table *list() const { return m_list.get(); }
    // Both grids start read-only; the edit and add buttons switch theirs to editable.
    bool availableEditable() const { return m_availableEditable; }
    bool listEditable() const { return m_listEditable; }

    // The buttons. recno is the grid's current record (0 when it has none); a button that adds
    // a record returns its number (the grid's new current record), 0 when nothing was added.
    int addAvailable();
    void editAvailable();
    bool deleteAvailable(int recno);
    int copyToList(int availableRecno);
    int addEntry();
    void editList();
    bool deleteEntry(int recno);
    // "退出": closes both tables.
    void exit();

private:
    bool fail(const dbf::Table &t);

    QString m_programDir;
    ui::Prompter &m_prompter;
    std::unique_ptr<dbf::Table> m_available;
    std::unique_ptr<dbf::Table> m_list;
    bool m_availableEditable = false;
    bool m_listEditable = false;
};

} // namespace formats
