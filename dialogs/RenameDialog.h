// The small dialog of the Rename command: one line holding the picture's
// name, selected for editing.
#pragma once

#include <QDialog>

class QLineEdit;

namespace kelmora {

class TRenameDialog : public QDialog {
    Q_OBJECT
public:
    explicit TRenameDialog(QWidget *parent = nullptr);

    // Shows name, wholly selected; the dialog is then run with exec().
    void SetName(const QString &name);
    QString Name() const;

    QLineEdit *NameEdit = nullptr;
};

} // namespace kelmora
