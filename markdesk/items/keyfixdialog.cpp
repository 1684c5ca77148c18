// The windows of a revision of the key.
#include "items/keyfixdialog.h"

#include "ui/caption.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace items {

namespace {

// Builds the label of one paper's key from the record's letters, kind and full score. With letters
// "BD", sm "M" and df 120 it gives BD（多选，满分12）, because df counts tenths and tenthsText turns it
// into points.
QString keyText(const KeyRecord &k)
{
    const QByteArray l = k.letters();
    // Empty letters are shown as 无, so the label never starts with a bare bracket.
    QString t = l.isEmpty() ? QStringLiteral("无") : QString::fromLatin1(l);
    // Only the exact value "M" counts as multiple choice; any other sm, an empty one included, is
    // shown as 单选.
    t += k.sm == "M" ? QStringLiteral("（多选，") : QStringLiteral("（单选，");
    t += QStringLiteral("满分%1）").arg(tenthsText(k.df));
    return t;
}

// The buttons only end the dialog with accepted or rejected; no key or table is touched here. The
// caller passes the accept caption because the choice dialogs lead on to a preview and the preview
// dialog leads on to applying.
QDialogButtonBox *okCancel(QDialog *d, const QString &ok)
{
    auto *box = new QDialogButtonBox(d);
    box->addButton(ok, QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("Command_qd"));
    box->addButton(ui::accessCaption(QStringLiteral("取消"), QLatin1Char('C')), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Command_qx"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Makes a read-only grid whose size comes from the two lists. A row with fewer texts than there
// are headings leaves its last cells empty. The table belongs to parent and takes ownership of the
// items set in it.
QTableWidget *table(QWidget *parent, const QStringList &headings, const QList<QStringList> &rows)
{
    auto *t = new QTableWidget(int(rows.size()), int(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row height follows the font rather than a fixed pixel count; FixPreviewDialog reads this
    // size back to work out its height limit.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(Qt::AlignCenter);
            t->setItem(r, c, item);
        }
    }
    // Without selection or focus the grid is for display only, and the Tab key passes over it.
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setFocusPolicy(Qt::NoFocus);
    // All columns share the width evenly; a caller wanting another width for one column must set
    // it after this function returns.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

} // namespace

// The kind decides which input is built: a letters field for Change and Accept, the two voiding
// buttons otherwise. fix() later tells from m_letters and m_fullMarks which of them there is to
// read.
KeyFixChoiceDialog::KeyFixChoiceDialog(FixKind kind, int question, const QuestionKey &key,
                                       const QByteArray &options, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_question(question)
{
    setObjectName(QStringLiteral("form_xgda"));
    const QString caption = kind == FixKind::Change   ? QStringLiteral("改答案")
                            : kind == FixKind::Accept ? QStringLiteral("同时接受")
                                                      : QStringLiteral("作废");
    setWindowTitle(QStringLiteral("第%1题 %2").arg(question).arg(caption));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("A卷答案："), new QLabel(keyText(key.a), this));
    form->addRow(QStringLiteral("B卷答案："), new QLabel(keyText(key.b), this));
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("combo_jx"));
    // Both papers can be changed together only if code and sm agree, since one entry of letters
    // then has to serve both. The full scores are not compared. Being added first, this entry is
    // also the preselected one.
    if (key.shared())
        m_paper->addItem(QStringLiteral("A、B卷"), QByteArrayLiteral("AB"));
    // With sameAnswers set a change goes to both papers, so a single paper is not offered.
    // Otherwise a shared key gives three entries, and differing keys give only A and B.
    if (!key.sameAnswers) {
        m_paper->addItem(QStringLiteral("A卷"), QByteArrayLiteral("A"));
        m_paper->addItem(QStringLiteral("B卷"), QByteArrayLiteral("B"));
    }
    form->addRow(QStringLiteral("试卷："), m_paper);
    if (kind == FixKind::Change || kind == FixKind::Accept) {
        m_letters = new QLineEdit(this);
        m_letters->setObjectName(QStringLiteral("text_da"));
        m_letters->setMaxLength(5);
        // This limits what can be typed to letters A to O in either case, five at most. It does
        // not check their order or whether the card has these options, and an empty field does not
        // disable the accept button.
        m_letters->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Oa-o]{1,5}")), m_letters));
        form->addRow(kind == FixKind::Change ? QStringLiteral("新答案：")
                                             : QStringLiteral("同时接受的答案："),
                     m_letters);
        form->addRow(QString(), new QLabel(QStringLiteral("卡上的选项：%1；多选题按字母顺序写出选项，如 BD")
                                               .arg(QString::fromLatin1(options)),
                                           this));
    } else {
        auto *group = new QGroupBox(QStringLiteral("作废的方式"), this);
        auto *v = new QVBoxLayout(group);
        // Radio buttons with the same parent exclude each other, so keeping a pointer to this one
        // is enough: when it is not checked, the other is.
        m_fullMarks = new QRadioButton(QStringLiteral("每位考生得该题满分"), group);
        m_fullMarks->setObjectName(QStringLiteral("option_mf"));
        auto *removed = new QRadioButton(QStringLiteral("该题不计入总分"), group);
        removed->setObjectName(QStringLiteral("option_bj"));
        m_fullMarks->setChecked(true);
        v->addWidget(m_fullMarks);
        v->addWidget(removed);
        form->addRow(group);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(okCancel(this, ui::accessCaption(QStringLiteral("预览"), QLatin1Char('Y'))));
}

// Reads the widgets at the moment of the call, so the dialog must still exist. Fields without a
// widget keep the defaults of KeyFix: a voiding has empty letters, and undoOf stays 0.
KeyFix KeyFixChoiceDialog::fix() const
{
    KeyFix f;
    f.kind = m_kind;
    f.question = m_question;
    // The paper comes from the data stored with the entry ("AB", "A" or "B"), not from its Chinese
    // caption.
    f.paper = m_paper->currentData().toByteArray();
    if (m_letters)
        f.letters = m_letters->text().toLatin1();
    if (m_fullMarks)
        f.voidMode = m_fullMarks->isChecked() ? VoidMode::FullMarks : VoidMode::Removed;
    return f;
}

UndoChoiceDialog::UndoChoiceDialog(const QList<FixRecord> &undoable, QWidget *parent)
    : QDialog(parent), m_records(undoable)
{
    setObjectName(QStringLiteral("form_cx"));
    setWindowTitle(QStringLiteral("撤销修改"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("选择要撤销的修改（答案恢复为修改之前）："), this));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list_xgjl"));
    // The first line is dropped because it stands for no record. The remaining lines must match
    // the records one for one and in order, since chosen() uses the row number as an index into
    // m_records.
    for (const QString &line : fixRecordLines(undoable).mid(1))
        m_list->addItem(line);
    // Preselects the last record: with three records, row 2. An empty list gets no selection.
    if (m_list->count() > 0)
        m_list->setCurrentRow(m_list->count() - 1);
    layout->addWidget(m_list);
    layout->addWidget(okCancel(this, ui::accessCaption(QStringLiteral("预览"), QLatin1Char('Y'))));
    resize(640, 300);
}

// Returns the record's number xh, not its row. Without a selection the row is -1 and the result is
// 0, which is also the default of KeyFix::undoOf.
int UndoChoiceDialog::chosen() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_records.size() ? m_records[row].xh : 0;
}

// Shows figures already computed and calculates nothing anew. Everything in p is turned into text
// here; an accepted result is the person's agreement to the change.
FixPreviewDialog::FixPreviewDialog(const FixPreview &p, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("form_xgyl"));
    setWindowTitle(QStringLiteral("修改预览"));
    auto *layout = new QVBoxLayout(this);
    auto *what = new QLabel(p.what, this);
    QFont bold = what->font();
    bold.setBold(true);
    what->setFont(bold);
    layout->addWidget(what);

    QList<QStringList> rows;
    // The order of these cells must match the headings given to the classes table below. The fall
    // is already a positive number, so 35 is shown as 3.5 under 最大降.
    auto row = [](const QString &name, const ClassFigures &f) {
        return QStringList{name,
                           QString::number(f.candidates),
                           QString::number(f.changed),
                           tenthsText(f.rise),
                           tenthsText(f.fall),
                           QString::number(f.rankMoves)};
    };
    rows << row(QStringLiteral("全年级"), p.year);
    // An empty class code here means candidates without a class; in p.year it stands for the whole
    // year, which is why that row is named by hand above.
    for (const ClassFigures &c : p.classes)
        rows << row(c.bjdm.isEmpty() ? QStringLiteral("（无班级）")
                                     : textcodec::fromGbk(c.bjdm) + QStringLiteral("班"),
                    c);
    auto *classes = table(this,
                          {QStringLiteral("范围"), QStringLiteral("人数"), QStringLiteral("总分变动"),
                           QStringLiteral("最大升"), QStringLiteral("最大降"), QStringLiteral("名次变动")},
                          rows);
    classes->setObjectName(QStringLiteral("grid_bj"));
    // The grid grows to at most six rows and scrolls beyond that. With ten classes there are
    // eleven rows, but the height allows for six, plus the header and 4 pixels.
    classes->setMaximumHeight(classes->verticalHeader()->defaultSectionSize() *
                                  int(std::min<qsizetype>(rows.size(), 6)) +
                              classes->horizontalHeader()->sizeHint().height() + 4);
    layout->addWidget(classes);

    // Serves both rank tables, each showing its own rank first and the other one as the move. A
    // candidate going from rank 5 to rank 3 appears as →3 in the table before and as 原5 in the
    // table after; an unchanged rank shows a dash.
    auto topRows = [](const QList<RankRow> &list, bool after) {
        QList<QStringList> out;
        for (const RankRow &r : list) {
            const int rank = after ? r.rankAfter : r.rankBefore;
            const int other = after ? r.rankBefore : r.rankAfter;
            QString move = QStringLiteral("—");
            if (other != rank)
                move = after ? QStringLiteral("原%1").arg(other) : QStringLiteral("→%1").arg(other);
            out << QStringList{QString::number(rank),
                               textcodec::fromGbk(r.kh).trimmed(),
                               textcodec::fromGbk(r.xm).trimmed(),
                               textcodec::fromGbk(r.bjdm),
                               tenthsText(after ? r.after : r.before),
                               move};
        }
        return out;
    };
    auto *tops = new QHBoxLayout;
    // The order false, true puts the ranks before the change on the left. Either table can exceed
    // 20 rows, as all who share rank 20 are listed.
    for (const bool after : {false, true}) {
        auto *box = new QGroupBox(
            after ? QStringLiteral("修改后年级前20名") : QStringLiteral("修改前年级前20名"), this);
        auto *v = new QVBoxLayout(box);
        auto *t = table(box,
                        {QStringLiteral("名次"), QStringLiteral("考号"), QStringLiteral("姓名"),
                         QStringLiteral("班级"), QStringLiteral("总分"),
                         after ? QStringLiteral("原名次") : QStringLiteral("修改后")},
                        topRows(after ? p.topAfter : p.topBefore, after));
        t->setObjectName(after ? QStringLiteral("grid_hou") : QStringLiteral("grid_qian"));
        // Column 1 holds the 考号 and is fitted to its text. This has to follow table(), which sets
        // every column to stretch.
        t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        v->addWidget(t);
        tops->addWidget(box);
    }
    // The stretch factor gives spare height to the rank tables when the window grows.
    layout->addLayout(tops, 1);
    for (const QString &note : p.notes) {
        auto *l = new QLabel(QStringLiteral("注意：") + note, this);
        l->setWordWrap(true);
        layout->addWidget(l);
    }
    layout->addWidget(new QLabel(
        QStringLiteral("按“应用”修改答案库和评分库、重新判分并记入修改记录；按“取消”不做任何改动。"), this));
    layout->addWidget(okCancel(this, ui::accessCaption(QStringLiteral("应用"), QLatin1Char('A'))));
    resize(900, 640);
}

} // namespace items
