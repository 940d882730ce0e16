// Pass 5 of the voices side by side: the ladder, the second filter, WEIGHT and the VCA.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_FILTERS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_FILTERS_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_FILTERS_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_FILTERS_INL_H_
#endif

#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// Pass 5: the ladder, the second filter, WEIGHT and the VCA.
//
// Each ladder stage is y = s (1 - G) + G sat (c t) / c of its input t (c = 1 for the first,
// 1.05 for the others). In the fast form the stages pass their outputs on as a numerator
// and a denominator, so no division stands between one sample's last stage and the
// next sample's first; the divisions that give the stages' outputs hang off the chain.
// The soft clipper's clamp of the later stages is left out there: with G at most 1/2 and
// the states within 2.8 it can never act (each stage's output then stays within its
// input's and its state's bounds, and the clipper keeps the first stage within 1).
//
// The sample loop carries the ladder, the second filter and WEIGHT's low band. What follows
// from them without feeding back (WEIGHT's clipper, the VCA, the guard, the peak) is a long
// tail per sample that crowds the ladder's chain out of the machine's window: the loop runs
// it only when `whole` is set, otherwise it stores z and the low band and weightAndVca
// does the rest afterwards, several samples to a vector.
template <bool fast, bool whole>
HWY_NOINLINE void runLadder (const Consts& c, State& st, const Work& w, float* output, float* peaks, float* zs,
                             float* lows, int numOs) noexcept
{
    const VF one = all (1.0f), two = all (2.0f), zero = hn::Zero (DF());
    const VF k2 = c.k2.v(), weightCoeff = c.weightCoeff.v();
    const MF isHigh = c.isHigh.v(), isBand = c.isBand.v();
    const bool f2Moves = st.filter2Moves;
    const VF f2GConst = c.filter2G.v(), f2GainConst = c.filter2Gain.v();

    VF s1 = st.s1.v(), s2 = st.s2.v(), s3 = st.s3.v(), s4 = st.s4.v();
    // The fast form reaches the next sample's first stage without dividing: with the states
    // at a sample's start p and after it s = 2 N / D' - p (N, D' a stage's numerator and
    // denominator), D times the feedback sum is 2 scale (G^3 R1 + G^2 R2 + G R3) U4 + 2 scale N4
    // minus D times the same sum over p, R holding each stage's numerator times the later
    // stages' denominator factors U. Before the first sample: nothing carried, p = -s.
    VF p1 = hn::Neg (s1), p2 = hn::Neg (s2), p3 = hn::Neg (s3), p4 = hn::Neg (s4);
    VF R1 = zero, R2 = zero, R3 = zero, U4 = one, N4 = zero, D4 = one;
    VF y4 = zero;
    VF ic1 = st.ic1.v(), ic2 = st.ic2.v(), wLow = st.wLow.v();
    VF blockPeak = zero;

    for (int i = 0; i < numOs; ++i)
    {
        const VF G = at (w.G, i), a = at (w.a, i), b = at (w.b, i);
        const VF P = one - G;
        VF y1, y2, y3;
        if constexpr (fast)
        {
            // u = n / D, with D the last denominator scaled to 0.5..1 (exact; keeps the sums in
            // range). The sums over the states run in Horner form, the fewest products.
            const VF scale = unitScale (D4);
            const VF D = D4 * scale;
            const VF sumP = ((G * p1 + p2) * G + p3) * G + p4;
            const VF sumR = ((G * R1 + R2) * G + R3) * G;
            const VF n = D * (a + b * sumP) - (b + b) * scale * (sumR * U4 + N4);

            // stage 1: sat (u) = u (u^2 + 27) / (9 u^2 + 27), clamped beyond |u| = 3 (a NaN as -3).
            // Its numerator A D (n^2 / 3 + D^2) + G n (n^2 / 27 + D^2), A = s1 (1 - G), is
            // gathered by powers of n: (n^2 / 3) (A D + G n / 9) + D^2 (A D + G n).
            const VF G9 = G * all (1.0f / 9.0f);
            const VF AP = s1 * P, AD1 = AP * D;
            const VF nn3 = n * n * all (1.0f / 3.0f), DD = D * D;
            const MF inside = hn::Abs (n) <= all (3.0f) * D;
            const VF N1 = select (inside, nn3 * (AD1 + G9 * n) + DD * (AD1 + G * n), AP + select (n > zero, G, hn::Neg (G)));
            const VF D1 = select (inside, D * (nn3 + DD), one);

            // stages 2..4: U = c N^2 + D^2 (c = 1.05^2 / 3) is the factor the denominator takes
            // on; the numerator A D U + G N (c N^2 / 9 + D^2), A = s (1 - G), by powers of N:
            // c N^2 (A D + G N / 9) + D^2 (A D + G N)
            const VF c1 = all (1.05f * 1.05f / 3.0f);
            auto stage = [&] (VF s, VF Nin, VF Din, VF& Nout, VF& Dout) {
                const VF qc = Nin * Nin * c1, r = Din * Din;
                const VF AD = s * P * Din;
                const VF U = qc + r;
                Dout = Din * U;
                Nout = qc * (AD + G9 * Nin) + r * (AD + G * Nin);
                return U;
            };
            VF N2, D2, N3, D3;
            const VF U2 = stage (s2, N1, D1, N2, D2);
            const VF U3 = stage (s3, N2, D2, N3, D3);
            U4 = stage (s4, N3, D3, N4, D4);
            R1 = N1 * U2 * U3;
            R2 = N2 * U3;
            R3 = N3;
            y1 = N1 / D1;
            y2 = N2 / D2;
            y3 = N3 / D3;
            y4 = N4 / D4;
        }
        else
        {
            const VF stageGain = all (1.05f), inv105 = all (1.0f / 1.05f);
            const VF G2 = G * G, G3 = G2 * G;
            const VF u = a - b * (G3 * s1 + G2 * s2 + G * s3 + s4);
            y1 = s1 + (saturate (u) - s1) * G;
            y2 = s2 + (saturate (stageGain * y1) * inv105 - s2) * G;
            y3 = s3 + (saturate (stageGain * y2) * inv105 - s3) * G;
            y4 = s4 + (saturate (stageGain * y3) * inv105 - s4) * G;
        }
        p1 = s1;
        p2 = s2;
        p3 = s3;
        p4 = s4;
        s1 = y1 + y1 - s1;
        s2 = y2 + y2 - s2;
        s3 = y3 + y3 - s3;
        s4 = y4 + y4 - s4;

        // second filter (trapezoidal state-variable)
        const VF f2G = f2Moves ? at (w.f2G, i) : f2GConst;
        const VF x2 = y4 * (st.filter2GainMoves ? at (w.f2Gain, i) : f2GainConst);
        const VF band = (ic1 + f2G * (x2 - ic2)) / (one + f2G * (f2G + k2));
        const VF low = ic2 + f2G * band;
        ic1 = band + band - ic1;
        ic2 = low + low - ic2;
        VF z = select (isHigh, x2 - k2 * band - low, select (isBand, k2 * band, low));

        // 21. WEIGHT: saturate the signal with its own low band added
        wLow = wLow + (z - wLow) * weightCoeff;
        if constexpr (! whole)
        {
            put (zs, i, z);
            put (lows, i, wLow);
            continue;
        }
        const VF W = at (w.sm[smWeight], i);
        const MF heavy = W > zero;
        if (any (heavy))
        {
            const VF h = saturate (clamp ((one + all (0.7f) * W) * (z + all (1.7f) * W * wLow), -3.0f, 3.0f))
                         / (one + all (0.35f) * W);
            z = select (heavy, h, z);
        }

        VF out = z * at (w.vca, i);
        // 23. Extreme settings can blow the filters up: clear them and carry on. Behind a
        // branch that is all but never taken, so the next sample does not wait for this one.
        const MF ok = finite (out);
        if (! every (ok))
        {
            for (VF* v : { &s1, &s2, &s3, &s4, &p1, &p2, &p3, &p4, &R1, &R2, &R3, &N4 })
                *v = hn::IfThenElseZero (ok, *v);
            U4 = select (ok, U4, one);
            D4 = select (ok, D4, one);
            ic1 = hn::IfThenElseZero (ok, ic1);
            ic2 = hn::IfThenElseZero (ok, ic2);
            out = hn::IfThenElseZero (ok, out);
        }
        put (output, i, out);
        blockPeak = hn::Max (hn::Abs (out), blockPeak);
    }

    hn::Store (s1, DF(), st.s1.x);
    hn::Store (s2, DF(), st.s2.x);
    hn::Store (s3, DF(), st.s3.x);
    hn::Store (s4, DF(), st.s4.x);
    hn::Store (ic1, DF(), st.ic1.x);
    hn::Store (ic2, DF(), st.ic2.x);
    hn::Store (wLow, DF(), st.wLow.x);
    if constexpr (whole)
        hn::Store (blockPeak, DF(), peaks);
}

// WEIGHT's clipper, the VCA and the peak over n floats (whole samples of the four lanes) at
// `from`, as the loop above does them sample by sample; false if an output is not finite.
template <class D>
inline bool weightAndVca (D d, const Work& w, const float* zs, const float* lows, float* output, int from, int n,
                          hn::Vec<D>& peak) noexcept
{
    using V = hn::Vec<D>;
    const V zero = hn::Zero (d), one = splat (zero, 1.0f);
    auto ok = hn::Eq (zero, zero);
    for (int k = from; k < from + (int) (n - hn::Lanes (d) + 1); k += (int) hn::Lanes (d))
    {
        V z = hn::LoadU (d, zs + k);
        const V W = hn::LoadU (d, w.sm[smWeight] + k);
        const auto heavy = W > zero;
        if (! hn::AllFalse (d, heavy))
        {
            const V h = saturate (clamp ((one + splat (z, 0.7f) * W) * (z + splat (z, 1.7f) * W * hn::LoadU (d, lows + k)), -3.0f, 3.0f))
                        / (one + splat (z, 0.35f) * W);
            z = select (heavy, h, z);
        }
        const V out = z * hn::LoadU (d, w.vca + k);
        ok = hn::And (ok, finite (out));
        hn::StoreU (out, d, output + k);
        peak = hn::Max (hn::Abs (out), peak);
    }
    return hn::AllTrue (d, ok);
}

template <bool fast>
HWY_NOINLINE void runFilters (const Consts& c, State& st, const Work& w, float* output, float* peaks, int numOs) noexcept
{
    const DW dw;
    const int n = numOs * L, wideN = n - n % (int) hn::Lanes (dw);
    // Without WEIGHT the tail is short and the loop takes it in its stride. (The scan may
    // read into the array's spare room past the end; that only picks the form, not the bits.)
    auto weighs = hn::Zero (dw) > hn::Zero (dw);
    for (int k = 0; k < n; k += (int) hn::Lanes (dw))
        weighs = hn::Or (weighs, hn::LoadU (dw, w.sm[smWeight] + k) > hn::Zero (dw));
    if (hn::AllFalse (dw, weighs))
    {
        runLadder<fast, true> (c, st, w, output, peaks, nullptr, nullptr, numOs);
        return;
    }

    // The oscillators' arrays are spent by now: they hold z and WEIGHT's low band.
    float* const zs = w.o1;
    float* const lows = w.o2;
    const Four start[] = { st.s1, st.s2, st.s3, st.s4, st.ic1, st.ic2, st.wLow };
    runLadder<fast, false> (c, st, w, output, peaks, zs, lows, numOs);

    VW peakW = hn::Zero (dw);
    VF peak = hn::Zero (DF());
    bool ok = weightAndVca (dw, w, zs, lows, output, 0, wideN, peakW);
    ok = weightAndVca (DF(), w, zs, lows, output, wideN, n - wideN, peak) && ok;
    if (! ok)
    {
        // A filter blew up: run the block again with the guard in the loop, which clears the
        // state at the sample where it happens.
        Four* const state[] = { &st.s1, &st.s2, &st.s3, &st.s4, &st.ic1, &st.ic2, &st.wLow };
        for (int k = 0; k < 7; ++k)
            *state[k] = start[k];
        runLadder<fast, true> (c, st, w, output, peaks, zs, lows, numOs);
        return;
    }
    alignas (64) float lanesPeak[hn::MaxLanes (dw)];
    hn::Store (peakW, dw, lanesPeak);
    for (int k = 0; k < (int) hn::Lanes (dw); k += L)
        peak = hn::Max (load (lanesPeak + k), peak);
    hn::Store (peak, DF(), peaks);
}

// Two quads' filters (a crossing's two engines), as runFilters gives them for each.
inline void runFiltersPair (const Consts& ca, State& sa, const Work& wa, float* outputA, float* peaksA,
                            const Consts& cb, State& sb, const Work& wb, float* outputB, float* peaksB,
                            int numOs) noexcept
{
    if (ca.fastLadder)
        runFilters<true> (ca, sa, wa, outputA, peaksA, numOs);
    else
        runFilters<false> (ca, sa, wa, outputA, peaksA, numOs);
    if (cb.fastLadder)
        runFilters<true> (cb, sb, wb, outputB, peaksB, numOs);
    else
        runFilters<false> (cb, sb, wb, outputB, peaksB, numOs);
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
