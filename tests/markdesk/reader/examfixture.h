// A program folder with the exam tables a reading test needs, and the scoring rules written out
// once more from the answer-code table, independently of the code under test.
#pragma once

#include "dbf/table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace fixture {

struct KeyQuestion {
    char code = 'A';
    char sm = 'S';
    int bf = 1;
};

// data/ below programDir with csk (kws, N = a.size(), zfs, kgfs, zgf), da (paper A then paper B)
// and daf whose every score field holds dafValue(record, field position) so that each record and
// field scores differently.
void writeExam(const QString &programDir, const QList<KeyQuestion> &a, const QList<KeyQuestion> &b,
               int kws = 6, bool subjectiveFromCard = false, int zfs = 150, int kgfs = 100,
               const QByteArray &gswj = "fmt60.dbf");
// The daf value in tenths of score field `position` (0 = wt, 1..15 = a..o, 16.. = the sets in
// table order) of record `record`.
int dafValue(int record, int position);

// The daf field a code scores, from the answer-code table ("" when it scores nothing).
QByteArray fieldForCode(char code, char sm);
int dafPosition(const QByteArray &field);
// The score in tenths of one answer: paper 'A' reads record j, any other N + j.
int expectedTenths(const QList<KeyQuestion> &a, const QList<KeyQuestion> &b, char paper, int question, char code);

// An empty cj as the Card Reading screen creates it, plus cards (kh, paper, answers, zgf tenths;
// the texts in UTF-8).
struct Card {
    QByteArray kh;
    char paper = 'A';
    QByteArray answers;
    int zgfTenths = 0;
    QByteArray bjdm = {};
    QByteArray xm = {};
};
void writeCards(const QString &programDir, int questions, int sections, const QList<Card> &cards);

// gsk/<name> holding the lines, one record each.
void writeFormat(const QString &programDir, const QByteArray &name, const QList<QByteArray> &lines);
// data/xmk.dbf with (kh, xm, bjdm) rows, texts in UTF-8.
void writeNames(const QString &programDir, const QList<QList<QByteArray>> &rows);

std::unique_ptr<dbf::Table> openData(const QString &programDir, const QString &name);

} // namespace fixture
