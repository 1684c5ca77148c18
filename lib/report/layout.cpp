// Layout files: JSON documents; "base" names another layout whose settings this one overrides.
#include "report/layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSizeF>
#include <algorithm>

namespace report {

namespace {

constexpr int kMaxBaseDepth = 16; // a loop of bases ends here instead of recursing forever

const QString kDefaultFamily = QStringLiteral("WenQuanYi Micro Hei");
const QString kDefaultMono = QStringLiteral("WenQuanYi Micro Hei Mono");

// Objects merge key by key; anything else (arrays included) replaces.
QJsonObject merged(const QJsonObject &base, const QJsonObject &over)
{
    QJsonObject out = base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        if (it.value().isObject() && out.value(it.key()).isObject())
            out[it.key()] = merged(out.value(it.key()).toObject(), it.value().toObject());
        else
            out[it.key()] = it.value();
    }
    return out;
}

bool readJson(const QString &path, QJsonObject *obj, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("无法读取报表格式文件 %1：%2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("报表格式文件 %1 有错误（第 %2 字节）：%3")
                     .arg(QFileInfo(path).fileName())
                     .arg(pe.offset)
                     .arg(pe.errorString());
        return false;
    }
    *obj = doc.object();
    return true;
}

bool resolve(const QString &path, QJsonObject *out, QString *error, int depth)
{
    QJsonObject obj;
    if (!readJson(path, &obj, error))
        return false;
    const QString base = obj.value("base").toString();
    obj.remove("base");
    if (base.isEmpty()) {
        *out = obj;
        return true;
    }
    if (depth >= kMaxBaseDepth) {
        *error = QStringLiteral("报表格式文件 %1 的 base 嵌套过深或循环").arg(QFileInfo(path).fileName());
        return false;
    }
    const QString basePath = findLayoutIn(QFileInfo(path).absolutePath(), base);
    if (basePath.isEmpty()) {
        *error = QStringLiteral("报表格式文件 %1 的基础格式 %2 不存在").arg(QFileInfo(path).fileName(), base);
        return false;
    }
    QJsonObject baseObj;
    if (!resolve(basePath, &baseObj, error, depth + 1))
        return false;
    *out = merged(baseObj, obj);
    return true;
}

// Fields that identify a pupil or a class: cutting them can print another valid code.
bool wholeByName(const QString &name)
{
    static const QStringList names = {"kh", "xm", "bjdm", "bj"};
    return names.contains(name);
}

bool parseAlign(const QJsonValue &v, Align *a, QString *error)
{
    if (v.isUndefined())
        return true;
    const QString s = v.toString().toLower();
    if (s == "left")
        *a = Align::Left;
    else if (s == "center" || s == "centre")
        *a = Align::Center;
    else if (s == "right")
        *a = Align::Right;
    else {
        *error = QStringLiteral("对齐方式 \"%1\" 无效（left、center、right）").arg(v.toString());
        return false;
    }
    return true;
}

void parseFont(const QJsonValue &v, FontStyle *f)
{
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    if (o.contains("family"))
        f->family = o.value("family").toString();
    if (o.contains("size"))
        f->size = std::clamp(o.value("size").toDouble(f->size), 1.0, 200.0);
    if (o.contains("bold"))
        f->bold = o.value("bold").toBool();
}

bool parseBlocks(const QJsonValue &v, const FontStyle &textFont, const FontStyle &monoFont, QList<Block> *out,
                 QString *error)
{
    out->clear();
    if (v.isUndefined())
        return true;
    if (!v.isArray()) {
        *error = QStringLiteral("header 和 summary 应为列表");
        return false;
    }
    for (const QJsonValue &item : v.toArray()) {
        Block b;
        if (item.isString()) {
            b.text = item.toString();
            b.font = textFont;
        } else {
            const QJsonObject o = item.toObject();
            b.text = o.value("text").toString();
            b.mono = o.value("mono").toString();
            b.fit = o.value("fit").toBool();
            b.font = b.mono.isEmpty() ? textFont : monoFont;
            parseFont(o.value("font"), &b.font);
            if (o.contains("size"))
                b.font.size = std::clamp(o.value("size").toDouble(b.font.size), 1.0, 200.0);
            if (o.contains("bold"))
                b.font.bold = o.value("bold").toBool();
            if (!parseAlign(o.value("align"), &b.align, error))
                return false;
        }
        out->append(b);
    }
    return true;
}

} // namespace

QPageSize paperSize(const QString &code)
{
    const QString c = code.toLower();
    if (c == "b5")
        return QPageSize(QSizeF(182, 257), QPageSize::Millimeter, "B5 182x257");
    if (c == "a4")
        return QPageSize(QPageSize::A4);
    if (c == "a3")
        return QPageSize(QPageSize::A3);
    if (c == "b4")
        return QPageSize(QSizeF(257, 364), QPageSize::Millimeter, "B4 257x364");
    if (c == "lx")
        return QPageSize(QSizeF(241, 279), QPageSize::Millimeter, "241x279");
    return QPageSize();
}

QString findLayoutIn(const QString &dir, const QString &layoutName)
{
    QString name = layoutName.trimmed();
    name.replace('\\', '/');
    name = name.section('/', -1);
    if (name.endsWith(".json", Qt::CaseInsensitive))
        name.chop(5);
    if (name.isEmpty())
        return {};
    const QStringList files = QDir(dir).entryList({"*.json"}, QDir::Files);
    for (const QString &f : files) {
        if (QFileInfo(f).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return QDir(dir).filePath(f);
    }
    return {};
}

bool loadLayout(const QString &path, Layout *layout, QString *error)
{
    QJsonObject o;
    if (!resolve(path, &o, error, 0))
        return false;

    Layout l;
    l.name = QFileInfo(path).completeBaseName();
    const auto fail = [&](const QString &msg) {
        *error = QStringLiteral("报表格式文件 %1：%2").arg(QFileInfo(path).fileName(), msg);
        return false;
    };

    l.paperCode = o.value("paper").toString().toLower();
    l.pageSize = paperSize(l.paperCode);
    if (!l.pageSize.isValid())
        return fail(
            QStringLiteral("纸张 \"%1\" 无效（b5、a4、a3、b4、lx）").arg(o.value("paper").toString()));
    const QString orient = o.value("orientation").toString("portrait").toLower();
    if (orient == "landscape")
        l.orientation = QPageLayout::Landscape;
    else if (orient != "portrait")
        return fail(QStringLiteral("方向 \"%1\" 无效（portrait、landscape）").arg(orient));

    const QJsonObject m = o.value("margins").toObject();
    l.margins = QMarginsF(m.value("left").toDouble(15), m.value("top").toDouble(15),
                          m.value("right").toDouble(15), m.value("bottom").toDouble(15));

    l.font = {kDefaultFamily, 10, false};
    parseFont(o.value("font"), &l.font);
    l.headingFont = l.font;
    l.headingFont.bold = true;
    parseFont(o.value("headingFont"), &l.headingFont);
    l.titleFont = {l.font.family, 16, true};
    l.monoFont = {kDefaultMono, l.font.size, false};
    parseFont(o.value("monoFont"), &l.monoFont);

    QString err;
    const QJsonValue t = o.value("title");
    if (t.isString()) {
        l.title = t.toString();
    } else if (t.isObject()) {
        const QJsonObject to = t.toObject();
        l.title = to.value("text").toString();
        parseFont(to.value("font"), &l.titleFont);
        if (to.contains("size"))
            l.titleFont.size = std::clamp(to.value("size").toDouble(l.titleFont.size), 1.0, 200.0);
        if (to.contains("bold"))
            l.titleFont.bold = to.value("bold").toBool();
        l.titleEveryPage = to.value("everyPage").toBool(true);
        if (!parseAlign(to.value("align"), &l.titleAlign, &err))
            return fail(err);
    }

    if (!parseBlocks(o.value("header"), l.font, l.monoFont, &l.header, &err) ||
        !parseBlocks(o.value("summary"), l.font, l.monoFont, &l.summary, &err))
        return fail(err);

    QStringList omit;
    for (const QJsonValue &v : o.value("omitColumns").toArray())
        omit << v.toString().toLower();
    for (const QJsonValue &cv : o.value("columns").toArray()) {
        const QJsonObject co = cv.toObject();
        Column c;
        c.field = co.value("field").toString();
        c.value = co.value("value").toString();
        c.text = co.value("text").toString();
        c.counter = co.value("counter").toBool();
        const int sources =
            int(!c.field.isEmpty()) + int(!c.value.isEmpty()) + int(co.contains("text")) + int(c.counter);
        if (sources != 1)
            return fail(QStringLiteral("每一列须恰有 field、value、text、counter 之一"));
        c.heading = co.value("heading").toString();
        c.width = co.value("width").toDouble(0);
        if (c.width < 0)
            return fail(QStringLiteral("列宽不能为负"));
        if (!parseAlign(co.value("align"), &c.align, &err))
            return fail(err);
        if (co.contains("decimals")) {
            c.decimals = co.value("decimals").toInt(-1);
            if (c.decimals < 0 || c.decimals > 4)
                return fail(
                    QStringLiteral("小数位数 %1 无效").arg(co.value("decimals").toVariant().toString()));
        }
        c.mono = co.value("mono").toBool();
        c.hideWhenEmpty = co.value("hideWhenEmpty").toBool();
        const QString ov = co.value("overflow").toString("cut").toLower();
        if (ov == "wrap")
            c.overflow = Overflow::Wrap;
        else if (ov == "shrink")
            c.overflow = Overflow::Shrink;
        else if (ov != "cut")
            return fail(QStringLiteral("overflow \"%1\" 无效（cut、wrap、shrink）").arg(ov));
        const QString key = (!c.field.isEmpty() ? c.field : c.value).toLower();
        c.whole = co.value("whole").toBool(c.counter || c.decimals >= 0 || wholeByName(key));
        if (!key.isEmpty() && omit.contains(key))
            continue;
        l.columns.append(c);
    }

    l.headings = o.value("headings").toBool(true);
    const QJsonValue np = o.value("newspaper");
    if (np.isObject()) {
        l.newspaper = np.toObject().value("count").toInt(1);
        l.newspaperGap = np.toObject().value("gap").toDouble(l.newspaperGap);
    } else if (!np.isUndefined()) {
        l.newspaper = np.toInt(1);
    }
    if (l.newspaper < 1 || l.newspaper > 6)
        return fail(QStringLiteral("newspaper 须在 1 到 6 之间"));
    l.gridLines = o.value("gridLines").toBool(true);
    const QJsonValue g = o.value("pageBreakOn");
    if (!g.isUndefined() && !g.isString())
        return fail(QStringLiteral("pageBreakOn 应为字段名"));
    l.groupField = g.toString();
    l.minFontSize = std::clamp(o.value("minFontSize").toDouble(l.minFontSize), 1.0, 72.0);
    l.cellPadding = std::clamp(o.value("cellPadding").toDouble(l.cellPadding), 0.0, 20.0);

    const QJsonValue f = o.value("footer");
    if (f.isString()) {
        l.footer = f.toString();
    } else if (f.isObject()) {
        l.footer = f.toObject().value("text").toString();
        if (!parseAlign(f.toObject().value("align"), &l.footerAlign, &err))
            return fail(err);
    }

    *layout = l;
    return true;
}

} // namespace report
