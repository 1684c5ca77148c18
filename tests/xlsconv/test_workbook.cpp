// The workbooks xlsconv reads itself, from bytes: the zip archive and its checks, the parts of
// an .xlsx, the content of an .ods, and comma-separated text.
#include "workbook.h"

#include <gtest/gtest.h>
#include <zipwriter.h>

namespace {

using testzip::zipOf;

const QByteArray kRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// The second sheet's part comes first in the archive and in the relationships; the workbook's
// order decides.
const QByteArray kWorkbook = R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="名单" sheetId="1" r:id="rId3"/><sheet name="Other" sheetId="2" r:id="rId2"/></sheets></workbook>)";
// Two spellings of a target have to resolve: rId2 is relative to the workbook's folder xl/, while
// the leading slash of rId3 counts from the archive's root. The first sheet listed in kWorkbook is
// rId3, so its cells come from xl/worksheets/sheet2.xml.
const QByteArray kWorkbookRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
// Cells refer to these by index from 0. Entry 1 joins its two runs to "张三 " with the final space
// kept and the phonetic rPh text left out; entry 3 carries the escape _x000D_, which reads as a
// carriage return.
const QByteArray kStrings = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>考号</t></si><si><r><t>张</t></r><r><rPr><b/></rPr><t xml:space="preserve">三 </t></r><rPh><t>ZHANG</t></rPh></si>
<si><t>01</t></si><si><t>a_x000D_b</t></si></sst>)";

// The rows are pasted in unescaped, so a caller passes finished XML with entities such as &amp;
// already written.
QByteArray sheetXml(const QByteArray &rows)
{
    return R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

QByteArray xlsx(const QByteArray &rows)
{
    return zipOf({{"xl/worksheets/sheet1.xml", sheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>not this one</t></is></c></row>)")},
                  {"_rels/.rels", kRels},
                  {"xl/workbook.xml", kWorkbook},
                  {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                  {"xl/sharedStrings.xml", kStrings},
                  {"xl/worksheets/sheet2.xml", sheetXml(rows)}});
}

// The caller's rows fill the first table, and a second table holds a decoy text. The result is a
// whole document, so it serves both as content.xml in an archive and as a flat document.
QByteArray odsContent(const QByteArray &rows)
{
    return R"(<?xml version="1.0"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table table:name="名单">)" +
           rows +
           R"(</table:table><table:table table:name="Other"><table:table-row><table:table-cell office:value-type="string"><text:p>not this one</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>)";
}

QByteArray ods(const QByteArray &rows)
{
    return zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", odsContent(rows)}});
}

// A sheet as text: rows of cells, "" for empty, numbers as Cell::toText prints them prefixed #.
QList<QStringList> shown(const xlsconv::SheetCells &s)
{
    // The # keeps a number apart from a text with the same digits, so "#1" and "1" differ in a
    // comparison. A row without cells becomes an empty list, which makes row gaps and trailing
    // cells part of what is compared.
    QList<QStringList> out;
    for (const sheet::Row &r : s.rows) {
        QStringList row;
        for (const sheet::Cell &c : r)
            row << (c.kind == sheet::Cell::Kind::Number ? QStringLiteral("#") : QString()) +
                       textcodec::fromGbk(c.toText());
        out << row;
    }
    return out;
}

} // namespace

TEST(XlsxReader, CellsOfTheFirstSheetInTheWorkbooksOrder)
{
    const QByteArray rows = R"(
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>
<row r="2"><c r="A2"><v>20270001</v></c><c r="B2" t="inlineStr"><is><r><t>李</t></r><r><t>四</t></r></is></c>
  <c r="C2" s="3"/><c r="D2" t="str"><f>"0"&amp;"1"</f><v>01</v></c><c r="E2" t="b"><v>1</v></c>
  <c r="F2" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="G2" s="1"><v>45356.5</v></c><c r="H2"><v>1.5E-3</v></c></row>
<row r="4"><c t="s"><v>3</v></c><c><v>-2</v></c><c r="E4" t="str"><f>""</f><v></v></c></row>
<row r="5"><c r="A5" s="2"/></row>)";
    const xlsconv::SheetCells s = xlsconv::readXlsx(xlsx(rows));
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    // Row 3 is absent from the XML yet keeps its place as an empty row. The cells of row 4 without
    // a reference take the next columns, A and B. The styled C2 and the error in F2 come out
    // empty, but an empty text in E4 or a styled A5 adds no cell or row at the end.
    const QList<QStringList> want = {
        {"考号", "张三 ", "01"},
        {"#20270001", "李四", "", "01", "#1", "", "#45356.5", "#0.0015"},
        {},
        {"a\rb", "#-2"},
    };
    EXPECT_EQ(shown(s), want);
}

TEST(OdsReader, CellsOfTheFirstTableWithRepeatsSpreadOut)
{
    // The delimiter ods is needed because TODAY()" contains the two characters that would end a
    // plain raw string.
    const QByteArray rows = R"ods(
<table:table-header-rows><table:table-row><table:table-cell office:value-type="string"><text:p>考号</text:p></table:table-cell>
  <table:table-cell office:value-type="string" office:string-value="姓名"><text:p>shown</text:p></table:table-cell></table:table-row></table:table-header-rows>
<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="string"><text:p>00270001</text:p></table:table-cell>
  <table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7"/></table:table-row>
<table:table-row><table:table-cell office:value-type="date" office:date-value="2024-03-05"/>
  <table:table-cell office:value-type="date" office:date-value="2023-09-01T12:00:00"/>
  <table:table-cell table:formula="of:=TODAY()" office:value-type="date" office:date-value="2024-01-02"/>
  <table:table-cell office:value-type="time" office:time-value="PT06H30M00S"/>
  <table:table-cell office:value-type="boolean" office:boolean-value="false"/>
  <table:table-cell office:value-type="percentage" office:value="0.25"/></table:table-row>
<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="1024"/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>一行</text:p><text:p>a<text:s text:c="3"/>b<text:tab/>c<text:span>d</text:span></text:p><office:annotation><text:p>note</text:p></office:annotation></table:table-cell>
  <table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value=""/></table:table-row>)ods";
    const xlsconv::SheetCells s = xlsconv::readOds(ods(rows), false);
    ASSERT_FALSE(s.ok) << "a row past 16,384 holds text";
    // The header row, two repeated rows, the date row and 1,048,570 empty rows make 1,048,574, so
    // the text stands in row 1,048,575. The empty repeat alone is no error, as the shorter variant
    // below shows.
    EXPECT_TRUE(s.error.contains(QStringLiteral("第 1048575 行超出"))) << s.error.toStdString();

    QByteArray fits = rows;
    // With a repeat of 3 the empty rows are 5 to 7 and the last text lands in row 8, inside the
    // sheet.
    fits.replace("1048570", "3");
    const xlsconv::SheetCells t = xlsconv::readOds(ods(fits), false);
    ASSERT_TRUE(t.ok) << t.error.toStdString();
    // An office:string-value wins over the paragraph shown. Plain dates and times become serial
    // numbers, 06:30 being 6.5 / 24 = 0.2708…, while a formula's date stays text. Paragraphs are
    // joined by a line break, text:s gives its count of spaces, and the tab and the annotation are
    // dropped.
    const QList<QStringList> want = {
        {"考号", "姓名"},
        {"00270001", "#7", "#7"},
        {"00270001", "#7", "#7"},
        {"#45356", "#45170.5", "2024-01-02", "#0.270833333333333", "#0", "#0.25"},
        {},
        {},
        {},
        {"一行\na   bcd"},
    };
    EXPECT_EQ(shown(t), want);
    // The same content as a flat document.
    EXPECT_EQ(shown(xlsconv::readOds(odsContent(fits), true)), want);
}

// The limits are 16,384 rows and 256 columns, and each case puts a value beyond one of them. IW is
// column 9 * 26 + 23 = 257.
TEST(WorkbookReaders, WhatAnExcel5SheetCannotHoldIsRefused)
{
    struct Case {
        const char *what;
        xlsconv::SheetCells cells;
    } cases[] = {
        {"row 16,385", xlsconv::readXlsx(xlsx(R"(<row r="16385"><c r="A16385"><v>1</v></c></row>)"))},
        {"column 257", xlsconv::readXlsx(xlsx(R"(<row r="1"><c r="IW1"><v>1</v></c></row>)"))},
        {"a repeat past column 256",
         xlsconv::readOds(ods(R"(<table:table-row><table:table-cell table:number-columns-repeated="300" office:value-type="float" office:value="1"/></table:table-row>)"),
                          false)},
        {"300 fields", xlsconv::readCsvText(QByteArray(300, ',') + "x\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.cells.ok);
        EXPECT_TRUE(c.cells.error.contains(QStringLiteral("超出了 Excel 5.0 工作表"))) << c.cells.error.toStdString();
    }
    // Empty cells out there are formatting only.
    EXPECT_TRUE(xlsconv::readXlsx(xlsx(R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFD1048576" s="1"/></row>)")).ok);
}

TEST(WorkbookReaders, DamagedArchivesAndPartsAreRefused)
{
    const QByteArray good = xlsx(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    ASSERT_TRUE(xlsconv::readXlsx(good).ok);
    QByteArray flipped = good;
    // A zip local header has 30 bytes and this part's name 24, so without an extra field the data
    // starts at 54. The damaged part is not the sheet being read, yet the error must name it.
    flipped[60] = char(flipped[60] ^ 0x40); // inside the first part's deflated bytes
    // The archive is intact here, so the refusal has to come from the XML reader. 120 bytes end
    // just after the row's start tag, leaving three elements open.
    const QByteArray cutSheet = zipOf({{"_rels/.rels", kRels},
                                       {"xl/workbook.xml", kWorkbook},
                                       {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                       {"xl/worksheets/sheet2.xml", sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").left(120)}});
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"cut in the middle", good.left(good.size() / 2), "没有目录"},
        {"a byte changed", flipped, "xl/worksheets/sheet1.xml"},
        {"a sheet whose XML ends early", cutSheet, "不是完整的 XML 文档"},
        {"no workbook part", zipOf({{"_rels/.rels", kRels}}), "缺少 xl/workbook.xml"},
        {"a shared string it lacks", xlsx(R"(<row r="1"><c r="A1" t="s"><v>9</v></c></row>)"), "共享文字"},
        {"a number that is none", xlsx(R"(<row r="1"><c r="A1"><v>abc</v></c></row>)"), "不是数字"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const xlsconv::SheetCells s = xlsconv::readXlsx(c.bytes);
        EXPECT_FALSE(s.ok);
        EXPECT_TRUE(s.error.contains(QString::fromUtf8(c.says))) << s.error.toStdString();
    }
    // A stated size far beyond what its packed bytes can hold is never allocated.
    QByteArray lying = good;
    // The first central directory entry describes the first part. Its uncompressed size is a
    // little-endian number at offsets 24 to 27, so 0x1F in the top byte alone states 31 *
    // 16,777,216 = 520,093,696 bytes.
    const qsizetype dir = lying.indexOf(QByteArray("PK\x01\x02", 4));
    lying[dir + 27] = char(0x1F); // uncompressed size of the first part: about 500 MB
    EXPECT_FALSE(xlsconv::readXlsx(lying).ok);
    // 200 bytes end inside the root element's start tag, so a flat document cut short is refused
    // as well.
    EXPECT_FALSE(xlsconv::readOds(odsContent("").left(200), true).ok);
}

TEST(CsvCells, TextThatPrintsAsANumberIsOneAndTheRestStaysText)
{
    const QByteArray csv = "考号,分,x\n00270001,12.50,1e3\n20270002,12.5,-3\n201410151731,+5, 7\n0,-0,0.0\n";
    const xlsconv::SheetCells s = xlsconv::readCsvText(textcodec::toGbk(QString::fromUtf8(csv)));
    ASSERT_TRUE(s.ok);
    // A field is a number only if printing the value gives back the same characters: 1e3 would
    // print as 1000 and 12.50 as 12.5, so both stay text. This keeps the leading zeros of
    // 00270001.
    const QList<QStringList> want = {
        {"考号", "分", "x"},
        {"00270001", "12.50", "1e3"},
        {"#20270002", "#12.5", "#-3"},
        {"#201410151731", "+5", " 7"},
        {"#0", "-0", "0.0"},
    };
    EXPECT_EQ(shown(s), want);
    // The explicit length keeps the zero byte and the b after it; without it the array would end
    // at "a".
    EXPECT_FALSE(xlsconv::readCsvText(QByteArray("a\0b", 3)).ok);
}
