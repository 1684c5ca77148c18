// The paper choice of a print dialog as controls: "纸张选择" with the paper list, and on request
// the read-only page length "页长" and width "页宽" in "毫米" of the chosen paper.
#pragma once

#include "reports/shared/paperchoice.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace reports {

class PaperChoiceBox : public QWidget {
    Q_OBJECT
public:
    // Shows the paper stored in programDir/data/mrz.dbf (none when dtz is 0).
    explicit PaperChoiceBox(const QString &programDir, bool showPageSize = false, QWidget *parent = nullptr);

    PaperChoice &choice() { return m_choice; }
    const PaperChoice &choice() const { return m_choice; }
    QComboBox *combo() const { return m_combo; }
    QLineEdit *pageLengthField() const { return m_length; }
    QLineEdit *pageWidthField() const { return m_width; }

signals:
    void paperChanged(int position);

private:
    void showPageSize();

    PaperChoice m_choice;
    QComboBox *m_combo = nullptr;
    QLineEdit *m_length = nullptr;
    QLineEdit *m_width = nullptr;
};

} // namespace reports
