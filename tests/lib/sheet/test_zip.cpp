// The zip walk of .xlsx and .ods workbooks: every offset and length of the directory and the
// local headers checked against the archive, and every part checked whole.
#include "zipwriter.h"

#include <gtest/gtest.h>
#include <sheet/zip.h>

namespace {

const QByteArray kMimetype = "application/vnd.oasis.opendocument.spreadsheet";
const QByteArray kContent = "<?xml version=\"1.0\"?><office:document-content "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";

// The archive with one field of its first directory entry (at an offset inside the entry)
// changed to a 16- or 32-bit value.
QByteArray withEntryField(QByteArray zip, int at, quint32 value, int size)
{
    const qsizetype entry = zip.indexOf(QByteArray("PK\x01\x02", 4));
    for (int i = 0; i < size; ++i)
        zip[entry + at + i] = char((value >> (8 * i)) & 0xFF);
    return zip;
}

} // namespace

TEST(ZipArchive, DamagedContainersAreRefusedWithWhatIsWrong)
{
    const QByteArray stored = testzip::zipOf({{"mimetype", kMimetype}, {"content.xml", kContent}}, true);
    const QByteArray deflated = testzip::zipOf({{"mimetype", kMimetype}, {"content.xml", kContent}});
    QByteArray farDirectory = stored;
    farDirectory[farDirectory.size() - 22 + 16 + 3] = char(0x7F); // the directory's offset
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"no bytes", {}, "没有目录"},
        {"the end record cut", stored.chopped(1), "没有目录"},
        {"a directory beyond the end", farDirectory, "目录已损坏"},
        {"a name running past the end", withEntryField(stored, 28, 0xFFFF, 2), "目录已损坏"},
        {"a local header beyond the end", withEntryField(stored, 42, 0x7FFFFFF0, 4),
         "压缩包中的 mimetype 已损坏"},
        {"a local header elsewhere", withEntryField(stored, 42, 1, 4), "压缩包中的 mimetype 已损坏"},
        {"encrypted", withEntryField(stored, 8, 1, 2), "mimetype 已加密"},
        {"data running past the end", withEntryField(withEntryField(stored, 20, 1 << 20, 4), 24, 1 << 20, 4),
         "mimetype 不完整"},
        {"stored sizes that disagree", withEntryField(stored, 24, quint32(kMimetype.size()) + 1, 4),
         "压缩包中的 mimetype 已损坏"},
        {"a stated size its packed bytes cannot hold", withEntryField(deflated, 24, 400 << 20, 4),
         "压缩包中的 mimetype 已损坏"},
        {"deflated bytes that end early", withEntryField(deflated, 24, quint32(kMimetype.size()) + 1, 4),
         "mimetype 无法完整解压"},
        {"a wrong checksum", withEntryField(stored, 16, 0, 4), "mimetype 校验和不符"},
        {"an XML part cut short", testzip::zipOf({{"content.xml", kContent.chopped(2)}}),
         "content.xml 不是完整的 XML 文档"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sheet::ZipArchive zip;
        QString error;
        EXPECT_FALSE(zip.open(c.bytes, &error, {"mimetype"}));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        EXPECT_FALSE(zip.contains("mimetype"));
    }
}

TEST(ZipArchive, PartsAreHeldAsChosenAndUnknownMethodsLeftOut)
{
    const QByteArray zip =
        testzip::zipOf({{"mimetype", kMimetype}, {"content.xml", kContent}, {"extra", "x"}});
    QString error;
    sheet::ZipArchive all;
    ASSERT_TRUE(all.open(zip, &error)) << error.toStdString();
    EXPECT_EQ(all.names(), (QList<QByteArray>{"mimetype", "content.xml", "extra"}));
    EXPECT_EQ(all.part("content.xml"), kContent);

    // A comment after the end record; the selection holds only what it names, the rest is
    // still checked.
    sheet::ZipArchive some;
    ASSERT_TRUE(some.open(zip + QByteArray(300, 'c'), &error, {"mimetype"})) << error.toStdString();
    EXPECT_EQ(some.part("mimetype"), kMimetype);
    EXPECT_FALSE(some.contains("content.xml"));
    EXPECT_FALSE(some.open(withEntryField(testzip::zipOf({{"content.xml", kContent}}), 16, 0, 4), &error,
                           {"mimetype"}));

    // A part of a method the walk does not know is listed but neither checked nor held.
    sheet::ZipArchive odd;
    ASSERT_TRUE(odd.open(withEntryField(zip, 10, 12, 2), &error)) << error.toStdString();
    EXPECT_EQ(odd.names().size(), 3);
    EXPECT_FALSE(odd.contains("mimetype"));
    EXPECT_TRUE(odd.contains("content.xml"));
}
