#include "editor/Editor.h"

#include "editor/EditorSettings.h"
#include "editor/WindowFit.h"

#include <iostream>

using namespace vesk::pelquen;

VeskPelquenEditor::VeskPelquenEditor (VeskPelquenProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // Popup menus, alert windows and tooltips outside the editor take the look too.
    setLookAndFeel (&lookAndFeel);
    lookAndFeel.makeDefault();

    addAndMakeVisible (content);
    addAndMakeVisible (tooltipWindow);

    processorRef.onStatus = [this] (const juce::String& text) { say (text); };
    processorRef.onChange = [this] { bankChanged(); };

    settings = std::make_unique<juce::PropertiesFile> (settings::options());
    currentSkin = settings::readSkin (*settings);
    lookAndFeel.applyColours();

    // The voices, then the sections after them in panel order; each place()s its controls.
    buildVoiceSections();

    selectTrack (processorRef.currentTrack.load());
    holdStep (-1);

    setResizable (true, true);
    setResizeLimits (600, 550, 2100, 1925);
    getConstrainer()->setFixedAspectRatio (1200.0 / 1100.0);

    // The first size lays the surface out (Content::resized); later sizes only rescale it.
    setSize (vesk::fit::kDesignWidth, vesk::fit::kDesignHeight);
    const auto size = vesk::fit::initialSize (settings::readScale (*settings), vesk::fit::freeArea (this));
    setSize (size.x, size.y);

    startTimer (33);
}

VeskPelquenEditor::~VeskPelquenEditor()
{
    processorRef.onStatus = nullptr;
    processorRef.onChange = nullptr;

    // FILL is a latch kept in three places; it never outlives the window.
    processorRef.engine.fill.store (false);
    processorRef.crossingEngine.fill.store (false);
    processorRef.fillOn = false;

    // The look and feel gives up the desktop default itself when it goes, to another
    // editor's when one is still open.
    setLookAndFeel (nullptr);
}

void VeskPelquenEditor::paint (juce::Graphics& g)
{
    // Only the letterbox margins around the scaled surface show this.
    g.fillAll (palette().colour (0));
}

void VeskPelquenEditor::resized()
{
    content.setBounds (0, 0, vesk::fit::kDesignWidth, vesk::fit::kDesignHeight);
    content.setTransform (vesk::fit::surfaceTransform (getWidth(), getHeight()));
}

//==============================================================================
namespace
{
bool windowCheck()
{
    return juce::SystemStats::getEnvironmentVariable ("VESK_WINDOW_CHECK", {}).isNotEmpty();
}

const char* yesNo (bool b) { return b ? "yes" : "no"; }
} // namespace

void VeskPelquenEditor::fixStandaloneWindow()
{
    if (juce::JUCEApplicationBase::getInstance() == nullptr)
        return;

    // The app's window may take any shape: the surface is letterboxed instead.
    if (auto* c = getConstrainer(); c != nullptr && isResizable()
        && (c->getFixedAspectRatio() != 0.0 || c->getMaximumWidth() < 16384))
    {
        c->setFixedAspectRatio (0.0);
        c->setMaximumWidth (juce::jmax (c->getMinimumWidth(), 16384));
        c->setMaximumHeight (juce::jmax (c->getMinimumHeight(), 16384));
    }

    auto* top = getTopLevelComponent();
    if (top == nullptr || top == this)
        return;

    if (windowCheck() && isShowing())
    {
        static juce::Rectangle<int> lastReported; // one for the whole process
        const auto e = getScreenBounds();
        if (e != lastReported)
        {
            lastReported = e;
            std::cout << vesk::fit::fitReport (top->getScreenBounds(), e) << std::endl;
        }
    }

    auto* window = dynamic_cast<juce::DocumentWindow*> (top);
    if (window == nullptr || ! window->isOnDesktop() || window->isUsingNativeTitleBar())
        return;

    auto r = window->getContentComponent() != nullptr ? window->getContentComponent()->getScreenBounds()
                                                      : window->getScreenBounds();
    window->setTitleBarButtonsRequired (juce::DocumentWindow::allButtons, true);
    window->setUsingNativeTitleBar (true);
    window->setResizable (true, false);
    r = vesk::fit::fitBelowTitle (r, vesk::fit::freeArea (window));
    window->setBounds (r);

    if (windowCheck())
        if (auto* peer = window->getPeer())
        {
            const auto style = peer->getStyleFlags();
            std::cout << "VESK WINDOW  native " << yesNo (window->isUsingNativeTitleBar())
                      << "  close " << yesNo (style & juce::ComponentPeer::windowHasCloseButton)
                      << "  minimise " << yesNo (style & juce::ComponentPeer::windowHasMinimiseButton)
                      << "  zoom " << yesNo (style & juce::ComponentPeer::windowHasMaximiseButton)
                      << "  edges resize " << yesNo (style & juce::ComponentPeer::windowIsResizable)
                      << "  bounds " << r.toString() << std::endl;
        }
}
