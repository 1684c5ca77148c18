// Outside readers for end-to-end checks.
#include "oracles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace testsupport {

namespace {

// Standard error and the exit status are dropped, so callers judge failure by the returned text
// alone. A program that cannot be started yields no output.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        p.kill();
    return p.readAllStandardOutput();
}

// The script runs through -c, which puts path in sys.argv[1]. Output that is not a JSON array,
// such as nothing at all when an import fails outside the script's try block, is wrapped as a
// single error object.
QJsonArray python(const char *script, const QString &path)
{
    const QByteArray out = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    if (doc.isArray())
        return doc.array();
    return QJsonArray{QJsonObject{{QStringLiteral("error"), QString::fromUtf8(out)}}};
}

} // namespace

QString pdfText(const QString &pdfPath)
{
    // The final "-" makes pdftotext write to standard output, where run() collects it, instead of
    // to a text file.
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")}));
}

int pdfPages(const QString &pdfPath)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdfPath}));
    // A line such as "Pages:   12" captures "12" and returns 12.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QJsonArray xlrdRows(const QString &xlsPath)
{
    return python(R"PY(
import json, sys, xlrd
try:
    s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
    out = [[c.value for c in s.row(r)] for r in range(s.nrows)]
except Exception as e:
    out = [{"error": str(e)}]
sys.stdout.write(json.dumps(out))
)PY",
                  xlsPath);
}

QJsonArray dbfreadRecords(const QString &dbfPath)
{
    // json.dumps refuses Decimal and date values, so plain() turns them into floats and ISO
    // strings first. Strict decoding makes one invalid GBK byte fail the whole table rather than
    // slip through as a replacement character.
    return python(R"PY(
import json, sys, decimal, datetime
from dbfread import DBF
def plain(v):
    if isinstance(v, (decimal.Decimal,)): return float(v)
    if isinstance(v, (datetime.date,)): return v.isoformat()
    return v
try:
    out = [{k: plain(v) for k, v in r.items()} for r in DBF(sys.argv[1], encoding='gbk', char_decode_errors='strict')]
except Exception as e:
    out = [{"error": str(e)}]
sys.stdout.write(json.dumps(out))
)PY",
                  dbfPath);
}

} // namespace testsupport
