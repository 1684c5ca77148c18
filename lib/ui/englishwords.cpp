// The English-word check over the texts a person is shown.
#include "ui/englishwords.h"

#include <QRegularExpression>

namespace ui {

QStringList englishWords(const QString &text)
{
    // Latin words that a message may carry: names of files, fields, papers and formats.
    static const QRegularExpression fileName(
        QStringLiteral("[A-Za-z0-9_\\-]*\\.(dbf|fpt|cdx|xls|xlsx|ods|csv|txt|pdf|json|fom|tmp|jpg|ini)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // What the person typed or chose, quoted, and paths are theirs, not the system's words.
    static const QRegularExpression quoted(QStringLiteral("“[^”]*”|\"[^\"]*\"|\\S*[/\\\\]\\S*"));
    // The tables' field names (pinyin abbreviations), the reader library and its functions, and
    // the report layouts' paper codes.
    static const QStringList names = {
        QStringLiteral("bdf"),  QStringLiteral("bf"),   QStringLiteral("bjdm"), QStringLiteral("bjmc"),
        QStringLiteral("da"),   QStringLiteral("daa"),  QStringLiteral("dax"),  QStringLiteral("df"),
        QStringLiteral("dtz"),  QStringLiteral("gsdm"), QStringLiteral("gsmc"), QStringLiteral("gswj"),
        QStringLiteral("kgf"),  QStringLiteral("kgfs"), QStringLiteral("kgts"), QStringLiteral("kh"),
        QStringLiteral("khq"),  QStringLiteral("kmf"),  QStringLiteral("kmq"),  QStringLiteral("kws"),
        QStringLiteral("mc"),   QStringLiteral("njmc"), QStringLiteral("sm"),   QStringLiteral("th"),
        QStringLiteral("wt"),   QStringLiteral("xm"),   QStringLiteral("zcj"),  QStringLiteral("zfs"),
        QStringLiteral("zgf"),  QStringLiteral("zgff"), QStringLiteral("zgfq"), QStringLiteral("zws"),
        QStringLiteral("xmk"),  QStringLiteral("csk"),  QStringLiteral("daf"),  QStringLiteral("cj"),
        QStringLiteral("mrz"),  QStringLiteral("gsk"),  QStringLiteral("ygsk"), QStringLiteral("readerio"),
        QStringLiteral("xlsconv"), QStringLiteral("calbench"), QStringLiteral("OmrVer"), QStringLiteral("OmrSend"),
        QStringLiteral("OmrGet"), QStringLiteral("OmrS"), QStringLiteral("OmrG"), QStringLiteral("TmOmrGetStatu"),
        QStringLiteral("TmOmrGetValue"), QStringLiteral("lx")};
    static const QStringList allowed = {
        QStringLiteral("OK"),    QStringLiteral("Excel"), QStringLiteral("WPS"),  QStringLiteral("PDF"),
        QStringLiteral("dBASE"), QStringLiteral("EEPROM"), QStringLiteral("E2PROM"), QStringLiteral("ERROR"),
        QStringLiteral("AB"),    QStringLiteral("ABCDE"), QStringLiteral("OMR"),  QStringLiteral("GBK"),
        QStringLiteral("UTF"),   QStringLiteral("LibreOffice")};
    QString rest = text;
    rest.replace(quoted, QStringLiteral(" "));
    rest.replace(fileName, QStringLiteral(" "));
    QStringList found;
    auto it = word.globalMatch(rest);
    while (it.hasNext()) {
        const QString w = it.next().captured();
        // Answer letters ("ABD"), field names in capitals and pinyin field names (kh, zgf) are the
        // system's own; an English word has lower-case letters and vowels of English.
        const bool upper = w == w.toUpper();
        if (allowed.contains(w) || names.contains(w) || upper)
            continue;
        found.append(w);
    }
    return found;
}

} // namespace ui
