// A multi-line edit whose text is stored in a description record: it holds no
// more than MaxLength bytes as the record stores them, so nothing typed is ever
// cut silently. Text() gives back exactly the text SetText was given until the
// user edits it: a line break typed is a carriage return and line feed pair,
// while a bare line feed or a bare carriage return that was set stays what it
// was, and so does a no-break space.
// Exit is emitted when the input focus moves from the memo to another control
// of the same window (not when the window loses activation to a dialog or a menu).
#pragma once

#include <QPlainTextEdit>

namespace kelmora {

class TMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int bytes) { m_maxLength = bytes; }
    QString Text() const;
    void SetText(const QString &text); // raises Change only when the text differs
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    bool TabStop() const { return focusPolicy() == Qt::StrongFocus; }
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }

signals:
    void Change();
    void Exit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onContentsChanged();
    void onFocusChanged(QWidget *old, QWidget *now);
    int m_maxLength = 0;
    QString m_accepted; // the last text accepted, as Text() gives it
    bool m_reverting = false;
    bool m_programSet = false;
};

} // namespace kelmora
