// Every layout in the report folder, present and to come, printed with the widest values its
// fields allow: every number and code on paper is the one in the table, whole.
#include "report_test_util.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <report/layout.h>
#include <report/render.h>
#include <report/report.h>
#include <tempdir.h>

using namespace reporttest;
using testsupport::ScratchDir;

namespace {

constexpr int kRows = 3;
const QString kExamNumber = QStringLiteral("12345678901234567890"); // kh is C(20)
const QString kName = QStringLiteral("欧阳明月");
const QString kClassCode = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"); // 30 bytes
const QString kNamedValue = QStringLiteral("99999");

// The widest value a column of this field can print: the layout's own word for it, else the
// general rule (exam number, name, class code, a 3-digit score with its decimals, a rank of 10000).
QString widestOf(const report::Layout &l, const QString &field, int decimals)
{
    const QString key = field.toLower();
    if (l.widest.contains(key))
        return l.widest.value(key);
    if (key == "kh")
        return kExamNumber;
    if (key == "xm")
        return kName;
    if (key == "bjdm" || key == "bj")
        return kClassCode;
    if (decimals > 0)
        return QStringLiteral("100.") + QString(decimals, QLatin1Char('0'));
    if (decimals == 0)
        return QStringLiteral("100");
    return QStringLiteral("10000");
}

bool readsAsNumber(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)%?$"));
    return re.match(t.trimmed()).hasMatch();
}

// How many times value appears whole: as a word, or (in a wrap column) as the pieces of its
// lines, each continued by the nearest piece below it in the same column.
int wholeCount(const QList<Word> &words, const QString &value)
{
    int count = 0;
    for (const Word &start : words) {
        if (start.text.isEmpty() || !value.startsWith(start.text))
            continue;
        QString joined = start.text;
        const Word *cur = &start;
        while (joined.size() < value.size()) {
            const Word *next = nullptr;
            for (const Word &w : words) {
                if (w.page == cur->page && w.y > cur->y && w.y - cur->y < 40 && std::abs(w.x - cur->x) < 60 &&
                    !w.text.isEmpty() && value.mid(joined.size()).startsWith(w.text) && (!next || w.y < next->y))
                    next = &w;
            }
            if (!next)
                break;
            joined += next->text;
            cur = next;
        }
        count += joined == value;
    }
    return count;
}

} // namespace

TEST(EveryLayout, WidestValuesPrintWhole)
{
    const QDir src(QStringLiteral(MARKHALL_SOURCE_DIR "/install/report"));
    const QStringList files = src.entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    ScratchDir dir;
    copyInstalledLayouts(dir.path());
    report::setLayoutDir(dir.path());
    for (const QString &file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        SCOPED_TRACE(name.toStdString());
        report::Layout layout;
        QString error;
        ASSERT_TRUE(report::loadLayout(dir.file(file), &layout, &error)) << error.toStdString();
        const report::Inputs in = report::usedInputs(layout);

        QHash<QString, int> decimals; // of the field's column, -1 where it prints as it stands
        for (const report::Column &c : layout.columns) {
            if (!c.field.isEmpty())
                decimals[c.field.toLower()] = std::max(decimals.value(c.field.toLower(), -1), c.decimals);
        }
        report::MemoryRows rows(in.fields);
        QStringList cells;
        for (const QString &f : in.fields)
            cells << widestOf(layout, f, decimals.value(f.toLower(), -1));
        for (int r = 0; r < kRows; ++r)
            rows.append(cells);
        report::Values values;
        for (const QString &v : in.values) {
            const QString text = layout.widest.value(v.toLower(), kNamedValue);
            if (in.arrays.contains(v))
                values[v] = QVariantList(in.arrays.value(v), text);
            else
                values[v] = text;
        }
        for (const QString &v : in.monoValues)
            values[v] = kNamedValue;

        const QString pdf = dir.file(name + ".pdf");
        const report::Result r = report::run(name, rows, values, report::Output::pdf(pdf));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        if (!r.ok)
            continue; // the next layouts still tell

        // What each number or code column must show, and how often.
        QMap<QString, int> expected;
        for (const report::Column &c : layout.columns) {
            if (c.mono || c.counter || (c.field.isEmpty() && c.value.isEmpty()))
                continue;
            const QString shown = c.field.isEmpty() ? values.value(c.value).toString()
                                                    : widestOf(layout, c.field, c.decimals);
            const QString tested =
                c.blankWhen.field.isEmpty() ? shown : rows.text(0, rows.columnIndex(c.blankWhen.field));
            if (c.blankWhen.isSet() && c.blankWhen.matches(tested))
                continue; // blanked on purpose

            if (c.whole || readsAsNumber(shown))
                expected[shown] += kRows;
        }
        const QList<Word> words = pdfWords(pdf);
        for (const Word &w : words) {
            const bool cutNumber = w.text.endsWith(QChar(0x2026)) && readsAsNumber(w.text.chopped(1));
            EXPECT_FALSE(cutNumber) << "a number cut: " << w.text.toStdString();
        }
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_GE(wholeCount(words, it.key()), it.value()) << it.key().toStdString();
    }
}
