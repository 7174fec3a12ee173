/*
 * Chooses how a page is printed. SchemeFor hands the page to a builder picked by mode code, or
 * fills mode code 10 itself, and a builder sets up a default Mode_Scheme through Adv, Masks and
 * Dirs. What a builder leaves alone keeps its default, so masks stay 0 and blank skipping stays
 * off. SchemeFor then completes the edge schedule and adjusts scaled pages, so a builder's result
 * is not final. GeometryFor separately maps a mode code to resolutions.
 */
#include "driver/formatter/Mode_Scheme.h"

namespace brisquel::formatter {

namespace {
using D = DirectionPolicy;
// N is given only to heads the schedule leaves out, and the scaled-page step in SchemeFor passes
// over it.
constexpr D A = D::Alternate, F = D::Forward, B = D::Backward, N = D::None;

// The alt kind is non-zero only for raster types 12 and 14, where colour and black share the
// schedule.
void Masks(Mode_Scheme& s, uint8_t colour, uint8_t second, uint8_t photo, uint8_t black, uint8_t alt) {
    s.maskColour[0] = s.maskColour[1] = s.maskColour[2] = colour;
    s.maskSecondBit = second;
    s.maskPhoto = photo;
    s.maskBlack = black;
    s.maskBlackAlt = alt;
}
void Dirs(Mode_Scheme& s, D c, D k, D p) {
    s.dirColour = c;
    s.dirBlack = k;
    s.dirPhoto = p;
}
void Adv(Mode_Scheme& s, uint16_t a0, uint16_t a1, uint16_t e0, uint16_t e1) {
    s.advance[0] = a0;
    s.advance[1] = a1;
    s.edgeAdvance[0] = e0;
    s.edgeAdvance[1] = e1;
}

Mode_Scheme Mode0(unsigned raster) {
    Mode_Scheme s;
    s.skipBlank = true;
    switch (raster) {
        case 11:
            s.schedule = {kColourHead};
            Adv(s, 64, 64, 32, 32);
            Dirs(s, A, N, N);
            break;
        case 12:
            s.schedule = {kColourHead, kBlackHead};
            Adv(s, 64, 64, 64, 64);
            Dirs(s, A, A, N);
            break;
        case 15:
            s.schedule = {kColourHead, kPhotoHead};
            Adv(s, 64, 64, 32, 32);
            Dirs(s, A, N, A);
            break;
        default:
            s.schedule = {kBlackHead};
            Adv(s, 208, 208, 32, 32);
            Dirs(s, N, A, N);
            break;
    }
    return s;
}

// Media classes 1 to 3 use the second half; other pages return early. Smaller advances go with
// higher mask kinds: raster type 11 steps 64 with kind 0, 32 with kind 1 and, on media class 2, 16
// with kind 3.
Mode_Scheme Mode1(const Mode_Page& p) {
    Mode_Scheme s;
    const bool photo = p.documentClass == 2;
    const bool media = p.mediaClass >= 1 && p.mediaClass <= 3;
    const bool m2 = p.mediaClass == 2;
    const unsigned r = p.rasterType;
    if (!media) {
        if (r == 11 || r == 13) {
            s.schedule = {kColourHead};
            Adv(s, photo ? 32 : 64, photo ? 32 : 64, photo ? 16 : 32, photo ? 16 : 32);
            Masks(s, photo ? 1 : 0, 0, 0, 0, 0);
            Dirs(s, B, N, N);
            s.skipBlank = !photo;
        } else if (r == 12 || r == 14) {
            s.schedule = {kColourHead, kBlackHead};
            Adv(s, photo ? 32 : 64, photo ? 32 : 64, photo ? 32 : 64, photo ? 32 : 64);
            Masks(s, photo ? 1 : 0, 0, 0, 2, photo ? 1 : 0);
            Dirs(s, B, photo ? F : A, N);
            s.skipBlank = !photo;
        } else if (r == 15) {
            s.schedule = {kColourHead, kPhotoHead};
            Adv(s, photo ? 32 : 64, photo ? 32 : 64, photo ? 16 : 32, photo ? 16 : 32);
            Masks(s, photo ? 1 : 0, 0, photo ? 1 : 0, 0, 0);
            Dirs(s, B, N, F);
            s.skipBlank = !photo;
        } else if (r == 20) {
            s.schedule = {kColourHead, kPhotoHead};
            Adv(s, 32, 32, 16, 16);
            Masks(s, 1, 0, 1, 0, 0);
            Dirs(s, B, N, F);
        } else {
            s.schedule = {kBlackHead};
            uint16_t a = p.scaled ? 192 : 208;
            uint16_t e = 32;
            uint8_t mask = 0;
            if (photo) {
                // On unscaled pages printer model 2 keeps the step of 208 and mask kind 0, while
                // the others drop to 68 with kind 2.
                a = p.scaled ? 64 : (p.printerModel == 2 ? 208 : 68);
                e = 10;
                mask = p.printerModel == 2 ? 0 : 2;
            }
            Adv(s, a, a, e, e);
            Masks(s, 0, 0, 0, mask, 0);
            Dirs(s, N, A, N);
            s.skipBlank = !photo || p.printerModel == 2;
        }
        return s;
    }
    if (r == 11) {
        s.schedule = {kColourHead};
        Adv(s, m2 ? 16 : 32, m2 ? 16 : 32, m2 ? 8 : 16, m2 ? 8 : 16);
        Masks(s, m2 ? 3 : 1, 0, 0, 0, 0);
        Dirs(s, m2 ? A : B, N, N);
    } else if (r == 12 || r == 14) {
        s.schedule = {kColourHead, kBlackHead};
        Adv(s, 32, 32, 32, 32);
        Masks(s, 1, 0, 0, 2, 1);
        Dirs(s, A, F, N);
    } else if (r == 13) {
        s.schedule = {kColourHead};
        Adv(s, m2 ? 16 : 32, m2 ? 16 : 32, m2 ? 8 : 16, m2 ? 8 : 16);
        Masks(s, m2 ? 3 : 1, m2 ? 1 : 0, 0, 0, 0);
        Dirs(s, A, N, N);
    } else if (r == 15) {
        s.schedule = {kColourHead, kPhotoHead};
        Adv(s, 32, 32, 16, 16);
        Masks(s, 1, 0, 1, 0, 0);
        Dirs(s, B, N, F);
    } else if (r == 20) {
        s.schedule = {kColourHead, kPhotoHead};
        if (m2) {
            Adv(s, 32, 32, 16, 16);
            Masks(s, 1, 0, 1, 0, 0);
        } else {
            Adv(s, 20, 20, 10, 10);
            Masks(s, 2, 9, 2, 0, 0);
        }
        Dirs(s, B, N, F);
    } else {
        s.schedule = {kBlackHead};
        uint16_t a = m2 ? (p.scaled ? 48 : 52) : (p.scaled ? 64 : 68);
        Adv(s, a, a, m2 ? 8 : 10, m2 ? 8 : 10);
        Masks(s, 0, 0, 0, m2 ? 3 : 2, 0);
        Dirs(s, N, A, N);
    }
    return s;
}

// Mode codes 2, 4 and 9: two passes per advance cycle.
Mode_Scheme MultiPass(const Mode_Page& p) {
    Mode_Scheme s;
    s.passesPerCycle = 2;
    const bool m1 = p.printerModel == 1;
    uint16_t c0, c1, e0, e1, k0, k1, ke0, ke1;
    D colourDir, blackDir;
    // Each pair holds two odd steps with the same sum for every model: mode code 2 colour has 31 +
    // 33 or 29 + 35, both 64. Changing one step alone would change Band.
    if (p.modeCode == 2) {
        c0 = m1 ? 31 : 29, c1 = m1 ? 33 : 35, e0 = 15, e1 = 17;
        k0 = m1 ? 95 : 93, k1 = m1 ? 97 : 99, ke0 = 15, ke1 = 17;
        colourDir = A, blackDir = A;
    } else if (p.modeCode == 4) {
        c0 = m1 ? 15 : 13, c1 = m1 ? 17 : 19, e0 = 7, e1 = 9;
        k0 = m1 ? 47 : 45, k1 = m1 ? 49 : 51, ke0 = 7, ke1 = 9;
        colourDir = A, blackDir = F;
    } else {
        c0 = 7, c1 = 9, e0 = 3, e1 = 5;
        k0 = 23, k1 = 25, ke0 = 3, ke1 = 5;
        colourDir = B, blackDir = F;
    }
    switch (p.rasterType) {
        case 11:
            s.schedule = {kColourHead};
            Adv(s, c0, c1, e0, e1);
            Dirs(s, colourDir, N, N);
            break;
        case 12:
            // Black takes one slot in four here, but every second slot in the edge schedule.
            s.schedule = {kColourHead, kColourHead, kColourHead, kBlackHead};
            s.edgeSchedule = {kColourHead, kBlackHead, kColourHead, kBlackHead};
            // Shifting 2 between the steps keeps their sum: 29 and 35 become 31 and 33. Mode code
            // 9 would get 9 and 7, so the next line restores 7 and 9.
            Adv(s, c0, c1, c0 + 2, c1 - 2);
            if (p.modeCode == 9) Adv(s, c0, c1, c0, c1);
            Dirs(s, colourDir, F, N);
            break;
        case 15:
            s.schedule = {kColourHead, kPhotoHead};
            Adv(s, c0, c1, e0, e1);
            Dirs(s, B, N, F);
            break;
        default:
            s.schedule = {kBlackHead};
            Adv(s, k0, k1, ke0, ke1);
            Dirs(s, N, blackDir, N);
            break;
    }
    return s;
}

}  // namespace

uint16_t Mode_Scheme::Band() const {
    // One-pass schemes hold the same step twice, so the first alone is their band; a two-pass
    // cycle adds both, as 31 + 33 = 64.
    return static_cast<uint16_t>(passesPerCycle == 2 ? advance[0] + advance[1] : advance[0]);
}

Mode_Scheme SchemeFor(const Mode_Page& page) {
    Mode_Scheme s;
    switch (page.modeCode) {
        case 0:
            s = Mode0(page.rasterType);
            break;
        case 1:
            s = Mode1(page);
            break;
        case 10:
            s.schedule = {kColourHead};
            s.passesPerCycle = 2;
            Adv(s, 31, 33, 15, 17);
            Dirs(s, page.scaled ? F : A, F, F);
            s.skipBlank = true;
            break;
        default:
            s = MultiPass(page);
            break;
    }
    // Only raster type 12 in MultiPass sets its own edge schedule, so this must run after the
    // builder.
    if (s.edgeSchedule.empty()) s.edgeSchedule = s.schedule;
    // Colour keeps the direction its builder chose, and None has to survive so that an unscheduled
    // head gains no direction.
    if (page.scaled) {
        if (s.dirBlack != DirectionPolicy::None) s.dirBlack = DirectionPolicy::Forward;
        if (s.dirPhoto != DirectionPolicy::None) s.dirPhoto = DirectionPolicy::Forward;
    }
    return s;
}

// The rows are filled by position, so they must follow the field order of Mode_Geometry. Related
// values have to change together: phases times positionUnitsPerColumn is 8, rowResolution times
// feedPerRow is 1200, and subPositions has phases times rowsPerNozzle entries, as 4 * 2 = 8 for
// mode code 4.
Mode_Geometry GeometryFor(unsigned modeCode) {
    switch (modeCode) {
        case 0:
            return {300, 300, 600, 300, 1, 8, 1, 2, 2, {0}};
        case 1:
            return {600, 600, 600, 600, 1, 8, 1, 1, 2, {0}};
        case 2:
            return {1200, 1200, 1200, 600, 2, 4, 2, 1, 1, {0, 0, 1, 1}};
        case 4:
            return {2400, 1200, 1200, 600, 4, 2, 2, 1, 1, {0, 0, 1, 1, 2, 2, 3, 3}};
        case 9:
            return {4800, 1200, 1200, 600, 8, 1, 2, 1, 1, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}};
        default:
            return {1200, 1200, 1200, 600, 2, 4, 2, 1, 1, {0, 0, 1, 1}};
    }
}

}  // namespace brisquel::formatter
