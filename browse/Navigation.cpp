// The handlers of the drive, folder and file lists.
#include "app/Unit1.h"
#include "app/settings/Settings.h"
#include "browse/DecodeAhead.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"
#include "platform/picture/ImageControl.h"

#include <QEvent>
#include <QTimer>

namespace kelmora {

namespace {

// Lets decoding ahead go on once the picture area has painted the picture just
// opened (or after a moment, when nothing is painted): until then the shown
// picture's own decode, which happens at its first paint, runs alone.
class ResumeAfterPaint : public QObject {
public:
    ResumeAfterPaint(TImage *area, std::shared_ptr<TDecodeAhead> ahead)
        : QObject(area), m_area(area), m_ahead(std::move(ahead))
    {
        setObjectName(QStringLiteral("ResumeDecodeAheadAfterPaint"));
        area->installEventFilter(this);
        m_fallback.setSingleShot(true);
        m_fallback.setInterval(300);
        connect(&m_fallback, &QTimer::timeout, this, &ResumeAfterPaint::resume);
    }
    void Hold()
    {
        m_ahead->Hold(true);
        m_fallback.start();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        // The picture area draws this picture now.
        m_ahead->Painted(m_area->Picture().Graphic());
        if (m_fallback.isActive())
            QTimer::singleShot(0, this, &ResumeAfterPaint::resume); // once this paint is done
        return false;
    }
    // The direction the user last moved in the file list (+1 or -1).
    int Step = 1;

private:
    void resume()
    {
        m_fallback.stop();
        m_ahead->Hold(false);
    }
    TImage *m_area;
    std::shared_ptr<TDecodeAhead> m_ahead;
    QTimer m_fallback;
};

// Has the pictures that the arrow keys reach next from the focus entry
// decoded ahead: two in the direction the user last moved, then one the other
// way (keys in one direction then always find the next picture ready).
void DecodeAround(TForm1 &form)
{
    Unit1State &U = form.U;
    const int at = form.FLB->ItemIndex();
    if (at < 0)
        return;
    if (!U.DecodeAhead)
        U.DecodeAhead = std::make_shared<TDecodeAhead>();
    auto *resume
        = form.Image1->findChild<QObject *>(QStringLiteral("ResumeDecodeAheadAfterPaint"), Qt::FindDirectChildrenOnly);
    if (!resume)
        resume = new ResumeAfterPaint(form.Image1, U.DecodeAhead);
    auto *around = static_cast<ResumeAfterPaint *>(resume);
    // The same entry again (the list reports a change more than once) keeps
    // the direction.
    if (at != U.DecodedAround)
        around->Step = at < U.DecodedAround ? -1 : 1;
    const int step = around->Step;
    U.DecodedAround = at;
    const QString folder = IncludeTrailingPathDelimiter(form.FLB->Directory());
    QStringList paths;
    for (int i : {at + step, at + 2 * step, at - step}) {
        if (i >= 0 && i < form.FLB->Count())
            paths << folder + form.FLB->Item(i);
    }
    around->Hold();
    U.DecodeAhead->Want(paths);
}

} // namespace

void TForm1::DLB1Change(QObject *)
{
    U.PicDir = DLB1->Directory();
    // The picture stays on show; its animation does not outlive its folder.
    Image1->StopAnimation();
    WriteSetting(*U.IniFile, QStringLiteral("PicDirPath"), U.PicDir);
    // The file list has already been read for the new folder.
    StatusBar1->Panels(3).SetText(QStringLiteral("Total files: ") + QString::number(FLB->Count()));
    // Pictures of files that went with the old folder are not kept.
    if (U.DecodeAhead)
        U.DecodeAhead->DropGone();
    LoadDescriptions(TDescSide::Source, U.PicDir);
}

void TForm1::FLBChange(QObject *)
{
    StatusBar1->Panels(2).SetText(QStringLiteral("Selected: ") + QString::number(FLB->SelCount()));
    const QString path = FLB->FileName();
    if (!path.isEmpty()) {
        OpenFile(path);
        DecodeAround(*this);
    }
}

void TForm1::FLBClick(QObject *Sender)
{
    FLBChange(Sender);
}

void TForm1::FLBDblClick(QObject *)
{
    OpenFile(FLB->FileName());
}

} // namespace kelmora
