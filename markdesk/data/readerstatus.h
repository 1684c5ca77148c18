// The reader status after a read command and what every reading screen does with it.
#pragma once

#include "ui/messagestyle.h"

#include <QByteArrayView>
#include <QString>

namespace examdata {

// The box the status messages appear in: information icon, title "提示信息".
constexpr int kStatusMessageStyle = ui::kInformation;
QString statusMessageTitle();

struct StatusReaction {
    QString message; // empty: no message is shown
    bool endsLoop = false;
};

// True for "OK": a card was read. "16" (feeder empty) is each screen's own affair.
bool isCardRead(QByteArrayView status);
bool isFeederEmpty(QByteArrayView status);
// The reaction to a status other than "OK" and "16" (the first two characters of the reply).
StatusReaction statusReaction(QByteArrayView status);

} // namespace examdata
