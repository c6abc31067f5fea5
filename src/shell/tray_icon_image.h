#pragma once
// The tray icon's picture: "ML" in white on blue with a white border.

#include <QImage>
#include <QStringList>

namespace mlv::shell {

// 128 by 128 pixels of (0, 102, 204), "ML" centred in "arial.ttf" at 60 pixels (the
// default font when that file is not found), an 8-pixel white border over it; a
// 64 by 64 picture in (0, 120, 215) when that cannot be drawn.
QImage create_tray_icon(const QStringList& font_folders);

// The folders searched for "arial.ttf": the system's font folders.
QStringList system_font_folders();

}  // namespace mlv::shell
