// Stands in for the metafile kind until its reader is linked in: every
// metafile is reported as not valid.
#include "platform/picture/MetafileKind.h"

#include <QPainter>

namespace kelmora
{

namespace
{
class TMetafilePlaceholder : public TGraphic
{
public:
    void LoadFromBytes(const QByteArray &) override { throw EInvalidGraphic(QStringLiteral("Metafile is not valid")); }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void Draw(QPainter &, const QRect &) override { }
};
} // namespace

std::unique_ptr<TGraphic> MakeMetafile()
{
    return std::make_unique<TMetafilePlaceholder>();
}

} // namespace kelmora
