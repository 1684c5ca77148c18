/*
 * Builds a modal window around the card picture and turns the button pressed into an optional
 * bool. The window lives no longer than the one call, which returns only after it has closed.
 */
#include "reader/doubtfulmarkdialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace reader {

std::optional<bool> askDoubtfulMark(const QImage &card, const QString &where, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("涂点无法确定"));
    dialog.setObjectName(QStringLiteral("form_doubtful"));
    auto *text = new QLabel(QStringLiteral("%1深浅难以判断（红圈处），请看原卡后回答：").arg(where), &dialog);
    text->setWordWrap(true);
    auto *picture = new QLabel(&dialog);
    picture->setObjectName(QStringLiteral("image_card"));
    // Fitted into 560 by 800 with its proportions kept: a card of 1120 by 800 is shown at 560 by
    // 400.
    picture->setPixmap(QPixmap::fromImage(card.scaled(560, 800, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *marked = buttons->addButton(QStringLiteral("已涂(&Y)"), QDialogButtonBox::AcceptRole);
    QPushButton *empty = buttons->addButton(QStringLiteral("未涂(&N)"), QDialogButtonBox::AcceptRole);
    QPushButton *stop = buttons->addButton(QStringLiteral("停止读卡"), QDialogButtonBox::RejectRole);
    marked->setObjectName(QStringLiteral("Command_yt"));
    empty->setObjectName(QStringLiteral("Command_wt"));
    stop->setObjectName(QStringLiteral("Command_tz"));
    // Stays empty unless one of the two answer buttons sets it, so closing the window or pressing
    // Escape counts as a stop, just like the third button.
    std::optional<bool> answer;
    // Both answers close with accept(), so the result of exec() could not tell them apart; the
    // captured variable does.
    QObject::connect(marked, &QPushButton::clicked, &dialog, [&] {
        answer = true;
        dialog.accept();
    });
    QObject::connect(empty, &QPushButton::clicked, &dialog, [&] {
        answer = false;
        dialog.accept();
    });
    QObject::connect(stop, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(picture, 1);
    layout->addWidget(buttons);
    dialog.exec();
    return answer;
}

} // namespace reader
