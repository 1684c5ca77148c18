/*
 * Runs Qt file dialogs that take icons and type names from the kind of entry and its name rather
 * than from its content. makeSafe is the centre: it turns off the native dialog, installs the
 * shared KindIconProvider and attaches a ColumnSetup, which puts ChineseColumns between the file
 * model and the detail view. Dialogs get there by two paths: runDialog calls makeSafe directly for
 * openFileName and saveFileName, and DialogGuard calls it for a QFileDialog it sees being
 * polished. The shared provider doubles as the mark of a dialog already treated.
 */
#include "ui/filedialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>

namespace ui {

namespace {

class KindIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override { return QFileIconProvider::icon(kind(info)); }
    QString type(const QFileInfo &info) const override
    {
        // The folder test comes first, so a folder named "old.xls" is not shown as an "XLS 文件".
        // For a file just the part after the last dot counts: "a.tar.gz" gives "GZ 文件".
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }

private:
    static IconType kind(const QFileInfo &info)
    {
        // A root is a folder too, so it has to be tested first to get the drive icon.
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

// Headings, sizes and dates as a Chinese desktop writes them, whatever the system's locale: Qt's
// own model writes "0 bytes" and "2 Jan 2027" in an English one. Sizes and dates come from what
// the model has gathered already, so no file is touched again.
class ChineseColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString headings[] = {QStringLiteral("名称"), QStringLiteral("大小"),
                                           QStringLiteral("类型"), QStringLiteral("修改日期")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return headings[section];
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        // Only the displayed text of the size (1) and date (3) columns is replaced; other roles,
        // such as alignment, keep the model's values.
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == 1)
            return files->isDir(source) ? QString() : sizeText(files->size(source));
        const QDateTime when = files->lastModified(source);
        return when.isValid() ? when.toString(QStringLiteral("yyyy/M/d H:mm")) : QString();
    }

    // "512 字节", "1.5 KB", "12 MB": one decimal below ten units.
    static QString sizeText(qint64 bytes)
    {
        if (bytes < 1024)
            return QStringLiteral("%1 字节").arg(bytes);
        static const char *const units[] = {"KB", "MB", "GB", "TB"};
        double value = double(bytes) / 1024;
        int unit = 0;
        // 12582912 bytes start as 12288 KB, and one more division gives "12 MB". The limit on unit
        // keeps larger values in TB, the last entry.
        while (value >= 1024 && unit < 3) {
            value /= 1024;
            ++unit;
        }
        const QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(qRound64(value));
        return number + QLatin1Char(' ') + QLatin1String(units[unit]);
    }
};

// Once the dialog's widgets exist (they are made when it is first shown), its detail view gets
// the Chinese columns, and the size, type and date columns fit their texts.
class ColumnSetup : public QObject {
public:
    explicit ColumnSetup(QFileDialog &dialog) : QObject(&dialog), m_dialog(dialog)
    {
        dialog.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_dialog && event->type() == QEvent::Show && !m_done)
            apply();
        return false;
    }

    // makeSafe calls this at once, and the Show event calls it again if the tree view was not
    // there yet; m_done is set only when the view was found.
    void apply()
    {
        auto *tree = m_dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!tree)
            return;
        m_done = true;
        // ChineseColumns has no Q_OBJECT, hence dynamic_cast. The proxy goes in before the columns
        // are sized, as the header's sections come from the model.
        if (!dynamic_cast<ChineseColumns *>(m_dialog.proxyModel()))
            m_dialog.setProxyModel(new ChineseColumns(&m_dialog));
        QHeaderView *header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }

private:
    QFileDialog &m_dialog;
    bool m_done = false;
};

class DialogGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish reaches a widget before its first Show, so ColumnSetup is in place in time to see
        // that Show.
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
            // "/data/list.xls" opens /data with list.xls proposed. If /data does not exist, the
            // name is still proposed, in the folder the dialog starts with.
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
    // A second call would add another ColumnSetup, so a treated dialog is left alone; with the
    // guard installed, runDialog's own dialog comes by here twice.
    if (dialog.iconProvider() == provider())
        return;
    // The icon provider acts on Qt's own widgets, so the native dialog is turned off first.
    if (!dialog.testOption(QFileDialog::DontUseNativeDialog))
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(provider());
    auto *columns = new ColumnSetup(dialog);
    columns->apply();
}

void guardFileDialogs(QCoreApplication &app)
{
    static DialogGuard *guard = nullptr;
    if (!guard)
        guard = new DialogGuard(&app);
    // Installing the same filter again moves it to the front instead of doubling it, so a repeated
    // call adds no second pass.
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
