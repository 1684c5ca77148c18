/*
 * Sets table column widths from measured text and keeps them fitting as the model changes.
 * fitColumns runs fitNow once and connects it to the model's change signals. Two dynamic
 * properties on the grid carry the state: ui_fitted marks the first fit as done, ui_fitting marks
 * the signals as connected. fullWidth adds up the current sizes, so it belongs after a fit.
 */
#include "ui/gridfit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace ui {
namespace {

// Caps the cells measured per column, as a fit runs again on every dataChanged.
constexpr int kSampleRows = 2000;

int textWidth(const QTableView *grid, const QVariant &text)
{
    return grid->fontMetrics().horizontalAdvance(text.toString());
}

void fitNow(QTableView *grid)
{
    QAbstractItemModel *model = grid->model();
    if (!model)
        return;
    QHeaderView *header = grid->horizontalHeader();
    // The cell's text margins and the grid line; a heading also has its sort arrow's room.
    const int cellPad = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 14;
    const int rows = std::min(model->rowCount(), kSampleRows);
    for (int c = 0; c < model->columnCount(); ++c) {
        int width = header->fontMetrics().horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) +
                    2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
        for (int r = 0; r < rows; ++r)
            width = std::max(width, textWidth(grid, model->data(model->index(r, c))) + cellPad);
        // The first fit takes the measured width; later ones only widen, so a column dragged to
        // 120 stays there when its text needs 90.
        if (width > header->sectionSize(c) || !grid->property("ui_fitted").toBool())
            header->resizeSection(c, std::max(width, header->minimumSectionSize()));
    }
    grid->setProperty("ui_fitted", true);
}

} // namespace

void fitColumns(QTableView *grid)
{
    fitNow(grid);
    // Connects once per grid, or further calls would multiply the fitting work. Without a model
    // the mark stays unset, so a later call can still connect.
    if (grid->property("ui_fitting").toBool() || !grid->model())
        return;
    grid->setProperty("ui_fitting", true);
    QPointer<QTableView> view(grid);
    auto again = [view] {
        if (view)
            fitNow(view);
    };
    QAbstractItemModel *model = grid->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, again);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, grid, again);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, grid, again);
    QObject::connect(model, &QAbstractItemModel::dataChanged, grid, again);
}

int fullWidth(const QTableView *grid)
{
    // The scroll bar's width is counted even while it is hidden.
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    if (!grid->verticalHeader()->isHidden())
        width += std::max(grid->verticalHeader()->sizeHint().width(), grid->verticalHeader()->width());
    const QHeaderView *header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c))
            width += header->sectionSize(c);
    return width;
}

} // namespace ui
