/*
 * Puts a drop-down for the origin of card readings on a reading screen and keeps it in step with
 * the ReaderSource behind the client. A pick in the list is only a request: the source decides,
 * and list and description are then set again from what it holds.
 */
#include "reader/sourcechoice.h"

#include "reader/doubtfulmarkdialog.h"
#include "reader/readersource.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace reader {

QWidget *addSourceChoice(QBoxLayout *layout, ReaderClient &reader, QWidget *parent)
{
    auto *source = dynamic_cast<ReaderSource *>(&reader);
    if (!source)
        return nullptr;
    auto *kind = new QComboBox(parent);
    kind->setObjectName(QStringLiteral("combo_dkly"));
    kind->addItems(ReaderSource::kindCaptions());
    kind->setCurrentIndex(int(source->kind()));
    auto *where = new QLabel(source->description(), parent);
    where->setObjectName(QStringLiteral("label_dkly"));
    where->setWordWrap(true);
    where->setMaximumWidth(220);
    layout->addWidget(new QLabel(QStringLiteral("读卡来源："), parent));
    layout->addWidget(kind);
    layout->addWidget(where);
    source->setAsker([parent](const QImage &card, const QString &at) { return askDoubtfulMark(card, at, parent); });
    // Qt emits activated only when the person picks an entry, so the setCurrentIndex below does
    // not start this handler again.
    QObject::connect(kind, &QComboBox::activated, parent, [source, kind, where](int index) {
        if (index == int(ReaderSource::Kind::ScannedImages)) {
            // Without a new choice of images, a source already on images keeps them.
            if (!source->chooseScannedImages() && source->kind() != ReaderSource::Kind::ScannedImages)
                source->useMarkReader();
        } else {
            source->useMarkReader();
        }
        kind->setCurrentIndex(int(source->kind()));
        where->setText(source->description());
    });
    return kind;
}

} // namespace reader
