// markdesk's side of the reader client library "readerio": command lines go out through OmrS, the
// reply of each comes back through OmrG over the caller's buffer.
#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace ui {
class Prompter;
}

namespace reader {

class ReaderClient {
public:
    virtual ~ReaderClient() = default;

    // Makes sure the reader can be talked to (binds the library on first use). False with
    // errorString() when it cannot.
    virtual bool ready() = 0;
    // Sends one command line (OmrS); the library's result is not looked at.
    virtual bool send(const QByteArray &line) = 0;
    // Fetches the reply of the command just sent (OmrG). buffer holds that command, padded with
    // blanks to give the reply room: the library never writes past its length. On return it
    // holds the text the library wrote.
    virtual bool get(QByteArray &buffer) = 0;
    // The version text (OmrVer over 30 blanks); empty when the reader cannot be reached.
    virtual QByteArray version() = 0;
    virtual QString errorString() const = 0;
};

// Sends line and fetches its reply into a buffer of the line's own length; empty with *ok false on
// failure.
QByteArray exchange(ReaderClient &reader, const QByteArray &line, bool *ok = nullptr);

// The steps of reading one card. Each fetch hands the library the line just sent, so the line's
// length is the room the reply gets.
// Sends "/ " and fetches: the first two characters of the reply ("OK", "16", an error number).
QByteArray readStatus(ReaderClient &reader, bool *ok = nullptr);
// "001", the blanks, "/": 250 blanks for the card data string of the reading screens, 5 for the
// card counting.
QByteArray dataRequest(int blanks = 250);
// Sends the data request and fetches the card data string as the library wrote it.
QByteArray readCardData(ReaderClient &reader, int blanks = 250, bool *ok = nullptr);
// Sends "-/" without a fetch: after a good card and after every error status.
bool endCard(ReaderClient &reader);

// What feeding one card came to.
enum class Fed {
    Card,        // a card was read: its data fetched and the card ended
    FeederEmpty, // "16": the hopper is empty, nothing sent after the status; the loop decides
    NextCard,    // a status the loop goes on after: the card ended, the message shown
    EndLoop,     // no answer, a garbled status or one that ends the loop: said, and the loop ends
};
struct FedCard {
    Fed fed = Fed::EndLoop;
    QByteArray status; // the first two characters of the status reply
    QByteArray data;   // Card: the card data string as the library wrote it
};
// One turn of every reading loop: the status; for a card read, the data request of `blanks`
// blanks and "-/"; for any other status but "16", "-/" and the message of the reader status
// table, or the garbled-status message. A reader that does not answer is said with the stop icon
// and ends the loop.
FedCard feedCard(ReaderClient &reader, ui::Prompter &prompter, int blanks = 250);
// A status that is neither "OK" nor a two-digit number: the link is broken, and a reading loop
// that went on would only meet it again.
bool isGarbledStatus(const QByteArray &status);
// The message a reading loop shows before it ends on a garbled status.
QString garbledStatusMessage(const QByteArray &status);
// The reader counts as switched on when its version text begins with a digit.
bool isSwitchedOn(const QByteArray &version);

// ready(), or the reason shown to the person (stop icon, title "错误") and false.
bool readerReady(ReaderClient &reader, ui::Prompter &prompter);

// The functions a screen binds before it first talks to the reader (OmrVer is bound by the first
// version()), and the seven the machine test binds again.
QStringList screenFunctions();
QStringList allFunctions();

class LibraryReaderClient : public ReaderClient {
public:
    // Looks for libraryName in programFolder first, then in the system's library path.
    explicit LibraryReaderClient(QString programFolder, QString libraryName = QStringLiteral("readerio"));
    ~LibraryReaderClient() override;
    LibraryReaderClient(const LibraryReaderClient &) = delete;
    LibraryReaderClient &operator=(const LibraryReaderClient &) = delete;

    // Binds the named functions that are not bound yet. A missing library or function gives false
    // with errorString(); functions bound before stay bound.
    bool bind(const QStringList &functions = screenFunctions());
    // Releases every bound function and unloads the library (frees the port it may hold).
    void release();
    bool isBound(const QString &function) const;
    // The name the library was loaded by (a path in the program folder, or the bare name found
    // through the system's library path); empty when not loaded.
    QString libraryFile() const;

    // Calls any bound function over buffer as get() does. *result gets its return value.
    bool call(const QString &function, QByteArray &buffer, int32_t *result = nullptr);

    bool ready() override;
    bool send(const QByteArray &line) override;
    bool get(QByteArray &buffer) override;
    QByteArray version() override;
    QString errorString() const override { return m_error; }

private:
    using Function = int32_t (*)(char *);
    bool load();

    QString m_programFolder;
    QString m_libraryName;
    QLibrary m_library;
    QList<QPair<QString, Function>> m_bound;
    QString m_error;
};

// A reader for tests: records every call and answers fetches from a script or a responder.
class ScriptedReaderClient : public ReaderClient {
public:
    enum class Kind { Send, Get, Version };
    struct Call {
        Kind kind;
        QByteArray buffer; // the line sent, or the buffer handed to a fetch
        QByteArray reply;  // what the fetch wrote
    };
    // Computes a fetch's reply from the last line sent and the buffer handed in.
    using Responder = std::function<QByteArray(const QByteArray &lastSent, const QByteArray &buffer)>;

    // Replies for the next fetches, in order; after them the responder answers, and without one
    // the buffer comes back unchanged.
    void queueReply(const QByteArray &reply) { m_replies.append(reply); }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void setVersion(const QByteArray &version) { m_version = version; }
    // Every call fails with this reason (a missing library); empty clears it.
    void setFailure(const QString &reason) { m_failure = reason; }

    const QList<Call> &calls() const { return m_calls; }
    QList<QByteArray> sentLines() const;

    bool ready() override { return m_failure.isEmpty(); }
    bool send(const QByteArray &line) override;
    bool get(QByteArray &buffer) override;
    QByteArray version() override;
    QString errorString() const override { return m_failure; }

private:
    QList<QByteArray> m_replies;
    Responder m_responder;
    QByteArray m_version = "1.00";
    QString m_failure;
    QByteArray m_lastSent;
    QList<Call> m_calls;
};

} // namespace reader
