// The Prompter on real Qt dialogs.
#pragma once

#include "ui/prompter.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QMessageBox;

namespace ui {

// A message box with the icon, buttons and default button of a Windows style number; the
// caller runs it. Exposed so that tests can look at what a style builds.
std::unique_ptr<QMessageBox> makeMessageBox(const QString &text, int style, const QString &title,
                                            QWidget *parent = nullptr);

class QtPrompter : public Prompter {
public:
    // Dialogs open centred over parent (may be null).
    explicit QtPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    Answer message(const QString &text, int style, const QString &title) override;
    QString openFile(const QString &caption, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &defaultName, const QString &extension) override;
    QString enterExamNumber(const QString &start) override;
    // The wait cursor, and after two seconds a progress window with 取消.
    std::unique_ptr<Work> beginWork(const QString &what) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace ui
