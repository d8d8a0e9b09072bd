#pragma once
// The 4:3 shape of the plug-in area: how resetPluginView(w:h:) sizes and centres the area and the
// editor inside it, as plain numbers, and the one safe road from those numbers to widget pixels.

#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

struct PluginAreaFrames {
    QRectF pluginArea; // in the root view
    QRectF editor; // in the plug-in area
};

// The frames for a requested width and height: the longer side is kept whole and the other made
// to 4:3 (width to height), centred in `rootBounds` along that other side. Sizes that are not
// numbers take the wide branch, like equal ones. [any thread]
PluginAreaFrames pluginAreaFrames(double w, double h, const QSizeF& rootBounds);

// `frame` in whole pixels, or none when a value is not finite or does not fit a widget's
// integer geometry. [any thread]
std::optional<QRect> integerGeometry(const QRectF& frame);
