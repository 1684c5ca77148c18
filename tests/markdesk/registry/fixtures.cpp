/*
 * Sets up and reads back the files the registry tests work on. makeProgramFolder has to run first,
 * because writeLibrary creates its table inside data/. Rows keep the order kh, xm, bjdm
 * throughout, so what pupils generates can go straight into writeLibrary and be compared with what
 * readLibrary returns.
 */
#include "fixtures.h"

#include "data/tables.h"
#include "dbf/table.h"
#include "textcodec/textcodec.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace fixtures {

void makeProgramFolder(const QString &dir, bool withReports)
{
    QDir(dir).mkpath(QStringLiteral("data"));
    if (!withReports)
        return;
    QDir(dir).mkpath(QStringLiteral("report"));
    const QDir src(QStringLiteral(MARKHALL_SOURCE_DIR "/install/report"));
    for (const QString &f : src.entryList({QStringLiteral("*.json")}, QDir::Files))
        QFile::copy(src.filePath(f), dir + QStringLiteral("/report/") + f);
}

void writeLibrary(const QString &dir, const QList<QStringList> &rows)
{
    auto t = dbf::Table::create(examdata::dataPath(dir, QStringLiteral("xmk.dbf")), examdata::xmkFields());
    ASSERT_TRUE(t);
    for (const QStringList &r : rows) {
        const int rec = t->append();
        // A row with fewer than three values gets empty fields, since value() yields an empty
        // string past the end.
        for (int f = 0; f < 3; ++f)
            t->setString(rec, QList<QByteArray>{"kh", "xm", "bjdm"}[f], r.value(f));
    }
}

QList<QStringList> readLibrary(const QString &dir)
{
    QList<QStringList> rows;
    auto t = dbf::Table::open(examdata::dataPath(dir, QStringLiteral("xmk.dbf")));
    // A library that cannot be opened reads the same as one without records.
    if (!t)
        return rows;
    for (int rec = 1; rec <= t->recordCount(); ++rec)
        rows.append({t->string(rec, "kh").trimmed(), t->string(rec, "xm").trimmed(),
                     t->string(rec, "bjdm").trimmed()});
    return rows;
}

void writeGbk(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(textcodec::toGbk(text));
}

QList<QStringList> pupils(int count)
{
    static const QString family =
        QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜"
                       "叶程魏苏吕丁任卢姚沈钟姜崔谭陆范汪廖石金韦贾夏付方邹熊白孟秦邱侯江尹薛闫段雷龙黎史陶"
                       "贺毛郝顾龚邵万覃武钱戴严欧莫孔向常汤康易乔赖文");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞"
                                                "燕辉宇浩然子轩梓涵一诺欣怡晨曦思远瑾瑜珺璐堃昊喆");
    QList<QStringList> rows;
    // Everything derives from i, so each call gives the same list: i = 0 is 王伟, i = 1 is 李磊刚 and i
    // = 5 is 欧阳丽.
    for (int i = 0; i < count; ++i) {
        QString name = family.at(i % family.size());
        const int len = 1 + (i % 3);
        for (int k = 0; k < len; ++k)
            name += given.at((i * 7 + k * 13) % given.size());
        if (i % 97 == 5)
            name = QStringLiteral("欧阳") + given.at(i % given.size()); // two-character family name
        // i = 39 gives 2023000040 in class 40; i = 40 starts again at class 01.
        rows.append({QStringLiteral("2023%1").arg(i + 1, 6, 10, QLatin1Char('0')), name,
                     QStringLiteral("%1").arg(1 + i % 40, 2, 10, QLatin1Char('0'))});
    }
    return rows;
}

} // namespace fixtures
