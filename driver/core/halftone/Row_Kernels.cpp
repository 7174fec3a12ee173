// The row kernels of the halftone module. All nine members share one frame: a plan says,
// per ink plane, where its tones come from, which lines receive its dots, and which curve,
// selector, decay and weight schedule its diffusion set gives it; the frame then runs the
// matrices or the error diffusion (forward, backward, or both) over the span. A diffusion pass
// runs in one of three ways that place the same dots: the vector pass over all inks at once
// (Lane_Pass) wherever it is built, the scalar specialised loops elsewhere, and the rules as
// written one plane at a time, which the tests hold the other two against.
#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>

#include "driver/core/halftone/HalftoneData.h"
#include "driver/core/halftone/Halftone_Module.h"
#include "driver/core/halftone/Lane_Pass.h"

namespace brisquel::core::halftone {

namespace {

constexpr int kDotValue = 4080;
constexpr int kTwoLevelDotValue = 4064;

struct Plane_Rule {
    int input = 0;   // input plane index
    int line1 = 0;   // output line of a (level-1) dot
    int line2 = -1;  // output line of a level-2 dot (two-level planes)
    int slot = 0;    // carried error and error row: C, M, Y, K, light c, light m
    int shift = 0;   // tone shift into the error
    bool times3 = false;
    bool twoLevel = false;
    bool halfDecay = false;  // tone 0: e / 2 instead of e x 31 / 32
    const int32_t* curve = kCurve8;
    const uint8_t* selector = kPlainSelector.data();
    const uint8_t* schedule = kScheduleA.data();
};

struct Kernel_Plan {
    int planeCount = 0;
    Plane_Rule planes[6];
    bool handled = true;                       // the diffusion set is one this member knows
    bool jointCM = false;                      // planes 0 and 1 are decided together when both tones are low
    int darkOf[6] = {-1, -1, -1, -1, -1, -1};  // for a light plane, its dark partner
    bool lightOffUnderHighDark = false;        // six-ink two-level: dark >= 128 blanks light
};

enum class Role { Colour, Black, Light };

// One ink's error row inside the interleaved rows of the module.
struct Error_Lane {
    int16_t* base = nullptr;
    int16_t& operator[](int i) const { return base[i * Halftone_Module::kErrorLanes]; }
};

Error_Lane Lane_Of(Halftone_Module& m, int slot) {
    return {m.Errors.data() + slot};
}

inline int16_t Wrap(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

inline int16_t Decay(int16_t e, bool half) {
    return half ? Wrap(e / 2) : Wrap(e * 31 / 32);
}

Plane_Rule Quality_Rule(Role role, int set, const Halftone_Module& m) {
    Plane_Rule r;
    r.shift = role == Role::Colour ? m.Color_Shift : m.Black_Shift;
    r.halfDecay = !(set == 2 || set == 3);
    if (set == 2 || set == 3) {
        r.curve = kCurve8;
        r.selector = kSelector12.data();
        r.schedule = kScheduleA.data();
    } else if (set == 5) {
        const bool colour = role == Role::Colour;
        r.curve = colour ? kCurve4 : kCurve2;
        r.selector = colour ? kSelector7.data() : kSelector3.data();
        r.schedule = colour ? kScheduleD.data() : kScheduleB.data();
    } else if (set == 7) {
        r.curve = kCurve1;
        r.schedule = kScheduleE.data();
    } else if (set == 8) {
        const bool colour = role == Role::Colour;
        r.curve = colour ? kCurve1 : kCurve0;
        r.schedule = colour ? kScheduleE.data() : kScheduleC.data();
    } else if (set == 11) {
        if (role == Role::Colour) {
            r.times3 = true;
            r.curve = kCurve9;
            r.schedule = kScheduleF.data();
        } else {
            r.curve = kCurve11;
            r.schedule = kScheduleH.data();
        }
    } else if (set == 10) {
        const bool colour = role == Role::Colour;
        r.curve = colour ? kCurve10 : kCurve11;
        r.schedule = colour ? kScheduleJ.data() : kScheduleH.data();
    }
    return r;
}

Plane_Rule Two_Level_Rule(const Halftone_Module& m) {
    Plane_Rule r;
    r.twoLevel = true;
    r.shift = m.Color_Shift;
    r.curve = kCurve13;
    r.selector = kSelector14.data();
    r.schedule = kScheduleG.data();
    return r;
}

void Place(Plane_Rule& r, int input, int slot, int line1, int line2 = -1) {
    r.input = input;
    r.slot = slot;
    r.line1 = line1;
    r.line2 = line2;
}

Kernel_Plan Build_Plan(Kernel_Kind kind, const Halftone_Module& m) {
    Kernel_Plan plan;
    const int set = m.Diffusion_Set;
    auto handles = [&](std::initializer_list<int> sets) {
        plan.handled = std::find(sets.begin(), sets.end(), set) != sets.end();
    };
    auto colour = [&](int input, int line1, int line2 = -1) {
        Plane_Rule r = Quality_Rule(Role::Colour, set, m);
        Place(r, input, input, line1, line2);
        plan.planes[plan.planeCount++] = r;
    };
    auto twoLevelColour = [&](int input) {
        Plane_Rule r = Two_Level_Rule(m);
        Place(r, input, input, 2 * input, 2 * input + 1);
        plan.planes[plan.planeCount++] = r;
    };
    auto black = [&](Role role, int input, int line) {
        // In set 7 every plane follows the colour rules of set 8.
        Plane_Rule r = Quality_Rule(set == 7 ? Role::Colour : role, set, m);
        if (set == 7) r.shift = m.Black_Shift;
        Place(r, input, input, line);
        plan.planes[plan.planeCount++] = r;
    };
    switch (kind) {
        case Kernel_Kind::K_Row:
            handles({2, 3, 5, 8});
            black(Role::Black, 0, 0);
            plan.planes[0].slot = 3;
            break;
        case Kernel_Kind::CMY_Row:
        case Kernel_Kind::CMYK_Row:
            if (kind == Kernel_Kind::CMY_Row)
                handles({3, 5, 8, 11});
            else
                handles({3, 5, 7, 8, 11});
            colour(0, 0);
            colour(1, 1);
            colour(2, 2);
            if (kind == Kernel_Kind::CMYK_Row) black(Role::Black, 3, 3);
            plan.jointCM = true;
            break;
        case Kernel_Kind::CMY_Row_Single_Level:
        case Kernel_Kind::CMYK_Row_Single_Level:
            handles({3});
            colour(0, 0);
            colour(1, 2);
            colour(2, 4);
            if (kind == Kernel_Kind::CMYK_Row_Single_Level) black(Role::Black, 3, 6);
            break;
        case Kernel_Kind::CMY_Row_Two_Level:
        case Kernel_Kind::CMYK_Row_Two_Level:
            handles({2});
            twoLevelColour(0);
            twoLevelColour(1);
            twoLevelColour(2);
            if (kind == Kernel_Kind::CMYK_Row_Two_Level) black(Role::Black, 3, 6);
            break;
        case Kernel_Kind::CMYKcm_Row:
            handles({3, 5, 8, 10});
            colour(0, 0);
            colour(1, 1);
            colour(2, 2);
            black(Role::Black, 3, 5);
            black(Role::Light, 4, 3);
            black(Role::Light, 5, 4);
            plan.darkOf[4] = 0;
            plan.darkOf[5] = 1;
            break;
        case Kernel_Kind::CMYKcm_Row_Two_Level:
            handles({2});
            twoLevelColour(0);
            twoLevelColour(1);
            twoLevelColour(2);
            black(Role::Black, 3, 8);
            black(Role::Light, 4, 6);
            black(Role::Light, 5, 7);
            plan.darkOf[4] = 0;
            plan.darkOf[5] = 1;
            plan.lightOffUnderHighDark = true;
            break;
        case Kernel_Kind::None:
            break;
    }
    return plan;
}

// Speed diffusion: threshold 0, no noise, W11, decay x 31/32, tones shifted (never x 3).
Kernel_Plan Speed_Plan(Kernel_Plan plan) {
    for (int k = 0; k < plan.planeCount; ++k) {
        Plane_Rule& r = plan.planes[k];
        r.times3 = false;
        r.halfDecay = false;
        r.schedule = kScheduleSpeed.data();
    }
    plan.jointCM = false;
    plan.handled = true;
    return plan;
}

class Row_Frame {
public:
    Row_Frame(Halftone_Module& m, const Kernel_Plan& plan, bool quality, const uint8_t* planes,
              uint8_t* output)
        : m_(m),
          plan_(plan),
          quality_(quality),
          planes_(planes),
          output_(output),
          lineBytes_(m.Line_Bytes()) {}

    // The rules as written, one plane at a time: the reference for the fast pass.
    void Pass(int first, int count, bool forward);
    // The same dots and errors, faster: per-input-pixel set-up shared by the expanded output
    // pixels, the plane count and rule switches fixed at compile time, and a skip over
    // output pixels where every tone and every error is zero (nothing can change there).
    void Fast_Pass(int first, int count, bool forward);
    void Fold(int first, int count, bool forward);
    void Matrix(int row, int first, int count);

private:
    void Set_Bit(int line, int pixel) { output_[line * lineBytes_ + (pixel >> 3)] |= 0x80 >> (pixel & 7); }
    int Threshold(const Plane_Rule& r, int index) const {
        if (!quality_) return 0;
        return r.curve[index] + kNoise[r.selector[index] * 1024 + m_.Noise_Position];
    }

    Halftone_Module& m_;
    const Kernel_Plan& plan_;
    bool quality_;
    const uint8_t* planes_;
    uint8_t* output_;
    int lineBytes_;
};

void Row_Frame::Pass(int first, int count, bool forward) {
    const int n = plan_.planeCount;
    const int expansion = m_.Expansion;
    const int width = m_.Line_Width;
    const int firstOut = first * expansion;
    const int lastOut = (first + count) * expansion - 1;
    Error_Lane rows[6];
    for (int k = 0; k < n; ++k) rows[k] = Lane_Of(m_, plan_.planes[k].slot);

    int tones[6];
    int16_t e[6];
    bool dot[6];
    int weightIndex[6];
    for (int step = 0; step <= lastOut - firstOut; ++step) {
        const int p = forward ? firstOut + step : lastOut - step;
        const int x = p / expansion;
        for (int k = 0; k < n; ++k) tones[k] = planes_[plan_.planes[k].input * width + x];
        if (plan_.lightOffUnderHighDark) {
            for (int k = 0; k < n; ++k)
                if (plan_.darkOf[k] >= 0 && tones[plan_.darkOf[k]] >= 128) tones[k] = 0;
        }
        // Accumulate every plane first: the joint and dark-then-light decisions look at all.
        for (int k = 0; k < n; ++k) {
            const Plane_Rule& r = plan_.planes[k];
            const int t = tones[k];
            const int scaled = r.twoLevel ? (t & 127) << r.shift : (r.times3 ? t * 3 : t << r.shift);
            e[k] = Wrap(m_.Carried_Error[r.slot] + scaled + rows[k][p + 1]);
            dot[k] = false;
            weightIndex[k] = t;
        }
        bool decided[6] = {false, false, false, false, false, false};
        if (quality_ && plan_.jointCM && tones[0] < 48 && tones[1] < 48) {
            const int sum = tones[0] + tones[1];
            const Plane_Rule& r = plan_.planes[0];
            if (Wrap(e[0] + e[1]) > Threshold(r, sum)) {
                if (e[0] > e[1] && tones[0] != 0) {
                    Set_Bit(r.line1, p);
                    e[0] = Wrap(e[0] - kDotValue);
                } else if (tones[1] != 0) {
                    Set_Bit(plan_.planes[1].line1, p);
                    e[1] = Wrap(e[1] - kDotValue);
                }
            }
            decided[0] = decided[1] = true;
            weightIndex[0] = weightIndex[1] = sum;
        }
        for (int k = 0; k < n; ++k) {
            if (decided[k]) continue;
            const Plane_Rule& r = plan_.planes[k];
            const int t = tones[k];
            if (t == 0) continue;
            if (plan_.darkOf[k] >= 0 && dot[plan_.darkOf[k]]) continue;  // dark ink took the pixel
            const int T = Threshold(r, t);
            if (r.twoLevel) {
                if (t >= 128) {
                    dot[k] = true;
                    if (e[k] > T) {
                        Set_Bit(r.line2, p);
                        e[k] = Wrap(e[k] - kTwoLevelDotValue);
                    } else {
                        Set_Bit(r.line1, p);
                    }
                } else if (e[k] > T) {
                    dot[k] = true;
                    Set_Bit(r.line1, p);
                    e[k] = Wrap(e[k] - kTwoLevelDotValue);
                }
            } else if (e[k] > T) {
                dot[k] = true;
                Set_Bit(r.line1, p);
                e[k] = Wrap(e[k] - kDotValue);
            }
        }
        const int behind = forward ? p : p + 2;
        for (int k = 0; k < n; ++k) {
            const Plane_Rule& r = plan_.planes[k];
            // Cyan and magenta of the joint kernels decay only what they carry ahead.
            const bool decayAfter = quality_ && plan_.jointCM && k < 2;
            if (tones[k] == 0 && !decayAfter) e[k] = Decay(e[k], r.halfDecay);
            const Weight_Set& w = kWeightSets[r.schedule[weightIndex[k]]];
            const int q = e[k] >> 2, h = e[k] >> 3, s = e[k] >> 4;
            const int16_t B = Wrap(w.bq * q + w.bh * h + w.bs * s);
            const int16_t D = Wrap(w.dq * q + w.dh * h + w.ds * s);
            rows[k][p + 1] = D;
            rows[k][behind] = Wrap(rows[k][behind] + B);
            int16_t carried = Wrap(e[k] - D - B);
            if (tones[k] == 0 && decayAfter) carried = Decay(carried, r.halfDecay);
            m_.Carried_Error[r.slot] = carried;
        }
        m_.Noise_Position = (m_.Noise_Position + 1) & 1023;
    }
}

template <int N, bool Joint, bool DarkLight, bool TwoLevel, bool Quality>
void Fast_Pass_Impl(Halftone_Module& m, const Kernel_Plan& plan, const uint8_t* planes, uint8_t* output,
                    int lineBytes, int first, int count, bool forward) {
    const int expansion = m.Expansion;
    const int width = m.Line_Width;
    const int firstX = first, lastX = first + count - 1;
    Error_Lane rows[N];
    int16_t carried[N];
    const uint8_t* input[N];
    int slot[N];
    for (int k = 0; k < N; ++k) {
        slot[k] = plan.planes[k].slot;
        rows[k] = Lane_Of(m, slot[k]);
        carried[k] = m.Carried_Error[slot[k]];
        input[k] = planes + plan.planes[k].input * width;
    }
    uint32_t pos = m.Noise_Position;
    const int step = forward ? 1 : -1;
    const int behindOffset = forward ? 0 : 2;
    for (int x = forward ? firstX : lastX; forward ? x <= lastX : x >= firstX; x += step) {
        int tones[N];
        bool anyTone = false;
        for (int k = 0; k < N; ++k) {
            tones[k] = input[k][x];
            anyTone |= tones[k] != 0;
        }
        const int pFirst = forward ? x * expansion : x * expansion + expansion - 1;
        int repStart = 0;
        if (!anyTone) {
            // Tone 0 everywhere: where every error is zero too, the step changes nothing.
            for (int p = pFirst; repStart < expansion; ++repStart, p += step) {
                bool zero = true;
                for (int k = 0; k < N; ++k) zero &= (carried[k] | rows[k][p + 1]) == 0;
                if (!zero) break;
                pos = (pos + 1) & 1023;
            }
            if (repStart == expansion) continue;
        }
        if constexpr (DarkLight) {
            if (plan.lightOffUnderHighDark)
                for (int k = 0; k < N; ++k)
                    if (plan.darkOf[k] >= 0 && tones[plan.darkOf[k]] >= 128) tones[k] = 0;
        }
        // Per input pixel: what every output pixel of it needs.
        int scaled[N], base[N];
        const int32_t* noise[N];
        const Weight_Set* weights[N];
        bool jointNow = false;
        for (int k = 0; k < N; ++k) {
            const Plane_Rule& r = plan.planes[k];
            const int t = tones[k];
            if (TwoLevel && r.twoLevel)
                scaled[k] = (t & 127) << r.shift;
            else
                scaled[k] = r.times3 ? t * 3 : t << r.shift;
            base[k] = Quality ? r.curve[t] : 0;
            noise[k] = kNoise + r.selector[t] * 1024;
            weights[k] = &kWeightSets[r.schedule[t]];
        }
        int jointBase = 0;
        const int32_t* jointNoise = kNoise;
        if constexpr (Joint) {
            if (tones[0] < 48 && tones[1] < 48) {
                jointNow = true;
                const int sum = tones[0] + tones[1];
                const Plane_Rule& r = plan.planes[0];
                jointBase = r.curve[sum];
                jointNoise = kNoise + r.selector[sum] * 1024;
                weights[0] = &kWeightSets[plan.planes[0].schedule[sum]];
                weights[1] = &kWeightSets[plan.planes[1].schedule[sum]];
            }
        }
        int p = pFirst + repStart * step;
        for (int rep = repStart; rep < expansion; ++rep, p += step) {
            int16_t e[N];
            bool dot[N];
            for (int k = 0; k < N; ++k) {
                e[k] = Wrap(carried[k] + scaled[k] + rows[k][p + 1]);
                dot[k] = false;
            }
            auto setBit = [&](int line) { output[line * lineBytes + (p >> 3)] |= 0x80 >> (p & 7); };
            int kStart = 0;
            if constexpr (Joint) {
                if (jointNow) {
                    if (Wrap(e[0] + e[1]) > jointBase + jointNoise[pos]) {
                        if (e[0] > e[1] && tones[0] != 0) {
                            setBit(plan.planes[0].line1);
                            e[0] = Wrap(e[0] - kDotValue);
                        } else if (tones[1] != 0) {
                            setBit(plan.planes[1].line1);
                            e[1] = Wrap(e[1] - kDotValue);
                        }
                    }
                    kStart = 2;
                }
            }
            for (int k = kStart; k < N; ++k) {
                const int t = tones[k];
                if (t == 0) continue;
                if constexpr (DarkLight) {
                    if (plan.darkOf[k] >= 0 && dot[plan.darkOf[k]]) continue;
                }
                const Plane_Rule& r = plan.planes[k];
                const int T = Quality ? base[k] + noise[k][pos] : 0;
                // Dot decisions without branches: they are as unpredictable as the picture.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (p & 7));
                const int byte = p >> 3;
                const bool above = e[k] > T;
                if (TwoLevel && r.twoLevel) {
                    if (t >= 128) {
                        dot[k] = true;
                        output[(above ? r.line2 : r.line1) * lineBytes + byte] |= bit;
                    } else {
                        dot[k] = above;
                        output[r.line1 * lineBytes + byte] |= above ? bit : 0;
                    }
                    e[k] = Wrap(e[k] - (above ? kTwoLevelDotValue : 0));
                } else {
                    dot[k] = above;
                    output[r.line1 * lineBytes + byte] |= above ? bit : 0;
                    e[k] = Wrap(e[k] - (above ? kDotValue : 0));
                }
            }
            const int behind = p + behindOffset;
            for (int k = 0; k < N; ++k) {
                const bool decayAfter = Joint && Quality && k < 2;
                if (tones[k] == 0 && !decayAfter) e[k] = Decay(e[k], plan.planes[k].halfDecay);
                const Weight_Set& w = *weights[k];
                const int q = e[k] >> 2, h = e[k] >> 3, s = e[k] >> 4;
                const int16_t B = Wrap(w.bq * q + w.bh * h + w.bs * s);
                const int16_t D = Wrap(w.dq * q + w.dh * h + w.ds * s);
                rows[k][p + 1] = D;
                rows[k][behind] = Wrap(rows[k][behind] + B);
                int16_t c = Wrap(e[k] - D - B);
                if (decayAfter && tones[k] == 0) c = Decay(c, plan.planes[k].halfDecay);
                carried[k] = c;
            }
            pos = (pos + 1) & 1023;
        }
    }
    for (int k = 0; k < N; ++k) m.Carried_Error[slot[k]] = carried[k];
    m.Noise_Position = pos;
}

template <int N, bool Joint, bool DarkLight>
void Fast_Pass_For(bool twoLevel, bool quality, Halftone_Module& m, const Kernel_Plan& plan,
                   const uint8_t* planes, uint8_t* output, int lineBytes, int first, int count,
                   bool forward) {
    if (twoLevel) {
        if (quality)
            Fast_Pass_Impl<N, Joint, DarkLight, true, true>(m, plan, planes, output, lineBytes, first, count,
                                                            forward);
        else
            Fast_Pass_Impl<N, Joint, DarkLight, true, false>(m, plan, planes, output, lineBytes, first, count,
                                                             forward);
    } else {
        if (quality)
            Fast_Pass_Impl<N, Joint, DarkLight, false, true>(m, plan, planes, output, lineBytes, first, count,
                                                             forward);
        else
            Fast_Pass_Impl<N, Joint, DarkLight, false, false>(m, plan, planes, output, lineBytes, first,
                                                              count, forward);
    }
}

void Row_Frame::Fast_Pass(int first, int count, bool forward) {
    // Planes meet only in the joint cyan-magenta decision and in a dark-light pair; every
    // other plane runs alone. Each group scans the span with its own loop from the same
    // noise position (all planes of an output pixel read the same position), so a plane
    // that is blank and error-free is skipped on its own.
    const Kernel_Plan& p = plan_;
    const bool joint = p.jointCM && quality_;
    bool grouped[6] = {false, false, false, false, false, false};
    const uint32_t start = m_.Noise_Position;
    auto run = [&](std::initializer_list<int> members, bool jointGroup) {
        Kernel_Plan sub;
        sub.handled = p.handled;
        sub.jointCM = jointGroup;
        sub.lightOffUnderHighDark = p.lightOffUnderHighDark;
        bool twoLevel = false, darkLight = false;
        for (int k : members) {
            const int at = sub.planeCount++;
            sub.planes[at] = p.planes[k];
            twoLevel |= p.planes[k].twoLevel;
            grouped[k] = true;
            if (p.darkOf[k] >= 0) {
                sub.darkOf[at] = 0;  // a pair is {dark, light}
                darkLight = true;
            }
        }
        m_.Noise_Position = start;
        if (sub.planeCount == 1)
            Fast_Pass_For<1, false, false>(twoLevel, quality_, m_, sub, planes_, output_, lineBytes_, first,
                                           count, forward);
        else if (jointGroup)
            Fast_Pass_For<2, true, false>(twoLevel, quality_, m_, sub, planes_, output_, lineBytes_, first,
                                          count, forward);
        else if (darkLight)
            Fast_Pass_For<2, false, true>(twoLevel, quality_, m_, sub, planes_, output_, lineBytes_, first,
                                          count, forward);
        else
            Fast_Pass_For<2, false, false>(twoLevel, quality_, m_, sub, planes_, output_, lineBytes_, first,
                                           count, forward);
    };
    if (joint) run({0, 1}, true);
    for (int k = 0; k < p.planeCount; ++k)
        if (p.darkOf[k] >= 0) run({p.darkOf[k], k}, false);
    for (int k = 0; k < p.planeCount; ++k)
        if (!grouped[k]) run({k}, false);
    // Every group advanced the noise by the same number of output pixels.
}

void Row_Frame::Fold(int first, int count, bool forward) {
    const int expansion = m_.Expansion;
    const int firstOut = first * expansion;
    const int lastOut = (first + count) * expansion - 1;
    for (int k = 0; k < plan_.planeCount; ++k) {
        const Error_Lane row = Lane_Of(m_, plan_.planes[k].slot);
        const int guard = forward ? firstOut : lastOut + 2;
        const int into = forward ? firstOut + 1 : lastOut + 1;
        row[into] = Wrap(row[into] + row[guard]);
        row[guard] = 0;
    }
}

void Row_Frame::Matrix(int row, int first, int count) {
    const uint8_t* matrix = m_.Matrix + (m_.Algorithm == kClusterMatrix ? 256 : 0) + (row & 15) * 16;
    for (int x = first; x < first + count; ++x) {
        const int cell = matrix[x & 15];
        for (int k = 0; k < plan_.planeCount; ++k) {
            const Plane_Rule& r = plan_.planes[k];
            const int t = planes_[r.input * m_.Line_Width + x];
            if (!r.twoLevel) {
                if (t > cell) Set_Bit(r.line1, x);
            } else if (t < 128) {
                if (2 * t > cell) Set_Bit(r.line1, x);
            } else {
                Set_Bit(2 * t - 256 > cell ? r.line2 : r.line1, x);
            }
        }
    }
}

// The vector pass takes plans whose planes decide alone, as dark-light pairs four slots apart
// or as the joint cyan and magenta of slots 0 and 1; the two-level planes stay with the scalar
// loops.
bool Fits_Lanes(const Kernel_Plan& plan, bool quality) {
    if (!Lane_Pass_Available() || !plan.handled) return false;
    if (plan.jointCM && quality &&
        (plan.planeCount < 2 || plan.planes[0].slot != 0 || plan.planes[1].slot != 1))
        return false;
    bool taken[6] = {false, false, false, false, false, false};
    for (int k = 0; k < plan.planeCount; ++k) {
        const Plane_Rule& r = plan.planes[k];
        if (r.slot < 0 || r.slot >= 6 || taken[r.slot]) return false;
        if (r.twoLevel && plan.jointCM && quality) return false;  // no kernel has both
        if (r.halfDecay != plan.planes[0].halfDecay) return false;
        taken[r.slot] = true;
        const int dark = plan.darkOf[k];
        if (dark >= 0 && plan.jointCM && quality) return false;  // no kernel has both
        if (dark >= 0 && (r.slot < 4 || plan.planes[dark].slot != r.slot - 4)) return false;
        if (dark < 0 && r.slot >= 4) return false;  // a light lane always has its dark lane
    }
    return true;
}

// The code bits hold the q and h shares once at most and the s share twice at most.
constexpr bool Weights_Fit_Codes() {
    for (const Weight_Set& w : kWeightSets)
        if (w.bq > 1 || w.bh > 1 || w.dq > 1 || w.dh > 1 || w.bs > 2 || w.ds > 2) return false;
    return true;
}
static_assert(Weights_Fit_Codes());

// The vector pass gives each neighbour at most two shares.
constexpr bool At_Most_Two_Shares() {
    for (const Weight_Set& w : kWeightSets)
        if (w.bq + w.bh + w.bs > 2 || w.dq + w.dh + w.ds > 2) return false;
    return true;
}
static_assert(At_Most_Two_Shares());

// The vector pass's fixed-shift blank steps take weight set 4 as two sixteenths behind and one
// below, and set 1 as one sixteenth below.
constexpr bool Same_Weights(const Weight_Set& a, const Weight_Set& b) {
    return a.bq == b.bq && a.bh == b.bh && a.bs == b.bs && a.dq == b.dq && a.dh == b.dh && a.ds == b.ds;
}
static_assert(Same_Weights(kWeightSets[4], Weight_Set{0, 0, 2, 0, 0, 1}) &&
              Same_Weights(kWeightSets[1], Weight_Set{0, 0, 0, 0, 0, 1}));

int Weight_Code(const Weight_Set& w) {
    return (w.bq ? kLaneBq : 0) | (w.bh ? kLaneBh : 0) | (w.bs == 1 ? kLaneBs1 : 0) |
           (w.bs == 2 ? kLaneBs2 : 0) | (w.dq ? kLaneDq : 0) | (w.dh ? kLaneDh : 0) |
           (w.ds == 1 ? kLaneDs1 : 0) | (w.ds == 2 ? kLaneDs2 : 0);
}

// The two multipliers of one neighbour's shares from the code bits of its quarter, eighth, one
// and two sixteenths: e >> k is the high half of e x 2^(16 - k).
void Share_Multipliers(int code, int q, int h, int s1, int s2, int16_t* first, int16_t* second) {
    const bool mq = code & q, mh = code & h, ms1 = code & s1, ms2 = code & s2;
    *first = static_cast<int16_t>(mq ? 1 << 14 : mh ? 1 << 13 : ms1 || ms2 ? 1 << 12 : 0);
    *second = static_cast<int16_t>((ms2 ? 1 << 12 : 0) | (mq && mh ? 1 << 13 : 0) |
                                   (ms1 && (mq || mh) ? 1 << 12 : 0));
}

// Writes an entry's code and the multipliers of its shares.
void Set_Code(int16_t* entry, int code) {
    entry[kLaneCode] = static_cast<int16_t>(code);
    Share_Multipliers(code, kLaneBq, kLaneBh, kLaneBs1, kLaneBs2, entry + kLaneBehind1, entry + kLaneBehind2);
    Share_Multipliers(code, kLaneDq, kLaneDh, kLaneDs1, kLaneDs2, entry + kLaneBelow1, entry + kLaneBelow2);
}

int Decay_Code(const Plane_Rule& r, bool after) {
    if (after) return r.halfDecay ? kLaneAfterHalf : kLaneAfterFull;
    return r.halfDecay ? kLaneDecayHalf : kLaneDecayFull;
}

// Per-tone table entries of one plane: everything the vector pass takes from the rules.
// `decayAfter`: the plane is cyan or magenta of a joint plan, which decay what they carry.
void Fill_Lane_Table(const Plane_Rule& r, bool quality, bool decayAfter, int16_t* table) {
    for (int t = 0; t < 256; ++t) {
        int16_t* entry = table + t * kLaneFields;
        entry[kLaneScaled] = Wrap(r.twoLevel ? (t & 127) << r.shift : r.times3 ? t * 3 : t << r.shift);
        entry[kLaneBase] = t == 0 ? 32767 : quality ? static_cast<int16_t>(r.curve[t]) : 0;
        entry[kLaneNoise] = static_cast<int16_t>(t != 0 && quality ? 1 << r.selector[t] : 0);
        int code = Weight_Code(kWeightSets[r.schedule[t]]);
        if (t == 0) code |= Decay_Code(r, decayAfter);
        if (r.twoLevel) code |= kLaneTwoLevel | (t >= 128 ? kLaneHigh : 0);
        Set_Code(entry, code);
    }
}

// Entries of the joint decision of lane `lane` (0 or 1) by tone sum and whether the lane's
// own tone is 0: cyan's curve and noise at the sum, the lane's weights at the sum.
void Fill_Joint_Table(const Kernel_Plan& plan, int lane, int16_t* table) {
    const Plane_Rule& cyan = plan.planes[0];
    const Plane_Rule& own = plan.planes[lane];
    for (int sum = 0; sum < kJointSums; ++sum)
        for (int zero = 0; zero < 2; ++zero) {
            int16_t* entry = table + (sum * 2 + zero) * kLaneFields;
            entry[kLaneScaled] = 0;
            entry[kLaneBase] = static_cast<int16_t>(cyan.curve[sum]);
            entry[kLaneNoise] = static_cast<int16_t>(1 << cyan.selector[sum]);
            int code = Weight_Code(kWeightSets[own.schedule[sum]]);
            code |= zero ? Decay_Code(own, true) : kLaneNonZero;
            Set_Code(entry, code);
        }
}

void Fill_Idle_Table(int16_t* table) {
    for (int t = 0; t < 256; ++t) {
        int16_t* entry = table + t * kLaneFields;
        entry[kLaneScaled] = 0;
        entry[kLaneBase] = 32767;
        entry[kLaneNoise] = 0;
        Set_Code(entry, 0);
    }
}

}  // namespace

void Halftone_Module::Run_Kernel(Kernel_Kind kind, const uint8_t* planes, uint8_t* output, int row, int first,
                                 int count) {
    std::memset(output, 0, static_cast<size_t>(Kernel_Line_Count(kind)) * Line_Bytes());
    if (kind == Kernel_Kind::CMYKcm_Row) {
        // Whole pixel pairs; a pixel past the line is left out.
        const int end = first + count;
        first &= ~1;
        count = end - first + ((end - first) & 1);
    }
    first = std::clamp(first, 0, static_cast<int>(Line_Width));
    count = std::clamp(count, 0, Line_Width - first);
    if (count == 0) return;

    const Kernel_Plan base = Build_Plan(kind, *this);
    if (Algorithm == kBayerMatrix || Algorithm == kClusterMatrix) {
        Row_Frame(*this, base, false, planes, output).Matrix(row, first, count);
        return;
    }
    if (Algorithm != kQualityDiffusion && Algorithm != kSpeedDiffusion) return;
    // Six inks run the Quality rules for Speed as well.
    const bool quality = Algorithm == kQualityDiffusion || Inkset == kInksetCmykcm;
    const Kernel_Plan plan = quality ? base : Speed_Plan(base);
    Row_Frame frame(*this, plan, quality, planes, output);
    Lane_Rules lanes;
    // The tables were allocated by Setup(); they are filled here for the rules in force.
    const bool vector = !Use_Reference_Kernels && !Use_Scalar_Kernels &&
                        laneTables_.size() == static_cast<size_t>(kAllLaneTableValues) &&
                        laneTones_.size() == static_cast<size_t>(Line_Width) &&
                        laneSetups_.size() == static_cast<size_t>(Line_Width) &&
                        laneSetupKeys_.size() == static_cast<size_t>(Line_Width) && Fits_Lanes(plan, quality);
    if (vector) {
        constexpr int kTable = kLaneTableValues;
        constexpr int kJointTable = kJointTableValues;
        const uint64_t key = static_cast<uint64_t>(kind) | uint64_t{quality} << 8 |
                             uint64_t{static_cast<uint16_t>(Diffusion_Set)} << 16 |
                             uint64_t{static_cast<uint16_t>(Color_Shift)} << 32 |
                             uint64_t{static_cast<uint16_t>(Black_Shift)} << 48;
        const bool joint = plan.jointCM && quality;
        if (key != laneTablesKey_) {
            std::fill(laneTables_.begin(), laneTables_.end(), int16_t{0});
            for (int k = 0; k < plan.planeCount; ++k)
                Fill_Lane_Table(plan.planes[k], quality, joint && k < 2,
                                laneTables_.data() + plan.planes[k].slot * kTable);
            Fill_Idle_Table(laneTables_.data() + 6 * kTable);
            if (joint)
                for (int l = 0; l < 2; ++l)
                    Fill_Joint_Table(plan, l, laneTables_.data() + 7 * kTable + l * kJointTable);
            laneTablesKey_ = key;
            ++laneSetupGeneration_;
        }
        // A slot holds the set-up of one build: another build lays it out differently.
        if (laneSetupBuild_ != Vector_Pass) {
            laneSetupBuild_ = Vector_Pass;
            ++laneSetupGeneration_;
        }
        if (laneSetupGeneration_ == 0) {
            // Generation 0 is that of slots never filled: after a wrap, clear them all.
            std::fill(laneSetupKeys_.begin(), laneSetupKeys_.end(), Lane_Setup_Key{});
            laneSetupGeneration_ = 1;
        }
        // Slots pay where a pixel's tones come back: both passes of a double pass, and the
        // modes that widen a row, whose pages here have more output rows than input rows.
        const bool keep = Expansion > 1 || Double_Pass == 1;
        lanes.setups = keep ? laneSetups_.data() : nullptr;
        lanes.setupKeys = keep ? laneSetupKeys_.data() : nullptr;
        lanes.setupGeneration = laneSetupGeneration_;
        lanes.fullDecay = !plan.planes[0].halfDecay;
        lanes.build = Vector_Pass;
        lanes.lightOff = plan.lightOffUnderHighDark;
        // Blank pixels split by fixed shifts where every plane gives tone 0 the same weight
        // set, and it is one of those the pass knows (two sixteenths behind and one below, or
        // one sixteenth below).
        lanes.blankWeights = plan.planes[0].schedule[0];
        for (int k = 1; k < plan.planeCount; ++k)
            if (plan.planes[k].schedule[0] != lanes.blankWeights) lanes.blankWeights = 0;
        if (lanes.blankWeights != 1 && lanes.blankWeights != 4) lanes.blankWeights = 0;
        if (joint)
            for (int l = 0; l < 2; ++l) lanes.joint[l] = laneTables_.data() + 7 * kTable + l * kJointTable;
        for (int l = 0; l < kErrorLanes; ++l) {
            lanes.input[l] = planes;
            lanes.table[l] = laneTables_.data() + 6 * kTable;
        }
        for (int k = 0; k < plan.planeCount; ++k) {
            const Plane_Rule& r = plan.planes[k];
            lanes.used[r.slot] = true;
            lanes.input[r.slot] = planes + r.input * Line_Width;
            lanes.line[r.slot] = r.line1;
            if (r.twoLevel) lanes.line2[r.slot] = r.line2;
            lanes.twoLevel |= r.twoLevel;
            lanes.table[r.slot] = laneTables_.data() + r.slot * kTable;
            lanes.darkLight |= plan.darkOf[k] >= 0;
        }
    }
    const bool forwardFirst = quality && Double_Pass == 1 ? true : (row & 1) != 0;
    const bool doublePass = quality && Double_Pass == 1;
    // The second pass of a double pass reads the tones the first gathered.
    bool tonesReady = false;
    auto pass = [&](bool forward) {
        if (!plan.handled) return;
        if (vector) {
            Lane_Pass(*this, lanes, output, Line_Bytes(), first, count, forward, errorsLow_, errorsHigh_,
                      laneTones_.data(), laneDots_.data(), tonesReady);
            tonesReady = true;
            return;
        }
        errorsLow_ = 0;
        errorsHigh_ = INT_MAX;
        if (Use_Reference_Kernels)
            frame.Pass(first, count, forward);
        else
            frame.Fast_Pass(first, count, forward);
    };
    // The fold moves a guard cell's error into the entry beside it.
    auto fold = [&](bool forward) {
        frame.Fold(first, count, forward);
        const int guard = forward ? first * Expansion : (first + count) * Expansion + 1;
        const int into = forward ? guard + 1 : guard - 1;
        if (guard >= errorsLow_ && guard < errorsHigh_) {
            errorsLow_ = std::min(errorsLow_, into);
            errorsHigh_ = std::max(errorsHigh_, into + 1);
        }
    };
    pass(forwardFirst);
    fold(forwardFirst);
    if (doublePass) {
        pass(false);
        fold(false);
    }
}

}  // namespace brisquel::core::halftone
