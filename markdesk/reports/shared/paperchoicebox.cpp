// The paper list control shared by the print dialogs.
#include "reports/shared/paperchoicebox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace reports {

PaperChoiceBox::PaperChoiceBox(const QString &programDir, bool showPageSize, QWidget *parent)
    : QWidget(parent), m_choice(programDir)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("纸张选择"), this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("combo_zz"));
    m_combo->addItems(PaperChoice::captions());
    // Positions count from 1 and the combo from 0; no paper gives -1, which QComboBox shows as no
    // selection. Set before the connection below, it emits no paperChanged.
    m_combo->setCurrentIndex(m_choice.position() - 1);
    row->addWidget(m_combo, 1);
    if (showPageSize) {
        auto field = [&](const QString &caption, const char *name) {
            row->addWidget(new QLabel(caption, this));
            auto *edit = new QLineEdit(this);
            edit->setObjectName(QLatin1String(name));
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
            edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
            row->addWidget(edit);
            row->addWidget(new QLabel(QStringLiteral("毫米"), this));
            return edit;
        };
        m_length = field(QStringLiteral("页长"), "text_yc");
        m_width = field(QStringLiteral("页宽"), "text_yk");
        // The constructor's bool parameter hides the method of the same name, so this-> is needed
        // here and in the lambda below.
        this->showPageSize();
    }
    // The choice is updated before the fields and the signal, so a receiver of paperChanged
    // already reads the new paper from choice(). Clearing the combo sends index -1, which becomes
    // position 0.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choice.setPosition(index + 1);
        this->showPageSize();
        emit paperChanged(m_choice.position());
    });
}

void PaperChoiceBox::showPageSize()
{
    // Both fields are created together or not at all, so testing one is enough.
    if (!m_length)
        return;
    const bool any = m_choice.chosen();
    m_length->setText(any ? QString::number(m_choice.pageLength()) : QString());
    m_width->setText(any ? QString::number(m_choice.pageWidth()) : QString());
}

} // namespace reports
