#pragma once
// The editor's plug-in frame: a widget showing one grey plate, whose grey the editor's brightness
// control sets through `contrast`. Storing a field draws nothing until the widget is next painted.

#include "src/interface/PluginFrameBaseEx.h"
#include "src/interface/drawing/Color.h"

#include <QWidget>

#include <memory>

class PluginFrameEx : public QWidget {
public:
    // A new frame with its own drawing object. [main thread]
    explicit PluginFrameEx(QWidget* parent = nullptr);
    ~PluginFrameEx() override;

    // Grey level handed to the drawing object on every paint (widened to double there).
    float contrast = 0.15f;
    // Handed to the drawing object too; nothing drawn uses it.
    drawing::Color mainColor = drawing::Color::lightGray();

    // The drawing object the widget paints through. [main thread]
    PluginFrameBaseEx& baseClass() { return *baseClass_; }

protected:
    // Paints the whole widget on every pass: a partial repaint would otherwise draw a small plate
    // inside the repainted region. [main thread]
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<PluginFrameBaseEx> baseClass_;
};
