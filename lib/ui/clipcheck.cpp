/*
 * Compares the width a text needs with the room its control gives it and reports what does not
 * fit. clippedTexts walks the descendants of a window and picks a measuring rule by widget type:
 * label, button or table view. textWidth supplies the needed width in each case, and the cut
 * lambda appends one line to the result. Geometry is read as it stands, so the layout must be done
 * first.
 */
#include "ui/clipcheck.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTextDocument>

#include <algorithm>

namespace ui {
namespace {

// The widest line of text as drawn, without the & of a shortcut.
int textWidth(const QFontMetrics &fm, QString text, bool mnemonic)
{
    // The doubled ampersand is parked as character 1 while single ones are removed, then comes
    // back as one: "A&&B(&C)" is measured as "A&B(C)".
    if (mnemonic) {
        text.replace(QLatin1String("&&"), QString(QChar(1)));
        text.remove(QLatin1Char('&'));
        text.replace(QChar(1), QLatin1Char('&'));
    }
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

} // namespace

QStringList clippedTexts(QWidget &window)
{
    QStringList out;
    auto cut = [&](QWidget *w, const QString &text) {
        out << QStringLiteral("%1 (%2): %3").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), text);
    };
    for (QWidget *c : window.findChildren<QWidget *>()) {
        // isVisibleTo asks whether the child would show if window were shown, so a window that is
        // not on screen can be checked too; a child on a hidden tab page is passed over.
        if (!c->isVisibleTo(&window) || c->width() <= 0)
            continue;
        const QFontMetrics fm(c->font());
        if (auto *l = qobject_cast<QLabel *>(c)) {
            const QString text = l->text();
            if (text.isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText ||
                (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
            // An ampersand marks a shortcut in a label only when it has a buddy. Height is checked
            // too, with one pixel of tolerance: two lines of 15 pixels are reported once the room
            // is under 29.
            if (textWidth(fm, text, l->buddy() != nullptr) > room.width() ||
                fm.height() * int(text.count(QLatin1Char('\n')) + 1) > room.height() + 1)
                cut(l, text);
        } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
            if (b->text().isEmpty())
                continue;
            // The style works out the contents rectangle from this option; for a check box or
            // radio button it leaves out the indicator. Other button kinds have no rule here and
            // are skipped.
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            opt.icon = b->icon();
            opt.iconSize = b->iconSize();
            QStyle::SubElement element;
            if (qobject_cast<QCheckBox *>(b))
                element = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton *>(b))
                element = QStyle::SE_RadioButtonContents;
            else if (qobject_cast<QPushButton *>(b))
                element = QStyle::SE_PushButtonContents;
            else
                continue;
            int room = b->style()->subElementRect(element, &opt, b).width();
            // The icon shares the contents rectangle with the text, so its width and a 4 pixel gap
            // come off.
            if (!b->icon().isNull())
                room -= b->iconSize().width() + 4;
            if (textWidth(fm, b->text(), true) > room)
                cut(b, b->text());
        } else if (auto *t = qobject_cast<QTableView *>(c)) {
            QAbstractItemModel *model = t->model();
            if (!model)
                continue;
            QHeaderView *h = t->horizontalHeader();
            const QFontMetrics hm(h->font());
            const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            const bool scrolls = t->horizontalScrollBar()->maximum() > 0;
            const int cellPad = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
            const QFontMetrics cm(t->font());
            for (int col = 0; col < model->columnCount(); ++col) {
                if (t->isColumnHidden(col))
                    continue;
                // With a viewport 400 wide, a 150 pixel column starting at 320 has 80 pixels of
                // room.
                int room = h->sectionSize(col);
                // A grid that needs no sideways scrolling shows each column within its viewport.
                if (!scrolls)
                    room = std::min(room, t->viewport()->width() - t->columnViewportPosition(col));
                const QString heading = model->headerData(col, Qt::Horizontal).toString();
                if (!h->isHidden() && textWidth(hm, heading, false) + 2 * margin > room)
                    cut(t, heading);
                const int rows = std::min(model->rowCount(), 200);
                for (int r = 0; r < rows; ++r) {
                    const QString text = model->data(model->index(r, col)).toString();
                    if (!text.isEmpty() && textWidth(cm, text, false) + cellPad > room) {
                        cut(t, text);
                        // One cut cell is enough to report the column.
                        break;
                    }
                }
            }
        }
    }
    return out;
}


} // namespace ui
