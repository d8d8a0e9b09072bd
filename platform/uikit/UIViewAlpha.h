#pragma once
// A view's alpha as the platform keeps it: a number from 0 to 1 stored exactly, drawn as the
// widget's opacity (children included).

class QWidget;

namespace platform {

// [main thread]
void setAlpha(QWidget* view, double alpha);
// 1 for a widget whose alpha was never set. [main thread]
double alpha(const QWidget* view);

} // namespace platform
