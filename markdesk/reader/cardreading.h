// The Card Reading screen ("读卡") without its widgets: opening with its checks, the reading loop
// card by card into data/cj.dbf, scoring, deleting cards and generating class codes. It reaches
// the person only through a Prompter and the reader only through a ReaderClient.
#pragma once

#include "reader/scoring.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace dbf {
class Table;
}
namespace ui {
class Prompter;
class Work;
} // namespace ui

namespace reader {

class ReaderClient;

// The check boxes and fields of the screen that the reading loop looks at.
struct ReadingOptions {
    bool checkNameLibrary = false; // "姓名库验证"
    bool fixedDigits = false;      // "考号位数" ticked
    int digits = 4;                // its number field
    bool enterClass = false;       // "录入班级" ticked
    QString className;             // its text field
};

class CardReading {
public:
    CardReading(QString programDir, ui::Prompter &prompter, ReaderClient &reader);
    ~CardReading();
    CardReading(const CardReading &) = delete;
    CardReading &operator=(const CardReading &) = delete;

    // Opening the screen: the checks of the exam parameters and the key, cj created when missing.
    void open();
    bool isReady() const { return m_ready; }
    // A table the screen reads could not be read or made (said once): only "关   闭" is of use.
    bool unreadable() const { return m_unreadable; }
    // The number of distinct section numbers of the key when the screen opened.
    int sectionCount() const { return m_sectionCount; }
    QString programDir() const { return m_dir; }
    // The format file name of the exam parameters when the screen opened.
    QByteArray formatFile() const { return m_gswj; }
    // The score table shown in the grid; nullptr when it could not be opened.
    dbf::Table *scores() const { return m_cj.get(); }

    ReadingOptions &options() { return m_options; }

    // "读   卡": programs the reader and reads card after card until the loop ends.
    void readCards();
    // "判   分". progress is called as cards are scored.
    void score(const ScoringProgress &progress = {});
    // "删除记录" on record recno (the grid's current record).
    void deleteCard(int recno);
    // "执行删除": class is the chosen class code, empty when none is chosen.
    void deleteClass(const QString &classCode);
    // "删除已有数据".
    void deleteAll();
    // "生成班级代码" with the two position fields as typed.
    void generateClassCodes(const QString &from, const QString &to);
    // kws read again from the exam parameters, for the Find Exam Number dialog (0 without).
    int examNumberWidth() const;

    // The legend of the set codes: "F=BC" ... "S=BE" on the first line, "T=CE" ... "_=ABCDE"
    // on the second.
    static QStringList setCodeLegend();

    // The class drop-down: the distinct class codes of cj, ascending, as they were when the screen
    // opened or the last reading run ended.
    QStringList classCodes() const { return m_classCodes; }
    // The display fields "已读卡：", "本次读卡：", "录入考号：".
    int cardsRead() const { return m_cardsRead; }
    int cardsThisRun() const { return m_cardsThisRun; }
    QString enteredExamNumber() const;
    // The record the grid shows as current (0: none).
    int currentRecord() const { return m_current; }
    void setCurrentRecord(int recno) { m_current = recno; }
    bool isReading() const { return m_reading; }

    // Called after each card and each change of the counters, so that a window can show them
    // and handle its events while the loop runs.
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }
    // Called whenever the records of cj changed behind a grid's back (appended, replaced).
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    struct Card;
    enum class Step { Next, EndLoop };
    // The run's exam parameters, the format sent, cj opened and the counters set; false when the
    // run cannot start (said).
    bool beginRun();
    // One card fed and handled, or the status the reader gave instead.
    Step feedNextCard(QByteArray *lastK);
    // The loop's end: the first record of the last exam number becomes current and the class
    // drop-down is taken again, in one look through cj that the person may stop.
    void endRun(const QByteArray &lastK);
    // That look: the first record whose kh begins with lastK (0 when none or lastK is blank) and
    // the class codes; nothing when work was stopped. Without work it cannot stop.
    struct Summary {
        int current = 0;
        QStringList classes;
    };
    std::optional<Summary> summarise(const QByteArray &lastK, ui::Work *work) const;
    Step handleCard(const QByteArray &reply, Card &card);
    // The card data string taken apart; false (said) when it is too short for the format.
    bool parseCard(const QByteArray &reply, Card &card);
    // The record of cj that already holds the card's exam number (in the typed class), 0 when none.
    int earlierCardOf(const Card &card) const;
    bool examNumber(Card &card);
    bool nameLibrary(Card &card);
    Step subjectiveScore(Card &card, bool *keep);
    Step repeatedExamNumber(Card &card, int earlier);
    QByteArray typedNumberNotInScores(const QByteArray &start);
    QByteArray classForCard(const QByteArray &kh);
    bool findInNameLibrary(const QByteArray &kh, bool exact, QByteArray *xm, QByteArray *bjdm);
    int findInScores(const QByteArray &kh, bool exact, bool classToo) const;
    bool storeNew(const Card &card);
    bool ensureScores();
    void closeScores();
    void reloadScores();
    void info(const QString &text, const QString &title = QStringLiteral("提示信息"));
    bool ask(const QString &text, int style = ui::kQuestionYesNoDefaultNo);
    void notReadyMessage(const QString &text);
    void tick();

    QString m_dir;
    ui::Prompter &m_prompter;
    ReaderClient &m_reader;
    ReadingOptions m_options;
    bool m_ready = false;
    bool m_unreadable = false;
    int m_sectionCount = 0;
    QByteArray m_gswj;
    int m_kws = 0;
    std::unique_ptr<dbf::Table> m_cj;
    std::unique_ptr<dbf::Table> m_xmk;
    int m_cardsRead = 0;
    int m_cardsThisRun = 0;
    QByteArray m_entered;  // "录入考号："
    QByteArray m_previous; // K of the previous card
    int m_current = 0;
    QStringList m_classCodes;
    bool m_reading = false;
    std::function<void()> m_tick;
    std::function<void()> m_changed;

    // The exam parameters of the running loop.
    struct Run;
    std::unique_ptr<Run> m_run;
    // Exam numbers of cj and of the name library, for the look-ups a run makes for every card.
    struct Index;
    std::unique_ptr<Index> m_index;
    void indexScores();
    void indexNames();
};

} // namespace reader
