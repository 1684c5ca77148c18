// Program folders and source files for the registry tests.
#pragma once

#include "ui/prompter.h"
#include "ui/scriptedprompter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace fixtures {

// Records the messages and answers every one with OK, for texts that carry a changing reason.
class RecordingPrompter : public ui::Prompter {
public:
    QStringList messages;
    QString file; // what openFile returns
    ui::Answer message(const QString &text, int, const QString &) override
    {
        // The reasons change, the language does not: no English reaches the person.
        const QStringList english = ui::englishWords(text);
        if (!english.isEmpty())
            ADD_FAILURE() << "English in a message: " << text.toStdString();
        messages.append(text);
        return ui::Answer::Ok;
    }
    QString openFile(const QString &, const QString &) override { return file; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

// A program folder: data/ (and report/ with the name-list layouts when withReports).
void makeProgramFolder(const QString &dir, bool withReports = false);
// data/xmk.dbf holding these rows (kh, xm, bjdm).
void writeLibrary(const QString &dir, const QList<QStringList> &rows);
// The rows of data/xmk.dbf, trimmed, in record order.
QList<QStringList> readLibrary(const QString &dir);
// A GBK text file.
void writeGbk(const QString &path, const QString &text);
// 2,000 pupils: exam numbers 2023000001.., Chinese names of two to four characters (some rare
// ones), classes 01..40.
QList<QStringList> pupils(int count = 2000);

} // namespace fixtures
