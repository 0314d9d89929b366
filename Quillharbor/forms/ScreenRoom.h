#pragma once
// How much of its screen a top-level window may take.

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace qh::forms {

// The free area of the window's screen less the window manager's frame,
// in the window's own (scaled) units; empty without a screen. The frame is
// known only once the window is mapped: until then a title bar's worth is
// kept free.
inline QSize roomOnScreen(const QWidget& window) {
  const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  QMargins frame = window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
  if (frame.isNull()) frame = QMargins(2, 28, 2, 2);
  return screen->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

}  // namespace qh::forms
