// Printed pages: PDF output rasterised with pdftoppm, barcodes decoded with ZXing.
#include "barsheet/printing.h"
#include "tempdir.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

using namespace barsheet;

namespace {

// Prints sheets through printSheet into a scratch folder, turns the PDF into a grey image with
// pdftoppm and reads the barcodes back with ZXing, which covers the whole path from fields to
// page. The fixture names its folder in PRINT_TO_PDF_DIR before each test and clears the variable
// afterwards. decodeGrid finds the first ink and works out the cells from there, so it must be
// given the same SheetFields that were printed. The text under the bars is checked separately
// through pdftotext.
constexpr int kRasterDpi = 300;

double pxToMm(int px)
{
    return px * 25.4 / kRasterDpi;
}
// Truncates towards zero: 4.2 mm at 300 dpi is 49.6 and gives 49, so a position can be almost one
// pixel (0.085 mm) short.
int mmToPx(double mm)
{
    return static_cast<int>(mm * kRasterDpi / 25.4);
}

QString installedTable()
{
    return QStringLiteral(MARKHALL_SOURCE_DIR "/install/barsheet/EAN128.txt");
}

class PrintedPage : public ::testing::Test {
protected:
    // gtest builds a new fixture, and with it a new ScratchDir, for each test, so file numbers
    // start again at 001 and no PDF of another test is in the folder.
    void SetUp() override { qputenv("PRINT_TO_PDF_DIR", m_dir.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("PRINT_TO_PDF_DIR"); }

    // Prints and rasterises the page; empty on failure.
    QImage print(const SheetFields &fields)
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
        // here; raster turns an empty path into a null image.
        const PrintResult r = printSheet(fields, installedTable());
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return raster(r.pdfPath);
    }

    QImage raster(const QString &pdf)
    {
        if (pdf.isEmpty())
            return {};
        // With -singlefile pdftoppm adds no page number, so the output is page.pgm and each call
        // overwrites the last one.
        const QString prefix = m_dir.file(QStringLiteral("page"));
        int code = -1;
        testsupport::runProgram(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-r"), QString::number(kRasterDpi), QStringLiteral("-gray"),
                                 QStringLiteral("-singlefile"), pdf, prefix},
                                &code);
        EXPECT_EQ(code, 0);
        // One byte per pixel, which firstInk and decode rely on when they index scan lines
        // directly. A file that can't be loaded stays a null image.
        return QImage(prefix + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
    }

    QString text(const QString &pdf)
    {
        return QString::fromUtf8(testsupport::runProgram(
            QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    }

    testsupport::ScratchDir m_dir;
};

// Top-left dark pixel of the page: the first bar of the first barcode.
QPoint firstInk(const QImage &page)
{
    // x and y are minimised separately, so the result is the corner of the inked area. A blank
    // page gives (width, height), just outside the image.
    QPoint best(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y) {
        const uchar *line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x)
            if (line[x] < 128) {
                best.setX(std::min(best.x(), x));
                best.setY(std::min(best.y(), y));
                break;
            }
    }
    return best;
}

std::string decode(const QImage &page, const QRect &area)
{
    // Clipping keeps the memcpy below inside the page; an area wholly off the page becomes empty
    // and yields no barcode.
    const QRect r = area.intersected(page.rect());
    const int border = 60;
    QImage padded(r.width() + 2 * border, r.height() + 2 * border, QImage::Format_Grayscale8);
    padded.fill(255);
    for (int y = 0; y < r.height(); ++y)
        memcpy(padded.scanLine(y + border) + border, page.constScanLine(r.top() + y) + r.left(), r.width());
    ZXing::ImageView view(padded.constBits(), padded.width(), padded.height(), ZXing::ImageFormat::Lum,
                          padded.bytesPerLine());
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Code128);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : std::string("<none>");
}

// Decodes every cell of the grid; the cell of column c, row r starts pitch steps from the first.
std::vector<std::string> decodeGrid(const QImage &page, const SheetFields &f)
{
    const double w = f.moduleWidth.toDouble();
    // The defaults give (110 + 43) * 0.42 + 10 = 74.26 mm. The pitch counts 11 modules per digit
    // although two digits share a symbol: ten digits need 90 modules of bars, so the cell keeps
    // blank room on the right.
    const double pitchX = (11 * f.digits + 43) * w + f.columnSpacing.toDouble();
    const double pitchY = f.moduleHeight.toDouble() + 5 + f.rowSpacing.toDouble();
    const QPoint ink = firstInk(page);
    // The first bar stands 10 modules inside its cell, so step back by these: 4.2 mm, or 49
    // pixels, for the defaults.
    const int left = ink.x() - mmToPx(10 * w);
    std::vector<std::string> codes;
    // Each offset is computed from the first cell, so truncation does not add up along the grid.
    // Five pixels of slack above and below the bars absorb rounding.
    for (int r = 0; r < f.rows; ++r)
        for (int c = 0; c < f.columns; ++c)
            codes.push_back(decode(page, QRect(left + mmToPx(c * pitchX), ink.y() + mmToPx(r * pitchY) - 5,
                                               mmToPx(pitchX), mmToPx(f.moduleHeight.toDouble()) + 10)));
    return codes;
}

} // namespace

TEST_F(PrintedPage, DefaultsDecodeToTheStartValue)
{
    const QImage page = print({});
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(decodeGrid(page, {}), std::vector<std::string>{"1234567890"});
}

TEST_F(PrintedPage, NumberingDecodesCellByCell)
{
    // decoded holds what the bars carry, shown what is printed below them. They differ once the
    // number outgrows its pairs: 100 with two digits is shown whole but encoded as 10.
    const struct {
        const char *what;
        int digits, columns, rows;
        const char *start;
        bool increment;
        std::vector<std::string> decoded;
        QStringList shown;
    } cases[] = {
        {"3 digits from 7", 3, 2, 1, "7", true, {"0007", "0008"}, {"0007", "0008"}},
        {"99 with 2 digits", 2, 2, 1, "99", true, {"99", "10"}, {"99", "100"}},
        {"increment off", 3, 2, 2, "00012", false, {"0001", "0012", "0012", "0012"}, {"00012", "0012"}},
    };
    for (const auto &c : cases) {
        SheetFields f;
        f.digits = c.digits;
        f.columns = c.columns;
        f.rows = c.rows;
        f.start = QString::fromLatin1(c.start);
        f.increment = c.increment;
        const PrintResult r = printSheet(f, installedTable());
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message.toStdString();
        const QImage page = raster(r.pdfPath);
        ASSERT_FALSE(page.isNull()) << c.what;
        EXPECT_EQ(decodeGrid(page, f), c.decoded) << c.what;
        // Whole words are compared because 0012 is also a part of 00012.
        const QStringList words =
            text(r.pdfPath).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &shown : c.shown)
            EXPECT_TRUE(words.contains(shown)) << c.what << ": " << shown.toStdString();
    }
}

TEST_F(PrintedPage, ColumnPitchOfTheDefaultsMeasuresOnThePage)
{
    SheetFields f;
    f.columns = 2;
    f.start = QStringLiteral("1");
    const QImage page = print(f);
    ASSERT_FALSE(page.isNull());
    const QPoint ink = firstInk(page);
    const int y = ink.y() + mmToPx(6); // through the middle of the bars
    const uchar *line = page.constScanLine(y);
    int second = -1;
    // The bars of the first barcode end 90 modules, 37.8 mm, after its first edge; starting at 50
    // mm skips them and finds the second barcode's first bar.
    for (int x = ink.x() + mmToPx(50); x < page.width() && second < 0; ++x)
        if (line[x] < 128)
            second = x;
    ASSERT_GT(second, 0);
    EXPECT_NEAR(pxToMm(second - ink.x()), 74.26, 0.1);
    EXPECT_EQ(decodeGrid(page, f), (std::vector<std::string>{"0000000001", "0000000002"}));
}

TEST_F(PrintedPage, EachPrintGetsTheNextNumberedFile)
{
    const PrintResult first = printSheet({}, installedTable());
    const PrintResult second = printSheet({}, installedTable());
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_TRUE(first.pdfPath.endsWith(QStringLiteral("barsheet-001.pdf"))) << first.pdfPath.toStdString();
    EXPECT_TRUE(second.pdfPath.endsWith(QStringLiteral("barsheet-002.pdf"))) << second.pdfPath.toStdString();
}

TEST_F(PrintedPage, TableAndFieldErrorsPrintNothing)
{
    SheetFields badField;
    badField.columnSpacing = QStringLiteral("x");
    // A start number that fails before its first bar would leave a blank page.
    SheetFields badStart;
    badStart.start = QStringLiteral("12a4");
    const PrintResult noTable = printSheet({}, m_dir.file(QStringLiteral("EAN128.txt")));
    const PrintResult noNumber = printSheet(badField, installedTable());
    const PrintResult noStart = printSheet(badStart, installedTable());
    EXPECT_FALSE(noTable.ok);
    EXPECT_FALSE(noNumber.ok);
    EXPECT_TRUE(noNumber.message.contains(QStringLiteral("列间距"))) << noNumber.message.toStdString();
    EXPECT_FALSE(noStart.ok);
    EXPECT_TRUE(noStart.message.contains(QStringLiteral("12a4"))) << noStart.message.toStdString();
    EXPECT_TRUE(noStart.pdfPath.isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
}

TEST_F(PrintedPage, NumberErrorKeepsWhatWasDrawn)
{
    SheetFields f;
    f.digits = 2;
    f.columns = 3;
    f.start = QStringLiteral("42z");
    // 42 is a complete pair, so the first barcode is drawn; the z matters when the number is to be
    // counted on. The result is not ok, yet pdfPath names the page with that one barcode.
    const PrintResult r = printSheet(f, installedTable());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("42z"))) << r.message.toStdString();
    const QImage page = raster(r.pdfPath);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(decodeGrid(page, f), (std::vector<std::string>{"42", "<none>", "<none>"}));
}
