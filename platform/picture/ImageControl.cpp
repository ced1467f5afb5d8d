#include "platform/picture/ImageControl.h"

#include <QPainter>

namespace kelmora {

TImage::TImage(QWidget *parent) : QWidget(parent) {}
void TImage::SetStretch(bool on) { m_stretch = on; update(); }
void TImage::SetCenter(bool on) { m_center = on; update(); }
void TImage::SetWidth(int w) { resize(w, height()); }
void TImage::SetHeight(int h) { resize(width(), h); }
QRect TImage::DestRect() const { return rect(); }
void TImage::paintEvent(QPaintEvent *) {}

} // namespace kelmora
