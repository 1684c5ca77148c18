// The paper list and the stored default paper of the print dialogs.
#include "reports/shared/paperchoice.h"

#include "data/tables.h"
#include "ui/prompter.h"

namespace reports {

namespace {

// Both sides are in millimetres, and the longer one is always the length.
struct PageSize {
    int length;
    int width;
};
// The order must match the captions and codes of the paper list, because the chosen position less
// one is the index: position 2 (A4) reads 297 x 210.
constexpr PageSize kPages[5] = {{257, 182}, {297, 210}, {420, 297}, {364, 257}, {279, 241}};

} // namespace

PaperChoice::PaperChoice(QString programDir) : m_programDir(std::move(programDir))
{
    // A position that can't be read becomes 0, and setPosition turns a stored number outside 1..5
    // into 0 as well, so the index into kPages stays valid later.
    setPosition(examdata::readPaperPosition(m_programDir).value_or(0));
}

const QStringList &PaperChoice::captions()
{
    return examdata::paperCaptions();
}

void PaperChoice::setPosition(int position)
{
    m_position = (position >= 1 && position <= 5) ? position : 0;
}

QByteArray PaperChoice::code() const
{
    return examdata::paperCode(m_position);
}

int PaperChoice::pageLength() const
{
    // The test keeps position 0 from reading kPages[-1].
    return chosen() ? kPages[m_position - 1].length : 0;
}

int PaperChoice::pageWidth() const
{
    return chosen() ? kPages[m_position - 1].width : 0;
}

bool PaperChoice::check(ui::Prompter &prompter) const
{
    if (chosen())
        return true;
    prompter.message(QStringLiteral("请先选择打印纸"), ui::kInformation, QStringLiteral("提示信息"));
    return false;
}

QString PaperChoice::layoutName(const QString &kind, const QString &prefix) const
{
    // Without this a missing paper would still give a name, prefix and kind joined with no code
    // between them.
    if (!chosen())
        return {};
    return prefix + QString::fromLatin1(code()) + kind;
}

bool PaperChoice::store(ui::Prompter &prompter) const
{
    if (!chosen())
        return true; // nothing chosen: the stored paper stays
    QString error;
    if (examdata::writePaperPosition(m_programDir, m_position, &error))
        return true;
    prompter.message(error, ui::kStop, QStringLiteral("错误"));
    return false;
}

} // namespace reports
