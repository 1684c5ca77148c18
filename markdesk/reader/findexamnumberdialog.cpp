/*
 * Collects the typed numbers and hands them to the search object, which runs in this same thread
 * until the search is over. Between cards the search calls back into the window so that it goes on
 * repainting, and both buttons are locked for the whole run.
 */
#include "reader/findexamnumberdialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace reader {

FindExamNumberDialog::FindExamNumberDialog(const QString &programDir, const QByteArray &formatFile, int kws,
                                           ui::Prompter &prompter, ReaderClient &reader, QWidget *parent)
    : QDialog(parent), m_logic(programDir, formatFile, kws, prompter, reader)
{
    setWindowTitle(QStringLiteral("考号查找"));
    setObjectName(QStringLiteral("form_khcz"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("查找考号"), this));
    for (int i = 1; i <= 5; ++i) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("text_kh%1").arg(i));
        e->setMaxLength(30);
        m_fields << e;
        layout->addWidget(e);
    }
    auto *buttons = new QHBoxLayout;
    m_find = new QPushButton(QStringLiteral("查找"), this);
    m_find->setObjectName(QStringLiteral("Command_cz"));
    m_exit = new QPushButton(QStringLiteral("退出"), this);
    m_exit->setObjectName(QStringLiteral("Command_tc"));
    // A QPushButton in a dialog is an auto-default button unless told otherwise, and Enter in a
    // number field would then press it.
    for (QPushButton *b : {m_find, m_exit}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_find, &QPushButton::clicked, this, &FindExamNumberDialog::find);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    // Mouse and keyboard events stay queued during this call, so a repaint gets through but no
    // click or key is handled here between two cards.
    m_logic.setTick([] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
}

void FindExamNumberDialog::find()
{
    QStringList texts;
    for (QLineEdit *e : m_fields)
        texts << e->text();
    m_find->setEnabled(false);
    m_exit->setEnabled(false);
    m_logic.find(texts);
    m_find->setEnabled(true);
    m_exit->setEnabled(true);
}

} // namespace reader
