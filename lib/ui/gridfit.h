// Column widths that show every heading and every cell whole: a 15-digit exam number, a format's
// description. Grids fit again whenever their model is reset or gains rows.
#pragma once

class QTableView;

namespace ui {

// Sizes each column of grid to its heading and its widest cell (the first 2000 rows), now and
// after each reset of the model; a column keeps at least the width it had been given.
void fitColumns(QTableView *grid);

// The width grid needs to show all of its columns side by side, with its row headings, frame
// and vertical scroll bar.
int fullWidth(const QTableView *grid);

} // namespace ui
