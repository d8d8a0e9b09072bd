// AudioUnitViewController: the folder log, the information overlay and the dialogs presented over
// the editor.

#include "src/interface/AudioUnitViewController.h"

#include "src/interface/EditorDialogs.h"
#include "src/interface/EditorPaths.h"
#include "src/interface/InformationOverlay.h"

// --- Paths, overlay, dialogs ---------------------------------------------------------------------------

void AudioUnitViewController::setPaths() { EditorPaths::setPaths(audioUnit() != nullptr); }

void AudioUnitViewController::showInfo(const std::string& string)
{
    if (overlay_)
        overlay_->showInfo(string);
}

void AudioUnitViewController::hideInfo()
{
    if (overlay_)
        overlay_->hideInfo();
}

void AudioUnitViewController::prepare(const std::optional<std::string>& segueIdentifier)
{
    EditorDialogs::prepare(segueIdentifier);
}

EditorDialogs& AudioUnitViewController::dialogs()
{
    view();
    return *dialogs_;
}
