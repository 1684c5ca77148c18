/*
 * Shows the card counting screen and passes its one action to CardCounting. The constructor fills
 * the widgets from the logic object and registers a tick with it. count() copies the wanted number
 * into the logic, locks the controls and runs the whole count in the GUI thread. During that run
 * the tick is what writes the current number and lets the window repaint.
 */
#include "reader/cardcountingdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace reader {

CardCountingDialog::CardCountingDialog(const QString &programDir, ui::Prompter &prompter,
                                       ReaderClient &reader, QWidget *parent)
    : QDialog(parent), m_logic(programDir, prompter, reader)
{
    setWindowTitle(QStringLiteral("分卡"));
    setObjectName(QStringLiteral("form_fk"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_needed = new QSpinBox(this);
    m_needed->setObjectName(QStringLiteral("spi_sxzs"));
    m_needed->setRange(1, 99999);
    m_needed->setValue(m_logic.needed);
    m_current = new QLineEdit(QStringLiteral("0"), this);
    m_current->setObjectName(QStringLiteral("text_dqzs"));
    m_current->setReadOnly(true);
    m_formats = new QComboBox(this);
    m_formats->setObjectName(QStringLiteral("combo_gswj"));
    m_formats->addItems(m_logic.formatDescriptions());
    // Starts without a choice; the index -1 reaches the logic, which asks for a format.
    m_formats->setCurrentIndex(-1);
    m_formats->setMinimumWidth(220);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("所需张数"), m_needed);
    form->addRow(QStringLiteral("当前张数"), m_current);
    form->addRow(QStringLiteral("格式文件"), m_formats);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("提示：当前张数为零，可开始分卡"), this));
    layout->addWidget(new QLabel(QStringLiteral("一次分卡结束自动置零"), this));
    auto *buttons = new QHBoxLayout;
    m_count = new QPushButton(QStringLiteral("分   卡"), this);
    m_count->setObjectName(QStringLiteral("Command_fk"));
    m_exit = new QPushButton(QStringLiteral("退   出"), this);
    m_exit->setObjectName(QStringLiteral("Command_tc"));
    for (QPushButton *b : {m_count, m_exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_count, &QPushButton::clicked, this, &CardCountingDialog::count);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    // Captures this, which is sound because m_logic is a member and goes with the dialog.
    m_logic.setTick([this] {
        m_current->setText(QString::number(m_logic.current()));
        // Lets repaints through while the loop holds the thread, but leaves clicks and keys
        // waiting, so a run cannot be started inside another.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

void CardCountingDialog::count()
{
    m_logic.needed = m_needed->value();
    // Locks what could start a second run, close the dialog or change the inputs during the count.
    for (QWidget *w : {static_cast<QWidget *>(m_count), static_cast<QWidget *>(m_exit),
                       static_cast<QWidget *>(m_needed), static_cast<QWidget *>(m_formats)})
        w->setEnabled(false);
    const bool stays = m_logic.count(m_formats->currentIndex());
    for (QWidget *w : {static_cast<QWidget *>(m_count), static_cast<QWidget *>(m_exit),
                       static_cast<QWidget *>(m_needed), static_cast<QWidget *>(m_formats)})
        w->setEnabled(true);
    m_current->setText(QString::number(m_logic.current()));
    // Closes the dialog when the logic found the reader switched off.
    if (!stays)
        reject();
}

} // namespace reader
