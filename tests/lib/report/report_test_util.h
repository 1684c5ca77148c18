// Helpers for the report tests: layout files in a scratch folder, PDFs read back with poppler.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace reporttest {

void copyInstalledLayouts(const QString &dir);
void writeLayout(const QString &dir, const QString &name, const QString &json);

// pdftotext of the whole file (pages separated by form feeds).
QString pdfText(const QString &pdf, const QStringList &extraArgs = {});

struct PdfInfo {
    int pages = 0;
    double widthMm = 0, heightMm = 0; // of the first page
};
PdfInfo pdfInfo(const QString &pdf);

// Words with their top-left corner in points (pdftotext -bbox), over all pages.
struct Word {
    QString text;
    int page = 0;
    double x = 0, y = 0;
};
QList<Word> pdfWords(const QString &pdf);

// A page (the first unless told) rendered by pdftoppm at dpi.
QImage renderPage(const QString &pdf, const QString &prefix, int dpi, int page = 1);

} // namespace reporttest
