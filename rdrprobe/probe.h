// The library test: version read-out and the card loop through readerio's entry points.
#pragma once

#include "rdrprobe/readerlibrary.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace rdrprobe {

// The message of a reader status number; numbers without one give their decimal digits.
QString statusMessage(int number);

// The message for a status reply that is not "OK": its number's message, or the reply itself when
// it holds no number.
QString statusMessageOfReply(const QByteArray &reply);

inline constexpr char kFormatNotSent[] = "格式库未正确传送！";

class Probe {
public:
    struct Output {
        std::function<void(const QString &)> appendLine; // to the results list
        std::function<void(const QString &)> message;    // shown to the person
    };

    explicit Probe(ReaderLibrary &library) : m_library(library) {}

    // Loads the library, reads its version (at most 8 characters) and frees it; false, with the
    // version untouched, when the library or its entry point is missing.
    bool readVersion(QString *version);

    // Sends the format library, then reads cards until a status other than "OK", listing each
    // card data string and each readable barcode; false when nothing could be done.
    bool runTest(const Output &out);

private:
    ReaderLibrary &m_library;
};

} // namespace rdrprobe
