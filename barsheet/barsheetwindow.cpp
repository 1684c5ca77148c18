// Widgets of the barcode sheet printer; the work is in printing.cpp.
#include "barsheet/barsheetwindow.h"

#include "barsheet/printing.h"
#include "ui/qtprompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace barsheet {

namespace {

// Builds the window where the measurements of a barcode sheet are entered, and starts the
// printing. The constructor lays out labelled inputs in a grid and fills them from a default
// SheetFields. From then on setFields() writes such a record into the widgets and fields() reads
// one back, so the two must cover the same members. Clicking the print button passes fields() to
// printSheet(), and a failure returns as a message for showError. Decimals stay text here;
// parseFields() converts them during printing.
QLineEdit *addDecimal(QGridLayout *grid, int row, const QString &label, const char *name, bool mm = true)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(edit, row, 1);
    if (mm)
        grid->addWidget(new QLabel(QStringLiteral("mm")), row, 2);
    return edit;
}

// The range starts at 1, so a sheet has at least one row, column and digit; the spin box clamps
// other values, 0 becoming 1.
QSpinBox *addCount(QGridLayout *grid, int row, const QString &label, const char *name, int max)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(1, max);
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(spin, row, 1);
    return spin;
}

} // namespace

BarSheetWindow::BarSheetWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("128-C 条码打印"));
    auto *grid = new QGridLayout;
    m_moduleWidth = addDecimal(grid, 0, QStringLiteral("模块宽度"), "edit_mkkd");
    m_moduleHeight = addDecimal(grid, 1, QStringLiteral("模块高度"), "edit_mkgd");
    m_left = addDecimal(grid, 2, QStringLiteral("左侧空白"), "edit_zckb");
    m_top = addDecimal(grid, 3, QStringLiteral("右侧空白"), "edit_yckb");
    m_columns = addCount(grid, 4, QStringLiteral("每行列数"), "spin_mhls", 10);
    m_columnSpacing = addDecimal(grid, 5, QStringLiteral("列间距"), "edit_ljj");
    m_rows = addCount(grid, 6, QStringLiteral("每页行数"), "spin_myhs", 10);
    m_rowSpacing = addDecimal(grid, 7, QStringLiteral("行间距"), "edit_hjj");
    m_digits = addCount(grid, 8, QStringLiteral("字符数"), "spin_zfs", 20);
    // Borrows the decimal helper without a unit. The start number stays text, so leading zeros as
    // in 0012 reach the first barcode.
    m_start = addDecimal(grid, 9, QStringLiteral("条码起始"), "edit_tmqs", false);
    m_increment = new QCheckBox(QStringLiteral("递增"));
    m_increment->setObjectName(QStringLiteral("check_dz"));
    grid->addWidget(m_increment, 10, 1);

    m_print = new QPushButton(QStringLiteral("打  印"));
    m_print->setObjectName(QStringLiteral("button_dy"));
    m_exit = new QPushButton(QStringLiteral("退    出"));
    m_exit->setObjectName(QStringLiteral("button_tc"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(m_exit);

    auto *layout = new QVBoxLayout(this);
    // The widgets were created without a parent; joining the layout installed on this window gives
    // them one, and the window then deletes them.
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Must follow the creation of the input widgets, because setFields() writes through the member
    // pointers.
    setFields(SheetFields{});
    showError = [this](const QString &text) {
        ui::makeMessageBox(text, ui::kStop, QStringLiteral("错误"), this)->exec();
    };
    connect(m_print, &QPushButton::clicked, this, &BarSheetWindow::print);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
}

SheetFields BarSheetWindow::fields() const
{
    SheetFields f;
    f.moduleWidth = m_moduleWidth->text();
    f.moduleHeight = m_moduleHeight->text();
    f.leftMargin = m_left->text();
    f.topOffset = m_top->text();
    f.columns = m_columns->value();
    f.columnSpacing = m_columnSpacing->text();
    f.rows = m_rows->value();
    f.rowSpacing = m_rowSpacing->text();
    f.digits = m_digits->value();
    f.start = m_start->text();
    f.increment = m_increment->isChecked();
    return f;
}

// Counts beyond a spin box's range are clamped, so fields() may differ from what was set: 12
// columns read back as 10.
void BarSheetWindow::setFields(const SheetFields &f)
{
    m_moduleWidth->setText(f.moduleWidth);
    m_moduleHeight->setText(f.moduleHeight);
    m_left->setText(f.leftMargin);
    m_top->setText(f.topOffset);
    m_columns->setValue(f.columns);
    m_columnSpacing->setText(f.columnSpacing);
    m_rows->setValue(f.rows);
    m_rowSpacing->setText(f.rowSpacing);
    m_digits->setValue(f.digits);
    m_start->setText(f.start);
    m_increment->setChecked(f.increment);
}

void BarSheetWindow::print()
{
    // The table is located and read again at each print, so a changed file takes effect without a
    // restart. showError is tested because calling an empty std::function throws.
    const PrintResult result = printSheet(fields(), findBarTable());
    if (!result.ok && showError)
        showError(result.message);
}

} // namespace barsheet
