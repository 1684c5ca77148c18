#include "subjective/subjectiveimportdialog.h"

#include "registry/mappingpanel.h"
#include "subjective/subjectiveimport.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace subjective {

SubjectiveImportDialog::SubjectiveImportDialog(SubjectiveImport &import, ui::Prompter &prompter,
                                               QWidget *parent)
    : QDialog(parent), m_import(import)
{
    setWindowTitle(QStringLiteral("主观分导入"));
    m_panel = new registry::MappingPanel(import.mapping(), prompter, import.source().titles, this);
    auto *run = new QPushButton(QStringLiteral("导入"), this);
    run->setObjectName(QStringLiteral("Command_import"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("Command_exit"));
    connect(run, &QPushButton::clicked, this, [this] { m_import.importRows(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(buttons);
    resize(760, 460);
}

} // namespace subjective
