/*
 * Runs xlrd and LibreOffice as child processes and turns what they produce into Qt values. xlrd
 * answers as JSON on standard output, while LibreOffice leaves converted files on disk that are
 * then looked up by name. The CSV reading builds on the general conversion, and both keep results
 * in input order, so an index into the paths also fits the results.
 */
#include "oracle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

namespace oracle {

QJsonObject xlrd(const QString &path)
{
    static const char *script = R"PY(
import json, sys, xlrd
try:
    b = xlrd.open_workbook(sys.argv[1])
    out = {"biff": b.biff_version, "encoding": b.encoding, "sheets": []}
    for s in b.sheets():
        out["sheets"].append({"name": s.name,
                              "rows": [[c.value for c in s.row(r)] for r in range(s.nrows)]})
except Exception as e:
    out = {"error": str(e)}
sys.stdout.write(json.dumps(out))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    p.waitForFinished(60000);
    // If Python does not start or prints no JSON, this is an empty object without an "error" key.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

static bool runSoffice(const QStringList &args, const QString &profile)
{
    QProcess p;
    // A profile of its own keeps the run apart from a LibreOffice already open on the user's
    // default profile.
    QStringList all{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--norestore")};
    all += args;
    p.start(QStringLiteral("soffice"), all);
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

QStringList libreOfficeConvert(const QStringList &paths, const QString &filter, const QString &outDir,
                               const QString &inFilter)
{
    QDir().mkpath(outDir);
    QStringList args;
    if (!inFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir") << outDir << paths;
    runSoffice(args, outDir + QStringLiteral("/.profile"));
    const QString ext = filter.section(':', 0, 0);
    QStringList out;
    for (const QString &p : paths) {
        // The name loses its last suffix alone: "a.b.xls" with filter "csv:Text" gives "a.b.csv".
        // Inputs sharing a base name would share an output.
        const QString o = outDir + '/' + QFileInfo(p).completeBaseName() + '.' + ext;
        out << (QFile::exists(o) ? o : QString());
    }
    return out;
}

QList<QStringList> libreOfficeCsv(const QStringList &paths, const QString &workDir)
{
    const QStringList csv =
        libreOfficeConvert(paths, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                           workDir + QStringLiteral("/lo-csv"));
    QList<QStringList> out;
    for (const QString &c : csv) {
        QFile f(c);
        QStringList lines;
        if (!c.isEmpty() && f.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        out << lines;
    }
    return out;
}

} // namespace oracle
