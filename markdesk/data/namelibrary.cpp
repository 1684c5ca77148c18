#include "data/namelibrary.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "textcodec/textcodec.h"

#include <QFileInfo>

namespace examdata {

namespace {

QByteArray classKey(QByteArrayView kh, QByteArrayView bjdm)
{
    // Neither part holds a NUL, so the pair is one key.
    return textcodec::trimmed(kh) + '\0' + textcodec::trimmed(bjdm);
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
    auto xmk = dbf::Table::open(file, &why);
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
    lib.m_entries.reserve(xmk->recordCount());
    lib.m_byKh.reserve(xmk->recordCount());
    for (int r = 1; r <= xmk->recordCount(); ++r) {
        Entry e{textcodec::trimmed(xmk->textView(r, kh)), xmk->text(r, xm),
                textcodec::trimmed(xmk->textView(r, bjdm))};
        const int at = int(lib.m_entries.size());
        if (!lib.m_byKh.contains(e.kh))
            lib.m_byKh.insert(e.kh, at);
        QByteArray both = classKey(e.kh, e.bjdm);
        if (!lib.m_byKhAndClass.contains(both))
            lib.m_byKhAndClass.insert(std::move(both), at);
        lib.m_entries.append(std::move(e));
    }
    return lib;
}

const NameLibrary::Entry *NameLibrary::find(QByteArrayView kh) const
{
    const auto it = m_byKh.constFind(textcodec::trimmed(kh));
    return it == m_byKh.constEnd() ? nullptr : &m_entries[*it];
}

const NameLibrary::Entry *NameLibrary::find(QByteArrayView kh, QByteArrayView bjdm) const
{
    const auto it = m_byKhAndClass.constFind(classKey(kh, bjdm));
    return it == m_byKhAndClass.constEnd() ? nullptr : &m_entries[*it];
}

QByteArray NameLibrary::name(QByteArrayView kh) const
{
    const Entry *e = find(kh);
    return e ? e->xm : QByteArray();
}

QList<const NameLibrary::Entry *> NameLibrary::candidatesOf(QByteArrayView bjdm) const
{
    const QByteArray code = textcodec::trimmed(bjdm);
    QList<const Entry *> out;
    for (const Entry &e : m_entries) {
        if (!e.kh.isEmpty() && e.bjdm == code)
            out.append(&e);
    }
    return out;
}

} // namespace examdata
