/*
 * Builds a one-line prompt for a name; OK closes it without looking at the text, so an empty or
 * unchanged name is accepted too.
 */
#include "dialogs/RenameDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kelmora {

TRenameDialog::TRenameDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameDialog"));
    setWindowTitle(QStringLiteral("Rename"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("New name of the picture:"), this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMinimumWidth(320);
    label->setBuddy(NameEdit);
    layout->addWidget(NameEdit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TRenameDialog::SetName(const QString &name)
{
    NameEdit->setText(name);
    // Comes after setText, which drops any selection; the first key typed then replaces the whole
    // name.
    NameEdit->selectAll();
    NameEdit->setFocus();
}

QString TRenameDialog::Name() const
{
    // The text as it stands, not trimmed; after Cancel it still holds what was typed.
    return NameEdit->text();
}

} // namespace kelmora
