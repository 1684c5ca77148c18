/*
 * Builds the menu bar from one table, opens screens through callbacks and paints a background that
 * follows the window's width. The constructor creates the actions disabled and keeps them by
 * Entry; setScreen later enables one and connects its callback. Machine test and exit are wired in
 * the constructor instead, to the procedures of the shell. Resizing and activation both end in
 * updatePicture, which hands a new pixmap to Background. The stored picture path is both what is
 * shown and what a width without its own picture falls back on.
 */
#include "shell/mainwindow.h"

#include "reader/readerclient.h"
#include "shell/shell.h"
#include "ui/caption.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>

namespace shell {

// The central area: the chosen picture, stretched over it.
class Background : public QWidget {
public:
    using QWidget::QWidget;
    void setPicture(const QPixmap &p)
    {
        m_pixmap = p;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The pixmap is null before a picture is chosen and also when its file could not be
        // loaded; the area is then filled with a plain colour. Otherwise the picture is stretched
        // to the full area without keeping its proportions.
        if (m_pixmap.isNull())
            painter.fillRect(rect(), QColor(0xE8, 0xEE, 0xF2));
        else
            painter.drawPixmap(rect(), m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

const QList<MenuDef> &menuTable()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. Each
    // Entry may appear only once, because the window keeps its actions in a map by Entry. The rows
    // for MachineTest and Exit must stay: the constructor uses their actions without a null check.
    static const QList<MenuDef> table{
        {QStringLiteral("系统维护"),
         QLatin1Char('D'),
         {{Entry::FormatList, QStringLiteral("格式列表维护"), QLatin1Char('L'), "action_gslb"},
          {Entry::FormatDictionary, QStringLiteral("格式字典维护"), QLatin1Char('A'), "action_gszd"}}},
        {QStringLiteral("考生信息维护"),
         QLatin1Char('G'),
         {{Entry::Examinee, QStringLiteral("考生信息录入及维护"), QLatin1Char('C'), "action_ksxx"}}},
        {QStringLiteral("数据录入"),
         QLatin1Char('L'),
         {{Entry::StandardAnswer, QStringLiteral("标准答案录入"), QLatin1Char('E'), "action_bzda"},
          {Entry::PaperEntry, QStringLiteral("试卷录入"), QLatin1Char('N'), "action_sjlr"},
          {Entry::SubjectiveScore, QStringLiteral("主观分录入"), QLatin1Char('Z'), "action_zgf"}}},
        {QStringLiteral("数据处理"),
         QLatin1Char('I'),
         {{Entry::ScoreReport, QStringLiteral("单科成绩报表"), QLatin1Char('K'), "action_dkcj"},
          {Entry::ScoreBand, QStringLiteral("分数段统计"), QLatin1Char('S'), "action_fsd"},
          {Entry::CorrectRate, QStringLiteral("正答率统计"), QLatin1Char('O'), "action_zdl"},
          {Entry::ItemAnalysis, QStringLiteral("试题分析"), QLatin1Char('T'), "action_stfx"}}},
        {QStringLiteral("辅助功能"),
         QLatin1Char('V'),
         {{Entry::CardCounting, QStringLiteral("机器数卡"), QLatin1Char('S'), "action_jqsk"},
          {Entry::MachineTest, QStringLiteral("机器测试"), QLatin1Char('T'), "action_jqcs"}}},
        {QStringLiteral("退出系统"),
         QLatin1Char('Q'),
         {{Entry::Exit, QStringLiteral("退出"), QLatin1Char('R'), "action_tc"}}},
    };
    return table;
}

QString pictureForWidth(int width, const QString &current)
{
    // Only exact widths match. Going from 1024 to 1100 keeps "pic/zjm.jpg", and reaching 1280
    // switches to "pic/zjm4.jpg".
    switch (width) {
    case 800:
        return QStringLiteral("pic/zjmx.jpg");
    case 1024:
        return QStringLiteral("pic/zjm.jpg");
    case 1152:
        return QStringLiteral("pic/zjm3.jpg");
    case 1280:
        return QStringLiteral("pic/zjm4.jpg");
    default:
        return current;
    }
}

MainWindow::MainWindow(QString programFolder, ui::Prompter &prompter, reader::LibraryReaderClient &reader,
                       QWidget *parent)
    : QMainWindow(parent), m_programFolder(std::move(programFolder)), m_prompter(prompter), m_reader(reader)
{
    setWindowTitle(QStringLiteral("Markhall"));
    setObjectName(QStringLiteral("markdesk_main"));
    // Must exist before a resize reaches updatePicture, which uses it unchecked. The window owns
    // it.
    m_background = new Background(this);
    setCentralWidget(m_background);

    int index = 0;
    for (const MenuDef &menuDef : menuTable()) {
        QMenu *menu = menuBar()->addMenu(ui::accessCaption(menuDef.caption, menuDef.letter));
        // Numbered from 1 in table order, so moving a menu in the table changes its object name.
        menu->setObjectName(QStringLiteral("menu_%1").arg(++index));
        m_menus.append(menu);
        for (const MenuEntryDef &e : menuDef.entries) {
            QAction *a = menu->addAction(ui::accessCaption(e.caption, e.letter));
            a->setObjectName(QLatin1String(e.name));
            a->setEnabled(false); // until its screen is there
            m_actions.insert(e.entry, a);
        }
    }
    QAction *test = m_actions.value(Entry::MachineTest);
    test->setEnabled(true);
    connect(test, &QAction::triggered, this, &MainWindow::runMachineTest);
    QAction *exit = m_actions.value(Entry::Exit);
    exit->setEnabled(true);
    connect(exit, &QAction::triggered, this, &MainWindow::runExit);
}

void MainWindow::setScreen(Entry entry, std::function<void(QWidget *)> open)
{
    // An entry without an action is ignored. MachineTest and Exit are refused because the
    // disconnect below would cut their built-in handlers.
    QAction *a = m_actions.value(entry);
    if (!a || entry == Entry::MachineTest || entry == Entry::Exit)
        return;
    // Drops the earlier callback first; otherwise a second call for the same entry would open both
    // screens on one click. An empty function leaves the entry disabled.
    a->disconnect(this);
    a->setEnabled(bool(open));
    if (open)
        connect(a, &QAction::triggered, this, [this, open] { open(this); });
}

void MainWindow::runMachineTest()
{
    machineTest(m_reader, m_programFolder);
}

void MainWindow::runExit()
{
    // The window does not close itself: it only signals, and only after the exit was confirmed. A
    // refusal changes nothing.
    if (exitProcedure(m_prompter, &m_reader, m_programFolder))
        emit systemExited();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updatePicture();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // This event comes both when the window gains and when it loses activation; only the gain
    // matters here.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        updatePicture();
}

void MainWindow::updatePicture()
{
    // Leaving early when the choice is unchanged avoids loading the image again at every step of a
    // resize.
    const QString chosen = pictureForWidth(width(), m_picture);
    if (chosen == m_picture)
        return;
    m_picture = chosen;
    // The path is resolved against the program folder, so it does not depend on the current
    // directory.
    m_background->setPicture(QPixmap(QDir(m_programFolder).filePath(chosen)));
}

} // namespace shell
