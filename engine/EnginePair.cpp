#include "engine/Engine.h"

#include "engine/Dsp.h"

namespace vesk::pelquen
{
void Engine::processPair (Engine& main, const Values& mainValues, juce::AudioBuffer<float>& mainBuffer, Engine& crossing,
                          const Values& crossingValues, juce::AudioBuffer<float>& crossingBuffer,
                          const juce::MidiBuffer& midi, const Transport& transport)
{
    // Neither engine reads the other's state but for the kept voices: the crossing engine
    // decides in its beginSubBlock which tracks it takes from the main engine's sub-block
    // of the same index (the main one has begun it and so counts it as kept) and reads them
    // in its endSubBlock, after the main one's has written them. So each engine runs its own
    // steps in its own order and gives what it gives alone.
    BlockRun mainRun, crossingRun;
    const bool mainRenders = main.startBlock (mainValues, mainBuffer, midi, transport, mainRun);
    const bool crossingRenders = crossing.startBlock (crossingValues, crossingBuffer, midi, transport, crossingRun);

    dsp::ScopedFlushDenormals noDenormals;
    bool mainMore = mainRenders, crossingMore = crossingRenders;
    for (;;)
    {
        mainMore = mainMore && main.beginSubBlock (mainValues, mainRun);
        crossingMore = crossingMore && crossing.beginSubBlock (crossingValues, crossingRun);
        if (! mainMore && ! crossingMore)
            break;

        // Where only one of them has voices to render (or a sub-block left), it renders alone.
        const bool mainQuad = mainMore && main.rendersQuad();
        const bool crossingQuad = crossingMore && crossing.rendersQuad();
        if (mainQuad && crossingQuad)
        {
            Voice* mainLanes[numTracks] { &main.voices[0], &main.voices[1], &main.voices[2], &main.voices[3] };
            Voice* crossingLanes[numTracks] { &crossing.voices[0], &crossing.voices[1], &crossing.voices[2],
                                              &crossing.voices[3] };
            VoiceQuad::renderPair (main.quad, mainLanes, main.quadBlocks, main.inFlight.rendering, crossing.quad,
                                   crossingLanes, crossing.quadBlocks, crossing.inFlight.rendering,
                                   Voice::oversampling * voiceLength);
        }
        else if (mainQuad)
        {
            main.renderQuad();
        }
        else if (crossingQuad)
        {
            crossing.renderQuad();
        }

        // Each engine's mix, then both mixers' effects and master chains (the two echoes in
        // one call), then each one's samples into its block.
        if (mainMore)
            main.mixSubBlock (mainValues);
        if (crossingMore)
            crossing.mixSubBlock (crossingValues);
        if (mainMore && crossingMore)
            Mixer::finishPair (main.mixer, mainValues.data(), mainRun.clock.tempo, static_cast<int> (mainRun.clock.beatsPerBar),
                               main.aheadL, main.aheadR, crossing.mixer, crossingValues.data(), crossingRun.clock.tempo,
                               static_cast<int> (crossingRun.clock.beatsPerBar), crossing.aheadL, crossing.aheadR, subBlock);
        else if (mainMore)
            main.finishSubBlock (mainValues, mainRun);
        else if (crossingMore)
            crossing.finishSubBlock (crossingValues, crossingRun);
        if (mainMore)
            main.closeSubBlock (mainRun);
        if (crossingMore)
            crossing.closeSubBlock (crossingRun);
    }

    if (mainRenders)
        main.endBlock (mainValues, mainRun);
    if (crossingRenders)
        crossing.endBlock (crossingValues, crossingRun);
}
} // namespace vesk::pelquen
