// A print dialog's logic hands its report to a sink: the layout, the values, the rows, what the
// person asked for (preview or printer) and the copies arrive as sent, whichever form the
// receiver takes; with no receiver the report is refused with a message, not dropped.
#include "reports/shared/printparts.h"

#include <gtest/gtest.h>

TEST(RunReport, HandsTheReportToItsReceiver)
{
    report::MemoryRows rows({"xm", "kh"});
    rows.append({"张三", "20230001"});
    rows.append({"李四", "20230002"});
    const report::Values values{{"xxbj", "成绩单"}};

    report::RecordingSink sink({"kh", "xm", "bjdm"});
    const reports::RunReport toSink(sink);
    EXPECT_TRUE(toSink("ya4dkz", rows, values, report::Target::Print, 3).ok);
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.sent[0].layout, "ya4dkz");
    EXPECT_EQ(sink.sent[0].values.value("xxbj").toString(), "成绩单");
    EXPECT_EQ(sink.sent[0].target, report::Target::Print);
    EXPECT_EQ(sink.sent[0].copies, 3);
    EXPECT_EQ(sink.sent[0].rows, (QList<QStringList>{{"20230001", "张三", ""}, {"20230002", "李四", ""}}));

    QList<report::Output> outputs;
    const reports::RunReport toFunction([&](const QString &, const report::RowSource &, const report::Values &,
                                            const report::Output &output, int) {
        outputs << output;
        return report::Result{true, {}, 1, {}};
    });
    for (const report::Target target : {report::Target::Preview, report::Target::Print})
        EXPECT_TRUE(toFunction("a4ddd", rows, values, target, 1).ok);
    ASSERT_EQ(outputs.size(), 2);
    EXPECT_EQ(outputs[0].target, report::Target::Preview);
    EXPECT_EQ(outputs[1].target, report::Target::Print);
    EXPECT_EQ(outputs[0].parent, nullptr);

    const report::Result none = reports::RunReport()("a4ddd", rows, values, report::Target::Preview, 1);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.error.contains("a4ddd")) << none.error.toStdString();
}
