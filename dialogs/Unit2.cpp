/*
 * Leaves the dialog's answer in U.DestCancelled. close() runs closeEvent at once, and QDialog's
 * own closeEvent calls reject(), so both overrides run during an OK as well; m_closingByButton
 * keeps them from turning it into a Cancel.
 */
#include "dialogs/Unit2.h"
#include "platform/LayoutProperties.h"

#include "app/Unit1.h"

#include <QCloseEvent>

namespace kelmora {

TForm2::TForm2(Unit1State &state, QWidget *parent) : QDialog(parent), U(state)
{
    setupUi(this);
    ApplyLayoutProperties(this);
}

void TForm2::btnOKClick()
{
    U.DestCancelled = false;
    m_closingByButton = true;
    close();
    m_closingByButton = false;
}

void TForm2::btnCancelClick()
{
    U.DestCancelled = true;
    m_closingByButton = true;
    close();
    m_closingByButton = false;
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // The close box means Cancel: it must never repeat the last OK.
    if (!m_closingByButton)
        U.DestCancelled = true;
    QDialog::closeEvent(event);
}

void TForm2::reject()
{
    // Esc calls reject() directly, so the test is needed here too.
    if (!m_closingByButton)
        U.DestCancelled = true;
    QDialog::reject();
}

} // namespace kelmora
