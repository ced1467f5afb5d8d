#include "platform/picture/ImageControl.h"

#include "platform/Application.h"

#include <QPainter>

namespace kelmora {

TImage::TImage(QWidget *parent) : QWidget(parent) { }

void TImage::SetStretch(bool on)
{
    m_stretch = on;
    update();
}

void TImage::SetCenter(bool on)
{
    m_center = on;
    update();
}

void TImage::SetWidth(int w)
{
    resize(w, height());
}

void TImage::SetHeight(int h)
{
    resize(width(), h);
}

QRect TImage::DestRect() const
{
    if (m_stretch)
        return rect();
    const int w = m_picture.Width();
    const int h = m_picture.Height();
    if (!m_center)
        return QRect(0, 0, w, h);
    // Delphi-style "div": truncation toward zero, also for a picture larger than the area.
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void TImage::paintEvent(QPaintEvent *)
{
    TGraphic *graphic = m_picture.Graphic();
    if (!graphic)
        return;
    // Nothing may leave a paint event: a picture that cannot be drawn (pixel
    // data found damaged at the first decode) paints nothing, and its error is
    // shown once by the top-level handler after this paint has finished.
    QString failure;
    try {
        QPainter painter(this);
        graphic->Draw(painter, DestRect());
    } catch (const Exception &e) {
        failure = e.Message();
    } catch (const std::bad_alloc &) {
        failure = EOutOfMemory().Message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isNull() && !m_picture.DrawFailureReported()) {
        m_picture.SetDrawFailureReported();
        PostException(failure);
    }
}

} // namespace kelmora
