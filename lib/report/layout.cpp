// Layout files: JSON documents; "base" names another layout whose settings this one overrides.
#include "report/layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSizeF>
#include <algorithm>
#include <functional>

namespace report {

namespace {

// Turns a JSON layout into a checked Layout value, and tests cell values against the conditions
// such a layout holds. loadLayout reads from a folder and loadLayoutFrom from a map in memory;
// each wraps its storage in a Source of three callbacks, so that one path serves both. On that
// path resolve reads the layout and its chain of bases and merges them, and buildLayout then
// checks the merged object and fills in defaults. A failure returns false with a message in
// *error, and the caller's Layout is assigned only after the last check has passed.
constexpr int kMaxBaseDepth = 16; // a loop of bases ends here instead of recursing forever

const QString kDefaultFamily = QStringLiteral("WenQuanYi Micro Hei");
const QString kDefaultMono = QStringLiteral("WenQuanYi Micro Hei Mono");

// Objects merge key by key; anything else (arrays included) replaces.
QJsonObject merged(const QJsonObject &base, const QJsonObject &over)
{
    // Starting from a copy of the base keeps the keys that over doesn't mention. A base font of
    // {"size": 10, "bold": true} under {"size": 12} gives size 12, still bold, while a "columns"
    // list in over drops all the base's columns.
    QJsonObject out = base;
    for (auto it = over.begin(); it != over.end(); ++it) {
        if (it.value().isObject() && out.value(it.key()).isObject())
            out[it.key()] = merged(out.value(it.key()).toObject(), it.value().toObject());
        else
            out[it.key()] = it.value();
    }
    return out;
}

// Where layout texts come from: files in a folder, or a set held in memory. A key is what read
// takes (a path, or a name); fileName is what messages call it.
struct Source {
    // When read returns false it has already put the message in *error; the callers pass that on
    // unchanged.
    std::function<bool(const QString &key, QByteArray *text, QString *error)> read;
    // The key of the base layout named from the layout at key, or empty when there is none.
    std::function<QString(const QString &key, const QString &base)> find;
    std::function<QString(const QString &key)> fileName;
};

// The name a "base" (or a caller) gives: its folder part and ".json" dropped.
QString bareLayoutName(const QString &layoutName)
{
    QString name = layoutName.trimmed();
    name.replace('\\', '/');
    // With backslashes turned into slashes first, "std\Base.JSON" and "std/Base.JSON" both end up
    // as "Base". A name ending in a slash becomes empty, which both lookups report as not found.
    name = name.section('/', -1);
    if (name.endsWith(".json", Qt::CaseInsensitive))
        name.chop(5);
    return name;
}

bool readJson(const Source &source, const QString &key, QJsonObject *obj, QString *error)
{
    QByteArray text;
    if (!source.read(key, &text, error))
        return false;
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    // A top-level array parses without an error but is refused as well, since the later steps look
    // settings up by key.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("报表格式文件 %1 有错误（第 %2 字节）：%3")
                     .arg(source.fileName(key))
                     .arg(pe.offset)
                     .arg(pe.errorString());
        return false;
    }
    *obj = doc.object();
    return true;
}

bool resolve(const Source &source, const QString &key, QJsonObject *out, QString *error, int depth)
{
    QJsonObject obj;
    if (!readJson(source, key, &obj, error))
        return false;
    const QString base = obj.value("base").toString();
    // Removed at each level, so that the merged object holds settings only. A "base" that isn't a
    // string reads as empty, and the layout then stands on its own.
    obj.remove("base");
    if (base.isEmpty()) {
        *out = obj;
        return true;
    }
    // The requested layout has depth 0, so a chain of 16 bases is accepted, and the layout at
    // depth 16 fails only if it names yet another one. Two layouts that name each other also end
    // up here.
    if (depth >= kMaxBaseDepth) {
        *error = QStringLiteral("报表格式文件 %1 的 base 嵌套过深或循环").arg(source.fileName(key));
        return false;
    }
    const QString baseKey = source.find(key, base);
    if (baseKey.isEmpty()) {
        *error = QStringLiteral("报表格式文件 %1 的基础格式 %2 不存在").arg(source.fileName(key), base);
        return false;
    }
    QJsonObject baseObj;
    // The base is resolved together with its own bases before the merge below, so the nearest
    // layout wins: with A based on B and B on C, A's settings override B's, and B's override C's.
    if (!resolve(source, baseKey, &baseObj, error, depth + 1))
        return false;
    *out = merged(baseObj, obj);
    return true;
}

// Declared ahead because both loaders call it, while its body stands after them in the reopened
// unnamed namespace.
bool buildLayout(const Source &source, const QString &key, const QString &name, Layout *layout,
                 QString *error);

// Fields that identify a pupil or a class: cutting them can print another valid code.
bool wholeByName(const QString &name)
{
    // The comparison is case-sensitive and the list is in lower case, so the caller has to pass a
    // lowered name, as buildLayout does.
    static const QStringList names = {"kh", "xm", "bjdm", "bj"};
    return names.contains(name);
}

// An absent key leaves *a alone, so the default already in the target stands. A value that is
// present but not a string reads as empty text and is an error.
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

// Overwrites only what the object names, so callers first fill *f with the font to inherit from. A
// size that isn't a number keeps the inherited one, and a size outside 1 to 200 is moved to the
// nearer limit: 500 becomes 200.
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
    // Cleared before anything else, so that an absent list succeeds with no blocks and repeated
    // calls don't add up.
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
            b.drawing = o.value("drawing").toString();
            b.height = std::clamp(o.value("height").toDouble(60), 5.0, 1000.0);
            b.font = b.mono.isEmpty() ? textFont : monoFont;
            // Goes from the general to the specific: the inherited text or mono font, then the
            // "font" object, then "size" and "bold" written directly in the block. {"font":
            // {"size": 12}, "size": 14} therefore prints at 14.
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

// A value as text: strings as they stand, numbers without a trailing ".0".
QString scalarText(const QJsonValue &v)
{
    // Fifteen significant digits give back an ordinary decimal as it was typed: 10000 stays
    // "10000" and 0.1 stays "0.1", where 17 digits would show 0.10000000000000001.
    return v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString();
}

// "10000", ["最高分", "平均分"], or {"field", "equals", "atLeast", "atMost", "blank"}.
bool parseCondition(const QJsonValue &v, Condition *c, QString *error)
{
    *c = Condition();
    // Absent or null means no condition: *c stays in its default state and the call still
    // succeeds.
    if (v.isUndefined() || v.isNull())
        return true;
    // A bare string, number or list is short for an object with just "equals", so both forms meet
    // in the same code further down.
    QJsonValue equals = v;
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            static const QStringList keys = {"field", "equals", "atLeast", "atMost", "blank"};
            // Unknown keys are refused, because a misspelt "atleast" would otherwise drop the
            // bound without a word.
            if (!keys.contains(it.key())) {
                *error = QStringLiteral("条件中的 \"%1\" 无效（field、equals、atLeast、atMost、blank）").arg(it.key());
                return false;
            }
        }
        c->field = o.value("field").toString();
        // Tested with contains, because a bound of 0 is a real bound and must differ from a bound
        // that isn't given.
        if (o.contains("atLeast"))
            c->atLeast = o.value("atLeast").toDouble();
        if (o.contains("atMost"))
            c->atMost = o.value("atMost").toDouble();
        c->blank = o.value("blank").toBool();
        equals = o.value("equals");
    }
    if (equals.isArray()) {
        for (const QJsonValue &e : equals.toArray())
            c->equals << scalarText(e).trimmed();
    } else if (equals.isString() || equals.isDouble()) {
        c->equals << scalarText(equals).trimmed();
    } else if (!equals.isUndefined()) {
        *error = QStringLiteral("条件应为文字、文字列表或对象");
        return false;
    }
    // Without any test, matches() would return false for every value, so an object that gives just
    // "field", or an empty "equals" list, is reported instead of quietly doing nothing.
    if (!c->isSet()) {
        *error = QStringLiteral("条件没有给出 equals、atLeast、atMost 或 blank");
        return false;
    }
    return true;
}

} // namespace

// The tests are alternatives: the value matches if it is blank where blank is set, equals one of
// the entries, or lies in the range. The field name isn't used here, so the caller has to pass the
// value of the right field.
bool Condition::matches(const QString &value) const
{
    const QString v = value.trimmed();
    if (blank && v.isEmpty())
        return true;
    bool numeric = false;
    const double number = v.toDouble(&numeric);
    for (const QString &e : equals) {
        bool en = false;
        const double expected = e.toDouble(&en);
        // When both sides read as numbers they are compared as numbers, so "85.0" matches "85".
        // Otherwise the trimmed texts must be identical, case included.
        if (numeric && en ? number == expected : v == e)
            return true;
    }
    // Both bounds are inclusive and a missing one is open. With atLeast 0 and atMost 59.5, "59.5"
    // matches and "60" doesn't; an empty or non-numeric value is never in a range.
    if (numeric && (atLeast || atMost))
        return (!atLeast || number >= *atLeast) && (!atMost || number <= *atMost);
    return false;
}

QPageSize paperSize(const QString &code)
{
    const QString c = code.toLower();
    // Spelled out in millimetres because QPageSize::B5 is the ISO size of 176x250, while 182x257
    // and the B4 measure further down are the JIS sizes.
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
    // A default QPageSize is invalid, and that is how buildLayout recognises an unknown or missing
    // paper code.
    return QPageSize();
}

QString findLayoutIn(const QString &dir, const QString &layoutName)
{
    const QString name = bareLayoutName(layoutName);
    if (name.isEmpty())
        return {};
    // The folder is listed and compared instead of opening the name directly, so that case is
    // ignored even on file systems that distinguish it. If two files differ only in case, the
    // first one listed is taken.
    const QStringList files = QDir(dir).entryList({"*.json"}, QDir::Files);
    for (const QString &f : files) {
        if (QFileInfo(f).completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            return QDir(dir).filePath(f);
    }
    return {};
}

bool loadLayout(const QString &path, Layout *layout, QString *error)
{
    Source files;
    files.read = [](const QString &key, QByteArray *text, QString *why) {
        QFile f(key);
        if (!f.open(QIODevice::ReadOnly)) {
            *why =
                QStringLiteral("无法读取报表格式文件 %1：%2").arg(QFileInfo(key).fileName(), f.errorString());
            return false;
        }
        *text = f.readAll();
        return true;
    };
    // A base is looked up in the folder of the layout that names it, not in the working directory,
    // so a whole chain of bases lies in one folder.
    files.find = [](const QString &key, const QString &base) {
        return findLayoutIn(QFileInfo(key).absolutePath(), base);
    };
    files.fileName = [](const QString &key) { return QFileInfo(key).fileName(); };
    // The layout is named after the requested file, whatever bases it draws on.
    return buildLayout(files, path, QFileInfo(path).completeBaseName(), layout, error);
}

bool loadLayoutFrom(const QMap<QString, QByteArray> &layouts, const QString &layoutName, Layout *layout,
                    QString *error)
{
    // Keys are the names as stored; a name finds its layout with case ignored.
    const auto keyOf = [&layouts](const QString &wanted) {
        const QString name = bareLayoutName(wanted);
        if (name.isEmpty())
            return QString();
        // A QMap runs in key order, so if two stored keys come down to the same name, the one that
        // sorts first is used.
        for (auto it = layouts.begin(); it != layouts.end(); ++it) {
            const QString &key = it.key();
            // Most keys are bare names already; only the others are worked on.
            const bool bare = !key.contains('/') && !key.contains('\\') &&
                              !key.endsWith(".json", Qt::CaseInsensitive) && key == key.trimmed();
            if ((bare ? key : bareLayoutName(key)).compare(name, Qt::CaseInsensitive) == 0)
                return key;
        }
        return QString();
    };
    // The callbacks hold references to layouts and to keyOf, so this Source may not outlive the
    // call. buildLayout uses it only while it runs.
    Source memory;
    // Keys reaching this come from keyOf and so exist in the map, which is why it has no failure
    // to report.
    memory.read = [&layouts](const QString &key, QByteArray *text, QString *) {
        *text = layouts.value(key);
        return true;
    };
    memory.find = [&keyOf](const QString &, const QString &base) { return keyOf(base); };
    memory.fileName = [](const QString &key) { return bareLayoutName(key) + QStringLiteral(".json"); };
    // The caller's name goes through the same lookup as a base, so it may carry a folder, ".json"
    // or different case. The layout's name is then taken from the stored key, not from the
    // caller's spelling.
    const QString key = keyOf(layoutName);
    if (key.isEmpty()) {
        *error = QStringLiteral("无法读取报表格式文件 %1.json：没有这个格式").arg(bareLayoutName(layoutName));
        return false;
    }
    return buildLayout(memory, key, bareLayoutName(key), layout, error);
}

namespace {

bool buildLayout(const Source &source, const QString &key, const QString &name, Layout *layout,
                 QString *error)
{
    QJsonObject o;
    if (!resolve(source, key, &o, error, 0))
        return false;

    Layout l;
    l.name = name;
    // Once the bases are merged, the origin of a setting is no longer known, so the message names
    // the requested layout even when a base supplied the bad value.
    const auto fail = [&](const QString &msg) {
        *error = QStringLiteral("报表格式文件 %1：%2").arg(source.fileName(key), msg);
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
    // Each side falls back to 15 separately, so {"left": 20} changes the left margin alone.
    l.margins = QMarginsF(m.value("left").toDouble(15), m.value("top").toDouble(15),
                          m.value("right").toDouble(15), m.value("bottom").toDouble(15));

    // The order counts here, because the heading, title and mono fonts are built from l.font and
    // it must be read first. With "font": {"size": 12}, headings become 12 bold and mono text 12,
    // while the title takes the family but starts at 16 bold.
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

    // A layout can drop single columns of its base by name this way; giving its own "columns"
    // would replace the whole list. Names are lowered to match the key built for each column in
    // the loop.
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
        // "text" counts when it is present, the others when they have content. So {"text": ""} is
        // a valid column of empty cells, while {"field": ""} has no source and is refused.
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
            // toInt falls back to -1 for anything but a whole number, so 2.5 or "2" fails the
            // range check just as 5 does.
            c.decimals = co.value("decimals").toInt(-1);
            if (c.decimals < 0 || c.decimals > 4)
                return fail(
                    QStringLiteral("小数位数 %1 无效").arg(co.value("decimals").toVariant().toString()));
        }
        c.mono = co.value("mono").toBool();
        const QJsonValue hide = co.value("hideWhenEmpty");
        c.hideByCells = hide.toString() == "cells";
        // toBool is false for a string, so "cells" needs the second term to count as hiding too.
        // Any other string is refused rather than read as false.
        c.hideWhenEmpty = hide.toBool() || c.hideByCells;
        if (hide.isString() && !c.hideByCells)
            return fail(QStringLiteral("hideWhenEmpty \"%1\" 无效（true、false、cells）").arg(hide.toString()));
        c.wrapEvery = co.value("wrapEvery").toInt(0);
        // c.mono has to be read before this check. 0 means no wrapping and is accepted for any
        // column.
        if (c.wrapEvery < 0 || (c.wrapEvery > 0 && !c.mono))
            return fail(QStringLiteral("wrapEvery 只用于 mono 列，须为正整数"));
        if (!parseCondition(co.value("blankWhen"), &c.blankWhen, &err))
            return fail(QStringLiteral("blankWhen：%1").arg(err));
        c.bold = co.value("bold").toBool();
        c.key = co.value("key").toBool();
        c.spanHeading = co.value("spanHeading").toString();
        const QString ov = co.value("overflow").toString("cut").toLower();
        if (ov == "wrap")
            c.overflow = Overflow::Wrap;
        else if (ov == "shrink")
            c.overflow = Overflow::Shrink;
        else if (ov != "cut")
            return fail(QStringLiteral("overflow \"%1\" 无效（cut、wrap、shrink）").arg(ov));
        // Columns made from "text" or "counter" get an empty key, so omitColumns can't remove
        // them.
        const QString key = (!c.field.isEmpty() ? c.field : c.value).toLower();
        // An explicit "whole" wins. Otherwise it is on for counters, for columns with fixed
        // decimals and for the identifying fields, since a number cut short reads as a different
        // number: 12345 could show as 123.
        c.whole = co.value("whole").toBool(c.counter || c.decimals >= 0 || wholeByName(key));
        // Skipped only after all the checks, so an omitted column must still be valid.
        if (!key.isEmpty() && omit.contains(key))
            continue;
        l.columns.append(c);
    }

    l.headings = o.value("headings").toBool(true);
    const QJsonValue np = o.value("newspaper");
    // Accepts a plain count or an object with "count" and "gap"; the plain form keeps the default
    // gap. A count that isn't a whole number reads as 1.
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
    l.group.font = l.font;
    l.group.font.bold = true;
    // pageBreakOn is the short form of a group that starts a new page. It is applied before
    // "group" so that the object can build on it.
    if (!g.toString().isEmpty()) {
        l.group.field = g.toString();
        l.group.newPage = true;
    }
    const QJsonValue gv = o.value("group");
    if (!gv.isUndefined()) {
        const QJsonObject go = gv.toObject();
        const QString on = go.value("on").toString();
        if (!gv.isObject() || on.isEmpty())
            return fail(QStringLiteral("group 应为对象，on 为字段名"));
        // Both settings may appear together if they name the same field, case ignored. "newPage"
        // then defaults to true because of pageBreakOn, and the group object can still turn it
        // off.
        if (!l.group.field.isEmpty() && l.group.field.compare(on, Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("pageBreakOn 与 group 的字段不同"));
        l.group.field = on;
        l.group.header = go.value("header").toString();
        l.group.continued = go.value("continued").toString();
        l.group.repeatHeadings = go.value("repeatHeadings").toBool();
        l.group.newPage = go.value("newPage").toBool(l.group.newPage);
        parseFont(go.value("font"), &l.group.font);
        if (go.contains("size"))
            l.group.font.size = std::clamp(go.value("size").toDouble(l.group.font.size), 1.0, 200.0);
        if (go.contains("bold"))
            l.group.font.bold = go.value("bold").toBool();
        if (!parseAlign(go.value("align"), &l.group.align, &err))
            return fail(err);
        const QString numbers = go.value("pageNumbers").toString("document");
        if (numbers != "document" && numbers != "group")
            return fail(QStringLiteral("pageNumbers \"%1\" 无效（document、group）").arg(numbers));
        l.group.pagesPerGroup = numbers == "group";
        // Numbering by group needs every group to start on its own page; otherwise one page could
        // hold two groups and would need two numbers.
        if (l.group.pagesPerGroup && !l.group.newPage)
            return fail(QStringLiteral("按组编页码须每组另起一页（newPage）"));
    }
    if (o.contains("boldWhen")) {
        if (!parseCondition(o.value("boldWhen"), &l.boldWhen, &err))
            return fail(QStringLiteral("boldWhen：%1").arg(err));
        // blankWhen is set on a column, but this condition belongs to none and so must name its
        // field. A null boldWhen passes parseCondition as unset and is stopped here.
        if (l.boldWhen.field.isEmpty())
            return fail(QStringLiteral("boldWhen 须给出 field"));
    }
    const QJsonObject wide = o.value("widest").toObject();
    // Field names are stored in lower case, so lookups in widest must use lowered names. Values
    // may be strings or numbers: 100 is stored as "100".
    for (auto it = wide.begin(); it != wide.end(); ++it)
        l.widest.insert(it.key().toLower(), scalarText(it.value()));
    // Out-of-range values are moved to the nearest limit here instead of failing, and a value that
    // isn't a number keeps the default already in l.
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

} // namespace

} // namespace report
