// The Item Analysis dialog's controls, bound to its logic.
#include "items/itemanalysisdialog.h"

#include "items/itemcharts.h"
#include "items/itemtablemodel.h"
#include "items/keyfixdialog.h"
#include "ui/caption.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace items {

// Shows the analysis of a subject's questions and lets the person revise the key. A class choice
// sets the screen object's class index and calls showResults, which fetches the passes into
// m_results and refills the pass box; setPass then fills the summary, table and charts from one of
// them. The table is sorted through a proxy, so a view row has to be mapped to the model's row
// before its question is looked up. New changes and undos both run through showFixPreview, and the
// figures are fetched again after a change is applied.
ChartView::ChartView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chart_stfx"));
    setMinimumSize(480, 220);
    // Without the automatic fill Qt would not paint the palette's white behind the charts before
    // paintEvent runs.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

// The view keeps its own copy, so a later repaint, after a resize for example, needs nothing from
// the dialog. update() only schedules the painting.
void ChartView::setResult(const PaperResult &result)
{
    m_result = result;
    update();
}

void ChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCharts(&p, QRectF(rect()).adjusted(6, 6, -6, -6), m_result);
}

ItemAnalysisDialog::ItemAnalysisDialog(const QString &programDir, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_sink(this), m_screen(programDir, prompter)
{
    m_screen.setSink(m_sink);
    setWindowTitle(QStringLiteral("试题分析"));
    setObjectName(QStringLiteral("form_stfx"));
    // The first analysis runs here, before the widgets exist, because the class list below is
    // filled by open(). A failure leaves m_ready false, which keeps the working buttons disabled
    // and the dialog from being shown.
    m_ready = m_screen.open();

    auto *choices = new QHBoxLayout;
    m_paper = new reports::PaperChoiceBox(programDir, false, this);
    choices->addWidget(m_paper);
    choices->addWidget(new QLabel(QStringLiteral("班级："), this));
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("combo_bj"));
    // Filling an empty box makes its first item current and emits currentIndexChanged. The signal
    // is connected further down so that it cannot reach showResults before the table and charts
    // exist.
    m_class->addItems(m_screen.classChoices());
    choices->addWidget(m_class);
    m_passLabel = new QLabel(QStringLiteral("试卷："), this);
    choices->addWidget(m_passLabel);
    m_pass = new QComboBox(this);
    m_pass->setObjectName(QStringLiteral("combo_sj"));
    choices->addWidget(m_pass);
    choices->addStretch();

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("label_summary"));
    // Its lines are laid out already; wrapping would split a figure from its name.
    m_summary->setWordWrap(false);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_model = new ItemTableModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    // The proxy compares the model's UserRole data, not the displayed text, since as text "10"
    // would sort before "2".
    m_sorted->setSortRole(Qt::UserRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("grid_items"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(ItemTableModel::Question, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectedQuestion and fixKey take the first selected row, so they rely on one row at most
    // being selected.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setToolTip(QStringLiteral("单击列标题排序，双击一道题看它的选项分析"));
    // The index belongs to the proxy, as sorted on screen; showDistractors does the mapping to the
    // model.
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) { showDistractors(index.row()); });

    m_charts = new ChartView(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs_stfx"));
    m_tabs->addTab(m_table, QStringLiteral("试题统计"));
    m_tabs->addTab(m_charts, QStringLiteral("分布图与难度—区分度图"));

    auto *buttons = new QHBoxLayout;
    // Each button is made a child of the dialog and given its object name here; the search for the
    // fix buttons below depends on both. The action is taken by value and handed to connect, so it
    // outlives this local lambda.
    auto add = [&](const QString &caption, QChar letter, const char *name, auto action) {
        auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
        b->setObjectName(QLatin1String(name));
        // Only the exit button stays enabled when there is nothing to analyse.
        b->setEnabled(m_ready || QLatin1String(name) == QLatin1String("Command_tc"));
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
    };
    add(QStringLiteral("预览"), QLatin1Char('Y'), "Command_yl", [this] { m_screen.preview(); });
    add(QStringLiteral("打印"), QLatin1Char('P'), "Command_dy", [this] { m_screen.print(); });
    add(QStringLiteral("存为PDF"), QLatin1Char('F'), "Command_pdf", [this] { m_screen.savePdf(); });
    add(QStringLiteral("导出EXCEL"), QLatin1Char('E'), "Command_xls", [this] { m_screen.exportSheet(); });
    buttons->addSpacing(16);
    add(QStringLiteral("改答案"), QLatin1Char('G'), "Command_gda", [this] { fixKey(FixKind::Change); });
    add(QStringLiteral("同时接受"), QLatin1Char('J'), "Command_tsjs", [this] { fixKey(FixKind::Accept); });
    add(QStringLiteral("作废"), QLatin1Char('Z'), "Command_zf", [this] { fixKey(FixKind::Void); });
    add(QStringLiteral("撤销修改"), QLatin1Char('U'), "Command_cx", [this] { undoFix(); });
    // This must follow the add calls above: findChild returns null for a button not yet created,
    // and updateFixButtons uses the pointers unchecked.
    for (const char *name : {"Command_gda", "Command_tsjs", "Command_zf"})
        m_fixButtons << findChild<QPushButton *>(QLatin1String(name));
    buttons->addStretch();
    // The chosen paper is stored before the dialog closes. Closing the window by other means does
    // not pass through here.
    add(QStringLiteral("退出"), QLatin1Char('Q'), "Command_tc", [this] {
        m_screen.exit();
        accept();
    });

    connect(m_paper, &reports::PaperChoiceBox::paperChanged, this, [this](int position) { m_screen.setPaper(position); });
    connect(m_class, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_screen.setClassIndex(i);
        showResults();
    });
    connect(m_pass, &QComboBox::currentIndexChanged, this, [this](int i) { setPass(i); });

    // The selection model exists only once setModel has been called, so this has to come after it.
    // Setting another model later would need a new connection.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateFixButtons(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(m_summary);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    resize(900, 640);
    // Filled last, since showResults and setPass touch the pass box, summary, table, charts and
    // fix buttons.
    if (m_ready)
        showResults();
}

void ItemAnalysisDialog::showResults()
{
    // The screen recomputes only if the class has changed or a key change was tried since the last
    // analysis; otherwise its stored passes come back at once.
    m_results = m_screen.results();
    // clear() and the first addItem both change the current index and would call setPass on a
    // half-filled box. The block lasts to the end of the method, hence the direct call of
    // setPass(0).
    const QSignalBlocker block(m_pass);
    m_pass->clear();
    for (const PaperResult &r : std::as_const(m_results))
        m_pass->addItem(r.paper == "AB" ? QStringLiteral("A、B卷") : QStringLiteral("%1卷").arg(QString::fromLatin1(r.paper)));
    // With a single pass there is nothing to choose, so box and label disappear.
    m_pass->setVisible(m_results.size() > 1);
    m_passLabel->setVisible(m_results.size() > 1);
    setPass(0);
}

void ItemAnalysisDialog::setPass(int index)
{
    // An emptied combo box reports -1, and there may be no results at all; the window then keeps
    // what it shows.
    if (index < 0 || index >= m_results.size())
        return;
    // A call from code may name another pass than the box does. The box is brought into line with
    // its signal blocked, or it would call this method again.
    if (m_pass->currentIndex() != index) {
        const QSignalBlocker block(m_pass);
        m_pass->setCurrentIndex(index);
    }
    const PaperResult &r = m_results[index];
    int flagged = 0;
    for (const ItemResult &item : r.items)
        flagged += item.flagged;
    QStringList lines = paperFigures(r, m_screen.blankCards());
    lines << QStringLiteral("需要注意的题 %1 道（底色标出）").arg(flagged);
    if (r.candidates < kStableCandidates)
        lines << QStringLiteral("注意：考生不足%1人，统计数字不稳定，仅供参考。").arg(kStableCandidates);
    m_summary->setText(lines.join(QLatin1Char('\n')));
    m_model->setResult(r);
    m_table->resizeColumnsToContents();
    m_charts->setResult(r);
    // The fix buttons are set again from whatever selection the new rows leave.
    updateFixButtons();
}

int ItemAnalysisDialog::selectedQuestion() const
{
    const QModelIndexList rows = m_table->selectionModel() ? m_table->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty())
        return 0;
    // Sorting by difficulty may put the model's row 17 in view row 0, so the view row is no use
    // for a lookup until it is mapped.
    const ItemResult *item = m_model->item(m_sorted->mapToSource(rows.first()).row());
    return item ? item->question : 0;
}

void ItemAnalysisDialog::updateFixButtons()
{
    for (QPushButton *b : std::as_const(m_fixButtons))
        b->setEnabled(m_ready && selectedQuestion() > 0);
}

void ItemAnalysisDialog::fixKey(FixKind kind)
{
    const int question = selectedQuestion();
    if (question == 0)
        return;
    // keyOf shows the reason itself where it has one, so an absent key just ends the action.
    const std::optional<QuestionKey> key = m_screen.keyOf(question);
    if (!key)
        return;
    // Collects the question's option letters in their stored order, "ABCD" for four options, for
    // the choice dialog.
    QByteArray options;
    if (const ItemResult *item = m_model->item(m_sorted->mapToSource(m_table->selectionModel()->selectedRows().first()).row()))
        for (const OptionRow &o : item->options)
            options += o.letter;
    KeyFixChoiceDialog choice(kind, question, *key, options, this);
    if (choice.exec() != QDialog::Accepted)
        return;
    showFixPreview(choice.fix());
}

// An undo is built as a KeyFix of its own kind that names the record to reverse, so it takes the
// same preview and apply path as a new change. An empty list needs no message here, as undoable()
// has already given one.
void ItemAnalysisDialog::undoFix()
{
    const QList<FixRecord> undoable = m_screen.undoable();
    if (undoable.isEmpty())
        return;
    UndoChoiceDialog choice(undoable, this);
    if (choice.exec() != QDialog::Accepted || choice.chosen() == 0)
        return;
    KeyFix fix;
    fix.kind = FixKind::Undo;
    fix.undoOf = choice.chosen();
    showFixPreview(fix);
}

QDialog *ItemAnalysisDialog::showFixPreview(const KeyFix &fix)
{
    FixPreview preview;
    if (!m_screen.previewFix(fix, &preview))
        return nullptr;
    auto *dialog = new FixPreviewDialog(preview, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is opened without blocking and this method returns while it is still up, so the
    // lambda holds its own copy of the fix. applyFix discards the cached analysis, which makes
    // showResults read the revised scores.
    connect(dialog, &QDialog::accepted, this, [this, fix] {
        if (m_screen.applyFix(fix))
            showResults();
    });
    dialog->open();
    return dialog;
}

QDialog *ItemAnalysisDialog::showDistractors(int viewRow)
{
    const ItemResult *item = m_model->item(m_sorted->mapToSource(m_sorted->index(viewRow, 0)).row());
    if (!item)
        return nullptr;
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QDialog &box = *dialog;
    box.setObjectName(QStringLiteral("form_xxfx"));
    box.setWindowTitle(QStringLiteral("第%1题选项分析").arg(item->question));
    auto *layout = new QVBoxLayout(&box);
    // The first arg fills %1 with the number; the six strings then fill %2 to %7 in one pass, so
    // text already inserted is not searched for markers. The flags come last on their own line,
    // which is empty for an unflagged question.
    auto *head = new QLabel(QStringLiteral("第%1题  答案 %2  难度p %3  区分度D %4（%5）  点双列r %6\n%7")
                                .arg(item->question)
                                .arg(QString::fromLatin1(item->key), figure(item->p), figure(item->d), bandOf(item->d),
                                     figure(item->rpb), flagText(*item)),
                            &box);
    head->setWordWrap(true);
    layout->addWidget(head);
    auto *view = new QTableView(&box);
    view->setObjectName(QStringLiteral("grid_xxfx"));
    auto *model = new DistractorModel(*item, view);
    view->setModel(model);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->resizeColumnsToContents();
    layout->addWidget(view);
    layout->addWidget(new QLabel(QStringLiteral("高分组、低分组：总分最高、最低的各%1人；★为答案；干扰项的点双列相关为正时底色标出。")
                                     .arg(m_model->result().groupSize),
                                 &box));
    auto *close = new QDialogButtonBox(&box);
    close->addButton(ui::accessCaption(QStringLiteral("关闭"), QLatin1Char('C')), QDialogButtonBox::RejectRole);
    connect(close, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(close);
    box.resize(560, 330);
    // open() returns at once, so the caller gets a pointer that is valid only until the person
    // closes the dialog.
    box.open();
    return dialog;
}

// The constructor already runs the analysis and reports a failure, so a dialog that is not ready
// is dropped without appearing. Otherwise exec() holds the caller until it closes.
void openItemAnalysis(const QString &programDir, ui::Prompter &prompter, QWidget *parent)
{
    ItemAnalysisDialog dialog(programDir, prompter, parent);
    if (dialog.ready())
        dialog.exec();
}

} // namespace items
