// The ZUVUVI strip inside the editor: its drags and clicks through the real mouse path,
// its messages on the editor's status line.

#include "EditorPeerRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using Point = juce::Point<float>;

namespace
{
struct StripWiring : test::EditorDesktop
{
    void SetUp() override { showEditor(); }
};
} // namespace

TEST_F (StripWiring, DragsAndClicksSpeakOnTheStatusLine)
{
    struct Case
    {
        const char* what;
        bool pad, crossing;
        Point at;
        std::initializer_list<Point> drags;
        const char* step;    // the undo step the gesture adds, or none
        const char* message; // what the status line shows afterwards
    };
    const Case cases[] {
        { "the ferry, ZUVUVI off", false, false, { 10.0f, 44.0f }, { { 30.0f, 0.0f }, { 120.0f, 0.0f } }, "ZUVUVI  THE FERRY",
          "ZUVUVI IS OFF  |  TURN IT ON TO HEAR THE CROSSING" },
        { "the ferry, ZUVUVI on", false, true, { 10.0f, 44.0f }, { { 80.0f, 0.0f } }, "ZUVUVI  THE FERRY", "" },
        { "cell A", false, false, { 20.0f, 15.0f }, {}, nullptr,
          "SHORE A  |  ALWAYS THE KNOBS  |  TURN A KNOB AND SHORE A CHANGES" },
        { "the puck, ZUVUVI off", true, false, { 60.0f, 60.0f }, { { 20.0f, -15.0f } }, "ZUVUVI  THE PUCK",
          "ZUVUVI IS OFF  |  TURN IT ON TO HEAR THE PAD" },
    };

    auto& strip = editor->vivuriStrip;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPlain (kVivuriPad, c.pad ? 1.0f : 0.0f);
        setPlain (kVivuriOn, c.crossing ? 1.0f : 0.0f);
        setPlain (kVivuriPos, 0.0f);
        setPlain (kVivuriPadX, 0.0f);
        // The next tick lays the section out for PAD.
        ASSERT_TRUE (waitFor ([&] { return strip.getHeight() == (c.pad ? 132 : 52); }));
        editor->say ({});
        const float ferry = plain (kVivuriPos), padX = plain (kVivuriPadX);
        const auto before = history();

        gesture (strip, c.at, c.drags);

        const auto after = history();
        if (c.step != nullptr)
        {
            ASSERT_EQ (after.size(), before.size() + 1);
            EXPECT_EQ (after[0], c.step);
            EXPECT_TRUE (c.pad ? plain (kVivuriPadX) != padX : plain (kVivuriPos) != ferry);
        }
        else
        {
            EXPECT_EQ (after, before);
        }
        EXPECT_EQ (editor->statusText, c.message);
        EXPECT_FALSE (strip.draggingFerry || strip.draggingPuck);
    }
}
