// Without a GUI application object (a windowless tool or test), output is refused with a
// message instead of Qt aborting on the first font.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <report/report.h>
#include <tempdir.h>

TEST(NoGuiApplication, OutputIsRefusedNotAborted)
{
    testsupport::ScratchDir dir;
    report::setLayoutDir(QStringLiteral(MARKHALL_SOURCE_DIR "/install/report"));
    report::MemoryRows rows({"kh", "xm", "bjdm"});
    rows.append({"2023000001", "张三", "01"});
    for (const report::Output &out : {report::Output::pdf(dir.file("x.pdf")), report::Output::preview()}) {
        const report::Result r = report::run("a4lxmk", rows, {}, out);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("QGuiApplication")) << r.error.toStdString();
    }
    const report::Result r = report::writePdf("a4lxmk", rows, {}, dir.file("y.pdf"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("QGuiApplication")) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file("y.pdf")));
}
