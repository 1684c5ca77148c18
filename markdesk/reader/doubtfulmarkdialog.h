// The question about a doubtful mark of a scanned card: the card around the mark, circled, and
// three answers. The rule (never guess) lives in the scan client; this only asks.
#pragma once

#include <QImage>
#include <QString>
#include <optional>

class QWidget;

namespace reader {

// true: marked, false: not marked, nullopt: stop reading.
std::optional<bool> askDoubtfulMark(const QImage &card, const QString &where, QWidget *parent);

} // namespace reader
