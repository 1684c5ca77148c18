/*
 * Sends a finished report to its sink or function, and supplies the by-class print actions with
 * their class codes, record numbers and averages. A by-class caller takes the codes from classesOf
 * and passes each to recordsOfClass; both trim blanks, so the codes compare equal. Averages are
 * worked out in scaled integers, not floating point, so halves round predictably. No state is
 * shared between the functions.
 */
#include "reports/shared/printparts.h"

#include "ui/prompter.h"

namespace reports {

using textcodec::Fixed;

namespace {

Fixed valueNumber(const report::Values &values, const QString &name)
{
    // The walk ignores the case of the name, which a plain key lookup would not.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant &v = it.value();
        // Floating values are rounded to two decimals directly; everything else goes through its
        // text, and text that is no number counts as 0.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            return Fixed::fromDouble(v.toDouble(), 2);
        return Fixed::parse(v.toString().toLatin1(), 2).value_or(Fixed::fromInt(0, 2));
    }
    return Fixed::fromInt(0, 1);
}

} // namespace

report::Result RunReport::operator()(const QString &layout, const report::RowSource &rows,
                                     const report::Values &values, report::Target target, int copies) const
{
    // A sink takes precedence and gets the target as it is; a function gets it translated into an
    // Output.
    if (m_sink)
        return m_sink->send(layout, rows, values, target, copies);
    if (m_function)
        return m_function(layout, rows, values,
                          target == report::Target::Print ? report::Output::print() : report::Output::preview(),
                          copies);
    report::Result none;
    none.error = QStringLiteral("报表 %1 没有输出的去处").arg(layout);
    return none;
}

bool reportSucceeded(const report::Result &result, ui::Prompter &prompter)
{
    if (result.ok)
        return true;
    prompter.message(result.error, ui::kStop, QStringLiteral("错误"));
    return false;
}

QList<QByteArray> classesOf(const report::Values &values, const dbf::Table &table, QByteArrayView field)
{
    QList<QByteArray> out;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("bbsz"), Qt::CaseInsensitive) != 0)
            continue;
        // The handed-over order is kept, and blank or repeated codes are dropped. If nothing
        // remains, the codes come from the table instead.
        for (const QString &code : it.value().toStringList()) {
            const QByteArray gbk = textcodec::trimmed(textcodec::toGbk(code));
            if (!gbk.isEmpty() && !out.contains(gbk))
                out.append(gbk);
        }
    }
    if (!out.isEmpty())
        return out;
    for (const QByteArray &code : table.distinct(field)) {
        if (!code.isEmpty())
            out.append(code);
    }
    return out;
}

QList<int> recordsOfClass(const dbf::Table &table, QByteArrayView field, const QByteArray &code)
{
    const int f = table.fieldIndex(field);
    return table.select([&](int recno) { return textcodec::trimmed(table.text(recno, f)) == code; });
}

Fixed fixedAverage(const Fixed &sum, int count, int decimals)
{
    if (count <= 0)
        return Fixed::fromInt(0, decimals);
    // A sum of 250.5 (raw 2505, one decimal) over 4 records is widened to 25050; 25050 / 4 =
    // 6262.5 rounds up to 6263, which is 62.63.
    int64_t num = sum.raw;
    int d = sum.decimals;
    for (; d < decimals; ++d)
        num *= 10;
    // More decimals in the sum than wanted: divide them away with the count.
    int64_t den = count;
    for (; d > decimals; --d)
        den *= 10;
    return Fixed::fromRaw(textcodec::roundHalfUp(num, den), decimals);
}

QString percentText(const Fixed &rate)
{
    return QString::fromLatin1(rate.rescaled(2).toText()).trimmed() + QLatin1Char('%');
}

ScoreLines ScoreLines::fromValues(const report::Values &values)
{
    return {valueNumber(values, "yxf"), valueNumber(values, "jgf"), valueNumber(values, "dff")};
}

} // namespace reports
