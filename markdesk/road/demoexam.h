// The demo examination a newcomer walks through: a year of pupils in classes, the key of the
// installed 60-question format for papers A and B, every pupil's card as the reader sees it,
// and the sheet of hand-marked scores. Everything follows from a seed, so a run can be repeated
// and a test can work out the scores on its own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace road {

// The format: 8-digit exam number, subject mark, three subjective digits, 60 answers.
constexpr int kQuestions = 60;
constexpr int kExamDigits = 8;

// A range of questions with one score (the Standard Answer screen's "从 到 每题 漏选 大题").
struct ScoreRange {
    int first, last;
    double full, partial;
    int section;
};

struct DemoPupil {
    QByteArray kh;   // 8 digits
    QString name;    // two or three characters
    QByteArray bjdm; // class code "1" .. classes
    char paper = 'A';
    bool hasCard = true;
    QByteArray answers;    // kQuestions codes as marked: A-D, set letters, '.'
    double subjective = 0; // the hand-marked score, one decimal
};

// What the deck does to the plain run of cards, and how an operator who knows the pupils
// answers: the exam number to type for a card whose number cannot be taken as it is.
struct DemoTwist {
    enum Kind { Misread, RefedCard, WrongNumber, Double, Jam };
    Kind kind;
    int pupil; // index into pupils
    QByteArray marked; // the exam number as the card shows it
};

struct DemoExam {
    unsigned seed = 2027;
    int classes = 6;
    QList<DemoPupil> pupils;
    QByteArray keyA, keyB; // kQuestions codes each
    QList<ScoreRange> ranges;
    double total = 150;     // "总分分数": objective 130, subjective up to 20
    double subjectiveMax = 20;
    QList<DemoTwist> twists;

    // Reader deck lines (simulator/README.md): the two key cards, then the answer cards in
    // hopper order with the twists; the hopper runs empty after the last.
    QByteArray deck() const;
    // The objective score a pupil's answers earn on the key, question by question.
    double questionScore(const DemoPupil &pupil, int question) const;
    double objectiveScore(const DemoPupil &pupil) const;
    // The exam number an operator types when the reader asks about a card shown with `marked`.
    // Empty when the road has no answer (the card is skipped).
    QByteArray correctionFor(const QByteArray &marked) const;
    // Exam numbers marked on a second card of a pupil that was fed again, and on a card that
    // carries another pupil's number.
    bool isRefed(const QByteArray &kh) const;
    bool isWrongNumber(const QByteArray &kh) const;

    // The name list as CSV in UTF-8 ("考号,姓名,班级代码"), for LibreOffice to save as .xlsx.
    QByteArray nameListCsv() const;
    // Rows of the hand-marked scores sheet: 考号, 班级代码, 主观分 of every pupil with a card.
    QList<QStringList> subjectiveRows() const;
};

// pupils in `classes` classes of equal size; a few without a card, a few twists of the reader.
DemoExam makeDemoExam(int pupils = 300, int classes = 6, unsigned seed = 2027, bool twists = true);

} // namespace road
