// What the drawn views read through their back-link to the editor controller: the spectrum follows
// the band the control surface solos, with no hook of its own set.

#include "tests/interface/EditorControllerFixture.h"

#include "src/interface/AnalysisStripView.h"
#include "src/interface/OrvZelkProView.h"

using namespace orv::test;

TEST_F(EditorController, TheSpectrumFollowsTheSurfacesSoloThroughTheController)
{
    makeBoundEditor();
    OrvZelkProView& surface = *controller->mainView();
    AudioUnitAnalysisSource& source = controller->spectro()->baseClass().unitSource;
    EXPECT_EQ(source.getSolo(), 0);
    for (std::int64_t band = 1; band <= 5; ++band) {
        surface.solo(band);
        EXPECT_EQ(source.getSolo(), band);
        surface.unsolo(band);
        EXPECT_EQ(source.getSolo(), 0);
    }
}
