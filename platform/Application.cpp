#include "platform/Application.h"

#include "platform/Errors.h"
#include "platform/NativeName.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <new>

namespace kelmora {

namespace {
QString g_title;

int showBox(QMessageBox::Icon icon, const QString &caption, const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton escape)
{
    QMessageBox box(icon, caption, DisplayName(text), buttons, QApplication::activeWindow());
    // A file name must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(escape);
    return box.exec();
}
} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) { }

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleExceptionText(QStringLiteral("Unknown error"));
    }
    return false;
}

QString ApplicationTitle()
{
    return g_title;
}

void SetApplicationTitle(const QString &title)
{
    g_title = title;
    QApplication::setApplicationName(title);
    QApplication::setApplicationDisplayName(title);
}

QString TopLevelText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void HandleExceptionText(const QString &message)
{
    showBox(QMessageBox::Critical, ApplicationTitle(), TopLevelText(message), QMessageBox::Ok, QMessageBox::Ok);
}

void HandleException(const std::exception &e)
{
    if (auto *k = dynamic_cast<const Exception *>(&e))
        HandleExceptionText(k->Message());
    else if (dynamic_cast<const std::bad_alloc *>(&e))
        HandleExceptionText(EOutOfMemory().Message());
    else
        HandleExceptionText(QString::fromLocal8Bit(e.what()));
}

void PostException(const QString &message)
{
    QTimer::singleShot(0, qApp, [message] { HandleExceptionText(message); });
}

bool Guarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        HandleException(e);
    } catch (...) {
        HandleExceptionText(QStringLiteral("Unknown error"));
    }
    return false;
}

void ShowMessage(const QString &text)
{
    showBox(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    switch (type) {
    case mtWarning:
        icon = QMessageBox::Warning;
        caption = QStringLiteral("Warning");
        break;
    case mtError:
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
        break;
    case mtInformation:
        icon = QMessageBox::Information;
        caption = QStringLiteral("Information");
        break;
    case mtConfirmation:
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
        break;
    }
    if (buttons == mbYesNo) {
        const int r = showBox(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return r == QMessageBox::Yes ? mrYes : mrNo;
    }
    showBox(icon, caption, text, QMessageBox::Ok, QMessageBox::Ok);
    return mrOk;
}

} // namespace kelmora
