// "打印答题卡" of the Format Dictionary screen: the open format file's blank cards as a PDF.
#include "formats/formatdictionary.h"

#include "data/formatfile.h"
#include "omrimage/cardformat.h"
#include "omrimage/cardpainter.h"
#include "ui/prompter.h"

#include <QFileInfo>

namespace formats {

// Each step can end the run before the next: a file must be open, its lines must define a card,
// and the user must choose a path. Nothing is written until all three hold.
void FormatDictionary::printCards()
{
    const QString title = QStringLiteral("打印答题卡");
    if (!hasFileName()) {
        m_prompter.message(chooseFileFirstMessage(), ui::kExclamation, QStringLiteral("提示信息"));
        return;
    }
    QList<QByteArray> lines;
    // formatLines removes only the right-hand blanks, so leading ones are removed here before the
    // lines are compiled.
    for (const QByteArray &l : examdata::formatLines(*m_file))
        lines.append(l.trimmed());
    const omrimage::CardFormat format = omrimage::compileFormat(lines);
    // Tested before the save dialog, so nobody picks a path for a document without pages.
    if (format.formats().isEmpty()) {
        m_prompter.message(QStringLiteral("格式文件中没有定义答题卡的字段（F 行）"), ui::kExclamation,
                           QStringLiteral("提示信息"));
        return;
    }
    const QString base = QFileInfo(m_fileName.trimmed()).completeBaseName();
    const QString path = m_prompter.saveFile(title, base + QStringLiteral(".pdf"), QStringLiteral("pdf"));
    // An empty path means no file was chosen, and the method ends without a message.
    if (path.isEmpty())
        return;
    // A blank description falls back to the file's base name, so the cards have a title either
    // way.
    const QString cardTitle = m_description.trimmed().isEmpty() ? base : m_description.trimmed();
    QString error;
    if (!omrimage::writeBlankCardsPdf(format, path, cardTitle, {}, &error)) {
        m_prompter.message(error, ui::kStop, QStringLiteral("错误"));
        return;
    }
    m_prompter.message(QStringLiteral("答题卡已存为 %1（%2 种卷型，每种一页），请用 A4 纸按实际大小打印。")
                           .arg(QFileInfo(path).fileName())
                           .arg(format.formats().size()),
                       ui::kInformation, QStringLiteral("提示信息"));
}

} // namespace formats
