// The Subjective Score screen's logic ("手工录入主观分"): the score table data/cj.dbf edited in
// exam-number order, by class or whole, with its totals kept at objective plus subjective score.
#pragma once

#include "dbf/table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace ui {
class Prompter;
}

namespace subjective {

class SubjectiveImport;

class SubjectiveScore {
public:
    SubjectiveScore(QString programDir, ui::Prompter &prompter);
    ~SubjectiveScore();

    // Opening: the parameters checked, cj created and filled from the name library when needed,
    // the class list filled. False when the screen is not ready ("浏览" and "删除" disabled).
    bool open();
    bool ready() const { return m_ready; }
    // "浏览" and "删除" work only once the parameters were found.
    bool editable() const { return m_editable; }
    // A table the screen reads could not be read (said once): only "关  闭" is of use.
    bool unreadable() const { return m_unreadable; }

    dbf::Table *table() const { return m_cj.get(); }
    // The records shown, in exam-number order.
    const QList<int> &order() const { return m_order; }
    // The class list: an empty entry, then the class codes ascending.
    const QStringList &classes() const { return m_classes; }

    // "按班级输入": off shows every record again.
    void setByClass(bool on);
    bool byClass() const { return m_byClass; }
    // A pick in the class list; the empty entry is refused while input by class is on.
    bool chooseClass(const QString &code);
    QString chosenClass() const { return m_class; }

    // "保  存": zcj = kgf + zgf on every record, whatever class is shown.
    bool save();
    // "清除主观分": zgf 0 and zcj = kgf on the records shown.
    bool clearScores();
    // "删除": the record after the question (style 292).
    bool deleteRecord(int recno);

    // "浏览": the path checks, then the import dialog (run by openDialog) over the score table.
    using ImportDialog = std::function<void(SubjectiveImport &)>;
    void setImportDialog(ImportDialog open) { m_openImport = std::move(open); }
    void browse();
    QString sourcePath() const { return m_sourcePath; }

    // "关  闭": the totals (when ready), then records without an exam number removed.
    void close();

    QString scorePath() const;

private:
    void showAll();
    bool reopen();
    void error(const QString &text);
    void unreadable(const QString &text);

    QString m_programDir;
    ui::Prompter &m_prompter;
    std::unique_ptr<dbf::Table> m_cj;
    QList<int> m_order;
    QStringList m_classes;
    bool m_ready = false;
    bool m_editable = false;
    bool m_unreadable = false;
    bool m_byClass = false;
    QString m_class;
    QString m_sourcePath;
    ImportDialog m_openImport;
};

} // namespace subjective
