// A scripted reader link: bytes the reader will send, replies of the command layer, and a
// record of everything the tool sent.
#pragma once

#include "tool/omr.h"
#include "tool/omrtool.h"
#include "ui/scriptedprompter.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

class RecordingMessenger : public omr::Messenger {
public:
    void message(const QString &text) override
    {
        // Every box of the tool speaks Chinese.
        const QStringList english = ui::englishWords(text);
        if (!english.isEmpty())
            ADD_FAILURE() << "English in a message: " << text.toStdString();
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    QStringList messages;
    std::function<void(const QString &)> onMessage;
};

class FakeReader : public omrtool::ReaderLink {
public:
    explicit FakeReader(RecordingMessenger &messenger) : m_messenger(messenger) {}

    // Script: bytes the reader answers with; an empty queue means silence.
    std::deque<int> incoming;
    void queue(std::initializer_list<int> bytes) { incoming.insert(incoming.end(), bytes); }
    void queueWord(int v) { queue({v & 0xFF, v >> 8}); }
    std::deque<QByteArray> replies;  // GetReply answers in order
    std::deque<QByteArray> barcodes; // DecodeBarcode answers in order
    QByteArray digits = "1234";
    int port = 1;
    int loadResult = 0;
    // Called at every status reply request, to act in the middle of a run.
    std::function<void()> onGetReply;

    // Record.
    std::vector<int> sent;   // bytes and parameter values in order
    QList<QByteArray> lines; // command lines and compiled format lines in order
    QStringList loaded;      // format libraries loaded
    QByteArray last = "unset";
    bool closed = false;

    int findPort() override { return port; }
    QString portError() const override { return error; }
    QString error;
    void closePort() override { closed = true; }
    void sendByte(int byte) override { sent.push_back(byte); }
    std::optional<int> receiveEchoed(int, bool report) override
    {
        if (incoming.empty()) {
            if (report)
                m_messenger.message(QStringLiteral("通信错！"));
            return std::nullopt;
        }
        int v = incoming.front();
        incoming.pop_front();
        return v;
    }
    bool sendParameter(int value, int budget) override
    {
        sent.push_back(value & 0xFF);
        return receiveEchoed(budget, false).has_value();
    }
    std::optional<int> receiveWord(int budget) override
    {
        auto lo = receiveEchoed(budget, true);
        if (!lo)
            return std::nullopt;
        auto hi = receiveEchoed(budget, true);
        if (!hi)
            return std::nullopt;
        return *lo + 256 * *hi;
    }
    std::optional<QByteArray> receiveBlock(int count, int budget, bool report) override
    {
        QByteArray out;
        for (int k = 0; k < count; ++k) {
            auto v = receiveEchoed(budget, report);
            if (!v)
                return std::nullopt;
            out.append(char(*v));
        }
        return out;
    }
    std::optional<QByteArray> receiveChunked(int count, int budget) override
    {
        return receiveBlock(count, budget, false);
    }
    void purgeReceive() override {}
    bool query(int number, int budget) override
    {
        sent.push_back(33);
        if (!receiveEchoed(budget, false))
            return false;
        sent.push_back(number);
        return true;
    }
    int sendCommandLine(const QByteArray &line) override
    {
        lines << line;
        // As the command layer keeps it: a start sets "/", a data request that got its data "0".
        if (line.startsWith('/'))
            last = "/";
        else if (!line.isEmpty() && line[0] >= '0' && line[0] <= '9' && line.size() > 3)
            last = "0";
        return 0;
    }
    int loadFormatLibrary(const QString &path) override
    {
        loaded << path;
        return loadResult;
    }
    QByteArray getReply() override
    {
        if (onGetReply)
            onGetReply();
        if (replies.empty())
            return "08";
        QByteArray r = replies.front();
        replies.pop_front();
        return r;
    }
    int compileFormatLine(const QByteArray &line) override
    {
        lines << line;
        return 0;
    }
    void resetFormatTables() override {}
    void setLastCommand(const QByteArray &command) override { last = command; }
    QByteArray lastCommand() const override { return last; }
    QByteArray decodeBarcode() override
    {
        if (barcodes.empty())
            return "01";
        QByteArray r = barcodes.front();
        barcodes.pop_front();
        return r;
    }
    QByteArray barcodeDigits() override { return digits; }

private:
    RecordingMessenger &m_messenger;
};
