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

// unitScale on any width: a power of two p with x * p in 0.5..1 for positive normal x.
template <class V>
inline V unitScaleOf (V x) noexcept
{
    const hn::DFromV<V> d;
    const hn::RebindToUnsigned<decltype (d)> du;
    const auto exponent = hn::And (hn::BitCast (du, x), hn::Set (du, 0x7F800000u));
    return hn::BitCast (d, hn::Sub (hn::Set (du, 0x7E800000u), exponent));
}

// The running state of the filters over the lanes of one vector: one quad's four, or two
// quads' side by side (the lanes never mix, so each comes out as it does alone).
template <class Tag, bool fast>
struct LadderLanes
{
    using V = hn::Vec<Tag>;
    using M = hn::Mask<Tag>;

    V s1, s2, s3, s4, ic1, ic2, wLow;
    // The fast form reaches the next sample's first stage without dividing: with the states
    // at a sample's start p and after it s = 2 N / D' - p (N, D' a stage's numerator and
    // denominator), D times the feedback sum is 2 scale (G^3 R1 + G^2 R2 + G R3) U4 + 2 scale N4
    // minus D times the same sum over p, R holding each stage's numerator times the later
    // stages' denominator factors U. Before the first sample: nothing carried, p = -s.
    // From one n to the next the chain is 14 products and 7 sums, through U3, R1 and the sum
    // over R (the path through D4 and its scale is about as long); the bits pin each of them.
    // With products of 3 cycles and sums of 2 that is 56 cycles a sample, and the loop runs
    // at it: fewer loads per sample, or WEIGHT's tail taken inside it some samples behind,
    // measured no faster.
    V p1, p2, p3, p4, R1, R2, R3, U4, N4, D4;
    V peak;

    LadderLanes (V s1_, V s2_, V s3_, V s4_, V ic1_, V ic2_, V wLow_) noexcept
        : s1 (s1_), s2 (s2_), s3 (s3_), s4 (s4_), ic1 (ic1_), ic2 (ic2_), wLow (wLow_), p1 (hn::Neg (s1_)),
          p2 (hn::Neg (s2_)), p3 (hn::Neg (s3_)), p4 (hn::Neg (s4_)), R1 (hn::Zero (Tag())), R2 (R1), R3 (R1),
          U4 (hn::Set (Tag(), 1.0f)), N4 (R1), D4 (U4), peak (R1)
    {
    }

    // One sample of the ladder, the second filter and WEIGHT's low band: gives z.
    V step (V G, V a, V b, V f2G, V f2Gain, V k2, V weightCoeff, M isHigh, M isBand) noexcept
    {
        const V one = hn::Set (Tag(), 1.0f), zero = hn::Zero (Tag());
        const V P = one - G;
        V y1, y2, y3, y4;
        if constexpr (fast)
        {
            // u = n / D, with D the last denominator scaled to 0.5..1 (exact; keeps the sums in
            // range). The sums over the states run in Horner form, the fewest products.
            const V scale = unitScaleOf (D4);
            const V D = D4 * scale;
            const V sumP = ((G * p1 + p2) * G + p3) * G + p4;
            const V sumR = ((G * R1 + R2) * G + R3) * G;
            const V n = D * (a + b * sumP) - (b + b) * scale * (sumR * U4 + N4);

            // stage 1: sat (u) = u (u^2 + 27) / (9 u^2 + 27), clamped beyond |u| = 3 (a NaN as -3).
            // Its numerator A D (n^2 / 3 + D^2) + G n (n^2 / 27 + D^2), A = s1 (1 - G), is
            // gathered by powers of n: (n^2 / 3) (A D + G n / 9) + D^2 (A D + G n).
            const V G9 = G * hn::Set (Tag(), 1.0f / 9.0f);
            const V AP = s1 * P, AD1 = AP * D;
            const V nn3 = n * n * hn::Set (Tag(), 1.0f / 3.0f), DD = D * D;
            const M inside = hn::Abs (n) <= hn::Set (Tag(), 3.0f) * D;
            const V N1 = select (inside, nn3 * (AD1 + G9 * n) + DD * (AD1 + G * n), AP + select (n > zero, G, hn::Neg (G)));
            const V D1 = select (inside, D * (nn3 + DD), one);

            // stages 2..4: U = c N^2 + D^2 (c = 1.05^2 / 3) is the factor the denominator takes
            // on; the numerator A D U + G N (c N^2 / 9 + D^2), A = s (1 - G), by powers of N:
            // c N^2 (A D + G N / 9) + D^2 (A D + G N)
            const V c1 = hn::Set (Tag(), 1.05f * 1.05f / 3.0f);
            auto stage = [&] (V s, V Nin, V Din, V& Nout, V& Dout) {
                const V qc = Nin * Nin * c1, r = Din * Din;
                const V AD = s * P * Din;
                const V U = qc + r;
                Dout = Din * U;
                Nout = qc * (AD + G9 * Nin) + r * (AD + G * Nin);
                return U;
            };
            V N2, D2, N3, D3;
            const V U2 = stage (s2, N1, D1, N2, D2);
            const V U3 = stage (s3, N2, D2, N3, D3);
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
            const V stageGain = hn::Set (Tag(), 1.05f), inv105 = hn::Set (Tag(), 1.0f / 1.05f);
            const V G2 = G * G, G3 = G2 * G;
            const V u = a - b * (G3 * s1 + G2 * s2 + G * s3 + s4);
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
        const V x2 = y4 * f2Gain;
        const V band = (ic1 + f2G * (x2 - ic2)) / (one + f2G * (f2G + k2));
        const V low = ic2 + f2G * band;
        ic1 = band + band - ic1;
        ic2 = low + low - ic2;
        const V z = select (isHigh, x2 - k2 * band - low, select (isBand, k2 * band, low));

        // 21. WEIGHT: saturate the signal with its own low band added
        wLow = wLow + (z - wLow) * weightCoeff;
        return z;
    }

    // WEIGHT's clipper, the VCA and the peak of one sample's z.
    V finish (V z, V W, V vca) noexcept
    {
        const V one = hn::Set (Tag(), 1.0f), zero = hn::Zero (Tag());
        const M heavy = W > zero;
        if (! hn::AllFalse (Tag(), heavy))
        {
            const V h = saturate (clamp ((one + splat (z, 0.7f) * W) * (z + splat (z, 1.7f) * W * wLow), -3.0f, 3.0f))
                        / (one + splat (z, 0.35f) * W);
            z = select (heavy, h, z);
        }

        V out = z * vca;
        // 23. Extreme settings can blow the filters up: clear them and carry on. Behind a
        // branch that is all but never taken, so the next sample does not wait for this one.
        const M ok = finite (out);
        if (! hn::AllTrue (Tag(), ok))
        {
            for (V* v : { &s1, &s2, &s3, &s4, &p1, &p2, &p3, &p4, &R1, &R2, &R3, &N4 })
                *v = hn::IfThenElseZero (ok, *v);
            U4 = select (ok, U4, one);
            D4 = select (ok, D4, one);
            ic1 = hn::IfThenElseZero (ok, ic1);
            ic2 = hn::IfThenElseZero (ok, ic2);
            out = hn::IfThenElseZero (ok, out);
        }
        peak = hn::Max (hn::Abs (out), peak);
        return out;
    }
};

template <bool fast>
using QuadLadder = LadderLanes<DF, fast>;

template <bool fast>
inline QuadLadder<fast> ladderOf (const State& st) noexcept
{
    return { st.s1.v(), st.s2.v(), st.s3.v(), st.s4.v(), st.ic1.v(), st.ic2.v(), st.wLow.v() };
}

inline void storeFilters (VF s1, VF s2, VF s3, VF s4, VF ic1, VF ic2, VF wLow, State& st) noexcept
{
    hn::Store (s1, DF(), st.s1.x);
    hn::Store (s2, DF(), st.s2.x);
    hn::Store (s3, DF(), st.s3.x);
    hn::Store (s4, DF(), st.s4.x);
    hn::Store (ic1, DF(), st.ic1.x);
    hn::Store (ic2, DF(), st.ic2.x);
    hn::Store (wLow, DF(), st.wLow.x);
}

template <bool fast, bool whole>
HWY_NOINLINE void runLadder (const Consts& c, State& st, const Work& w, float* output, float* peaks, float* zs,
                             float* lows, int numOs) noexcept
{
    const VF k2 = c.k2.v(), weightCoeff = c.weightCoeff.v();
    const MF isHigh = c.isHigh.v(), isBand = c.isBand.v();
    const bool f2Moves = st.filter2Moves, gainMoves = st.filter2GainMoves;
    const VF f2GConst = c.filter2G.v(), f2GainConst = c.filter2Gain.v();
    QuadLadder<fast> q = ladderOf<fast> (st);

    for (int i = 0; i < numOs; ++i)
    {
        const VF f2G = f2Moves ? at (w.f2G, i) : f2GConst;
        const VF f2Gain = gainMoves ? at (w.f2Gain, i) : f2GainConst;
        const VF z = q.step (at (w.G, i), at (w.a, i), at (w.b, i), f2G, f2Gain, k2, weightCoeff, isHigh, isBand);
        if constexpr (whole)
            put (output, i, q.finish (z, at (w.sm[smWeight], i), at (w.vca, i)));
        else
        {
            put (zs, i, z);
            put (lows, i, q.wLow);
        }
    }

    storeFilters (q.s1, q.s2, q.s3, q.s4, q.ic1, q.ic2, q.wLow, st);
    if constexpr (whole)
        hn::Store (q.peak, DF(), peaks);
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

// Whether WEIGHT acts anywhere in the block. (The scan may read into the array's spare room
// past the end; that only picks the form, not the bits.)
inline bool weighs (const Work& w, int numOs) noexcept
{
    const DW dw;
    auto any = hn::Zero (dw) > hn::Zero (dw);
    for (int k = 0; k < numOs * L; k += (int) hn::Lanes (dw))
        any = hn::Or (any, hn::LoadU (dw, w.sm[smWeight] + k) > hn::Zero (dw));
    return ! hn::AllFalse (dw, any);
}

// The filters' state at a block's start, for running the block again.
struct FiltersStart
{
    Four s1, s2, s3, s4, ic1, ic2, wLow;
    explicit FiltersStart (const State& st) noexcept
        : s1 (st.s1), s2 (st.s2), s3 (st.s3), s4 (st.s4), ic1 (st.ic1), ic2 (st.ic2), wLow (st.wLow)
    {
    }
    void restore (State& st) const noexcept
    {
        st.s1 = s1;
        st.s2 = s2;
        st.s3 = s3;
        st.s4 = s4;
        st.ic1 = ic1;
        st.ic2 = ic2;
        st.wLow = wLow;
    }
};

// After runLadder<fast, false>: WEIGHT, the VCA and the peak from the z and low band it left
// in the oscillators' arrays.
template <bool fast>
inline void finishWeighted (const Consts& c, State& st, const Work& w, float* output, float* peaks,
                            const FiltersStart& start, int numOs) noexcept
{
    const DW dw;
    const int n = numOs * L, wideN = n - n % (int) hn::Lanes (dw);
    VW peakW = hn::Zero (dw);
    VF peak = hn::Zero (DF());
    bool ok = weightAndVca (dw, w, w.o1, w.o2, output, 0, wideN, peakW);
    ok = weightAndVca (DF(), w, w.o1, w.o2, output, wideN, n - wideN, peak) && ok;
    if (! ok)
    {
        // A filter blew up: run the block again with the guard in the loop, which clears the
        // state at the sample where it happens.
        start.restore (st);
        runLadder<fast, true> (c, st, w, output, peaks, nullptr, nullptr, numOs);
        return;
    }
    alignas (64) float lanesPeak[hn::MaxLanes (dw)];
    hn::Store (peakW, dw, lanesPeak);
    for (int k = 0; k < (int) hn::Lanes (dw); k += L)
        peak = hn::Max (load (lanesPeak + k), peak);
    hn::Store (peak, DF(), peaks);
}

template <bool fast>
HWY_NOINLINE void runFilters (const Consts& c, State& st, const Work& w, float* output, float* peaks, int numOs) noexcept
{
    // Without WEIGHT the tail is short and the loop takes it in its stride.
    if (! weighs (w, numOs))
    {
        runLadder<fast, true> (c, st, w, output, peaks, nullptr, nullptr, numOs);
        return;
    }
    // The oscillators' arrays are spent by now: they hold z and WEIGHT's low band.
    const FiltersStart start (st);
    runLadder<fast, false> (c, st, w, output, peaks, w.o1, w.o2, numOs);
    finishWeighted<fast> (c, st, w, output, peaks, start, numOs);
}

#if HWY_MAX_BYTES >= 32
// Two quads in one loop, their lanes side by side in eight-float vectors: the ladder's chain
// from one sample to the next costs what one quad's does, and the machine's window holds
// one loop's work rather than two.
using D8 = hn::FixedTag<float, 8>;
using V8 = hn::Vec<D8>;

inline V8 both (VF a, VF b) noexcept { return hn::Combine (D8(), b, a); }
inline hn::Mask<D8> both (MF a, MF b) noexcept
{
    return hn::MaskFromVec (both (hn::VecFromMask (DF(), a), hn::VecFromMask (DF(), b)));
}
inline VF firstOf (V8 v) noexcept { return hn::LowerHalf (DF(), v); }
inline VF secondOf (V8 v) noexcept { return hn::UpperHalf (DF(), v); }

// runLadder for two quads at once; `whole` as there, for both.
template <bool fast, bool whole>
HWY_NOINLINE void runLadderPair (const Consts& ca, State& sa, const Work& wa, float* outputA, float* peaksA,
                                 const Consts& cb, State& sb, const Work& wb, float* outputB, float* peaksB,
                                 int numOs) noexcept
{
    const V8 k2 = both (ca.k2.v(), cb.k2.v()), weightCoeff = both (ca.weightCoeff.v(), cb.weightCoeff.v());
    const auto isHigh = both (ca.isHigh.v(), cb.isHigh.v()), isBand = both (ca.isBand.v(), cb.isBand.v());
    const bool f2MovesA = sa.filter2Moves, gainMovesA = sa.filter2GainMoves;
    const bool f2MovesB = sb.filter2Moves, gainMovesB = sb.filter2GainMoves;
    const VF f2GA = ca.filter2G.v(), f2GainA = ca.filter2Gain.v();
    const VF f2GB = cb.filter2G.v(), f2GainB = cb.filter2Gain.v();
    LadderLanes<D8, fast> q { both (sa.s1.v(), sb.s1.v()),   both (sa.s2.v(), sb.s2.v()),
                              both (sa.s3.v(), sb.s3.v()),   both (sa.s4.v(), sb.s4.v()),
                              both (sa.ic1.v(), sb.ic1.v()), both (sa.ic2.v(), sb.ic2.v()),
                              both (sa.wLow.v(), sb.wLow.v()) };

    for (int i = 0; i < numOs; ++i)
    {
        const V8 f2G = both (f2MovesA ? at (wa.f2G, i) : f2GA, f2MovesB ? at (wb.f2G, i) : f2GB);
        const V8 f2Gain = both (gainMovesA ? at (wa.f2Gain, i) : f2GainA, gainMovesB ? at (wb.f2Gain, i) : f2GainB);
        const V8 z = q.step (both (at (wa.G, i), at (wb.G, i)), both (at (wa.a, i), at (wb.a, i)),
                             both (at (wa.b, i), at (wb.b, i)), f2G, f2Gain, k2, weightCoeff, isHigh, isBand);
        if constexpr (whole)
        {
            const V8 out = q.finish (z, both (at (wa.sm[smWeight], i), at (wb.sm[smWeight], i)),
                                     both (at (wa.vca, i), at (wb.vca, i)));
            put (outputA, i, firstOf (out));
            put (outputB, i, secondOf (out));
        }
        else
        {
            put (wa.o1, i, firstOf (z));
            put (wb.o1, i, secondOf (z));
            put (wa.o2, i, firstOf (q.wLow));
            put (wb.o2, i, secondOf (q.wLow));
        }
    }

    storeFilters (firstOf (q.s1), firstOf (q.s2), firstOf (q.s3), firstOf (q.s4), firstOf (q.ic1), firstOf (q.ic2),
                  firstOf (q.wLow), sa);
    storeFilters (secondOf (q.s1), secondOf (q.s2), secondOf (q.s3), secondOf (q.s4), secondOf (q.ic1),
                  secondOf (q.ic2), secondOf (q.wLow), sb);
    if constexpr (whole)
    {
        hn::Store (firstOf (q.peak), DF(), peaksA);
        hn::Store (secondOf (q.peak), DF(), peaksB);
    }
}

#else
// Two quads in one loop on 128-bit targets: one sample of each in turn, so the machine
// overlaps the two independent chains.
template <bool fast, bool whole>
HWY_NOINLINE void runLadderPair (const Consts& ca, State& sa, const Work& wa, float* outputA, float* peaksA,
                                 const Consts& cb, State& sb, const Work& wb, float* outputB, float* peaksB,
                                 int numOs) noexcept
{
    const VF k2A = ca.k2.v(), weightCoeffA = ca.weightCoeff.v(), k2B = cb.k2.v(), weightCoeffB = cb.weightCoeff.v();
    const MF isHighA = ca.isHigh.v(), isBandA = ca.isBand.v(), isHighB = cb.isHigh.v(), isBandB = cb.isBand.v();
    const bool f2MovesA = sa.filter2Moves, gainMovesA = sa.filter2GainMoves;
    const bool f2MovesB = sb.filter2Moves, gainMovesB = sb.filter2GainMoves;
    const VF f2GA = ca.filter2G.v(), f2GainA = ca.filter2Gain.v();
    const VF f2GB = cb.filter2G.v(), f2GainB = cb.filter2Gain.v();
    QuadLadder<fast> qa = ladderOf<fast> (sa), qb = ladderOf<fast> (sb);

    for (int i = 0; i < numOs; ++i)
    {
        const VF zA = qa.step (at (wa.G, i), at (wa.a, i), at (wa.b, i), f2MovesA ? at (wa.f2G, i) : f2GA,
                               gainMovesA ? at (wa.f2Gain, i) : f2GainA, k2A, weightCoeffA, isHighA, isBandA);
        const VF zB = qb.step (at (wb.G, i), at (wb.a, i), at (wb.b, i), f2MovesB ? at (wb.f2G, i) : f2GB,
                               gainMovesB ? at (wb.f2Gain, i) : f2GainB, k2B, weightCoeffB, isHighB, isBandB);
        if constexpr (whole)
        {
            put (outputA, i, qa.finish (zA, at (wa.sm[smWeight], i), at (wa.vca, i)));
            put (outputB, i, qb.finish (zB, at (wb.sm[smWeight], i), at (wb.vca, i)));
        }
        else
        {
            put (wa.o1, i, zA);
            put (wb.o1, i, zB);
            put (wa.o2, i, qa.wLow);
            put (wb.o2, i, qb.wLow);
        }
    }

    storeFilters (qa.s1, qa.s2, qa.s3, qa.s4, qa.ic1, qa.ic2, qa.wLow, sa);
    storeFilters (qb.s1, qb.s2, qb.s3, qb.s4, qb.ic1, qb.ic2, qb.wLow, sb);
    if constexpr (whole)
    {
        hn::Store (qa.peak, DF(), peaksA);
        hn::Store (qb.peak, DF(), peaksB);
    }
}
#endif

template <bool fast>
inline void runFiltersTogether (const Consts& ca, State& sa, const Work& wa, float* outputA, float* peaksA,
                                const Consts& cb, State& sb, const Work& wb, float* outputB, float* peaksB,
                                int numOs) noexcept
{
    const bool weighsA = weighs (wa, numOs), weighsB = weighs (wb, numOs);
    if (! weighsA && ! weighsB)
    {
        runLadderPair<fast, true> (ca, sa, wa, outputA, peaksA, cb, sb, wb, outputB, peaksB, numOs);
        return;
    }
    // Either weighs: both leave z and the low band, and each finishes as runFilters would
    // (the two forms give the same bits, so one that does not weigh may take this one).
    const FiltersStart startA (sa), startB (sb);
    runLadderPair<fast, false> (ca, sa, wa, outputA, peaksA, cb, sb, wb, outputB, peaksB, numOs);
    finishWeighted<fast> (ca, sa, wa, outputA, peaksA, startA, numOs);
    finishWeighted<fast> (cb, sb, wb, outputB, peaksB, startB, numOs);
}

// Two quads' filters (a crossing's two engines), as runFilters gives them for each.
inline void runFiltersPair (const Consts& ca, State& sa, const Work& wa, float* outputA, float* peaksA,
                            const Consts& cb, State& sb, const Work& wb, float* outputB, float* peaksB,
                            int numOs) noexcept
{
    if (ca.fastLadder == cb.fastLadder)
    {
        if (ca.fastLadder)
            runFiltersTogether<true> (ca, sa, wa, outputA, peaksA, cb, sb, wb, outputB, peaksB, numOs);
        else
            runFiltersTogether<false> (ca, sa, wa, outputA, peaksA, cb, sb, wb, outputB, peaksB, numOs);
        return;
    }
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
