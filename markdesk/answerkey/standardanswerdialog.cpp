/*
 * Lays out the key grid beside three groups of controls and turns each click into one call on the
 * StandardAnswer logic, which holds the state. For parameters and scores, takeFields() first
 * copies the controls into the logic; after the call, sync() writes the controls again from it,
 * including any value the logic changed or refused. The detailed settings run as a modal dialog
 * over their own DetailedScores object. The logic is not opened here, so open() belongs before
 * construction, which ends with a first sync().
 */
#include "answerkey/standardanswerdialog.h"

#include "answerkey/detailedscores.h"
#include "answerkey/detailedscoresdialog.h"
#include "answerkey/standardanswer.h"
#include "dbf/table.h"
#include "ui/caption.h"
#include "ui/prompter.h"
#include "ui/tablemodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#ifdef MARKDESK_SCANNED_IMAGES
#include "reader/sourcechoice.h"
#endif

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace answerkey {

namespace {

QLineEdit *numberField(QWidget *parent, const char *name, const QString &pattern)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The validator belongs to the field and is deleted with it. It only limits typing: an
    // unfinished or empty entry can still be read through text(), so the logic checks the values
    // again.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    e->setMaximumWidth(56);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

QPushButton *StandardAnswerDialog::button(const QString &caption, QChar letter, const char *name)
{
    auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a number
    // field would then press one of them.
    b->setAutoDefault(false);
    return b;
}

StandardAnswerDialog::StandardAnswerDialog(StandardAnswer &logic, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_logic(logic), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("读标准答案"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Set before anything can be clicked, and replaceable afterwards. The inner dialog lives only
    // inside this call, so it is gone before the DetailedScores object it refers to.
    runDetailedScores = [this](DetailedScores &scores) {
        DetailedScoresDialog dialog(scores, m_prompter, this);
        dialog.exec();
    };

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("combo_gswj"));
    m_format->setMinimumContentsLength(14);
    m_count = new QSpinBox(this);
    m_count->setObjectName(QStringLiteral("spi_kgts"));
    m_count->setRange(0, kMaxQuestions);
    m_total = new QDoubleSpinBox(this);
    m_total->setObjectName(QStringLiteral("spi_zfs"));
    m_total->setRange(0, 1000);
    m_total->setSingleStep(5);
    m_total->setDecimals(1);
    QPushButton *saveParameters = button(QStringLiteral("保 存"), u'B', "Command_bc");

    // Question numbers are whole numbers, scores have at most one decimal.
    const QString whole = QStringLiteral("[0-9]{0,3}");
    // Accepts "99.9", ".5" and an unfinished "5.", but neither "100" nor "1.25". Every part is
    // optional, so an empty field passes too.
    const QString score = QStringLiteral("[0-9]{0,2}(\\.[0-9]?)?");
    m_first = numberField(this, "text_from", whole);
    m_last = numberField(this, "text_to", whole);
    m_full = numberField(this, "text_df", score);
    m_partial = numberField(this, "text_bdf", score);
    m_section = new QSpinBox(this);
    m_section->setObjectName(QStringLiteral("spi_bf"));
    m_section->setRange(1, 10);
    QPushButton *saveScores = button(QStringLiteral("保 存"), u'D', "Command_df");
    m_currentTotal = new QLabel(this);
    m_currentTotal->setObjectName(QStringLiteral("label_total"));

    m_same = new QCheckBox(QStringLiteral("AB卷答案相同"), this);
    m_same->setObjectName(QStringLiteral("check_dax"));
    m_manual = new QCheckBox(QStringLiteral("手工输入"), this);
    m_manual->setObjectName(QStringLiteral("check_manual"));
    m_saveTyped = button(QStringLiteral("存盘"), u'C', "Command_cp");
    QPushButton *read = button(QStringLiteral("读 答 案"), u'R', "Command_read");
    QPushButton *quit = button(QStringLiteral("退   出"), u'Q', "Command_exit");
    QPushButton *detailed = button(QStringLiteral("详细分数设置"), u'F', "Command_detail");
    QPushButton *reassign = button(QStringLiteral("重新分配评分库"), u'P', "Command_reassign");

    // The model starts without a table; sync() attaches the logic's key at the end of construction
    // and again after each action.
    m_model = new ui::TableModel(nullptr, keyGridColumns(), this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid_da"));
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultSectionSize(64);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setMinimumWidth(440);
    connect(m_model, &ui::TableModel::editRefused, this, [this](const QString &reason) {
        m_prompter.message(reason, ui::kExclamation, QStringLiteral("提示"));
    });

    auto *parameters = new QGroupBox(QStringLiteral("阅卷参数"), this);
    auto *parameterLayout = new QFormLayout(parameters);
    parameterLayout->addRow(QStringLiteral("格式文件"), m_format);
    parameterLayout->addRow(QStringLiteral("客观题数"), m_count);
    parameterLayout->addRow(QStringLiteral("总分分数"), m_total);
    parameterLayout->addRow(saveParameters);

    auto *scores = new QGroupBox(QStringLiteral("分数设置"), this);
    auto *scoreLayout = new QGridLayout(scores);
    const auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };
    scoreLayout->addWidget(label("从"), 0, 0);
    scoreLayout->addWidget(m_first, 0, 1);
    scoreLayout->addWidget(label("题，到"), 0, 2);
    scoreLayout->addWidget(m_last, 0, 3);
    scoreLayout->addWidget(label("题"), 0, 4);
    scoreLayout->addWidget(label("每题"), 1, 0);
    scoreLayout->addWidget(m_full, 1, 1);
    scoreLayout->addWidget(label("分 漏选"), 1, 2);
    scoreLayout->addWidget(m_partial, 1, 3);
    scoreLayout->addWidget(label("分"), 1, 4);
    scoreLayout->addWidget(label("大题"), 2, 0);
    scoreLayout->addWidget(m_section, 2, 1);
    scoreLayout->addWidget(saveScores, 2, 2, 1, 3);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(label("当前总分"));
    totalRow->addWidget(m_currentTotal, 1);
    scoreLayout->addLayout(totalRow, 3, 0, 1, 5);

    auto *answers = new QGroupBox(QStringLiteral("标准答案"), this);
    auto *answerLayout = new QGridLayout(answers);
    answerLayout->addWidget(m_same, 0, 0);
    answerLayout->addWidget(m_manual, 0, 1);
    answerLayout->addWidget(m_saveTyped, 1, 0);
    answerLayout->addWidget(read, 1, 1);
    answerLayout->addWidget(detailed, 2, 0);
    answerLayout->addWidget(reassign, 2, 1);
#ifdef MARKDESK_SCANNED_IMAGES
    {
        // The key cards may come from scanned images too.
        auto *choice = new QHBoxLayout;
        reader::addSourceChoice(choice, m_logic.readerClient(), this);
        answerLayout->addLayout(choice, 3, 0, 1, 2);
    }
#endif

    auto *side = new QVBoxLayout;
    side->addWidget(parameters);
    side->addWidget(scores);
    side->addWidget(answers);
    side->addStretch();
    side->addWidget(quit, 0, Qt::AlignRight);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(side);

    connect(saveParameters, &QPushButton::clicked, this, [this] {
        takeFields();
        m_logic.saveParameters();
        sync();
    });
    connect(saveScores, &QPushButton::clicked, this, [this] {
        takeFields();
        m_logic.saveScores();
        sync();
    });
    // setChecked() inside sync() also emits toggled. Without the m_syncing test, filling the box
    // from the logic would write the setting again and start another sync() within the first.
    connect(m_same, &QCheckBox::toggled, this, [this](bool on) {
        if (m_syncing)
            return;
        m_logic.sameAnswersChanged(on);
        sync();
    });
    connect(m_manual, &QCheckBox::toggled, this, [this](bool on) {
        if (m_syncing)
            return;
        m_logic.manualInputChanged(on);
        sync();
    });
    connect(m_saveTyped, &QPushButton::clicked, this, [this] {
        m_grid->setFocus(); // an answer still being typed is stored first
        m_logic.saveTypedAnswers();
        sync();
    });
    connect(read, &QPushButton::clicked, this, [this] {
        m_logic.readAnswers();
        sync();
    });
    // No sync() is needed here: a refusal changes nothing on the screen, and openDetailedScores()
    // syncs after its dialog closes.
    connect(detailed, &QPushButton::clicked, this, [this] {
        if (m_logic.detailedSettings())
            openDetailedScores();
    });
    // The result is kept so that the screen is brought up to date whether or not the rebuild
    // succeeded, and before the modal dialog opens over it.
    connect(reassign, &QPushButton::clicked, this, [this] {
        const bool rebuilt = m_logic.reassignScoringTable();
        sync();
        if (rebuilt)
            openDetailedScores();
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);

    resize(1000, 700);
    sync();
}

StandardAnswerDialog::~StandardAnswerDialog()
{
    // The model outlives this body as a child object, and exit() destroys the table it points to.
    // Reversing these two calls would leave it with a dangling pointer in between.
    m_model->setTable(nullptr);
    m_logic.exit();
}

// Called only by the two buttons that save parameters and scores. Other actions leave the logic's
// values as they were, and the sync() that follows puts those back into the fields.
void StandardAnswerDialog::takeFields()
{
    m_logic.formatIndex = m_format->currentIndex();
    m_logic.questionCount = m_count->value();
    m_logic.total = textcodec::Fixed::fromDouble(m_total->value(), 1);
    m_logic.range.first = m_first->text();
    m_logic.range.last = m_last->text();
    m_logic.range.full = m_full->text();
    m_logic.range.partial = m_partial->text();
    m_logic.range.section = m_section->value();
}

// The DetailedScores object lives on the stack for just this call, which works because
// runDetailedScores returns only when its dialog has been closed. If the tables do not open, the
// message is shown and the key grid keeps its place.
void StandardAnswerDialog::openDetailedScores()
{
    DetailedScores scores(m_logic.programDir());
    if (!scores.open()) {
        m_prompter.message(scores.errorString(), ui::kStop, QStringLiteral("错误"));
        return;
    }
    runDetailedScores(scores);
    // Asks for record 1; the sync() below carries the request out, so the order of these two calls
    // matters.
    m_logic.detailedSettingsClosed();
    sync();
}

// Writes everything from the logic to the controls and also takes its two one-time requests, the
// grid record and the focus. Reading them clears them, so a second sync() neither moves the grid
// to that record nor moves the focus again.
void StandardAnswerDialog::sync()
{
    m_syncing = true;
    // Taken before the model is given its table again. Only the row and column numbers are used
    // later, and these stay readable even when the index itself is no longer valid.
    const QModelIndex was = m_grid->currentIndex();
    m_format->clear();
    m_format->addItems(m_logic.formatItems());
    // Has to follow the refill, since clear() drops the selection. An index of -1 leaves the box
    // with no format chosen.
    m_format->setCurrentIndex(m_logic.formatIndex);
    m_count->setValue(m_logic.questionCount);
    m_total->setValue(m_logic.total.toDouble());
    m_first->setText(m_logic.range.first);
    m_last->setText(m_logic.range.last);
    m_full->setText(m_logic.range.full);
    m_partial->setText(m_logic.range.partial);
    m_section->setValue(m_logic.range.section);
    m_currentTotal->setText(m_logic.currentTotal());
    m_same->setChecked(m_logic.sameAnswers);
    m_manual->setChecked(m_logic.manualInput());
    m_saveTyped->setEnabled(m_logic.typedSaveEnabled());

    m_model->setTable(m_logic.key());
    m_model->refresh();
    m_model->setReadOnly(!m_logic.manualInput());
    const int recno = m_logic.takeGridRecord();
    // A requested record wins; otherwise the old row is kept, cut to the last one. Old row 199 in
    // a table of 120 rows becomes 119. With no current cell before, or with an empty table, the
    // result is -1 and the selection is left alone.
    const int row = recno > 0 ? m_model->rowOf(recno) : qMin(was.row(), m_model->rowCount() - 1);
    if (row >= 0) {
        // Column 0 holds the question number, so the cursor is moved at least to column 1, the
        // answer, which is the one column that takes typing.
        m_grid->setCurrentIndex(m_model->index(row, qMax(1, was.column())));
        m_grid->scrollTo(m_grid->currentIndex());
    }
    m_syncing = false;

    // Comes last, so the field already holds its new text when it is selected. After questions 1
    // to 20 are saved, the start reads 21 and the old 20 is marked, ready to be typed over.
    if (m_logic.takeFocus() == StandardAnswer::Focus::LastQuestion) {
        m_last->setFocus();
        m_last->selectAll();
    }
}

} // namespace answerkey
