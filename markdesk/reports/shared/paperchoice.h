// The paper choice shared by every print dialog: the five papers, the position kept in
// data/mrz.dbf (dtz), the refusal when no paper is chosen, and the layout names built from the
// paper code.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ui {
class Prompter;
}

namespace reports {

class PaperChoice {
public:
    // Reads the stored position from programDir/data/mrz.dbf; a missing table or a dtz outside
    // 1..5 leaves no paper chosen.
    explicit PaperChoice(QString programDir);

    // "B5 182x257毫米" ... "窄行 241x279毫米", in list order (position 1 first).
    static const QStringList &captions();

    // 1..5, or 0 when no paper is chosen.
    int position() const { return m_position; }
    // Out-of-range positions choose nothing.
    void setPosition(int position);
    bool chosen() const { return m_position != 0; }
    // "b5", "a4", "a3", "b4", "lx"; empty when nothing is chosen.
    QByteArray code() const;
    // Page length and width in millimetres of the chosen paper (0 when none): B5 257 x 182.
    int pageLength() const;
    int pageWidth() const;

    // Before every print or export: true when a paper is chosen; otherwise shows "请先选择打印纸"
    // (64, "提示信息") and gives false.
    bool check(ui::Prompter &prompter) const;
    // prefix + paper code + kind: layoutName("dkz", "y") is "ya4dkz" on A4; empty when no paper
    // is chosen.
    QString layoutName(const QString &kind, const QString &prefix = {}) const;

    // Leaving a dialog through "取消" or "退出" stores the position in mrz.dtz (nothing when no
    // paper is chosen); Esc and confirming a print store nothing, so callers simply do not call this.
    // A table that cannot be written is reported (16, "错误") and gives false.
    bool store(ui::Prompter &prompter) const;

private:
    QString m_programDir;
    int m_position = 0;
};

} // namespace reports
