/*
 * Builds the small and large system image lists, one image per TSystemImage kind. The first
 * SystemImageList call for a size runs MakeSystemImageList. That function makes a list sized by
 * the system metrics and walks kFileKinds in order. For each kind, IconOf picks a theme icon or a
 * style icon, and AddIcon renders it into a colour bitmap and a two-level mask. The table's order
 * is what ties each image index to its TSystemImage value.
 */
#include "platform/shell/Shell.h"

#include "platform/gdi/QtImage.h"
#include "platform/gdi/System.h"
#include "platform/ui/Widgets_p.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

#include <iterator>

namespace {

// One row per file kind: the MIME type name to look up in the theme, and the style's standard
// pixmap to use when the theme has nothing.
struct TFileKind {
    const char* mimeType;
    QStyle::StandardPixmap standard;
};

// In TSystemImage order, each with the standard icon that stands in for it.
constexpr TFileKind kFileKinds[] = {
    {"application/octet-stream", QStyle::SP_FileIcon},
    {"inode/directory", QStyle::SP_DirIcon},
    {"text/plain", QStyle::SP_FileIcon},
    {"application/pdf", QStyle::SP_FileIcon},
    {"text/html", QStyle::SP_FileIcon},
    {"image/png", QStyle::SP_FileIcon},
    {"audio/x-wav", QStyle::SP_MediaVolume},
    {"video/mp4", QStyle::SP_MediaPlay},
    {"application/zip", QStyle::SP_FileIcon},
    {"application/x-executable", QStyle::SP_FileIcon},
    {"application/x-shellscript", QStyle::SP_FileIcon},
};
// Adding a kind to TSystemImage without a row here, or the reverse, fails to compile.
static_assert(std::size(kFileKinds) == siSystemImageCount);

QIcon IconOf(const QMimeDatabase& types, const TFileKind& kind) {
    const QMimeType type = types.mimeTypeForName(QString::fromLatin1(kind.mimeType));
    if (type.isValid()) {
        // The type's own icon name is tried before its generic one; a name the type does not give
        // is skipped.
        for (const QString& name : {type.iconName(), type.genericIconName()}) {
            if (name.isEmpty()) continue;
            const QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull()) return icon;
        }
    }
    // Reached when the MIME database does not know the name, or when the theme has neither icon.
    return QApplication::style()->standardIcon(kind.standard);
}

// The icon at the list's size, centred when the icon has only a smaller picture; pixels at least
// half opaque are kept, the others become transparent (an image list's mask has no shades).
void AddIcon(TCustomImageList& list, const QIcon& icon) {
    const QSize size(list.Width(), list.Height());
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    // A device pixel ratio of 1.0 keeps the pixmap's pixels in line with the list's size; the
    // pixmap can still come back smaller.
    const QPixmap pixmap = icon.pixmap(size, 1.0);
    {
        QPainter painter(&canvas);
        // A larger pixmap is clipped to the list size, and a smaller one is centred: a 16x16
        // pixmap in a 32x32 list is drawn at (8,8).
        const QSize drawn = pixmap.size().boundedTo(size);
        painter.drawPixmap(
            QRect(QPoint((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn),
            pixmap);
    }
    // Straight alpha leaves the colour channels unscaled by alpha, so kept pixels show their full
    // colour.
    const QImage argb = canvas.convertToFormat(QImage::Format_ARGB32);
    QImage colour(size, QImage::Format_RGB32);
    QImage mask(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* c = reinterpret_cast<QRgb*>(colour.scanLine(y));
        auto* m = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool opaque = qAlpha(in[x]) >= 128;
            // Alpha 128 counts as kept and 127 does not. Dropped pixels get black colour and white
            // mask; kept ones get their colour at full alpha and a black mask.
            c[x] = opaque ? (in[x] | 0xFF000000u) : 0xFF000000u;
            m[x] = opaque ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    TBitmap image, imageMask;
    image.SetHandle(GdiFromQImage(colour));
    imageMask.SetHandle(GdiFromQImage(mask));
    list.Add(&image, &imageMask);
}

TCustomImageList* MakeSystemImageList(bool large) {
    // The Qt application has to exist before the style or the MIME database is used.
    EnsureQtApplication();
    auto* list = new TCustomImageList(nullptr, GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON),
                                      GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON));
    const QMimeDatabase types;
    for (const TFileKind& kind : kFileKinds) AddIcon(*list, IconOf(types, kind));
    return list;
}

} // namespace

HIMAGELIST SystemImageList(bool Large) {
    // Each is kept for the rest of the run, as the desktop keeps its own.
    if (Large) {
        // A function-local static is built once, on its size's first call, and never freed. Asking
        // for one size does not build the other.
        static TCustomImageList* const large = MakeSystemImageList(true);
        return large;
    }
    static TCustomImageList* const small = MakeSystemImageList(false);
    return small;
}
