#include "ui/filedialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>

namespace ui {

namespace {

class KindIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override { return QFileIconProvider::icon(kind(info)); }
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }

private:
    static IconType kind(const QFileInfo &info)
    {
        if (info.isRoot())
            return Drive;
        return info.isDir() ? Folder : File;
    }
};

QFileIconProvider *provider()
{
    // Lives as long as any dialog may; never destroyed, as Qt does not own it.
    static auto *p = new KindIconProvider;
    return p;
}

class DialogGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *dialog = qobject_cast<QFileDialog *>(watched))
                makeSafe(*dialog);
        }
        return false;
    }
};

QString runDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter,
                  QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, caption);
    makeSafe(dialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    const QFileInfo start(directory);
    if (!directory.isEmpty()) {
        if (start.isDir()) {
            dialog.setDirectory(start.absoluteFilePath());
        } else {
            if (!start.path().isEmpty() && start.dir().exists())
                dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

void makeSafe(QFileDialog &dialog)
{
    if (dialog.iconProvider() == provider())
        return;
    if (!dialog.testOption(QFileDialog::DontUseNativeDialog))
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(provider());
}

void guardFileDialogs(QCoreApplication &app)
{
    static DialogGuard *guard = nullptr;
    if (!guard)
        guard = new DialogGuard(&app);
    app.installEventFilter(guard);
}

QString openFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return runDialog(parent, caption, directory, filter, QFileDialog::AcceptOpen);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    return runDialog(parent, caption, directory, filter, QFileDialog::AcceptSave);
}

} // namespace ui
