// Pictures in a layout: a block of a text band that the caller paints itself (charts), handed
// over as a named value, so that it prints as vector drawing on any device.
#pragma once

#include <QMetaType>
#include <QRectF>
#include <QVariant>
#include <functional>

class QPainter;

namespace report {

// Paints into area (device units of the painter's device); the painter's state is restored
// after the call.
using Drawing = std::function<void(QPainter *painter, const QRectF &area)>;

// A named value that a layout's {"drawing": name} block paints.
inline QVariant drawingValue(Drawing drawing) { return QVariant::fromValue(std::move(drawing)); }

} // namespace report

Q_DECLARE_METATYPE(report::Drawing)
