/*
 * Checks that pinToSuperviewEdges makes a child follow its parent's size and leaves parentless
 * widgets alone, that the colour readers return components from 0 to 1, that several MIDI
 * constants keep their values, and that MyMetaEvent lays out its bytes exactly.
 */
#include "src/common/MidiConstants.h"
#include "src/common/ViewExtensions.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QWidget>

#include <algorithm>

TEST(PinToSuperviewEdges, FollowsTheParentAndIgnoresOrphans)
{
    QWidget orphan;
    orphan.setGeometry(1, 2, 3, 4);
    // Without a parent the geometry stays as set and no child object is added.
    pinToSuperviewEdges(&orphan);
    EXPECT_EQ(orphan.geometry(), QRect(1, 2, 3, 4));
    EXPECT_TRUE(orphan.children().isEmpty());

    QWidget parent;
    parent.resize(300, 200);
    parent.show(); // hidden widgets receive their resize events only when shown
    auto* view = new QWidget(&parent);
    view->setGeometry(10, 10, 20, 20);
    pinToSuperviewEdges(view);
    // The pin takes effect at once and then follows each resize of the parent.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 300, 200));
    parent.resize(640, 480);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 640, 480));
    pinToSuperviewEdges(view); // a second pin keeps the same result
    parent.resize(100, 50);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 100, 50));
}

TEST(ColourComponents, ReadInZeroToOne)
{
    const QColor colour = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.125f);
    EXPECT_NEAR(redValue(colour), 0.25, 1e-4); // QColor keeps 16 bits a channel
    EXPECT_NEAR(greenValue(colour), 0.5, 1e-4); // QColor keeps 16 bits a channel
    EXPECT_NEAR(blueValue(colour), 0.75, 1e-4); // QColor keeps 16 bits a channel
    EXPECT_NEAR(alphaValue(colour), 0.125, 1e-4); // QColor keeps 16 bits a channel
    // Hue 0 at full saturation and value is pure red.
    EXPECT_NEAR(redValue(QColor::fromHsvF(0, 1, 1)), 1.0, 1e-4); // QColor keeps 16 bits a channel
}

TEST(MidiConstants, ValuesThatAreEasyToGetWrong)
{
    // The values are pinned as numbers, so a change to the header fails here.
    EXPECT_EQ(STATUS_META, STATUS_RESERVED4);
    EXPECT_EQ(STATUS_META, 0xFD);
    EXPECT_NE(STATUS_META, STATUS_RESET);
    EXPECT_EQ(CONTROLLER_NOTES_OFF, 123);
    EXPECT_EQ(CONTROLLER_SOUNDS_OFF, 120);
    EXPECT_EQ(CONTROLLER_RESET_CONTROLLERS, 121);
    EXPECT_EQ(CONTROLLER_016, 16);
    EXPECT_EQ(CONTROLLER_112, 112);
    EXPECT_EQ(META_SETTEMPO, 0x51);
    EXPECT_EQ(META_AUPRESET, 0xFF);
}

TEST(MyMetaEvent, BuffersAreByteExact)
{
    struct Case {
        std::uint8_t type;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> bytes;
    };
    // The expected buffers hold the type in the first byte, the length from byte 4, the data from
    // byte 8 and four trailing zero bytes: 15 bytes for three data bytes, 12 for none.
    const std::vector<Case> cases = {
        {0x51, {0x07, 0xA1, 0x20}, {0x51, 0, 0, 0, 3, 0, 0, 0, 0x07, 0xA1, 0x20, 0, 0, 0, 0}},
        {0x2F, {}, {0x2F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x7F, {0, 0, 0}, {0x7F, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        MyMetaEvent event(c.type, c.data);
        ASSERT_EQ(event.size, std::int64_t(c.bytes.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(event.mem, event.mem + event.size), c.bytes);
        int calls = 0;
        // The callback must run exactly once, with a record whose type, length and data match the
        // input.
        event.withMIDIMetaEventPtr([&](const platform::MIDIMetaEvent* record) {
            ++calls;
            EXPECT_EQ(record->metaEventType, c.type);
            EXPECT_EQ(record->dataLength, c.data.size());
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), record->data));
        });
        EXPECT_EQ(calls, 1);
    }
    test_MyMetaEvent();
}
