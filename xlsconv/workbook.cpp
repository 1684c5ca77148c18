/*
 * Turns the bytes of a spreadsheet or CSV text into the rows of one sheet, refusing content that
 * does not fit an Excel 5.0 sheet. Each reader finds its cells in its own format and hands them to
 * a shared builder, which places them by row and column and remembers the first one outside the
 * limits. A result carries either trimmed rows or an error message in Chinese. For the zipped
 * workbook, styles and shared strings must be loaded before the cells, because cells refer to both
 * by index. Numbers, dates and text are told apart while reading, so later code sees typed cells.
 */
#include "workbook.h"

#include <QDate>
#include <QDateTime>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace xlsconv {

// Both positions count from 0 and are printed from 1, so col 0 is named as column 1.
QString outsideText(qint64 row, qint64 col)
{
    // A row beyond the sheet is named alone: its columns may well fit.
    if (row >= sheet::kMaxRows)
        return QStringLiteral("第 %1 行超出了 Excel 5.0 工作表的 %2 行").arg(row + 1).arg(sheet::kMaxRows);
    return QStringLiteral("第 %1 行第 %2 列超出了 Excel 5.0 工作表的 %3 列")
        .arg(row + 1)
        .arg(col + 1)
        .arg(sheet::kMaxColumns);
}

// Walks the rows in order and returns the message for the first thing that does not fit; an empty
// string means that all of it fits.
QString tooLarge(const QList<sheet::Row> &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        if (r >= sheet::kMaxRows)
            return outsideText(r, 0);
        // The last column is the one named, so the message shows how wide the row really is.
        if (rows[r].size() > sheet::kMaxColumns)
            return outsideText(r, rows[r].size() - 1);
        // Text is measured in stored bytes, not in characters, so a Chinese character counts more
        // than once.
        for (int c = 0; c < rows[r].size(); ++c)
            if (rows[r][c].kind == sheet::Cell::Kind::Text && rows[r][c].text.size() > sheet::kMaxTextBytes)
                return QStringLiteral("第 %1 行第 %2 列的文字有 %3 字节，超过一个单元格能存的 %4 字节")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(rows[r][c].text.size())
                    .arg(sheet::kMaxTextBytes);
    }
    return {};
}

// A field becomes a number only if that number prints back as exactly the same bytes. "12" can
// become a number, while "007" parses as 7 and stays text, so codes with leading zeros keep their
// form.
sheet::Cell typedCell(const QByteArray &gbk)
{
    // The first and last byte are looked at next, which needs a field that is not empty.
    if (gbk.isEmpty())
        return {};
    const char c = gbk[0];
    // Only what could print as a number is tried: a sign or a digit first, a digit last.
    if (!((c >= '0' && c <= '9') || c == '-') || gbk.back() < '0' || gbk.back() > '9')
        return sheet::Cell(gbk);
    bool ok = false;
    const double v = gbk.toDouble(&ok);
    if (ok && std::isfinite(v)) {
        const sheet::Cell number(v);
        // Comparing with the printed form also keeps spellings such as "1e5" as text unless the
        // cell itself would print them that way.
        if (number.toText() == gbk)
            return number;
    }
    return sheet::Cell(gbk);
}

// ---------------------------------------------------------------------------------------------
// Cells as they come

namespace {

// The cells of one sheet, put in place as the reader finds them; the first one beyond the
// limits of an Excel 5.0 sheet refuses the sheet.
class SheetBuilder {
public:
    // Returns false only for a cell with content outside the limits. Callers may stop at that
    // point or go on, because finish() reports the stored message either way.
    bool put(qint64 row, qint64 col, const sheet::Cell &cell)
    {
        // Tested before the limits, so blank cells far out on a sheet do not refuse it, and they
        // do not make the rows grow.
        if (cell.isEmpty())
            return true;
        if (row >= sheet::kMaxRows || col >= sheet::kMaxColumns || row < 0 || col < 0) {
            // Later cells outside do not replace the first message. A negative position is raised
            // to 0 so that the message names a real row and column.
            if (m_outside.isEmpty())
                m_outside = outsideText(std::max<qint64>(row, 0), std::max<qint64>(col, 0));
            return false;
        }
        // Rows and columns that were skipped become empty ones, which keeps each cell's index
        // equal to its place on the sheet.
        if (m_rows.size() <= row)
            m_rows.resize(row + 1);
        sheet::Row &r = m_rows[row];
        if (r.size() <= col)
            r.resize(col + 1);
        // A second cell for the same place replaces the first.
        r[col] = cell;
        return true;
    }
    const QString &outside() const { return m_outside; }
    // Moves the rows out of the builder, so it is called once, as the last step. Empty cells and
    // rows are dropped from the tail only; gaps in between keep their place.
    SheetCells finish()
    {
        SheetCells out;
        if (!m_outside.isEmpty()) {
            out.error = m_outside;
            return out;
        }
        for (sheet::Row &r : m_rows)
            while (!r.isEmpty() && r.back().isEmpty())
                r.removeLast();
        while (!m_rows.isEmpty() && m_rows.back().isEmpty())
            m_rows.removeLast();
        out.rows = std::move(m_rows);
        out.ok = true;
        return out;
    }

private:
    QList<sheet::Row> m_rows;
    QString m_outside;
};

// Sets nothing but the message; ok keeps the value a new SheetCells starts with.
SheetCells refused(const QString &error)
{
    SheetCells out;
    out.error = error;
    return out;
}

// The days of a date after 1899-12-30, the day before serial number 1 in the 1900 date system
// as the spreadsheets count it today.
double serialOf(QStringView iso, bool *ok)
{
    *ok = false;
    // The date must fill exactly ten characters, as in "2024-01-01", which gives 45292. Every
    // early return leaves *ok false, so the 0 returned with it is no date.
    const QStringView day = iso.left(10);
    const QDate d = QDate::fromString(day.toString(), Qt::ISODate);
    if (!d.isValid() || day.size() != 10)
        return 0;
    double v = double(QDate(1899, 12, 30).daysTo(d));
    if (iso.size() > 10) {
        if (iso[10] != u'T')
            return 0;
        // Hours, minutes and seconds must all be there. "2024-01-01T06:00:00" adds 21600 / 86400
        // and gives 45292.25.
        const QStringList hms = iso.mid(11).toString().split(u':');
        if (hms.size() != 3)
            return 0;
        bool okH = false, okM = false, okS = false;
        // A zone mark is cut off the seconds and not applied to the time: "30Z" counts as 30
        // seconds.
        QString sec = hms[2];
        for (qsizetype k = 0; k < sec.size(); ++k)
            if (sec[k] == u'Z' || sec[k] == u'+' || sec[k] == u'-') {
                sec.truncate(k);
                break;
            }
        const double h = hms[0].toDouble(&okH), m = hms[1].toDouble(&okM), s = sec.toDouble(&okS);
        if (!okH || !okM || !okS)
            return 0;
        v += (h * 3600 + m * 60 + s) / 86400.0;
    }
    *ok = true;
    return v;
}

// An ODF duration of a time of day ("PT12H30M00S", "PT36H00M00S", "P1DT2H") in days.
double durationDays(QStringView text, bool *ok)
{
    *ok = false;
    // Reads pairs of a number and a unit letter and adds them up in seconds. "PT12H30M00S" is
    // 45000 seconds, or about 0.5208 days; "PT36H00M00S" gives 1.5, since hours may exceed a day.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == u'-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || text[i] != u'P')
        return 0;
    ++i;
    double seconds = 0;
    bool inTime = false, any = false;
    while (i < text.size()) {
        // From here on the time units count. Before the T only D is taken, so an M there, which
        // would mean months of no fixed length, ends the reading as a failure.
        if (text[i] == u'T') {
            inTime = true;
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && (text[j].isDigit() || text[j] == u'.'))
            ++j;
        // A unit without a number, or a number at the end without a unit, makes the whole text
        // invalid.
        if (j == i || j >= text.size())
            return 0;
        bool okN = false;
        const double n = text.mid(i, j - i).toDouble(&okN);
        if (!okN)
            return 0;
        const QChar unit = text[j];
        if (unit == u'D' && !inTime)
            seconds += n * 86400;
        else if (unit == u'H' && inTime)
            seconds += n * 3600;
        else if (unit == u'M' && inTime)
            seconds += n * 60;
        else if (unit == u'S' && inTime)
            seconds += n;
        else
            return 0;
        any = true;
        i = j + 1;
    }
    // "P" or "PT" alone names no amount and is refused rather than read as zero.
    if (!any)
        return 0;
    *ok = true;
    return (negative ? -seconds : seconds) / 86400.0;
}

// ---------------------------------------------------------------------------------------------
// Office Open XML

// A part's path from a relationship's target, relative to the folder of the part that names it.
QByteArray resolvePart(const QByteArray &base, const QString &target)
{
    // With base "xl/workbook.xml", the target "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml", while "/xl/styles.xml" starts at the package root and ignores
    // base.
    QByteArray t = target.toUtf8();
    QList<QByteArray> parts;
    if (t.startsWith('/')) {
        t.remove(0, 1);
    } else {
        const qsizetype slash = base.lastIndexOf('/');
        if (slash >= 0)
            parts = base.left(slash).split('/');
    }
    for (const QByteArray &p : t.split('/')) {
        // A ".." at the root has nothing left to remove and is ignored.
        if (p == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (!p.isEmpty() && p != ".") {
            parts.append(p);
        }
    }
    return parts.join('/');
}

// The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels".
QByteArray relsOf(const QByteArray &part)
{
    // Without a slash this is -1, so the folder is empty and the whole name follows "_rels/".
    const qsizetype slash = part.lastIndexOf('/');
    return part.left(slash + 1) + "_rels/" + part.mid(slash + 1) + ".rels";
}

// The type is a long URI whose beginning may vary, so callers compare its ending.
struct Relationship {
    QString id, type, target;
};

QList<Relationship> relationships(const QByteArray &xmlBytes)
{
    QList<Relationship> out;
    QXmlStreamReader xml(xmlBytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            // An external target lies outside the package and could not be looked up as a part.
            if (a.value("TargetMode") != QLatin1String("External"))
                out.append({a.value("Id").toString(), a.value("Type").toString(), a.value("Target").toString()});
        }
    }
    return out;
}

// "_x000D_" and the like, the escapes of characters XML cannot carry in a string.
QString unescapeX(const QString &s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape is seven characters long: "_x", four hex digits and "_". The digits become one
        // UTF-16 unit.
        if (s[i] == u'_' && i + 6 < s.size() && s[i + 1] == u'x' && s[i + 6] == u'_') {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                // Together with the loop's own step this passes all seven characters. The result
                // is not scanned again, so "_x005F_x000D_" comes out as the literal text
                // "_x000D_".
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The text of a string item (<si>, <is>): its <t>, or the <t> of each run; phonetic runs are
// the reading of the text, not text.
QString stringItem(QXmlStreamReader &xml)
{
    // The reader stands on the item's start element and ends on its end element. The depth counts
    // only elements entered here; skipped elements and <t> consume their own end and leave it
    // unchanged.
    QString out;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("rPh")) {
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("t")) {
                out += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return unescapeX(out);
}

// The column and row (from 0) of a reference such as "B7"; false when it is none.
bool parseRef(QStringView ref, qint64 *row, qint64 *col)
{
    // Letters are digits of base 26 with A as 1: "AA" is 1 * 26 + 1 = 27, so column 26 from 0.
    // "B7" gives row 6 and column 1. The outputs are written only on success.
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // Stops a long run of letters before the sum could overflow.
        if (c > 1'000'000)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // toLongLong accepts a sign, so "B+7" has to be refused here.
    if (!ok || r < 1 || ref[i] == u'+' || ref[i] == u'-')
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

// Whether a number format shows a date: the built-in date formats, or a format of its own with
// a year or a day outside quotes and brackets.
bool isDateFormat(int id, const QString &code)
{
    // Decided by the number alone, since the built-in formats need no code in the styles. Other
    // ids are judged by their code, which is empty if the styles define none.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // A backslash makes the next character literal, so that character is passed over.
        if (c == u'\\') {
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'[') {
            // Brackets hold colours and conditions: without this, the d in "[Red]0.00" would make
            // a plain number a date. A pure time such as "h:mm" has neither y nor d and is no
            // date.
            ++bracket;
        } else if (!quoted && c == u']') {
            bracket = std::max(0, bracket - 1);
        } else if (!quoted && !bracket) {
            const QChar l = c.toLower();
            if (l == u'y' || l == u'd')
                return true;
        }
    }
    return false;
}

// For each cell style (the s of a cell), whether it shows a date.
QList<bool> dateStyles(const QByteArray &stylesXml)
{
    // The format codes come before the cell styles in a stylesheet, so this map is filled by the
    // time an <xf> looks up its id.
    QHash<int, QString> codes;
    QList<bool> out;
    QXmlStreamReader xml(stylesXml);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            codes.insert(a.value("numFmtId").toInt(), a.value("formatCode").toString());
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf") && out.size() < 1'000'000) {
            const int id = a.value("numFmtId").toInt();
            out.append(isDateFormat(id, codes.value(id)));
        }
    }
    return out;
}

} // namespace

// Follows the package's links instead of fixed names: root relationships to the workbook, the
// workbook to its first sheet, and the workbook's relationships to the sheet, strings and styles.
// A broken link to the workbook or sheet refuses the file.
SheetCells readXlsx(QByteArrayView bytes)
{
    sheet::ZipArchive zip;
    QString error;
    if (!zip.open(bytes, &error))
        return refused(error);
    // The workbook part: the package's office document, where Excel and LibreOffice put it.
    QByteArray workbook = "xl/workbook.xml";
    for (const Relationship &r : relationships(zip.part("_rels/.rels")))
        if (r.type.endsWith(QLatin1String("/officeDocument")))
            workbook = resolvePart("", r.target);
    if (!zip.contains(workbook))
        return refused(QStringLiteral("工作簿缺少 %1").arg(QString::fromUtf8(workbook)));

    // The workbook lists its sheets by relationship id, not by path. The first <sheet> listed is
    // taken, and its id is resolved below.
    QString firstSheetId;
    {
        QXmlStreamReader xml(zip.part(workbook));
        while (!xml.atEnd() && firstSheetId.isEmpty()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("sheet"))
                continue;
            // The id is found by its local name and by having a namespace, so the prefix the file
            // uses does not matter.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                    firstSheetId = a.value().toString();
            if (firstSheetId.isEmpty())
                return refused(QStringLiteral("工作簿的第一个工作表没有内容"));
        }
    }
    if (firstSheetId.isEmpty())
        return refused(QStringLiteral("工作簿没有工作表"));
    QByteArray sheetPart, stringsPart, stylesPart;
    for (const Relationship &r : relationships(zip.part(relsOf(workbook)))) {
        if (r.id == firstSheetId)
            sheetPart = resolvePart(workbook, r.target);
        else if (r.type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = resolvePart(workbook, r.target);
        else if (r.type.endsWith(QLatin1String("/styles")))
            stylesPart = resolvePart(workbook, r.target);
    }
    // A formula's date is handed on as its text, as the spreadsheet applications export it.
    const QList<bool> dates = stylesPart.isEmpty() ? QList<bool>() : dateStyles(zip.part(stylesPart));
    if (sheetPart.isEmpty() || !zip.contains(sheetPart))
        return refused(QStringLiteral("缺少工作簿的第一个工作表"));

    QList<QString> strings;
    if (!stringsPart.isEmpty()) {
        QXmlStreamReader xml(zip.part(stringsPart));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                strings.append(stringItem(xml));
    }

    SheetBuilder cells;
    QXmlStreamReader xml(zip.part(sheetPart));
    // Starting before the first row lets a <row> without a number become row 0, and lets a cell
    // outside any row be noticed below.
    qint64 row = -1;
    qint64 col = -1;
    bool inData = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("sheetData"))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("sheetData")) {
            inData = true;
            continue;
        }
        if (!inData)
            continue;
        if (name == QLatin1String("row")) {
            const QStringView r = xml.attributes().value("r");
            if (r.isEmpty()) {
                // A row without a number follows the one before it.
                ++row;
            } else {
                bool ok = false;
                const qint64 n = r.toLongLong(&ok);
                if (!ok || n < 1)
                    return refused(QStringLiteral("第一个工作表中有一行没有行号"));
                row = n - 1;
            }
            col = -1;
            continue;
        }
        if (name != QLatin1String("c"))
            continue;
        const auto attrs = xml.attributes();
        const QStringView ref = attrs.value("r");
        if (ref.isEmpty()) {
            // A cell without a reference takes the column after the previous cell; the row resets
            // col to -1, so its first such cell is in column 0.
            ++col;
        } else {
            qint64 r = 0;
            if (!parseRef(ref, &r, &col))
                return refused(QStringLiteral("第一个工作表的单元格 %1 位置无效").arg(ref.toString()));
            // The cell's own reference wins over the number of the enclosing row.
            row = r;
        }
        if (row < 0)
            return refused(QStringLiteral("第一个工作表中有单元格不属于任何行"));
        const QString type = attrs.value("t").toString();
        QString value;
        QString inlineText;
        bool hasValue = false, hasInline = false, formula = false;
        // Each branch consumes its child element to the end, so the loop stops at the end of this
        // <c>.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("f")) {
                formula = true;
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                hasValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = stringItem(xml);
                hasInline = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        // Stays empty for errors, missing values and unreadable dates, and put() then ignores it.
        sheet::Cell cell;
        if (type == QLatin1String("inlineStr")) {
            if (hasInline)
                cell = sheet::Cell(inlineText);
        } else if (!hasValue) {
            // no value: an empty (formatted) cell
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.toInt(&ok);
            // A bad index refuses the sheet, as leaving the cell blank would lose text silently.
            if (!ok || i < 0 || i >= strings.size())
                return refused(QStringLiteral("单元格 %1 引用的共享文字在工作簿中不存在")
                                   .arg(ref.isEmpty() ? QString() : ref.toString()));
            cell = sheet::Cell(strings[i]);
        } else if (type == QLatin1String("str")) {
            cell = sheet::Cell(unescapeX(value));
        } else if (type == QLatin1String("b")) {
            cell = sheet::Cell(value.trimmed() == QLatin1String("1") ? 1 : 0);
        } else if (type == QLatin1String("e")) {
            // an error value (#DIV/0!): no value to hand on
        } else if (type == QLatin1String("d")) {
            bool ok = false;
            const double v = serialOf(value, &ok);
            if (ok)
                cell = sheet::Cell(v);
        } else if (!value.trimmed().isEmpty()) {
            bool ok = false;
            const double v = value.trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return refused(QStringLiteral("单元格 %1 不是数字").arg(ref.toString()));
            // A cell without s gets style 0. With a date style, a formula result of 45292.5
            // becomes "2024-01-01", dropping the time of day; a typed date stays a serial number.
            const int style = attrs.value("s").toInt();
            if (formula && style >= 0 && style < dates.size() && dates[style] && v >= 0 && v < 3e6)
                cell = sheet::Cell(QDate(1899, 12, 30).addDays(qint64(v)).toString(Qt::ISODate));
            else
                cell = sheet::Cell(v);
        }
        // The return value is not needed: reading goes on, and finish() returns the stored message
        // unless a later refusal or an XML error comes first.
        cells.put(row, col, cell);
    }
    // Covers the text up to the end of the sheet data, where the loop stops; what follows has not
    // been read.
    if (xml.hasError())
        return refused(QStringLiteral("第一个工作表不是完整的 XML 文档（%1）").arg(xml.errorString()));
    return cells.finish();
}

// ---------------------------------------------------------------------------------------------
// OpenDocument

namespace {

// The text of an ODF text element: spans and spaces (text:s) included; notes and annotations
// are no part of it.
QString odfText(QXmlStreamReader &xml)
{
    // Starts on an element's start and returns at its matching end. A nested element is read by a
    // call of its own that consumes its end, so the first end seen here is the element's own.
    QString out;
    while (xml.readNext() != QXmlStreamReader::Invalid) {
        if (xml.isEndElement())
            return out;
        if (xml.isCharacters()) {
            out += xml.text();
        } else if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (name == QLatin1String("s")) {
                // A missing count reads as 0 and is raised to 1; the upper bound keeps a huge
                // count from filling memory.
                const int n = std::clamp(xml.attributes().value("text:c").toInt(), 1, 1000);
                out += QString(n, ' ');
                xml.skipCurrentElement();
            } else if (name == QLatin1String("tab") || name == QLatin1String("line-break") ||
                       name == QLatin1String("note") || name == QLatin1String("annotation")) {
                // LibreOffice leaves tabs and breaks inside a paragraph out of a cell's text.
                xml.skipCurrentElement();
            } else {
                out += odfText(xml);
            }
        }
    }
    return out;
}

// Only text cells can match. The length of 7 means "Err:" and three more characters, as in
// "Err:502".
bool isErrorName(const sheet::Cell &cell)
{
    static const QList<QByteArray> names = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
    return cell.kind == sheet::Cell::Kind::Text &&
           (names.contains(cell.text) || (cell.text.startsWith("Err:") && cell.text.size() == 7));
}

// Compares the ending of the namespace, so an element merely called "table" in another namespace
// does not start a sheet.
bool isTableNs(QStringView uri)
{
    return uri.endsWith(QLatin1String(":table:1.0"));
}

// The first table of an ODF spreadsheet document (content.xml, or a flat .fods).
SheetCells readOdfContent(const QByteArray &content)
{
    // Cells are gathered for one row and put in place at the row's end, because the row may be
    // repeated. Reading stops at the end of the first table, so later sheets are not looked at.
    SheetBuilder cells;
    QXmlStreamReader xml(content);
    bool inSheet = false;
    int tableDepth = 0; // elements open inside the first table
    qint64 row = -1, col = 0;
    qint64 rowRepeat = 1;
    sheet::Row rowCells; // the cells of the row being read, put down rowRepeat times at its end
    bool rowHasCells = false;
    auto endRow = [&] {
        // A row without content is not copied, so a long run of blank rows at the end of a sheet
        // costs nothing but the step below.
        if (rowHasCells)
            for (qint64 k = 0; k < rowRepeat; ++k)
                for (int c = 0; c < rowCells.size(); ++c)
                    if (!cells.put(row + k, c, rowCells[c]))
                        return;
        // Moves to the last of the repeated rows: row 4 repeated 3 times covers 4 to 6, and the
        // next row start makes it 7.
        row += rowRepeat - 1;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (!inSheet) {
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("table") &&
                isTableNs(xml.namespaceUri()))
                inSheet = true;
            else
                continue;
            tableDepth = 1;
            continue;
        }
        if (token == QXmlStreamReader::EndElement) {
            // The count returns to 0 only at the end of the first table itself.
            if (--tableDepth == 0)
                break;
            if (xml.name() == QLatin1String("table-row")) {
                endRow();
                if (!cells.outside().isEmpty())
                    break;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++tableDepth;
        const QStringView name = xml.name();
        const auto attrs = xml.attributes();
        if (name == QLatin1String("table-row")) {
            ++row;
            col = 0;
            // A missing attribute reads as 0 and is raised to one row; the repeat of a cell below
            // works the same way.
            rowRepeat = std::max<qint64>(1, attrs.value("table:number-rows-repeated").toLongLong());
            rowCells.clear();
            rowHasCells = false;
            continue;
        }
        if (name != QLatin1String("table-cell") && name != QLatin1String("covered-table-cell"))
            continue;
        const qint64 repeat = std::max<qint64>(1, attrs.value("table:number-columns-repeated").toLongLong());
        const QStringView type = attrs.value("office:value-type");
        const bool formula = attrs.hasAttribute("table:formula");
        sheet::Cell cell;
        bool ok = false;
        if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
            type == QLatin1String("currency")) {
            const double v = attrs.value("office:value").toDouble(&ok);
            if (ok && std::isfinite(v))
                cell = sheet::Cell(v);
        } else if (type == QLatin1String("boolean")) {
            cell = sheet::Cell(attrs.value("office:boolean-value") == QLatin1String("true") ? 1 : 0);
        } else if (type == QLatin1String("date")) {
            const QStringView date = attrs.value("office:date-value");
            // As in the xlsx reader, a formula's date is handed on as text without its time, while
            // a typed date becomes a serial number.
            if (formula) {
                cell = sheet::Cell(date.left(10).toString());
            } else {
                const double v = serialOf(date, &ok);
                if (ok)
                    cell = sheet::Cell(v);
            }
        } else if (type == QLatin1String("time")) {
            const double v = durationDays(attrs.value("office:time-value"), &ok);
            if (ok)
                cell = sheet::Cell(v);
        }
        QStringList paragraphs;
        // Runs for every type of cell, not only for text, since the children must be consumed up
        // to the cell's end for the depth to be right.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("p"))
                paragraphs << odfText(xml);
            else
                xml.skipCurrentElement();
        }
        --tableDepth; // the cell's end was read above
        // The attribute, when present, wins over the paragraphs shown; several paragraphs become
        // lines of one cell.
        if (type == QLatin1String("string"))
            cell = sheet::Cell(attrs.hasAttribute("office:string-value")
                                   ? attrs.value("office:string-value").toString()
                                   : paragraphs.join('\n'));
        // A formula that ends in an error hands on no value (LibreOffice marks it, Gnumeric
        // writes the error's name as its text).
        if (formula && (attrs.value("calcext:value-type") == QLatin1String("error") ||
                        (type == QLatin1String("string") && isErrorName(cell))))
            cell = {};
        // Blank cells only move col on, so a wide filler at the end of a row takes no memory and
        // does not refuse the sheet.
        if (!cell.isEmpty()) {
            if (col + repeat > sheet::kMaxColumns) {
                // The column is raised to the first one beyond the limit, so put() is certain to
                // refuse the cell and store the message that finish() returns.
                cells.put(row, std::max<qint64>(col, sheet::kMaxColumns), cell);
                return cells.finish();
            }
            if (rowCells.size() < col + repeat)
                rowCells.resize(col + repeat);
            for (qint64 k = 0; k < repeat; ++k)
                rowCells[col + k] = cell;
            rowHasCells = true;
        }
        col += repeat;
        // Bounds what repeated blank cells, which skip the check above, can add up to in one row.
        if (col > 1'000'000'000)
            return refused(QStringLiteral("第一个表格中有一行太宽"));
        if (!cells.outside().isEmpty())
            break;
    }
    // Tested before the missing table, because broken XML may be the reason why no table was
    // found.
    if (xml.hasError())
        return refused(QStringLiteral("表格不是完整的 XML 文档（%1）").arg(xml.errorString()));
    if (!inSheet)
        return refused(QStringLiteral("表格中没有工作表"));
    return cells.finish();
}

} // namespace

// A flat document is the XML itself; otherwise the bytes are a zip package whose content.xml holds
// the tables. Both end in the same reader.
SheetCells readOds(QByteArrayView bytes, bool flat)
{
    if (flat)
        return readOdfContent(bytes.toByteArray());
    sheet::ZipArchive zip;
    QString error;
    if (!zip.open(bytes, &error, {"content.xml"}))
        return refused(error);
    if (!zip.contains("content.xml"))
        return refused(QStringLiteral("表格缺少 content.xml"));
    return readOdfContent(zip.part("content.xml"));
}

// ---------------------------------------------------------------------------------------------
// Comma-separated text

SheetCells readCsvText(const QByteArray &bytes)
{
    QString text;
    if (!sheet::decodeCsvText(bytes, &text))
        return refused(QStringLiteral("文字既不是 GBK 也不是 UTF-8 编码"));
    SheetBuilder cells;
    // The text goes back to GBK whatever its source encoding was, so the fields reach typedCell()
    // as the same bytes for a GBK and a UTF-8 file.
    const QList<sheet::TextRow> rows = sheet::parseCsv(textcodec::toGbk(text));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!cells.put(r, c, typedCell(rows[r][c])))
                return cells.finish();
    return cells.finish();
}

} // namespace xlsconv
