/*
 * Draws the tray icon's picture in memory and finds the font for its text. create_tray_icon tries
 * the large picture first; if its image or painter fails, a smaller one that loads no font file
 * takes its place. A missing font alone does not lead there: the large picture is then drawn in
 * the default font. The folders to search come from the caller, and system_font_folders supplies
 * the system's.
 */
#include "shell/tray_icon_image.h"

#include <cmath>
#include <optional>

#include <QColor>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStandardPaths>

namespace mlv::shell {
namespace {

const QString icon_text = QStringLiteral("ML");
const QString font_file = QStringLiteral("arial.ttf");
const QColor white(255, 255, 255);

// Searches the folders in order, each with its subfolders, and stops at the first file whose name
// matches in any case, so "Arial.TTF" is found too.
std::optional<QString> find_font_file(const QStringList& folders) {
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).fileName().compare(font_file, Qt::CaseInsensitive) == 0) return path;
        }
    }
    return std::nullopt;
}

// The font file at 60 pixels, or the default font when it cannot be found or loaded.
QFont icon_font(const QStringList& folders) {
    const auto path = find_font_file(folders);
    if (!path) return QFont();
    // A failed load gives the id -1; that and an empty family list both end in the default font.
    const int id = QFontDatabase::addApplicationFont(*path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return QFont();
    QFont font(families.first());
    font.setPixelSize(60);
    return font;
}

// Rounds down where integer division would round towards zero: -5 gives -3, not -2. The value is
// negative when the text is larger than the picture.
int half_rounded_down(int value) { return static_cast<int>(std::floor(value / 2.0)); }

std::optional<QImage> draw_icon(const QStringList& folders) {
    QImage image(128, 128, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    image.fill(QColor(0, 102, 204));
    QPainter painter;
    if (!painter.begin(&image)) return std::nullopt;
    const QFont font = icon_font(folders);
    painter.setFont(font);
    painter.setPen(white);
    // The text's box as drawn with its top-left (ascender line) at (0, 0).
    const QFontMetrics metrics(font, &image);
    const QRect box = metrics.tightBoundingRect(icon_text);
    // A box of 81 by 44 gives x = 23 and y = 42 - 5 = 37. drawText takes the baseline, hence the
    // ascent added to y.
    const int x = half_rounded_down(128 - box.width());
    const int y = half_rounded_down(128 - box.height()) - 5;
    painter.drawText(QPoint(x, y + metrics.ascent()), icon_text);
    // The 8-pixel outline lies inside the picture's edges, over the text.
    painter.fillRect(0, 0, 128, 8, white);
    painter.fillRect(0, 120, 128, 8, white);
    painter.fillRect(0, 0, 8, 128, white);
    painter.fillRect(120, 0, 8, 128, white);
    if (!painter.end()) return std::nullopt;
    return image;
}

QImage fallback_icon() {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0, 120, 215));
    QPainter painter(&image);
    painter.setPen(white);
    painter.drawText(QPoint(18, 15 + QFontMetrics(painter.font(), &image).ascent()), icon_text);
    return image;
}

}  // namespace

QImage create_tray_icon(const QStringList& font_folders) {
    if (auto image = draw_icon(font_folders)) return *image;
    return fallback_icon();
}

QStringList system_font_folders() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders.append(data + QStringLiteral("/fonts"));
    }
    // The fonts location may already name a data folder's "fonts", which would then be searched
    // twice.
    folders.removeDuplicates();
    return folders;
}

}  // namespace mlv::shell
