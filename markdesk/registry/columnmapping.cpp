// The column mapping shared by the name import and the subjective score import.
#include "registry/columnmapping.h"

#include "textcodec/textcodec.h"
#include "ui/prompter.h"

namespace registry {

ColumnMapping::ColumnMapping(QStringList targets) : m_targets(std::move(targets))
{
    // One empty slot per target, so an index into m_targets is valid in m_slots too.
    m_slots.resize(m_targets.size());
}

bool ColumnMapping::checkSourceAndTarget(ui::Prompter &prompter, const QList<int> &selected, int target) const
{
    // Only the first selected line is checked. Before setTitles the title list is empty, so every
    // selection is refused here. With both source and target missing, only the source is asked
    // for.
    if (selected.isEmpty() || selected.first() < 0 || selected.first() >= m_titles.size()) {
        prompter.message(msg::kChooseSource, ui::kInformation, msg::kTitle);
        return false;
    }
    if (target < 0 || target >= m_targets.size()) {
        prompter.message(msg::kChooseTarget, ui::kInformation, msg::kTitle);
        return false;
    }
    return true;
}

void ColumnMapping::put(int target, const Slot &slot, const QString &line)
{
    // A later mapping of the same target replaces the earlier one; both lines stay listed.
    m_slots[target] = slot;
    // Column "A" mapped to target "B" is listed as "A(B)". The index is kept beside the text, so
    // removeLine need not parse it.
    m_lines.append({line + QLatin1Char('(') + m_targets[target] + QLatin1Char(')'), target});
}

Outcome ColumnMapping::mapDirect(ui::Prompter &prompter, const QList<int> &selected, int target)
{
    if (!checkSourceAndTarget(prompter, selected, target))
        return Outcome::Refused;
    Slot s;
    s.kind = MapKind::Direct;
    s.columns = {selected.first()};
    put(target, s, m_titles[selected.first()]);
    return Outcome::Mapped;
}

Outcome ColumnMapping::mapMiddle(ui::Prompter &prompter, const QList<int> &selected, int target, int from,
                                 int to)
{
    // Tested before the selection, so wrong positions are reported first. from equal to to is
    // allowed and takes one character.
    if (from <= 0 || to <= 0 || to < from) {
        prompter.message(msg::kEnterPositions, ui::kInformation, msg::kTitle);
        return Outcome::Refused;
    }
    if (!checkSourceAndTarget(prompter, selected, target))
        return Outcome::Refused;
    Slot s;
    s.kind = MapKind::Middle;
    s.columns = {selected.first()};
    s.from = from;
    s.to = to;
    put(target, s, QStringLiteral("%1(%2-%3)").arg(m_titles[selected.first()]).arg(from).arg(to));
    return Outcome::Mapped;
}

Outcome ColumnMapping::mapJoined(ui::Prompter &prompter, const QList<int> &selected, int target)
{
    if (!checkSourceAndTarget(prompter, selected, target))
        return Outcome::Refused;
    Slot s;
    s.kind = MapKind::Joined;
    QStringList parts;
    for (int c : selected) {
        // checkSourceAndTarget vouched for the first selected line only; later ones out of range
        // are dropped here. The first always passes, so a joined slot has at least one column.
        if (c < 0 || c >= m_titles.size())
            continue;
        s.columns.append(c);
        parts.append(QLatin1Char('(') + m_titles[c] + QLatin1Char(')'));
    }
    put(target, s, parts.join(QLatin1Char('+')));
    return Outcome::Mapped;
}

Outcome ColumnMapping::mapFixed(ui::Prompter &prompter, const QList<int> &selected, int target,
                                const QString &value, int position)
{
    if (!checkSourceAndTarget(prompter, selected, target))
        return Outcome::Refused;
    // Position 0 means not filled in, since positions count from 1; it is told apart from a
    // position out of range, tested next.
    if (value.trimmed().isEmpty() || position == 0) {
        prompter.message(msg::kFillValue, ui::kInformation, msg::kTitle);
        return Outcome::RefusedValue;
    }
    if (position < 0 || position > kMaxPosition) {
        prompter.message(msg::kBadPosition, ui::kInformation, msg::kTitle);
        return Outcome::RefusedPosition;
    }
    Slot s;
    s.kind = MapKind::Fixed;
    s.columns = {selected.first()};
    s.value = value;
    s.position = position;
    put(target, s, value + QLatin1Char('+') + m_titles[selected.first()]);
    return Outcome::Mapped;
}

bool ColumnMapping::removeLine(int line)
{
    if (line < 0 || line >= m_lines.size())
        return false;
    const int target = m_lines.takeAt(line).target;
    m_slots[target] = Slot{};
    return true;
}

QString ColumnMapping::expression(int target, const QStringList &row) const
{
    // value() returns an empty slot for a target out of range, which ends in the None case; the
    // const reference keeps that temporary alive to the end of the method.
    const Slot &s = m_slots.value(target);
    auto column = [&](int c) { return row.value(c); };
    switch (s.kind) {
    case MapKind::None:
        return {};
    case MapKind::Direct:
    case MapKind::Fixed:
        // A Fixed target gives its bare column here; the caller adds the value with withFixed. A
        // missing column falls back to -1, for which row.value returns an empty string.
        return column(s.columns.value(0, -1));
    case MapKind::Middle:
        // With from 3 and to 5 this is mid(2, 3), so "ABCDEFG" gives "CDE". A shorter text gives
        // what it has from there, or nothing.
        return column(s.columns.value(0, -1)).mid(s.from - 1, s.to - s.from + 1);
    case MapKind::Joined: {
        QString joined;
        for (int c : s.columns)
            joined += column(c).trimmed();
        return joined;
    }
    }
    return {};
}

QString ColumnMapping::withFixed(int target, const QString &text) const
{
    const Slot &s = m_slots.value(target);
    if (s.kind != MapKind::Fixed)
        return text;
    return insertBefore(text, s.value, s.position);
}

// "ABCD" with value "x" and position 3 cuts at 2 and gives "ABxCD"; position 9 is held to 4, the
// text's length, and gives "ABCDx".
QString insertBefore(const QString &text, const QString &value, int position)
{
    // The whole value at every position, the first included.
    const int at = qBound(0, position - 1, int(text.size()));
    return text.left(at) + value.trimmed() + text.mid(at);
}

QByteArray cutToWidth(const QString &text, int width)
{
    // The width counts GBK bytes, not characters, so the text is converted before it is cut: three
    // Chinese characters at width 5 keep two, 4 bytes.
    const QByteArray gbk = textcodec::toGbk(text);
    return gbk.left(textcodec::cutLength(gbk, width));
}

} // namespace registry
