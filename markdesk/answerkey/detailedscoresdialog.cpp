/*
 * Shows the table held by the caller's DetailedScores in an editable grid, with one quit button
 * below it. Edits go from the view through the table model into that table, and a refused edit
 * comes back as a signal and is shown through the prompter. The logic object and the prompter are
 * held by reference, so both must outlive the dialog; its destructor detaches the model and then
 * calls exit() on the logic.
 */
#include "answerkey/detailedscoresdialog.h"

#include "answerkey/detailedscores.h"
#include "ui/caption.h"
#include "ui/prompter.h"
#include "ui/gridfit.h"
#include "ui/tablemodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace answerkey {

DetailedScoresDialog::DetailedScoresDialog(DetailedScores &logic, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("详细分数设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_model = new ui::TableModel(m_logic.table(), detailedScoreColumns(), this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_daf"));
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->verticalHeader()->hide();
    // 44 narrow columns: a score is at most four characters wide.
    m_grid->horizontalHeader()->setDefaultSectionSize(46);
    m_grid->setColumnWidth(1, 70);
    ui::fitColumns(m_grid);
    if (m_model->rowCount() > 0)
        m_grid->setCurrentIndex(m_model->index(0, 2));
    connect(m_model, &ui::TableModel::editRefused, this, [&prompter](const QString &reason) {
        prompter.message(reason, ui::kExclamation, QStringLiteral("提示"));
    });

    auto *quit = new QPushButton(ui::accessCaption(QStringLiteral("退 出"), u'Q'), this);
    quit->setObjectName(QStringLiteral("Command_exit"));
    quit->setAutoDefault(false);
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(1000, 640);
}

DetailedScoresDialog::~DetailedScoresDialog()
{
    // The model is a child object, deleted only in the base class destructor after this body has
    // run, so it has to drop its table pointer before exit() is called.
    m_model->setTable(nullptr);
    m_logic.exit();
}

} // namespace answerkey
