// The Item Analysis dialog's controls, bound to its logic.
#include "reports/itemanalysisdialog.h"

#include "data/tables.h"
#include "ui/caption.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

// Builds the window and forwards each control to m_screen, which holds the state and does the
// work. The screen is opened first, because the class list is filled from it and its result
// decides which buttons are enabled. A class change goes to the screen and then redraws the
// summary, which makes the screen analyse again.
ItemAnalysisDialog::ItemAnalysisDialog(const QString &programDir, ui::Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_screen(programDir, prompter)
{
    setWindowTitle(QStringLiteral("试题分析"));
    setObjectName(QStringLiteral("form_stfx"));
    m_ready = m_screen.open();

    auto *form = new QFormLayout;
    m_paper = new PaperChoiceBox(programDir, false, this);
    form->addRow(m_paper);
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("combo_bj"));
    m_class->addItems(m_screen.classChoices());
    form->addRow(QStringLiteral("班级："), m_class);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("label_summary"));
    m_summary->setWordWrap(true);
    m_summary->setMinimumWidth(420);

    auto *buttons = new QGridLayout;
    auto add = [&](const QString &caption, QChar letter, const char *name, int row, int col, auto action) {
        auto *b = new QPushButton(ui::accessCaption(caption, letter), this);
        b->setObjectName(QLatin1String(name));
        // Exit stays enabled even when there is nothing to analyse.
        b->setEnabled(m_ready || QLatin1String(name) == QLatin1String("Command_tc"));
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b, row, col);
    };
    add(QStringLiteral("预览"), QLatin1Char('Y'), "Command_yl", 0, 0, [this] { m_screen.preview(this); });
    add(QStringLiteral("打印"), QLatin1Char('P'), "Command_dy", 0, 1, [this] { m_screen.print(); });
    add(QStringLiteral("存为PDF"), QLatin1Char('F'), "Command_pdf", 0, 2, [this] { m_screen.savePdf(); });
    add(QStringLiteral("导出EXCEL"), QLatin1Char('E'), "Command_xls", 1, 0, [this] { m_screen.exportSheet(); });
    add(QStringLiteral("退出"), QLatin1Char('Q'), "Command_tc", 1, 2, [this] {
        m_screen.exit();
        accept();
    });

    connect(m_paper, &PaperChoiceBox::paperChanged, this, [this](int position) { m_screen.setPaper(position); });
    // Connected after the list is filled, so that adding the first class does not start an
    // analysis while the window is still being built.
    connect(m_class, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_screen.setClassIndex(i);
        showSummary();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);
    // This first summary runs the analysis for all classes.
    if (m_ready)
        showSummary();
}

// Asks the screen for its results, which are recomputed only if the class has changed, and writes
// one line per pass. Merged papers get no paper prefix, since there is just one line.
void ItemAnalysisDialog::showSummary()
{
    QStringList lines;
    for (const PaperResult &r : m_screen.results()) {
        int flagged = 0;
        for (const ItemResult &item : r.items)
            flagged += item.flagged;
        QString paper = r.paper == "AB" ? QString() : QStringLiteral("%1卷：").arg(QString::fromLatin1(r.paper));
        lines << paper + QStringLiteral("考生 %1 人，平均分 %2，标准差 %3，%4 %5，需要注意的题 %6 道")
                             .arg(r.candidates)
                             .arg(QString::number(r.mean, 'f', 2), QString::number(r.sd, 'f', 2),
                                  r.kr20 ? QStringLiteral("KR-20") : QStringLiteral("α系数"), figure(r.reliability))
                             .arg(flagged);
    }
    m_summary->setText(lines.join(QLatin1Char('\n')));
}

void openItemAnalysis(const QString &programDir, ui::Prompter &prompter, QWidget *parent)
{
    // The constructor opens the screen, and a failure is reported to the user there, so a dialog
    // that is not ready is dropped here without another message.
    ItemAnalysisDialog dialog(programDir, prompter, parent);
    if (dialog.ready())
        dialog.exec();
}

} // namespace reports
