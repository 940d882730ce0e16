// How long a status message stays: the rule with a clock handed in, then the editor's
// status line on its own ticks.
#include "support/EditorRig.h"

#include "editor/StatusLine.h"

using namespace vesk::pelquen;

TEST (StatusLine, ExpiryRule)
{
    constexpr juce::uint32 wrap = 0xffffffffu;
    struct Case
    {
        const char* what;
        bool hasText, learning;
        juce::uint32 since, now;
        bool expires;
    };
    const Case cases[] {
        { "fresh", true, false, 1000, 1000, false },
        { "one millisecond short", true, false, 1000, 6000, false },
        { "at 5001 ms", true, false, 1000, 6001, true },
        { "long gone", true, false, 1000, 90000, true },
        { "learning keeps it", true, true, 1000, 90000, false },
        { "no text, nothing to remove", false, false, 1000, 90000, false },
        { "across the counter's wrap, short", true, false, wrap - 1000, 3000, false },
        { "across the counter's wrap, due", true, false, wrap - 1000, 4001, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (status::expires (c.hasText, c.learning, c.since, c.now), c.expires);
    }
}

namespace
{
struct EditorStatus : vesk::test::EditorRig
{
    void SetUp() override { open(); }
    void tick()
    {
        for (const auto& duty : VeskPelquenEditor::tickDuties())
            (editor.get()->*duty.run)();
    }
};
} // namespace

TEST_F (EditorStatus, MessagesStayTheirTimeAndWhileLearning)
{
    editor->say ("FIRST");
    EXPECT_EQ (editor->statusText, "FIRST");
    tick();
    EXPECT_EQ (editor->statusText, "FIRST");

    // A new message 3 s into the old one gets its own full time.
    editor->statusMs -= 3000;
    editor->say ("SECOND");
    editor->statusMs -= 4000;
    tick();
    EXPECT_EQ (editor->statusText, "SECOND");
    editor->statusMs -= 1001;
    tick();
    EXPECT_TRUE (editor->statusText.isEmpty());

    // Arrived while MIDI learn is armed: stays while learning, goes at the first tick after.
    processor->midiMap->learnTarget.store (17);
    editor->say ("LEARNING");
    editor->statusMs -= 60000;
    tick();
    EXPECT_EQ (editor->statusText, "LEARNING");
    processor->midiMap->learnTarget.store (-1);
    tick();
    EXPECT_TRUE (editor->statusText.isEmpty());
}
