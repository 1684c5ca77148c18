// Build-time tool: turns a UTF-8 text source into a .dbf table of the program folder.
//
// Source: "#" lines are comments and blank lines are skipped; "@layout NAME" picks an exam-table
// layout (gsk, ygsk, mrz, format); every other line is one record, its values separated by "|"
// and trimmed (a format file's single value is the line itself). A value too wide for its field
// is an error: installation tables are never cut silently.
#include "data/tables.h"
#include "dbf/table.h"
#include "textcodec/textcodec.h"

#include <QFile>
#include <QList>
#include <QString>
#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "tablegen: %s\n", message.toLocal8Bit().constData());
    return 1;
}

std::optional<QList<dbf::Field>> layout(const QString &name)
{
    if (name == QLatin1String("gsk"))
        return examdata::gskFields();
    if (name == QLatin1String("ygsk"))
        return examdata::ygskFields();
    if (name == QLatin1String("mrz"))
        return examdata::mrzFields();
    if (name == QLatin1String("format"))
        return examdata::formatFileFields();
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail(QStringLiteral("usage: tablegen SOURCE.txt TABLE.dbf"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));

    std::optional<QList<dbf::Field>> fields;
    QList<QStringList> records;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString where = QStringLiteral("%1:%2: ").arg(source).arg(n + 1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("@layout"))) {
            fields = layout(line.mid(7).trimmed());
            if (!fields)
                return fail(where + QStringLiteral("unknown layout"));
            continue;
        }
        if (!fields)
            return fail(where + QStringLiteral("a record before the @layout line"));
        QStringList values;
        if (fields->size() == 1)
            values = {line.trimmed()};
        else
            for (const QString &v : line.split(QLatin1Char('|')))
                values.append(v.trimmed());
        if (values.size() != fields->size())
            return fail(where +
                        QStringLiteral("%1 values for %2 fields").arg(values.size()).arg(fields->size()));
        for (qsizetype i = 0; i < values.size(); ++i) {
            const dbf::Field &f = fields->at(i);
            if (f.type == dbf::FieldType::Character && textcodec::byteWidth(values[i]) > f.width)
                return fail(where +
                            QStringLiteral("\"%1\" is wider than %2 bytes").arg(values[i]).arg(f.width));
            if (textcodec::fromGbk(textcodec::toGbk(values[i])) != values[i])
                return fail(where + QStringLiteral("\"%1\" has characters outside GBK").arg(values[i]));
        }
        records.append(values);
    }
    if (!fields)
        return fail(source + QStringLiteral(": no @layout line"));

    QString err;
    auto table = dbf::Table::create(target, *fields, &err);
    if (!table)
        return fail(err);
    for (const QStringList &values : records) {
        const int r = table->append();
        if (r == 0)
            return fail(table->errorString());
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (!table->setText(r, int(i), textcodec::toGbk(values[i])))
                return fail(target + QStringLiteral(": ") + table->errorString());
        }
    }
    return 0;
}
