#include "fileops/CarryRun.h"

#include "app/Unit1.h"

namespace kelmora {

TCarryRun::TCarryRun(TForm1 &form) : m_form(form)
{
    TCopyRun &run = m_form.U.Copy;
    run.CarryInBulk = true;
    run.CarryFolder.clear();
    run.Carried.clear();
}

TCarryRun::~TCarryRun()
{
    try {
        m_form.SaveCarriedDescriptions();
    } catch (...) {
        // See the header: the error already leaving the command is reported.
    }
    m_form.U.Copy.CarryInBulk = false;
}

void TCarryRun::Finish()
{
    m_form.SaveCarriedDescriptions();
}

} // namespace kelmora
