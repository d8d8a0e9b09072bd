// The audio session stand-in: it succeeds and records; a test refusal makes both calls throw and
// change nothing.

#include "platform/avfaudio/AVAudioSession.h"

#include <gtest/gtest.h>

namespace {

using platform::NSErrorException;
using platform::AVAudioSession;

class AVAudioSessionTest : public testing::Test {
protected:
    void SetUp() override { session.resetForTesting(); }
    void TearDown() override { session.resetForTesting(); }
    AVAudioSession& session = AVAudioSession::sharedInstance();
};

TEST_F(AVAudioSessionTest, PlaybackCategoryAndActivationSucceed)
{
    // The fixture resets the shared session before and after each test, because sharedInstance
    // returns one object for the whole program. Without the reset, a category, an activation or a
    // refusal left by one test would carry into the next.
    EXPECT_EQ(&AVAudioSession::sharedInstance(), &session);
    EXPECT_NO_THROW(session.setCategory(AVAudioSession::Category::playback, AVAudioSession::Mode::defaultMode));
    EXPECT_EQ(session.category(), AVAudioSession::Category::playback);
    EXPECT_NO_THROW(session.setActive(true));
    EXPECT_TRUE(session.isActive());
    EXPECT_NO_THROW(session.setActive(false));
    EXPECT_FALSE(session.isActive());
}

TEST_F(AVAudioSessionTest, ARefusalMakesBothCallsThrowItAndChangesNothing)
{
    // The refusal holds a domain, a code and a message. The expected what() text shows how the
    // three are joined: Error Domain=<domain> Code=<code> "<message>".
    const platform::NSError refusal{platform::NSOSStatusErrorDomain, 561017449, "The session is in use."};
    session.setRefusalForTesting(refusal);
    try {
        session.setCategory(AVAudioSession::Category::playback, AVAudioSession::Mode::defaultMode);
        FAIL() << "category accepted";
    } catch (const NSErrorException& error) {
        EXPECT_EQ(error.error(), refusal);
        EXPECT_STREQ(error.what(), "Error Domain=NSOSStatusErrorDomain Code=561017449 \"The session is in use.\"");
    }
    // A refusal also blocks activation, and neither failed call changes state: the category stays
    // unset and the session stays inactive.
    EXPECT_THROW(session.setActive(true), NSErrorException);
    EXPECT_FALSE(session.category().has_value());
    EXPECT_FALSE(session.isActive());

    // Passing nullopt clears the refusal, and the next call succeeds again.
    session.setRefusalForTesting(std::nullopt);
    EXPECT_NO_THROW(session.setActive(true));
    EXPECT_TRUE(session.isActive());
}

} // namespace
