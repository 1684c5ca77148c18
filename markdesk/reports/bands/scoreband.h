// The Score Band dialog's rules: the band model over the total scores of cj, the score-band
// table (tjk) with its labels and export, and the echelon lists (tdd) of every class.
#pragma once

#include "report/sink.h"
#include "reports/shared/paperchoice.h"
#include "textcodec/textcodec.h"
#include "ui/messagestyle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ui {
class Prompter;
}

namespace reports {

// Limits as the person typed them: upper U, lower L, band width W.
struct BandLimits {
    int upper = 100;
    int lower = 10;
    int width = 10;

    // n: the inner bands from L to U, the last one shorter when W does not divide U - L. The
    // model has n + 2 bands: 0 below L, 1..n inner, n + 1 at U and above.
    int innerBands() const;
    int bandCount() const { return innerBands() + 2; }
    // The band 0..n + 1 of a total score; closed below, open above.
    int bandOf(const textcodec::Fixed &score) const;
    // The layouts' labels, 20 each: xm ("10下", "10--20", "100以上") and kk ("分10以下" ...).
    QStringList shortLabels() const;
    QStringList longLabels() const;
    // The echelon row label of row 1..n + 2 ("  0以下", " 15-- 29", "100以上").
    QByteArray echelonLabel(int row) const;
};

struct Refusal {
    QString text;
    int style = ui::kInformation;
    QString title;
};

// The checks both prints make, in order; nullopt when the limits are usable.
std::optional<Refusal> checkLimits(const BandLimits &limits, bool byClass, bool classChosen);

// The class-slot count bjs of the echelon layouts for a paper (1..5) and a class count, and the
// layouts to preview, in order ("a4td4", "a4td8"); 0 and none beyond 20 classes.
int echelonSlots(int paper, int classes);
QStringList echelonLayouts(int paper, int classes);

// One pupil's line in an echelon cell: class rank (6), total (8, one decimal), two blanks, the
// name at its field width, year rank (6), carriage return.
QByteArray echelonLine(int classRank, const textcodec::Fixed &total, QByteArrayView name, int nameWidth,
                       int yearRank);

// jsmc over cj and the names of the name library (blank where it has none) written into cj, as
// the echelon print does before it lists the pupils. cj is replaced in one rename: a kill at any
// moment leaves the old or the new table, never a half-written one.
bool writeEchelonRanks(const QString &programDir, QString *error);

class ScoreBandScreen {
public:
    ScoreBandScreen(QString programDir, ui::Prompter &prompter);

    // Reads the paper, the class list and the state of the tables, with the messages of opening.
    void open();
    QStringList classes() const { return m_classes; }
    // False when cj is missing: "按班打印" and both prints are disabled.
    bool printsEnabled() const { return m_printsEnabled; }

    void setByClass(bool byClass);
    bool byClass() const { return m_byClass; }
    // Index into classes(); -1 for none.
    void chooseClass(int index);
    int classIndex() const { return m_classIndex; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    BandLimits &limits() { return m_limits; }
    // Leaving the lower limit's box: a lower limit above the upper one is pointed out.
    void leaveLower();

    PaperChoice &paper() { return m_paper; }
    void setLandscape(bool landscape) { m_landscape = landscape; }
    bool landscape() const { return m_landscape; }
    void setCopies(int copies) { m_copies = std::clamp(copies, 1, 999); }
    int copies() const { return m_copies; }

    // Where the prints go: the Qt side's report::PrintSink (the preview), or a test's sink.
    // Without a sink a print is refused with a message.
    void setSink(report::Sink &sink) { m_sink = &sink; }
    // "分数段打印": tjk, its export per copy and the preview of the paper's layout.
    bool bandPrint();
    // "梯队打印": ranks and names written into cj, tdd, the layouts of the class count.
    bool echelonPrint();
    // "退出": the paper chosen is kept for every print dialog.
    void exit();

    const QString &lastError() const { return m_error; }
    // The work tables in the program folder.
    QString tjkPath() const;
    QString tddPath() const;

private:
    bool refuse(const QString &text, int style, const QString &title);
    bool refuse(const Refusal &r) { return refuse(r.text, r.style, r.title); }
    report::Result preview(const QString &layout, const report::RowSource &rows, const report::Values &values);

    QString m_programDir;
    ui::Prompter &m_prompter;
    PaperChoice m_paper;
    QStringList m_classes;
    QList<QByteArray> m_classCodes;
    bool m_printsEnabled = true;
    bool m_byClass = false;
    int m_classIndex = -1;
    QString m_title = QStringLiteral("分数段统计表");
    BandLimits m_limits;
    bool m_landscape = false;
    int m_copies = 1;
    QString m_error;
    report::Sink *m_sink = nullptr;
};

} // namespace reports
