// The hand-over of the score report to its print dialogs over the demo subject, prepared by the
// score report screen's own steps: zcjtmp1 and zcjtmp in the sort order, absent candidates first.
#pragma once

#include "demosubject.h"
#include "reports/shared/prepared.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace handover {

struct Options {
    int px = 1;           // 1 by exam number, 2 by class rank, 3 by year rank
    bool absent = false;  // "打印缺考生": the pupils without a card are listed
    QByteArray onlyClass; // "按班级打印" with this class
};

// Sorted by px, with the pupils without a card listed.
inline Options withAbsent(int px)
{
    Options o;
    o.px = px;
    o.absent = true;
    return o;
}

struct Demo {
    testsupport::DemoSubject subject;
    reports::Prepared scoreSheet;    // zcjtmp1
    reports::Prepared sectionScores; // zcjtmp
    int candidates = 0;              // candidates of the selection with scores
    int absent = 0;                  // absent candidates listed with them
};

// Makes the demo subject in dir and both hand-overs; false with *error on a failure.
bool make(const QString &dir, Demo *demo, QString *error, const Options &options = {});

} // namespace handover
