#include "CreditsRig.h"
#include "support/Pictures.h"

#include "lookandfeel/Skin.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace
{
using CreditsRender = test::CreditsRig;


// Pictures of the page at a few moments, in every skin, written to the build folder to
// be looked at: while it fades in, once it stands, and scrolled on a short window.
// The page keeps its own dark sheet whatever the skin; the pictures show that it does.
TEST_F (CreditsRender, PicturesOfThePageInEverySkin)
{
    struct Moment
    {
        const char* name;
        int w, h;
        float seconds;
        int pageDowns;
    };
    const Moment moments[] = {
        { "fading-in", 1200, 1100, 0.5f, 0 },
        { "standing", 1200, 1100, 2.5f, 0 },
        { "scrolled", 900, 560, 4.0f, 1 },
    };
    std::vector<juce::Image> firstSkin;
    for (int skin = 0; skin < pelquen::kNumSkins; ++skin)
    {
        useSkin (skin);
        for (size_t m = 0; m < std::size (moments); ++m)
        {
            const auto& moment = moments[m];
            SCOPED_TRACE (pelquen::getSkinName (skin) + " " + moment.name);
            page->onClose = nullptr;
            show (moment.w, moment.h);
            for (int i = 0; i < moment.pageDowns; ++i)
                page->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey));
            runTo (moment.seconds);
            const auto img = picture();
            EXPECT_GT (lit (img, img.getBounds()), 2000);

            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (
                juce::String ("credits-") + moment.name + "-" + pelquen::getSkinName (skin).replace (" ", "-") + ".png");
            test::writePng (img, file);
            EXPECT_TRUE (file.existsAsFile());

            if (skin == 0)
                firstSkin.push_back (img);
            else
                EXPECT_TRUE (vesk::test::samePixels (img, firstSkin[m]));
        }
    }
}
} // namespace
