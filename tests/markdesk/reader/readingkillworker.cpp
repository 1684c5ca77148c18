// The worker the reading kill test kills: "read DIR RUN" reads cards from an endless stack into
// DIR/data/cj.dbf and announces each card once it is stored ("A <kh>"); "score DIR" scores the
// cards again and again. Both print "R" when they are under way.
#include "killcards.h"
#include "reader/cardreading.h"
#include "reader/readerclient.h"
#include "reader/scoring.h"
#include "ui/prompter.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Nothing is asked in these runs; a question would be a fault the test sees in what is stored.
class SilentPrompter : public ui::Prompter {
public:
    ui::Answer message(const QString &, int, const QString &) override { return ui::Answer::No; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString enterExamNumber(const QString &) override { return {}; }
};

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString dir = args[2];
    SilentPrompter prompter;
    if (args[1] == QLatin1String("score")) {
        say("R");
        for (;;)
            reader::scoreCardTables(dir);
    }
    const int run = args.value(3).toInt();
    reader::ScriptedReaderClient client;
    int next = 0;
    QByteArray last;
    client.setResponder([&](const QByteArray &sent, const QByteArray &buffer) -> QByteArray {
        if (sent == "/ ") {
            // The loop asks for the next card only once the last one is stored.
            if (!last.isEmpty())
                say("A " + last);
            else
                say("R");
            last = QByteArray::number(10000000 + run * 100000 + ++next);
            return "OK";
        }
        if (sent.startsWith("001"))
            return "A" + last + "." + "000" + answersFor(last);
        return buffer;
    });
    reader::CardReading screen(dir, prompter, client);
    screen.open();
    screen.readCards();
    return 1;
}
