// The main window of markdesk: caption "Markhall", the six menus, the background picture chosen by
// the window's width.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <functional>

class QAction;
class QMenu;

namespace ui {
class Prompter;
}
namespace reader {
class LibraryReaderClient;
}

namespace shell {

enum class Entry {
    FormatList,
    FormatDictionary,
    Examinee,
    StandardAnswer,
    PaperEntry,
    SubjectiveScore,
    ScoreReport,
    ScoreBand,
    CorrectRate,
    ItemAnalysis,
    CardCounting,
    MachineTest,
    Exit,
};

struct MenuEntryDef {
    Entry entry;
    QString caption;
    QChar letter;
    const char *name; // object name of the action
};

struct MenuDef {
    QString caption;
    QChar letter;
    QList<MenuEntryDef> entries;
};

// The menu bar, in order.
const QList<MenuDef> &menuTable();

// The picture for a width: 800, 1024, 1152 and 1280 have one each; any other width keeps current.
QString pictureForWidth(int width, const QString &current);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(QString programFolder, ui::Prompter &prompter, reader::LibraryReaderClient &reader,
               QWidget *parent = nullptr);

    // Enables an entry whose screen exists; open(parent) runs the modal screen.
    void setScreen(Entry entry, std::function<void(QWidget *parent)> open);
    QAction *action(Entry entry) const { return m_actions.value(entry); }
    QList<QMenu *> menus() const { return m_menus; }
    // The picture shown, as a path below the program folder ("pic/zjm.jpg"); empty before any.
    QString currentPicture() const { return m_picture; }

    void runMachineTest();
    void runExit();

signals:
    // The exit procedure was confirmed and its clean-up done: the program ends.
    void systemExited();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updatePicture();

    QString m_programFolder;
    ui::Prompter &m_prompter;
    reader::LibraryReaderClient &m_reader;
    QMap<Entry, QAction *> m_actions;
    QList<QMenu *> m_menus;
    QString m_picture;
    class Background *m_background = nullptr;
};

} // namespace shell
