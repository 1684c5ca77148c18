// Works on one table until it is killed: appends (one record or a batch), single-field updates,
// deletes (which compact) and new fields, chosen at random. Every change is announced on stdout
// after it returned ("A kh", "D kh", "F name"), a delete also before it starts ("d kh"), so the
// killer knows what was committed; "B op" starts each operation, so it knows what it cut. A record is whole when its name and check field fit its kh.
#include "dbf/table.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

namespace {

void say(const char *what, const QByteArray &arg)
{
    std::printf("%s %s\n", what, arg.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QRandomGenerator rng(quint32(QByteArray(argv[2]).toUInt()));
    int next = QByteArray(argv[2]).toInt() * 100000;
    QString err;
    auto t = dbf::Table::open(path, &err);
    if (!t) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    say("R", QByteArray::number(t->recordCount()));
    auto makeRecord = [&](int kh) {
        dbf::Record r = t->blankRecord();
        const QByteArray key = QByteArray::number(kh);
        r.setText("kh", key);
        r.setString("xm", QStringLiteral("考生") + QString::fromLatin1(key));
        r.setNumber("fs", textcodec::Fixed::fromRaw(kh % 1000, 1));
        r.setLogical("qk", kh % 2 == 0);
        r.setText("chk", QByteArray::number(kh % 9973));
        return r;
    };
    for (;;) {
        const int op = int(rng.bounded(100));
        const int n = t->recordCount();
        if (op < 35 || n < 20) {
            say("B", "append");
            const int kh = ++next;
            if (t->appendRecord(makeRecord(kh)) == 0)
                return 1;
            say("A", QByteArray::number(kh));
        } else if (op < 55) {
            say("B", "batch");
            QList<dbf::Record> batch;
            QList<int> keys;
            const int k = 2 + int(rng.bounded(20));
            for (int i = 0; i < k; ++i) {
                keys.append(++next);
                batch.append(makeRecord(keys.last()));
            }
            if (!t->appendRecords(batch))
                return 1;
            for (int kh : keys)
                say("A", QByteArray::number(kh));
        } else if (op < 85) {
            say("B", "update");
            if (!t->setNumber(1 + int(rng.bounded(n)), "fs", textcodec::Fixed::fromRaw(rng.bounded(1000), 1)))
                return 1;
        } else if (op < 97 || t->fields().size() >= 12) {
            say("B", "compact");
            QList<int> gone;
            const int k = 1 + int(rng.bounded(n > 600 ? 40 : 3));
            for (int i = 0; i < k; ++i)
                gone.append(1 + int(rng.bounded(n)));
            QList<QByteArray> keys;
            for (int r : gone)
                keys.append(t->text(r, "kh"));
            for (const QByteArray &kh : keys)
                say("d", kh);
            if (!t->remove(gone))
                return 1;
            for (const QByteArray &kh : keys)
                say("D", kh);
        } else {
            say("B", "field");
            const QByteArray name = "n" + QByteArray::number(t->fields().size());
            if (!t->addField(dbf::Field::numeric(name, 4)))
                return 1;
            say("F", name);
        }
    }
}
