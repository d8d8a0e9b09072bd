#pragma once
// Small view and colour helpers.

class QColor;
class QWidget;

// Keeps `view` covering its parent widget exactly, now and whenever the parent is resized.
// Without a parent nothing changes. Each call adds one more pin. [main thread]
void pinToSuperviewEdges(QWidget* view);

// The colour's components in sRGB, 0 to 1. [any thread]
double redValue(const QColor& colour);
double greenValue(const QColor& colour);
double blueValue(const QColor& colour);
double alphaValue(const QColor& colour);
