#pragma once
// What the editor's views know of the controller that owns them, through their `viewController`
// back-links and the drawing objects' copies of them: the audio unit they read, the band the
// control surface solos (which the spectrum follows), and the lock a touch on the panel holds; and,
// as the surface's delegate, what the surface reports. The views see only this, never the
// controller's class, so the controller's header and the views' never import each other.

#include "src/interface/OrvZelkProViewDelegate.h"

#include <cstdint>
#include <memory>

class Orv_Zelk_Pro_Extension_AudioUnit;

class EditorControllerLink : public OrvZelkProViewDelegate {
public:
    // The unit made by the factory; none before. [any thread]
    virtual std::shared_ptr<Orv_Zelk_Pro_Extension_AudioUnit> audioUnit() const = 0;
    // The band the control surface solos (1 to 5), 0 for none or while there is no surface.
    // [main thread]
    virtual std::int64_t soloedBand() const = 0;
    // Set while a touch holds a control of the panel, cleared when it lets go: the editor's pan
    // gesture leaves the plug-in view alone meanwhile. [main thread]
    virtual void setTouchesLocked(bool locked) = 0;

protected:
    ~EditorControllerLink() override = default;
};
