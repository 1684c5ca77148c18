// 读卡来源 on a reading screen: the mark reader or 扫描图像, when the screen's reader client is a
// ReaderSource. Binds the controls only; the choosing lives in ReaderSource.
#pragma once

class QBoxLayout;
class QWidget;

namespace reader {

class ReaderClient;

// Adds the caption, the drop-down and the description to layout when reader is a ReaderSource,
// and makes doubtful marks ask with the card shown. Returns the drop-down (to be disabled while
// reading), or nullptr.
QWidget *addSourceChoice(QBoxLayout *layout, ReaderClient &reader, QWidget *parent);

} // namespace reader
