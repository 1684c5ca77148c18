/*
 * Shows the score table in a grid and passes the buttons and the class choice on to
 * SubjectiveScore, which owns the open table. The grid's model only borrows a pointer to that
 * table. It is therefore set to null before browse or close, both of which free the table, and
 * showTable afterwards hands over the current table and record order. After an import the enabled
 * states are read again, since the table may have become unreadable.
 */
#include "subjective/subjectivescoredialog.h"

#include "subjective/subjectiveimport.h"
#include "subjective/subjectiveimportdialog.h"
#include "subjective/subjectivescore.h"
#include "ui/caption.h"
#include "ui/prompter.h"
#include "ui/gridfit.h"
#include "ui/tablemodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace subjective {

// The position is read before the base class closes the editor. A forward hint is passed on as
// NoHint, because the base class would otherwise move on by its own rule, to the next cell for
// Tab. On the last row the editor just closes.
void ScoreGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex at = currentIndex();
    const bool forward =
        hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::SubmitModelCache;
    QTableView::closeEditor(editor, forward ? QAbstractItemDelegate::NoHint : hint);
    if (forward && at.isValid() && at.row() + 1 < model()->rowCount()) {
        const QModelIndex next = model()->index(at.row() + 1, at.column());
        setCurrentIndex(next);
        edit(next);
    }
}

// logic must have been opened before: its flags and class list are read here, and the class list
// is not read again later. Both references are kept, so logic and prompter must outlive the
// dialog.
SubjectiveScoreDialog::SubjectiveScoreDialog(SubjectiveScore &logic, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_logic(logic), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("手工录入主观分"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_grid = new ScoreGrid(this);
    m_grid->setObjectName(QStringLiteral("grid_cj"));
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    // The model starts without a table; showTable supplies it at the end of the constructor. The
    // position of zgf, column 3, is also written as a number there and in showTable, so the
    // columns cannot be reordered here alone.
    m_model = new ui::TableModel(nullptr,
                                 {{"kh", QStringLiteral("考号"), false},
                                  {"xm", QStringLiteral("姓名"), false},
                                  {"bjdm", QStringLiteral("班级"), false},
                                  {"zgf", QStringLiteral("主观分"), true},
                                  {"kgf", QStringLiteral("客观分"), false},
                                  {"zcj", QStringLiteral("总分"), false}},
                                 this);
    m_grid->setModel(m_model);
    ui::fitColumns(m_grid);
    connect(m_model, &ui::TableModel::editRefused, this, [this](const QString &reason) {
        m_prompter.message(reason, ui::kInformation, QStringLiteral("提示信息"));
    });

    m_byClass = new QCheckBox(QStringLiteral("按班级输入"), this);
    m_byClass->setObjectName(QStringLiteral("check_class"));
    m_classes = new QComboBox(this);
    m_classes->setObjectName(QStringLiteral("combo_class"));
    m_classes->setEnabled(false);
    m_classes->setMinimumWidth(120);
    auto button = [this](const QString &caption, QChar letter, const char *name) {
        auto *b = new QPushButton(letter.isNull() ? caption : ui::accessCaption(caption, letter), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter, which the grid uses to
        // go down the scores, could press one of them.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *save = button(QStringLiteral("保  存"), u'S', "Command_save");
    QPushButton *clear = button(QStringLiteral("清除主观分"), u'C', "Command_clear");
    QPushButton *del = button(QStringLiteral("删除"), u'D', "Command_delete");
    QPushButton *browse = button(QStringLiteral("浏览"), QChar(), "Command_browse");
    QPushButton *quit = button(QStringLiteral("关  闭"), u'Q', "Command_close");
    m_source = new QLineEdit(this);
    m_source->setObjectName(QStringLiteral("text_source"));
    m_source->setReadOnly(true);

    // A table that could not be read leaves only "关  闭".
    const auto bindState = [this, save, clear, del, browse] {
        const bool ready = m_logic.ready();
        save->setEnabled(ready);
        m_byClass->setEnabled(ready);
        browse->setEnabled(m_logic.editable());
        del->setEnabled(m_logic.editable());
        clear->setEnabled(!m_logic.unreadable());
        m_grid->setEnabled(!m_logic.unreadable());
    };
    bindState();
    m_classes->addItems(m_logic.classes());

    auto *top = new QHBoxLayout;
    top->addWidget(m_byClass);
    top->addWidget(m_classes);
    top->addStretch();
    top->addWidget(save);
    top->addWidget(clear);
    top->addWidget(del);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("导入源文件"), this));
    bottom->addWidget(m_source, 1);
    bottom->addWidget(browse);
    bottom->addSpacing(24);
    bottom->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    // Going back to entry 0 does not call chooseClass, which would refuse the empty entry with a
    // message: activated is sent for a pick by the user, not for setCurrentIndex.
    connect(m_byClass, &QCheckBox::toggled, this, [this](bool on) {
        m_classes->setEnabled(on);
        m_logic.setByClass(on);
        if (!on)
            m_classes->setCurrentIndex(0);
        showTable();
    });
    // A refused pick leaves the grid as it was.
    connect(m_classes, &QComboBox::activated, this, [this](int index) {
        if (m_logic.chooseClass(m_classes->itemText(index)))
            showTable();
    });
    // The totals are computed in the table behind the model's back, so the grid has to be
    // refreshed to show them.
    connect(save, &QPushButton::clicked, this, [this] {
        m_logic.save();
        showTable();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_logic.clearScores();
        showTable();
    });
    connect(del, &QPushButton::clicked, this, [this] {
        if (m_logic.deleteRecord(m_model->recnoAt(m_grid->currentIndex().row())))
            showTable();
    });
    connect(browse, &QPushButton::clicked, this, [this, bindState] {
        // browse closes the table, and the model would be left with a pointer to a freed object
        // while the import dialog is open.
        m_model->setTable(nullptr);
        // Called from inside browse, after the source has been loaded. The path is shown already
        // here, so that it can be seen behind the import dialog.
        m_logic.setImportDialog([this](SubjectiveImport &import) {
            m_source->setText(import.sourcePath());
            SubjectiveImportDialog dialog(import, m_prompter, this);
            dialog.exec();
        });
        m_logic.browse();
        // Shown again from the logic, which clears its path when the file type is refused.
        m_source->setText(m_logic.sourcePath());
        showTable();
        bindState();
    });
    // Leaves through accept, which does not pass through reject, so the closing steps are needed
    // here as well.
    connect(quit, &QPushButton::clicked, this, [this] {
        m_model->setTable(nullptr);
        m_logic.close();
        accept();
    });

    resize(900, 680);
    showTable();
    // No row is current on first showing, so showTable had no record to return to; the cursor
    // starts at the first candidate's subjective score.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 3));
}

SubjectiveScoreDialog::~SubjectiveScoreDialog()
{
    // The model is a child object and is deleted only after this body, so it gives up the borrowed
    // table first.
    m_model->setTable(nullptr);
}

void SubjectiveScoreDialog::reject()
{
    // Esc and the window's close box leave through "关  闭" as well, so the totals follow.
    m_model->setTable(nullptr);
    m_logic.close();
    QDialog::reject();
}

void SubjectiveScoreDialog::showTable()
{
    // Columns 0 to 2 lead to the score column 3, while a cursor in column 5 stays there.
    const int column = qMax(3, m_grid->currentIndex().column());
    // The record is noted before table and order are exchanged, because the same row may show
    // another record afterwards. If it is no longer listed, the cursor is not set.
    const int recno = m_model->recnoAt(m_grid->currentIndex().row());
    m_model->setTable(m_logic.table());
    m_model->setOrder(m_logic.order());
    m_model->refresh();
    const int row = m_model->rowOf(recno);
    if (row >= 0)
        m_grid->setCurrentIndex(m_model->index(row, column));
}

} // namespace subjective
