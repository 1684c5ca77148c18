// The main window "128-C 条码打印": the sheet's fields and the print and exit buttons.
#pragma once

#include "barsheet/sheet.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace barsheet {

class BarSheetWindow : public QWidget {
    Q_OBJECT
public:
    explicit BarSheetWindow(QWidget *parent = nullptr);

    SheetFields fields() const;
    void setFields(const SheetFields &fields);

    // Shows an error to the person; replaced by tests.
    std::function<void(const QString &)> showError;

    QPushButton *printButton() const { return m_print; }
    QPushButton *exitButton() const { return m_exit; }

public slots:
    void print();

private:
    QLineEdit *m_moduleWidth, *m_moduleHeight, *m_left, *m_top, *m_columnSpacing, *m_rowSpacing, *m_start;
    QSpinBox *m_columns, *m_rows, *m_digits;
    QCheckBox *m_increment;
    QPushButton *m_print, *m_exit;
};

} // namespace barsheet
