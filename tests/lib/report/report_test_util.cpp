// Poppler wrappers for the report tests.
#include "report_test_util.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <tempdir.h>

namespace {
// Test discovery runs the program with no display; the widgets need the offscreen platform.
const bool g_offscreen = [] {
    // An existing QT_QPA_PLATFORM wins, so a run can still choose another platform. This is a
    // namespace-scope initializer, so it takes effect before a test can create an application
    // object.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The value itself is not needed; the constant exists so that its initializer runs.
    return true;
}();
} // namespace

namespace reporttest {

// QFile::copy does not overwrite, so dir must not yet hold a file of the same name. A failed
// ASSERT leaves only this helper; the calling test goes on.
void copyInstalledLayouts(const QString &dir)
{
    const QDir src(QStringLiteral(MARKHALL_SOURCE_DIR "/install/report"));
    for (const QString &f : src.entryList({"*.json"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(src.filePath(f), QDir(dir).filePath(f))) << f.toStdString();
}

void writeLayout(const QString &dir, const QString &name, const QString &json)
{
    ASSERT_TRUE(testsupport::writeAll(QDir(dir).filePath(name + ".json"), json.toUtf8()));
}

QString pdfText(const QString &pdf, const QStringList &extraArgs)
{
    int code = 0;
    // The options come before the file name, and the "-" makes pdftotext write to standard output,
    // which is what is captured here.
    const QByteArray out = testsupport::runProgram("pdftotext", extraArgs + QStringList{pdf, "-"}, &code);
    EXPECT_EQ(code, 0) << "pdftotext " << pdf.toStdString();
    return QString::fromUtf8(out);
}

PdfInfo pdfInfo(const QString &pdf)
{
    // A line that pdfinfo does not print leaves its fields at zero, so a failed call shows up in
    // the caller's comparison.
    PdfInfo info;
    const QString out = QString::fromUtf8(testsupport::runProgram("pdfinfo", {pdf}));
    static const QRegularExpression pages("^Pages:\\s+(\\d+)", QRegularExpression::MultilineOption);
    static const QRegularExpression size("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts",
                                         QRegularExpression::MultilineOption);
    if (const auto m = pages.match(out); m.hasMatch())
        info.pages = m.captured(1).toInt();
    if (const auto m = size.match(out); m.hasMatch()) {
        // A point is 1/72 inch: an A4 width of 595.28 pts gives 595.28 * 25.4 / 72 = 210 mm.
        info.widthMm = m.captured(1).toDouble() * 25.4 / 72;
        info.heightMm = m.captured(2).toDouble() * 25.4 / 72;
    }
    return info;
}

QList<Word> pdfWords(const QString &pdf)
{
    QList<Word> words;
    const QString html = QString::fromUtf8(testsupport::runProgram("pdftotext", {"-bbox", pdf, "-"}));
    // Words carry no page number of their own. Matching the page tags in the same pass keeps
    // document order, so each word gets the number of page tags seen before it, counted from 1.
    static const QRegularExpression re("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" "
                                       "yMax=\"[\\d.]+\">([^<]*)</word>");
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString t = m.captured(3);
        t.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        words.append({t, page, m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return words;
}

QImage renderPage(const QString &pdf, const QString &prefix, int dpi, int page)
{
    int code = 0;
    const QString n = QString::number(page);
    // With -singlefile pdftoppm adds no page number to the name, so the image is exactly prefix +
    // ".png", as read below.
    testsupport::runProgram("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", n, "-l", n, "-singlefile", pdf, prefix},
                            &code);
    EXPECT_EQ(code, 0);
    return QImage(prefix + ".png");
}

} // namespace reporttest
