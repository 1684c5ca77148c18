// The column mapping of the two import dialogs (names and subjective scores): which source
// column, part of a column, join of columns or column with an inserted text feeds each target
// field, and the mapping lines the dialogs list.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ui {
class Prompter;
}

namespace registry {

// A source read into text columns: one title per column, then the data rows (each exactly
// titles.size() long).
struct SourceTable {
    QStringList titles;
    QList<QStringList> rows;
};

enum class MapKind { None, Direct, Middle, Joined, Fixed };

// What feeds one target.
struct Slot {
    MapKind kind = MapKind::None;
    QList<int> columns; // one column, or the joined ones in list order
    int from = 0;       // Middle: characters from..to, counted from 1
    int to = 0;
    QString value; // Fixed: inserted before character `position`
    int position = 0;
    bool mapped() const { return kind != MapKind::None; }
};

struct MappingLine {
    QString text;
    int target = -1;
};

// The outcome of a mapping action, so that the dialog knows where the focus goes.
enum class Outcome {
    Mapped,
    Refused,
    RefusedValue,    // the value to add or its position is missing: focus to the value
    RefusedPosition, // the position is out of range: it is reset to 0 and takes the focus
};

class ColumnMapping {
public:
    // Positions beyond this (one past the 20 characters of the import texts) are refused.
    static constexpr int kMaxPosition = 21;

    explicit ColumnMapping(QStringList targets);

    const QStringList &targets() const { return m_targets; }
    const QList<MappingLine> &lines() const { return m_lines; }
    const Slot &slot(int target) const { return m_slots[target]; }
    bool isMapped(int target) const { return m_slots.value(target).mapped(); }
    void setTitles(QStringList titles) { m_titles = std::move(titles); }

    // The actions of the dialogs' buttons. selected are the selected source lines in list order
    // (the first counts where one column is taken), target the selected target line or -1.
    // Refusals are told through the prompter and change nothing.
    Outcome mapDirect(ui::Prompter &prompter, const QList<int> &selected, int target);
    Outcome mapMiddle(ui::Prompter &prompter, const QList<int> &selected, int target, int from, int to);
    Outcome mapJoined(ui::Prompter &prompter, const QList<int> &selected, int target);
    Outcome mapFixed(ui::Prompter &prompter, const QList<int> &selected, int target, const QString &value,
                     int position);
    // Removes a mapping line and the mapping of the target it names; false for no such line.
    bool removeLine(int line);

    // The mapped text of target for one source row, before any fixed value is inserted: a
    // column, characters from..to of it, or the joined columns each trimmed. Empty when the
    // target has no mapping.
    QString expression(int target, const QStringList &row) const;
    // text with the target's fixed value inserted, when it has one; text unchanged otherwise.
    QString withFixed(int target, const QString &text) const;

private:
    bool checkSourceAndTarget(ui::Prompter &prompter, const QList<int> &selected, int target) const;
    void put(int target, const Slot &slot, const QString &line);

    QStringList m_targets;
    QStringList m_titles;
    QList<Slot> m_slots;
    QList<MappingLine> m_lines;
};

// value inserted before character position of text (counted from 1): the characters before it,
// the value without the blanks around it, then the rest. A position past the end appends.
QString insertBefore(const QString &text, const QString &value, int position);

// GBK bytes of text cut to at most width bytes on a character boundary (no padding).
QByteArray cutToWidth(const QString &text, int width);

// The texts of the dialogs' messages, shared by both imports.
namespace msg {
inline const QString kTitle = QStringLiteral("提示信息");
inline const QString kChooseSource = QStringLiteral("请选择源字段");
inline const QString kChooseTarget = QStringLiteral("请选择目标字段");
inline const QString kEnterPositions = QStringLiteral("请输入起始位数");
inline const QString kFillValue = QStringLiteral("请填写要添加的值及添加位置");
inline const QString kBadPosition = QStringLiteral("添加位置写错，请重新填写");
inline const QString kChooseFields = QStringLiteral("请选择对应的导入字段");
inline const QString kNoExamNumber = QStringLiteral("没有对应考号的导入字段，请先为“考号”选择源字段");
inline const QString kImportDone = QStringLiteral("导入完成，请退出本模块");
inline const QString kBlankPath =
    QStringLiteral("源文件的路径或文件名出现空格，请检查\n注意不要把源文件放在桌面上或我的文档中");
} // namespace msg

} // namespace registry
