#pragma once
// How much of its screen a top-level window may take.

#include <algorithm>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QMargins>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace qh::forms {

// Whether the window manager has put its frame around the window yet.
inline bool isFramed(const QWidget& window) {
  return window.windowHandle() != nullptr && !window.windowHandle()->frameMargins().isNull();
}

// The free area of the window's screen less the window manager's frame,
// in the window's own (scaled) units; empty without a screen. The frame is
// known only once the window is mapped: until then a title bar's worth is
// kept free.

inline QSize roomOnScreen(const QWidget& window) {
  const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QMargins frame = isFramed(window) ? window.windowHandle()->frameMargins() : QMargins(2, 28, 2, 2);
  return screen->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

// Once the window manager has framed the window (it may take a moment
// after the window is mapped), moves a window whose frame leaves the free
// area of its screen back onto it: centred when it fits, else with its
// title bar at the top. A dialog placed over its parent before its frame
// was known can otherwise have its title bar above the screen, where nobody
// can grab it. Gives up after about a second without a frame.
inline void keepFrameOnScreenOnceFramed(QWidget& window, int triesLeft = 40) {
  QTimer::singleShot(25, &window, [target = QPointer<QWidget>(&window), triesLeft] {
    if (target == nullptr || !target->isVisible()) return;
    if (!isFramed(*target)) {
      if (triesLeft > 0) keepFrameOnScreenOnceFramed(*target, triesLeft - 1);
      return;
    }
    const QScreen* screen = target->screen() != nullptr ? target->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = target->frameGeometry();
    if (area.contains(frame)) return;
    target->move(area.left() + std::max(0, (area.width() - frame.width()) / 2),
                 area.top() + std::max(0, (area.height() - frame.height()) / 2));
  });
}

}  // namespace qh::forms
