#include "data/namelibrary.h"

#include "data/tables.h"
#include "dbf/table.h"

#include <QFileInfo>
#include <cstring>

namespace examdata {

namespace {

// Blanks (0x20) removed at both ends, without a copy.
QByteArrayView blanksOff(QByteArrayView v)
{
    while (!v.isEmpty() && v.front() == ' ')
        v = v.sliced(1);
    while (!v.isEmpty() && v.back() == ' ')
        v.chop(1);
    return v;
}

} // namespace

QString NameLibrary::path(const QString &programDir)
{
    return dataPath(programDir, QStringLiteral("xmk.dbf"));
}

QString NameLibrary::unreadableMessage(const QString &why)
{
    return QStringLiteral("姓名库 data/xmk.dbf 无法读取：%1").arg(why);
}

std::optional<NameLibrary> NameLibrary::load(const QString &programDir, QString *error)
{
    NameLibrary lib;
    const QString file = path(programDir);
    if (!QFileInfo::exists(file))
        return lib;
    QString why;
    // One pass over the file: only the three fields are kept, in one buffer, and the index
    // holds views into it rather than a copy of every field.
    auto xmk = dbf::TableScan::open(file, &why);
    const int kh = xmk ? xmk->fieldIndex("kh") : -1;
    const int xm = xmk ? xmk->fieldIndex("xm") : -1;
    const int bjdm = xmk ? xmk->fieldIndex("bjdm") : -1;
    if (xmk && (kh < 0 || xm < 0 || bjdm < 0))
        why = QStringLiteral("缺少字段 kh、xm 或 bjdm");
    if (!xmk || kh < 0 || xm < 0 || bjdm < 0) {
        if (error)
            *error = unreadableMessage(why);
        return std::nullopt;
    }
    const QList<dbf::FieldSpan> &spans = xmk->spans();
    const qsizetype records = xmk->recordCount();
    // Sized for every field at its full width up front, so the bytes never move under the views.
    lib.m_text.resize(records * (spans[kh].width + spans[xm].width + spans[bjdm].width));
    char *const text = lib.m_text.data();
    qsizetype used = 0;
    const auto keep = [&](QByteArrayView v) {
        if (!v.isEmpty())
            std::memcpy(text + used, v.data(), size_t(v.size()));
        const QByteArrayView kept(text + used, v.size());
        used += v.size();
        return kept;
    };
    lib.m_entries.reserve(records);
    for (dbf::RecordView rec = xmk->next(); rec.isValid(); rec = xmk->next())
        lib.m_entries.append({keep(blanksOff(rec.text(kh))), keep(rec.text(xm)), keep(blanksOff(rec.text(bjdm)))});
    if (xmk->failed()) {
        if (error)
            *error = unreadableMessage(xmk->errorString());
        return std::nullopt;
    }

    const qsizetype n = lib.m_entries.size();
    lib.m_byKh.reserve(n);
    lib.m_sameKh.fill(-1, n);
    QList<int> last(n); // of the first record of an exam number: the last one so far
    for (int i = 0; i < n; ++i) {
        int &first = lib.m_byKh[lib.m_entries[i].kh];
        if (first == 0) {
            first = i + 1;
            last[i] = i;
        } else {
            lib.m_sameKh[last[first - 1]] = i;
            last[first - 1] = i;
        }
    }
    return lib;
}

const NameLibrary::Entry *NameLibrary::find(QByteArrayView kh) const
{
    const int first = m_byKh.value(blanksOff(kh), 0);
    return first == 0 ? nullptr : &m_entries[first - 1];
}

const NameLibrary::Entry *NameLibrary::find(QByteArrayView kh, QByteArrayView bjdm) const
{
    const QByteArrayView code = blanksOff(bjdm);
    for (int i = m_byKh.value(blanksOff(kh), 0) - 1; i >= 0; i = m_sameKh[i]) {
        if (m_entries[i].bjdm == code)
            return &m_entries[i];
    }
    return nullptr;
}

QByteArray NameLibrary::name(QByteArrayView kh) const
{
    const Entry *e = find(kh);
    return e ? e->xm.toByteArray() : QByteArray();
}

QList<const NameLibrary::Entry *> NameLibrary::candidatesOf(QByteArrayView bjdm) const
{
    const QByteArrayView code = blanksOff(bjdm);
    QList<const Entry *> out;
    for (const Entry &e : m_entries) {
        if (!e.kh.isEmpty() && e.bjdm == code)
            out.append(&e);
    }
    return out;
}

} // namespace examdata
