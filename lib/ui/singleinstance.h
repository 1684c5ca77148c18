// One running copy of a program per program file: a second start brings the first to the front.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

namespace ui {

// The local socket name of the program file at path (the same for every start of that file by
// the same user, different for a copy elsewhere).
QString instanceName(const QString &programPath);

// Asks the copy of the program at programPath that is running to come to the front. The process
// id of that copy when it answered, 0 when none runs.
qint64 raiseRunning(const QString &programPath, int timeoutMs = 2000);

// The first copy's side: listens under instanceName and brings window to the front whenever a
// later start asks. listen() is false when another copy answers already.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &programPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    bool listen();
    void setWindow(QWidget *window) { m_window = window; }

signals:
    void raiseRequested();

private:
    void answer();

    QString m_name;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
};

} // namespace ui
