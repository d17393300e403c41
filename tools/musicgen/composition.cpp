// The demo's music. A minor, 128 BPM, four rows to the beat, 128-row
// patterns of eight bars. Every order has its own pattern, written by one
// function per order that follows the scene on screen, with room to breathe
// between the drops: a near-silent title that builds from the first flashes,
// the tunnel drop, the flight with its breakdown, the Boy's surface break and
// drop, the deadline's hushed first half and its four-to-the-floor panels,
// the character room's quiet doors, broken beat, camera cuts and flight, and
// the finale with a breath before the strip, resolving on A major and dying
// away before the song loops. Wherever a scene fires an event, its row gets a
// hit: the orders place their own from the scenes' tables, and a last pass
// marks any event row that is still without one.
// Depends on sound_bank, it_writer, the scenes' sync tables and the scene list.
#include "tools/musicgen/composition.h"

#include "effects/boy_surface_sync.h"
#include "effects/character_room_sync.h"
#include "effects/deadline_sync.h"
#include "effects/metaball_tunnel_sync.h"
#include "effects/scene_events.h"
#include "effects/scene_list.h"
#include "effects/title_sync.h"
#include "effects/tunnel_flight_sync.h"
#include "tools/musicgen/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace music {

namespace {

enum Channel : int {
    ChKick,
    ChSnare,
    ChClap,
    ChHat,
    ChPerc,
    ChBass,
    ChSub,
    ChPadA,
    ChPadB,
    ChLead,
    ChEcho,
    ChHarmony,
    ChArp,
    ChFx,
    ChImpact,
    ChCrash,
    ChEchoRight,
    ChSync,
    ChRoll,
    ChannelCount
};

static_assert(accentChannels[0] == ChSnare && accentChannels[1] == ChClap);

// Kick, bass and the stereo samples in the middle; the lead's two echoes to
// either side, hats, percussion and arpeggio spread apart.
constexpr std::array<uint8_t, ChannelCount> channelPans = {32, 32, 32, 44, 18, 32, 32, 32, 32, 32,
                                                           6,  22, 48, 32, 32, 32, 58, 32, 26};

// Melodic channels that must not ring on into a pattern that does not play them.
constexpr std::array<int, 8> stoppedAtPatternStart = {ChBass, ChSub, ChLead, ChEcho, ChEchoRight, ChHarmony, ChArp, ChRoll};

// "A-5", "C#6": note name, sharp or dash, IT octave.
constexpr uint8_t pitch(const char* name) {
    constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    const int semitone = semitones[name[0] - 'A'] + (name[1] == '#' ? 1 : 0);
    return it::note(name[2] - '0', semitone);
}

uint8_t transpose(uint8_t note, int semitones) { return uint8_t(std::clamp(int(note) + semitones, 1, 120)); }


struct Chord {
    uint8_t root;  // bass note
    Sound pad;
    std::array<uint8_t, 4> tones;  // for the arpeggios, low to high
    std::array<int, 3> triad;      // pitch classes, C = 0
};

constexpr Chord Am{pitch("A-2"), PadAm, {pitch("A-5"), pitch("C-6"), pitch("E-6"), pitch("G-6")}, {9, 0, 4}};
constexpr Chord F{pitch("F-2"), PadF, {pitch("F-5"), pitch("A-5"), pitch("C-6"), pitch("E-6")}, {5, 9, 0}};
constexpr Chord C{pitch("C-3"), PadC, {pitch("G-5"), pitch("C-6"), pitch("E-6"), pitch("G-6")}, {0, 4, 7}};
constexpr Chord G{pitch("G-2"), PadG, {pitch("G-5"), pitch("B-5"), pitch("D-6"), pitch("G-6")}, {7, 11, 2}};
constexpr Chord Dm{pitch("D-3"), PadDm, {pitch("F-5"), pitch("A-5"), pitch("D-6"), pitch("F-6")}, {2, 5, 9}};
constexpr Chord Em{pitch("E-2"), PadEm, {pitch("G-5"), pitch("B-5"), pitch("E-6"), pitch("G-6")}, {4, 7, 11}};
constexpr Chord E{pitch("E-2"), PadE, {pitch("G#5"), pitch("B-5"), pitch("E-6"), pitch("G#6")}, {4, 8, 11}};

// The second voice: the nearest chord tone at least a minor third below.
uint8_t harmonyBelow(uint8_t note, const Chord& chord) {
    for (int gap = 3; gap <= 9; ++gap) {
        const int candidate = note - gap;
        if (std::find(chord.triad.begin(), chord.triad.end(), (candidate - 1) % 12) != chord.triad.end()) return uint8_t(candidate);
    }
    return transpose(note, -4);
}

struct Span {
    const Chord* chord;
    int rows;
};
using Progression = std::vector<Span>;

// Main theme, two bars a chord.
const Progression mainChords = {{&Am, 32}, {&F, 32}, {&C, 32}, {&G, 32}};
// The flight: a chord a bar, turning on E back to A.
const Progression flightChords = {{&Am, 16}, {&F, 16}, {&C, 16}, {&G, 16}, {&Am, 16}, {&F, 16}, {&G, 16}, {&E, 16}};
// The breakdown, starting away from home on D minor.
const Progression breakChords = {{&Dm, 16}, {&F, 16}, {&Am, 16}, {&G, 16}, {&Dm, 16}, {&F, 16}, {&G, 16}, {&E, 16}};
// The character room and the Boy's surface break.
const Progression roomChords = {{&F, 32}, {&G, 32}, {&Em, 32}, {&Am, 32}};
// The last cadence: F, G, A minor, E, then the final A major (rows 64 on).
const Progression endChords = {{&F, 16}, {&G, 16}, {&Am, 16}, {&E, 16}, {&Am, 64}};

const Chord& chordAt(const Progression& p, int row) {
    int start = 0;
    for (const Span& s : p) {
        if (row < start + s.rows) return *s.chord;
        start += s.rows;
    }
    return *p.back().chord;
}

struct Note {
    int row;
    uint8_t pitch;
    int length;
};
using Phrase = std::vector<Note>;

// The hook, over the main chords: a 3-3-4 figure that answers itself.
const Phrase hookA = {
    {0, pitch("A-5"), 3},   {3, pitch("C-6"), 3},   {6, pitch("E-6"), 4},   {10, pitch("D-6"), 2},  {12, pitch("C-6"), 2},
    {14, pitch("D-6"), 2},  {16, pitch("E-6"), 6},  {22, pitch("G-6"), 4},  {26, pitch("E-6"), 3},  {29, pitch("D-6"), 3},
    {32, pitch("C-6"), 6},  {38, pitch("A-5"), 2},  {40, pitch("C-6"), 4},  {44, pitch("F-6"), 4},  {48, pitch("E-6"), 4},
    {52, pitch("C-6"), 4},  {56, pitch("D-6"), 3},  {59, pitch("C-6"), 3},  {62, pitch("A-5"), 2},  {64, pitch("G-5"), 3},
    {67, pitch("C-6"), 3},  {70, pitch("E-6"), 4},  {74, pitch("D-6"), 2},  {76, pitch("E-6"), 2},  {78, pitch("F-6"), 2},
    {80, pitch("G-6"), 6},  {86, pitch("E-6"), 4},  {90, pitch("C-6"), 3},  {93, pitch("D-6"), 3},  {96, pitch("D-6"), 6},
    {102, pitch("B-5"), 2}, {104, pitch("D-6"), 4}, {108, pitch("G-6"), 4}, {112, pitch("F-6"), 4}, {116, pitch("D-6"), 3},
    {119, pitch("B-5"), 3}, {122, pitch("D-6"), 2}, {124, pitch("E-6"), 4},
};

// The hook again over a chord a bar.
const Phrase hookB = {
    {0, pitch("E-6"), 3},   {3, pitch("D-6"), 3},   {6, pitch("C-6"), 4},   {10, pitch("A-5"), 2},  {12, pitch("C-6"), 2},
    {14, pitch("E-6"), 2},  {16, pitch("F-6"), 3},  {19, pitch("E-6"), 3},  {22, pitch("C-6"), 4},  {26, pitch("A-5"), 3},
    {29, pitch("C-6"), 3},  {32, pitch("G-6"), 3},  {35, pitch("E-6"), 3},  {38, pitch("C-6"), 4},  {42, pitch("E-6"), 2},
    {44, pitch("G-6"), 4},  {48, pitch("D-6"), 6},  {54, pitch("B-5"), 2},  {56, pitch("D-6"), 3},  {59, pitch("G-6"), 3},
    {62, pitch("F-6"), 2},  {64, pitch("E-6"), 3},  {67, pitch("D-6"), 3},  {70, pitch("C-6"), 4},  {74, pitch("A-5"), 2},
    {76, pitch("C-6"), 2},  {78, pitch("E-6"), 2},  {80, pitch("A-6"), 3},  {83, pitch("G-6"), 3},  {86, pitch("F-6"), 4},
    {90, pitch("E-6"), 3},  {93, pitch("C-6"), 3},  {96, pitch("D-6"), 3},  {99, pitch("E-6"), 3},  {102, pitch("F-6"), 4},
    {106, pitch("E-6"), 2}, {108, pitch("D-6"), 4}, {112, pitch("E-6"), 4}, {116, pitch("D-6"), 3}, {119, pitch("B-5"), 3},
    {122, pitch("G#5"), 2}, {124, pitch("B-5"), 4},
};

// The hook slowed down: the title's piano.
const Phrase introTheme = {
    {0, pitch("A-5"), 6},  {6, pitch("C-6"), 4},   {10, pitch("E-6"), 6},  {16, pitch("D-6"), 4},  {20, pitch("C-6"), 6},
    {26, pitch("D-6"), 3}, {29, pitch("E-6"), 3},  {32, pitch("C-6"), 6},  {38, pitch("A-5"), 4},  {42, pitch("C-6"), 4},
    {46, pitch("F-6"), 6}, {52, pitch("E-6"), 4},  {56, pitch("C-6"), 3},  {59, pitch("A-5"), 5},  {64, pitch("G-5"), 6},
    {70, pitch("C-6"), 4}, {74, pitch("E-6"), 6},  {80, pitch("D-6"), 4},  {84, pitch("E-6"), 4},  {88, pitch("G-6"), 8},
    {96, pitch("D-6"), 6}, {102, pitch("B-5"), 4}, {106, pitch("D-6"), 6},
};

// The breakdown's piano, over the break chords.
const Phrase breakTheme = {
    {0, pitch("A-5"), 6},   {6, pitch("C-6"), 6},   {12, pitch("D-6"), 4},  {16, pitch("C-6"), 8},   {24, pitch("A-5"), 8},
    {32, pitch("E-6"), 6},  {38, pitch("D-6"), 6},  {44, pitch("C-6"), 4},  {48, pitch("B-5"), 8},   {56, pitch("D-6"), 8},
    {64, pitch("A-5"), 6},  {70, pitch("C-6"), 6},  {76, pitch("F-6"), 4},  {80, pitch("E-6"), 8},   {88, pitch("C-6"), 8},
    {96, pitch("D-6"), 6},  {102, pitch("B-5"), 6}, {108, pitch("G-5"), 4}, {112, pitch("G#5"), 8}, {120, pitch("B-5"), 8},
};

// The character room's theme, the hook's rhythm over the room chords.
const Phrase roomTheme = {
    {0, pitch("A-5"), 6},   {6, pitch("F-5"), 4},   {10, pitch("A-5"), 6},  {16, pitch("C-6"), 8},  {24, pitch("A-5"), 4},
    {28, pitch("G-5"), 4},  {32, pitch("B-5"), 6},  {38, pitch("G-5"), 4},  {42, pitch("B-5"), 6},  {48, pitch("D-6"), 8},
    {56, pitch("C-6"), 4},  {60, pitch("B-5"), 4},  {64, pitch("B-5"), 6},  {70, pitch("G-5"), 4},  {74, pitch("B-5"), 6},
    {80, pitch("E-6"), 8},  {88, pitch("D-6"), 4},  {92, pitch("B-5"), 4},  {96, pitch("C-6"), 6},  {102, pitch("A-5"), 4},
    {106, pitch("C-6"), 6}, {112, pitch("E-6"), 8}, {120, pitch("D-6"), 4}, {124, pitch("C-6"), 4},
};

// The Boy's surface break, over F and G.
const Phrase surfaceTheme = {
    {0, pitch("C-6"), 6},  {6, pitch("A-5"), 4},  {10, pitch("C-6"), 6}, {16, pitch("F-6"), 6},
    {22, pitch("E-6"), 4}, {26, pitch("C-6"), 3}, {29, pitch("A-5"), 3}, {32, pitch("B-5"), 6},
    {38, pitch("D-6"), 4}, {42, pitch("G-6"), 6},
};

// The last phrase, closing on the A of the final chord.
const Phrase endTheme = {
    {0, pitch("C-6"), 3},  {3, pitch("A-5"), 3},  {6, pitch("C-6"), 4},  {10, pitch("F-6"), 6},  {16, pitch("D-6"), 3},
    {19, pitch("B-5"), 3}, {22, pitch("D-6"), 4}, {26, pitch("G-6"), 3}, {29, pitch("F-6"), 3},  {32, pitch("E-6"), 3},
    {35, pitch("C-6"), 3}, {38, pitch("E-6"), 4}, {42, pitch("A-6"), 6}, {48, pitch("G#6"), 6}, {54, pitch("E-6"), 2},
    {56, pitch("B-5"), 3}, {59, pitch("D-6"), 3}, {62, pitch("B-5"), 2},
};

// Arpeggio steps per bar: an index into the chord's tones, -1 for a rest.
using ArpSteps = std::array<int, 16>;
constexpr ArpSteps arpSkip = {0, -1, 1, 2, -1, 0, 2, -1, 3, -1, 2, 1, -1, 2, 0, -1};
constexpr ArpSteps arpRoll = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 2, 3, 2};

// Broken beat: the kick of a breakbeat around the accents.
constexpr std::array<int, 11> brokenKickRows = {0, 6, 10, 16, 22, 24, 32, 38, 42, 48, 54};

constexpr int leadLevel = 46;

int ramp(int from, int to, int row, int first, int last) {
    if (last <= first) return to;
    const double x = std::clamp(double(row - first) / double(last - first), 0.0, 1.0);
    return int(std::lround(from + (to - from) * x));
}

// One pattern being written.
class Score {
public:
    explicit Score(it::Pattern& pattern) : p_(pattern) {}

    void play(int ch, int row, uint8_t note, uint8_t sample, int volume) {
        if (!inside(row)) return;
        it::Cell& c = p_.at(row, ch);
        c.note = note;
        c.instrument = sample;
        c.volume = uint8_t(std::clamp(volume, 0, 64));
    }
    void effect(int ch, int row, char letter, uint8_t param) {
        if (!inside(row)) return;
        it::Cell& c = p_.at(row, ch);
        c.command = it::command(letter);
        c.param = param;
    }
    void cut(int ch, int row) {
        if (!inside(row)) return;
        p_.at(row, ch).note = it::NoteCut;
    }
    bool empty(int ch, int row) const { return inside(row) && p_.at(row, ch).note == it::NoteNone; }
    // A cell of a row inside the pattern.
    const it::Cell& at(int ch, int row) const { return p_.at(row, ch); }
    // Volume slide down over `rows` rows, `speed` per tick.
    void fade(int ch, int row, int rows, int speed) {
        for (int r = row; r < row + rows; ++r) effect(ch, r, 'D', uint8_t(std::clamp(speed, 1, 15)));
    }

private:
    static bool inside(int row) { return row >= 0 && row < patternRows; }
    it::Pattern& p_;
};

// ---- drums ----

enum class KickStyle { None, Four, Broken };
enum class HatStyle { None, Eighths, Sixteenths, Open };

struct Groove {
    KickStyle kick;
    HatStyle hats;
    int level;  // 0 to 64, scales every drum
    bool accents = true;
};

int scaled(int volume, int level) { return volume * level / 64; }

// What these channels start on the row before a hit stops after three ticks,
// so that nothing of it hangs over the hit.
void clearBefore(Score& s, int row, std::initializer_list<int> channels) {
    if (row < 1 || row > patternRows) return;
    for (int ch : channels)
        if (!s.empty(ch, row - 1) && s.at(ch, row - 1).command == 0) s.effect(ch, row - 1, 'S', 0xC3);
}

// The kick at full level: loud enough to drive the beat, no louder, so the
// low end leaves room for the rest.
constexpr int kickLevel = 48;

bool isAccent(int row) { return std::find(accentRows.begin(), accentRows.end(), row % 64) != accentRows.end(); }

// Snare and clap on the accent rows; `listed` picks other rows for a scene
// whose accents differ from the pattern's.
template <typename Listed>
void accentsOn(Score& s, int from, int to, int level, Listed listed) {
    for (int r = from; r < to; ++r) {
        if (!listed(r)) continue;
        const int local = r % 64;
        const bool backbeat = local % 4 == 0 && local != 56;
        // A hit right before another is tight, so that the second stands clear of it.
        const bool beforeAnother = listed(r + 1);
        s.play(ChSnare, r, naturalNote, beforeAnother ? SnareShort : Snare, scaled(backbeat ? 60 : 54, level));
        if (local < 59 || !beforeAnother) s.play(ChClap, r, naturalNote, Clap, scaled(backbeat ? 44 : 36, level));
        if (listed(r - 1)) s.play(ChSync, r, naturalNote, Snap, scaled(44, level));
        clearBefore(s, r, {ChHat, ChSnare});
    }
}

void accents(Score& s, int from, int to, int level) { accentsOn(s, from, to, level, isAccent); }

void drums(Score& s, const Groove& g, int from, int to) {
    for (int r = from; r < to; ++r) {
        const int local = r % 64;
        if (g.kick == KickStyle::Four && r % 4 == 0) s.play(ChKick, r, naturalNote, Kick, scaled(kickLevel, g.level));
        if (g.kick == KickStyle::Broken && std::find(brokenKickRows.begin(), brokenKickRows.end(), local) != brokenKickRows.end()) {
            s.play(ChKick, r, naturalNote, Kick, scaled(local % 16 == 0 ? kickLevel : kickLevel * 7 / 8, g.level));
        }
        switch (g.hats) {
        case HatStyle::None:
            break;
        case HatStyle::Eighths:
            if (r % 2 == 0) s.play(ChHat, r, naturalNote, HatClosed, scaled(r % 4 == 2 ? 44 : 22, g.level));
            break;
        case HatStyle::Sixteenths: {
            constexpr int levels[] = {26, 14, 40, 16};
            s.play(ChHat, r, naturalNote, HatClosed, scaled(levels[r % 4], g.level));
            if (r % 2 == 1) s.effect(ChHat, r, 'S', 0xD1);  // a tick late: a little swing
            break;
        }
        case HatStyle::Open:
            // Open on the offbeats; the fourth bar of every four fills in with sixteenths.
            if (r % 4 == 2) {
                s.play(ChHat, r, naturalNote, HatOpen, scaled(28, g.level));
            } else if (local >= 48 || r % 2 == 0) {
                s.play(ChHat, r, naturalNote, HatClosed, scaled(r % 4 == 0 ? 22 : 14, g.level));
            }
            break;
        }
    }
    if (g.accents) accents(s, from, to, g.level);
}

// Tight snare hits every `step` rows, growing in volume and pitch.
void snareRoll(Score& s, int from, int to, int step, int volFrom, int volTo, int pitchRise) {
    for (int r = from; r < to; r += step) {
        s.play(ChRoll, r, transpose(naturalNote, ramp(0, pitchRise, r, from, to - 1)), SnareShort, ramp(volFrom, volTo, r, from, to - 1));
    }
}

// Falling toms, two hits a pitch.
void tomFill(Score& s, int from, int to, int volume) {
    constexpr uint8_t pitches[] = {pitch("G-4"), pitch("E-4"), pitch("C-4"), pitch("A-3")};
    const int n = to - from;
    for (int r = from; r < to; ++r) s.play(ChPerc, r, pitches[std::min(3, (r - from) * 4 / n)], Tom, volume);
}

void crash(Score& s, int row, int volume) { s.play(ChCrash, row, naturalNote, Crash, volume); }
void impact(Score& s, int row, int volume) { s.play(ChImpact, row, naturalNote, Impact, volume); }
void snap(Score& s, int row, int volume) { s.play(ChSync, row, naturalNote, Snap, volume); }
void zap(Score& s, int row, int volume) { s.play(ChFx, row, naturalNote, Zap, volume); }

// The riser lasts 32 rows at C-5; an octave down doubles that.
void riser(Score& s, int endRow, int rows, int volume) {
    const int shift = rows == 64 ? -12 : rows == 16 ? 12 : rows == 8 ? 24 : 0;
    s.play(ChFx, endRow - rows, transpose(naturalNote, shift), Riser, volume);
}

void reverseCymbal(Score& s, int endRow, int volume) { s.play(ChFx, endRow - 16, naturalNote, ReverseCymbal, volume); }

// Every channel falls silent on the row: a held breath before a hit.
void stop(Score& s, int row) {
    for (int ch = 0; ch < ChannelCount; ++ch) s.cut(ch, row);
}

// ---- bass ----

enum class BassStyle { Rolling, Offbeat, Broken };

void bassline(Score& s, const Progression& p, BassStyle style, int from, int to, int level) {
    for (int r = from; r < to; ++r) {
        const Chord& chord = chordAt(p, r);
        const bool chordEnds = &chordAt(p, r + 4) != &chord || r % 32 >= 28;
        const int beat = r % 4;
        uint8_t note = chord.root;
        int volume = 0;
        switch (style) {
        case BassStyle::Rolling:
            // Three sixteenths between the kicks; the last beat before a change walks up.
            if (beat == 0) {
                s.cut(ChBass, r);
                continue;
            }
            volume = beat == 2 ? 62 : beat == 1 ? 46 : 52;
            if (chordEnds && r % 16 >= 12) note = transpose(chord.root, beat == 1 ? 0 : beat == 2 ? 7 : 12);
            break;
        case BassStyle::Offbeat:
            if (beat == 0) s.cut(ChBass, r);
            if (beat != 2) continue;
            volume = 58;
            if (r % 8 == 6) note = transpose(chord.root, 12);
            break;
        case BassStyle::Broken: {
            const int local = r % 64;
            const bool onKick = std::find(brokenKickRows.begin(), brokenKickRows.end(), local) != brokenKickRows.end();
            if (!onKick && r % 16 != 14) {
                if (r % 16 == 3 || r % 16 == 12) s.cut(ChBass, r);
                continue;
            }
            volume = onKick ? 58 : 44;
            if (r % 16 == 14) note = transpose(chord.root, 12);
            break;
        }
        }
        s.play(ChBass, r, note, Bass, scaled(volume, level * 7 / 8));
    }
    if (to < patternRows && s.empty(ChBass, to)) s.cut(ChBass, to);
}

// Long sub notes, one per chord.
void subBass(Score& s, const Progression& p, int from, int to, int volume) {
    int start = 0;
    for (const Span& span : p) {
        const int end = start + span.rows;
        if (end > from && start < to) s.play(ChSub, std::max(start, from), span.chord->root, SubBass, volume);
        start = end;
    }
    if (to < patternRows) s.fade(ChSub, to, 3, 8);
}

// ---- chords and melodies ----

// Each chord starts on the pad channel the previous one is not using, and
// that previous one fades out under it.
void pads(Score& s, const Progression& p, int from, int to, int volume, bool fadeAtEnd = true) {
    int start = 0;
    int index = 0;
    for (const Span& span : p) {
        const int end = start + span.rows;
        const int ch = index % 2 == 0 ? ChPadA : ChPadB;
        if (end > from && start < to) {
            const int first = std::max(start, from);
            s.play(ch, first, naturalNote, span.chord->pad, volume);
            s.fade(ch == ChPadA ? ChPadB : ChPadA, first, 3, 6);
        }
        start = end;
        ++index;
    }
    if (fadeAtEnd && to < patternRows) {
        s.fade(ChPadA, to, 4, 6);
        s.fade(ChPadB, to, 4, 6);
    }
}

// `harmony`, when given, is the progression the notes are moved into as a
// second voice below.
void melody(Score& s, int ch, const Phrase& phrase, uint8_t sample, int volume, int from = 0, int to = patternRows,
            int delay = 0, const Progression* harmony = nullptr) {
    for (size_t i = 0; i < phrase.size(); ++i) {
        const Note& n = phrase[i];
        if (n.row < from || n.row >= to) continue;
        const int row = n.row + delay;
        const uint8_t note = harmony ? harmonyBelow(n.pitch, chordAt(*harmony, n.row)) : n.pitch;
        // Notes on the beat a little louder than the ones between.
        s.play(ch, row, note, sample, n.row % 4 == 0 ? volume : volume * 7 / 8);
        const bool gapAfter = i + 1 == phrase.size() || phrase[i + 1].row > n.row + n.length || phrase[i + 1].row >= to;
        const int end = std::min(n.row + n.length, to) + delay;
        if (gapAfter && s.empty(ch, end)) s.cut(ch, end);
    }
}

// A melody with its echoes: a dotted eighth later on the left, twice that
// on the right.
void echoed(Score& s, const Phrase& phrase, uint8_t sample, int volume, int from = 0, int to = patternRows) {
    melody(s, ChLead, phrase, sample, volume, from, to);
    melody(s, ChEcho, phrase, sample, volume * 2 / 5, from, to, 3);
    melody(s, ChEchoRight, phrase, sample, volume / 4, from, to, 6);
}

// The lead with its echoes, and optionally a second voice in the chords of
// `harmony`.
void lead(Score& s, const Phrase& phrase, int volume, const Progression* harmony = nullptr, int from = 0, int to = patternRows) {
    echoed(s, phrase, Lead, volume, from, to);
    if (harmony) melody(s, ChHarmony, phrase, Lead, volume * 3 / 5, from, to, 0, harmony);
}

void arpeggio(Score& s, const Progression& p, const ArpSteps& steps, int from, int to, int volume) {
    for (int r = from; r < to; ++r) {
        const int step = steps[size_t(r % 16)];
        if (step < 0) continue;
        s.play(ChArp, r, chordAt(p, r).tones[size_t(step)], Pluck, r % 4 == 0 ? volume : volume * 3 / 4);
    }
}

// A short chord on every listed row, with a kick and a snap under it.
template <typename Rows>
void stabs(Score& s, const Rows& rows, uint8_t root, int volume) {
    for (int r : rows) {
        s.play(ChArp, r, root, StabShort, volume);
        s.play(ChKick, r, naturalNote, Kick, volume * 3 / 4);
        s.play(ChSync, r, naturalNote, Snap, volume * 3 / 4);
    }
}

// ---- the scenes' rows ----

// Each order's writer follows the scene on screen.
template <typename Scene>
constexpr int firstOrderOf = SceneList[sceneNumber<Scene>()].firstOrder;
static_assert(firstOrderOf<TitleEffect> == 0 && firstOrderOf<MetaballTunnelEffect> == 1 &&
              firstOrderOf<TunnelFlightEffect> == 3 && firstOrderOf<BoySurfaceEffect> == 4 &&
              firstOrderOf<DeadlineEffect> == 6 && firstOrderOf<CharacterRoomEffect> == 8 &&
              firstOrderOf<GreetingsEffect> == 11);
static_assert(metaballTunnelSync::CrossbarOrder == 2 && boySurfaceSync::SurfaceOrder == 4 && boySurfaceSync::InsetOrder == 5 &&
              deadlineSync::PanelsOrder == 7);

bool boyAccent(int row) { return boySurfaceSync::accentRow(row); }
bool tunnelEcho(int row) { return tunnelFlightSync::echoRow(row); }

// The order of the character room's camera shots and hard cuts.
constexpr int shotsOrder = 9;
static_assert(characterRoomSync::shotFor(shotsOrder, patternRows - 1) == characterRoomSync::CutsShot);

// The rows of the shots' order, from the first cut on, that cut or freeze the view.
std::vector<int> cutRows() {
    using namespace characterRoomSync;
    std::vector<int> rows;
    for (int r = 0; r < patternRows; ++r) {
        const bool cut = std::any_of(std::begin(CutShots), std::end(CutShots), [&](const CutShot& c) { return c.row == r; });
        if (shotFor(shotsOrder, r) == CutsShot && (cut || shotFor(shotsOrder, r - 1) != CutsShot)) rows.push_back(r);
    }
    return rows;
}

// ---- the orders ----

// Title: almost nothing at first, pads and the piano theme, a soft chime as
// the name and the logo show; hats and a sweep as the flashes start, kick and
// bass from 64, accents from the second flash step, a crash and rolls on the
// last two, into the drop.
void order0(Score& s) {
    using namespace titleSync;
    pads(s, mainChords, 0, 64, 8, false);
    pads(s, mainChords, 64, 128, 22);
    melody(s, ChLead, introTheme, Piano, 17, 0, 64);
    melody(s, ChEcho, introTheme, Piano, 7, 0, 64, 3);
    melody(s, ChLead, introTheme, Piano, 38, 64, 128);
    melody(s, ChEcho, introTheme, Piano, 15, 64, 128, 3);
    crash(s, NameFirstRow, 18);
    s.play(ChPerc, NameFirstRow, naturalNote, Rim, 26);
    crash(s, LogoFirstRow, 20);
    s.play(ChPerc, LogoFirstRow, naturalNote, Rim, 30);
    // The rows on which the flashes thicken, first to last.
    std::array<int, std::size(FlashBands)> steps{};
    std::transform(std::begin(FlashBands), std::end(FlashBands), steps.begin(), [](const FlashBand& b) { return b.firstRow; });
    std::sort(steps.begin(), steps.end());
    static_assert(steps.size() == 4, "the title builds in four steps");
    const int first = steps[0], second = steps[1], third = steps[2], fourth = steps[3];
    s.play(ChFx, first, naturalNote, Sweep, 34);
    snap(s, first, 30);
    for (int r = first; r < 120; ++r) {
        constexpr int levels[] = {20, 10, 28, 12};
        s.play(ChHat, r, naturalNote, HatClosed, ramp(levels[r % 4] / 2, levels[r % 4], r, first, 100));
    }
    for (int r = 64; r < 120; r += 4) s.play(ChKick, r, naturalNote, Kick, ramp(28, kickLevel, r, 64, 116));
    bassline(s, mainChords, BassStyle::Offbeat, 64, 120, 40);
    riser(s, 128, 64, 36);
    crash(s, second, 30);
    accents(s, second, third, 36);
    crash(s, third, 36);
    snap(s, third, 40);
    accents(s, third, 128, 46);
    snareRoll(s, third, fourth, 2, 22, 40, 0);
    crash(s, fourth, 40);
    impact(s, fourth, 30);
    snareRoll(s, fourth, 128, 1, 40, 58, 7);
}

// Metaball tunnel: the first groove, no lead yet; arpeggio from row 64; the
// drums drop out under the last roll.
void order1(Score& s) {
    crash(s, 0, 46);
    impact(s, 0, 40);
    drums(s, {KickStyle::Four, HatStyle::Eighths, 52}, 0, 64);
    drums(s, {KickStyle::Four, HatStyle::Sixteenths, 56}, 64, 120);
    bassline(s, mainChords, BassStyle::Rolling, 0, 120, 48);
    pads(s, mainChords, 0, 128, 30);
    arpeggio(s, mainChords, arpSkip, 64, 128, 22);
    reverseCymbal(s, 128, 40);
    snareRoll(s, 120, 128, 1, 30, 54, 5);
}

// Crossbars and negative flashes: the drop with the hook; a zap and a snap
// on every flash toggle. Row 64 holds its breath so that the toggle after it
// lands with the crash.
void order2(Score& s) {
    using namespace metaballTunnelSync;
    crash(s, 0, 50);
    impact(s, 0, 46);
    drums(s, {KickStyle::Four, HatStyle::Open, 60}, 0, 128);
    bassline(s, mainChords, BassStyle::Rolling, 0, 128, 50);
    pads(s, mainChords, 0, 128, 32);
    lead(s, hookA, leadLevel);
    arpeggio(s, mainChords, arpRoll, 0, 128, 18);
    stop(s, 64);
    stop(s, 127);
    crash(s, 65, 48);
    impact(s, 65, 40);
    s.play(ChKick, 65, naturalNote, Kick, kickLevel);
    s.play(ChLead, 65, pitch("G-5"), Lead, leadLevel);
    s.play(ChBass, 65, chordAt(mainChords, 65).root, Bass, 56);
    s.play(ChPadA, 65, naturalNote, chordAt(mainChords, 65).pad, 32);
    for (int r = 0; r < patternRows; ++r) {
        if (!flashToggleRow(r)) continue;
        zap(s, r, 34);
        snap(s, r, 36);
    }
}

// Tunnel flight: the hook over a chord a bar; snare and clap on the echo
// rows; a breakdown without kick and bass from row 64, building from 96;
// the camera shake from row 120 gets the crash and toms.
void order3(Score& s) {
    crash(s, 0, 48);
    impact(s, 0, 40);
    snap(s, 0, 40);
    drums(s, {KickStyle::Four, HatStyle::Open, 58, false}, 0, 64);
    accentsOn(s, 0, 64, 58, tunnelEcho);
    bassline(s, flightChords, BassStyle::Offbeat, 0, 64, 50);
    lead(s, hookB, leadLevel, nullptr, 0, 64);
    pads(s, flightChords, 0, 64, 30, false);
    pads(s, flightChords, 64, 112, 11, false);
    pads(s, flightChords, 112, 128, 30);
    // The breakdown: hats, sub and the hook low in the mix; the echoes ring.
    drums(s, {KickStyle::None, HatStyle::Sixteenths, 16, false}, 64, 112);
    accentsOn(s, 64, 112, 26, tunnelEcho);
    subBass(s, flightChords, 64, 104, 14);
    lead(s, hookB, 15, nullptr, 64, 112);
    for (int r = 96; r < 112; r += 4) s.play(ChKick, r, naturalNote, Kick, ramp(28, kickLevel, r, 96, 108));
    riser(s, 120, 16, 36);
    snareRoll(s, 104, 120, 2, 20, 44, 4);
    crash(s, tunnelFlightSync::ShakeRow, 46);
    impact(s, tunnelFlightSync::ShakeRow, 34);
    drums(s, {KickStyle::Four, HatStyle::Eighths, 58, false}, 112, 128);
    accentsOn(s, 112, 128, 58, tunnelEcho);
    bassline(s, flightChords, BassStyle::Offbeat, 112, 128, 50);
}

// Boy's surface: a hushed break under the slogans with rim and clap on the
// accents; the riser lands on row 50 where the surface appears, then the
// groove returns.
void order4(Score& s) {
    using namespace boySurfaceSync;
    pads(s, roomChords, 0, SurfaceRow, 8, false);
    pads(s, roomChords, SurfaceRow, 128, 28);
    subBass(s, roomChords, 0, SurfaceRow, 14);
    melody(s, ChLead, surfaceTheme, Piano, 16, 0, SurfaceRow);
    melody(s, ChEcho, surfaceTheme, Piano, 8, 0, SurfaceRow, 3);
    melody(s, ChEchoRight, surfaceTheme, Piano, 5, 0, SurfaceRow, 6);
    for (int r = 0; r < SurfaceRow; r += 2) s.play(ChPerc, r, naturalNote, Shaker, r % 4 == 2 ? 10 : 5);
    for (int r = 0; r < SurfaceRow; ++r) {
        if (!boyAccent(r)) continue;
        s.play(ChClap, r, naturalNote, Clap, 18);
        s.play(ChSnare, r, naturalNote, Rim, 24);
    }
    riser(s, SurfaceRow, 32, 36);
    impact(s, SurfaceRow, 48);
    crash(s, SurfaceRow, 46);
    s.play(ChKick, SurfaceRow, naturalNote, Kick, kickLevel);
    drums(s, {KickStyle::Four, HatStyle::Eighths, 54, false}, 52, 64);
    accentsOn(s, 52, 64, 56, boyAccent);
    bassline(s, roomChords, BassStyle::Offbeat, SurfaceRow, 64, 48);
    crash(s, 64, 40);
    drums(s, {KickStyle::Four, HatStyle::Sixteenths, 56, false}, 64, 112);
    drums(s, {KickStyle::Four, HatStyle::Eighths, 56, false}, 112, 128);
    accentsOn(s, 64, 128, 58, boyAccent);
    bassline(s, roomChords, BassStyle::Rolling, 64, 128, 50);
    arpeggio(s, roomChords, arpSkip, 64, 128, 22);
    crash(s, 120, 40);
    reverseCymbal(s, 128, 38);
}

// Boy's surface with the hopping inset: the hook; a blip as the inset shows;
// the bars slide up under a crash and a roll from row 55; the logo's jumps
// at the end are chord stabs.
void order5(Score& s) {
    using namespace boySurfaceSync;
    impact(s, 0, 40);
    drums(s, {KickStyle::Four, HatStyle::Open, 58, false}, 0, 120);
    accentsOn(s, 0, 120, 58, boyAccent);
    bassline(s, mainChords, BassStyle::Rolling, 0, 120, 50);
    pads(s, mainChords, 0, 120, 30);
    lead(s, hookA, leadLevel, nullptr, 0, 120);
    arpeggio(s, mainChords, arpRoll, 64, 112, 18);
    zap(s, InsetRow, 40);
    snap(s, InsetRow, 44);
    const int slide = SlideAfterRow + 1;
    crash(s, slide, 44);
    snap(s, slide, 40);
    snareRoll(s, slide, SlideBeforeRow, 1, 36, 56, 5);
    riser(s, SlideBeforeRow, 8, 34);
    crash(s, SlideBeforeRow, 44);
    std::vector<int> hits;
    for (int r = 120; r < patternRows; ++r) {
        const bool jump = std::any_of(std::begin(LogoJumpRows), std::end(LogoJumpRows), [&](const auto& j) { return r >= j[0] && r <= j[1]; });
        if (jump || boyAccent(r)) hits.push_back(r);
    }
    stabs(s, hits, pitch("G-4"), 52);
}

// Deadline, hidden form: a boom into the breakdown; piano over pads and sub,
// a pulse from row 64, a build from 96.
void order6(Score& s) {
    impact(s, 0, 44);
    crash(s, 0, 34);
    s.play(ChKick, 0, naturalNote, Kick, kickLevel);
    snap(s, 0, 40);
    pads(s, breakChords, 0, 96, 8, false);
    pads(s, breakChords, 96, 128, 24);
    subBass(s, breakChords, 0, 96, 12);
    subBass(s, breakChords, 96, 128, 22);
    melody(s, ChLead, breakTheme, Piano, 16, 0, 96);
    melody(s, ChEcho, breakTheme, Piano, 7, 0, 96, 3);
    melody(s, ChEchoRight, breakTheme, Piano, 4, 0, 96, 6);
    echoed(s, breakTheme, Piano, 36, 96, 128);
    for (int r = 64; r < 96; r += 2) s.play(ChPerc, r, naturalNote, Shaker, r % 4 == 2 ? 12 : 6);
    for (int r = 64; r < 96; ++r) {
        if (isAccent(r)) s.play(ChClap, r, naturalNote, Rim, 20);
    }
    riser(s, 128, 32, 38);
    snareRoll(s, 96, 112, 4, 18, 30, 0);
    snareRoll(s, 112, 120, 2, 30, 42, 0);
    snareRoll(s, 120, 128, 1, 42, 56, 7);
    for (int r = 112; r < 128; r += 4) s.play(ChKick, r, naturalNote, Kick, kickLevel * 7 / 8);
    s.fade(ChSub, 124, 4, 8);
}

// Deadline with the code panels: the kick drives the panels, the hook in
// thirds; from the first flash row every row rolls and snaps.
void order7(Score& s) {
    using namespace deadlineSync;
    crash(s, 0, 52);
    impact(s, 0, 48);
    drums(s, {KickStyle::None, HatStyle::Open, 60}, 0, FlashFirstRow);
    for (int r = 0; r < patternRows; r += KickEvery) {
        s.play(ChKick, r, naturalNote, Kick, kickLevel + 12);
        clearBefore(s, r, {ChSnare, ChClap});
    }
    bassline(s, mainChords, BassStyle::Rolling, 0, 128, 42);
    pads(s, mainChords, 0, 128, 30);
    lead(s, hookA, leadLevel, &mainChords);
    snareRoll(s, FlashFirstRow, 128, 1, 42, 60, 6);
    for (int r = FlashFirstRow; r < patternRows; ++r) snap(s, r, ramp(30, 44, r, FlashFirstRow, 127));
}

// Character room: the doors open on a sweep into a quiet room; soft claps on
// the accents, the arpeggio and pads; the broken beat and the room theme come
// in at row 64.
void order8(Score& s) {
    s.play(ChFx, 0, naturalNote, Sweep, 40);
    impact(s, 0, 38);
    crash(s, 0, 30);
    pads(s, roomChords, 0, 64, 11, false);
    pads(s, roomChords, 64, 128, 26);
    subBass(s, roomChords, 0, 64, 16);
    arpeggio(s, roomChords, arpSkip, 0, 64, 12);
    for (int r = 0; r < 64; r += 2) s.play(ChHat, r, naturalNote, HatClosed, r % 4 == 2 ? 12 : 6);
    accents(s, 0, 64, 22);
    crash(s, 64, 34);
    drums(s, {KickStyle::Broken, HatStyle::Eighths, 50}, 64, 120);
    bassline(s, roomChords, BassStyle::Broken, 64, 128, 48);
    arpeggio(s, roomChords, arpSkip, 64, 128, 22);
    echoed(s, roomTheme, Piano, 38, 64, 128);
    accents(s, 120, 127, 52);
    tomFill(s, 120, 127, 42);
    stop(s, 127);
}

// Camera shots: a zap and a crash on each new shot, the groove straightens
// at 64; the rise ends in a held breath, the view freezes on the slam after
// it, and every hard cut after that is a stab.
void order9(Score& s) {
    using namespace characterRoomSync;
    crash(s, 0, 44);
    drums(s, {KickStyle::Broken, HatStyle::Eighths, 52}, 0, 64);
    bassline(s, mainChords, BassStyle::Broken, 0, 64, 46);
    arpeggio(s, mainChords, arpSkip, 0, 64, 22);
    crash(s, 64, 48);
    drums(s, {KickStyle::Four, HatStyle::Open, 58}, 64, 112);
    bassline(s, mainChords, BassStyle::Rolling, 64, 112, 50);
    lead(s, hookA, leadLevel, nullptr, 64, 112);
    pads(s, mainChords, 0, 112, 30);
    for (int r = 1; r < 112; ++r) {
        if (shotFor(shotsOrder, r) < 0 || shotFor(shotsOrder, r) == shotFor(shotsOrder, r - 1)) continue;
        s.play(ChSync, r, naturalNote, Zap, 34);
        crash(s, r, 42);
    }
    const std::vector<int> cuts = cutRows();
    riser(s, cuts.front() - 1, 16, 36);
    stop(s, cuts.front() - 1);
    impact(s, cuts.front(), 50);
    crash(s, cuts.front(), 48);
    stabs(s, cuts, pitch("G-4"), 52);
    accents(s, cuts.front(), 128, 46);
}

// Flight through the room: the hook over a chord a bar, toms on the rows
// where the inset flashes up; the drums rest from 64 to 96 while the toms
// keep the inset's rhythm.
void order10(Score& s) {
    crash(s, 0, 48);
    impact(s, 0, 40);
    drums(s, {KickStyle::Four, HatStyle::Sixteenths, 56}, 0, 64);
    drums(s, {KickStyle::None, HatStyle::Eighths, 26}, 64, 96);
    drums(s, {KickStyle::Four, HatStyle::Open, 58}, 96, 120);
    for (int r = 0; r < patternRows; ++r) {
        if (!characterRoomSync::insetRow(r)) continue;
        const int phase = r % characterRoomSync::InsetRowsEvery;
        const bool resting = r > 64 && r < 96;
        s.play(ChPerc, r, phase == 0 ? pitch("C-4") : phase < 8 ? pitch("G-4") : pitch("E-4"), Tom, resting ? 34 : 46);
        snap(s, r, resting ? 18 : 26);
    }
    bassline(s, flightChords, BassStyle::Offbeat, 0, 64, 50);
    subBass(s, flightChords, 64, 96, 18);
    bassline(s, flightChords, BassStyle::Offbeat, 96, 128, 50);
    pads(s, flightChords, 0, 64, 30, false);
    pads(s, flightChords, 64, 96, 15, false);
    pads(s, flightChords, 96, 128, 30);
    lead(s, hookB, leadLevel, nullptr, 0, 64);
    lead(s, hookB, 24, nullptr, 64, 96);
    lead(s, hookB, leadLevel, nullptr, 96, 128);
    crash(s, 64, 36);
    crash(s, 96, 44);
    accents(s, 120, 128, 52);
    snareRoll(s, 120, 128, 1, 36, 54, 5);
    reverseCymbal(s, 128, 38);
}

// Greetings: the ball pulses to the full arrangement and the hook in thirds;
// a breath of pads and lead in the second half, building into the strip.
void order11(Score& s) {
    crash(s, 0, 52);
    impact(s, 0, 48);
    drums(s, {KickStyle::Four, HatStyle::Open, 60}, 0, 64);
    bassline(s, mainChords, BassStyle::Rolling, 0, 64, 50);
    pads(s, mainChords, 0, 64, 32, false);
    pads(s, mainChords, 64, 112, 15, false);
    pads(s, mainChords, 112, 128, 28);
    lead(s, hookA, leadLevel, &mainChords, 0, 64);
    arpeggio(s, mainChords, arpRoll, 0, 64, 18);
    arpeggio(s, mainChords, arpRoll, 64, 128, 12);
    crash(s, 64, 30);
    subBass(s, mainChords, 64, 112, 18);
    lead(s, hookA, 20, nullptr, 64, 128);
    accents(s, 64, 112, 22);
    drums(s, {KickStyle::Four, HatStyle::Sixteenths, 52}, 112, 128);
    riser(s, 128, 16, 38);
    snareRoll(s, 112, 128, 1, 26, 54, 6);
}

// The greetings strip: the second hook in thirds, toms into the last order.
void order12(Score& s) {
    crash(s, 0, 52);
    impact(s, 0, 46);
    drums(s, {KickStyle::Four, HatStyle::Open, 60}, 0, 120);
    bassline(s, flightChords, BassStyle::Offbeat, 0, 128, 52);
    pads(s, flightChords, 0, 128, 32);
    lead(s, hookB, leadLevel, &flightChords);
    arpeggio(s, flightChords, arpSkip, 0, 128, 20);
    accents(s, 120, 128, 56);
    tomFill(s, 120, 128, 44);
    reverseCymbal(s, 128, 40);
}

// The end: F, G, A minor, E, and on row 64, with the final image, A major
// that dies away before the song starts over.
void order13(Score& s) {
    crash(s, 0, 52);
    impact(s, 0, 40);
    drums(s, {KickStyle::Four, HatStyle::Open, 60}, 0, 56);
    drums(s, {KickStyle::Four, HatStyle::None, 60}, 56, 64);
    tomFill(s, 56, 64, 44);
    bassline(s, endChords, BassStyle::Rolling, 0, 64, 52);
    pads(s, endChords, 0, 64, 32);
    lead(s, endTheme, leadLevel, &endChords, 0, 64);
    s.play(ChLead, 64, pitch("A-5"), Lead, 40);
    s.play(ChHarmony, 64, pitch("E-5"), Lead, 24);
    s.fade(ChLead, 72, 12, 1);
    s.fade(ChHarmony, 72, 12, 1);
    s.play(ChArp, 64, naturalNote, PadFinal, 44);
    s.play(ChSub, 64, pitch("A-2"), SubBass, 36);
    s.fade(ChSub, 76, 24, 1);
    s.cut(ChSub, 110);
    s.play(ChKick, 64, naturalNote, Kick, kickLevel);
    impact(s, 64, 48);
    crash(s, 64, 48);
}

using OrderWriter = void (*)(Score&);
constexpr std::array<OrderWriter, songOrders> orderWriters = {order0, order1, order2,  order3,  order4,  order5,  order6,
                                                              order7, order8, order9, order10, order11, order12, order13};

// Sounds that strike: a row that starts one of them has a hit.
constexpr Sound strikes[] = {Kick, Snare, Clap, Tom, Rim, Crash, Impact, Zap, Stab, StabShort, SnareShort, Snap};
constexpr int audibleStrike = 20;

bool hasStrike(const Score& s, int row) {
    for (int ch = 0; ch < ChannelCount; ++ch) {
        const it::Cell& c = s.at(ch, row);
        if (c.note == it::NoteNone || c.note >= it::NoteCut || c.volume < audibleStrike) continue;
        if (std::find(std::begin(strikes), std::end(strikes), Sound(c.instrument)) != std::end(strikes)) return true;
    }
    return false;
}

// Any scene event row the order left without a hit gets a snap.
void markSceneEvents(Score& s, int order) {
    for (const SceneEvent& e : sceneEvents(songOrders, patternRows)) {
        if (e.order == order && !hasStrike(s, e.row)) snap(s, e.row, 40);
    }
}

}  // namespace

it::Module composeSong() {
    it::Module m;
    m.name = "Brastelwick";
    m.initialSpeed = songSpeed;
    m.initialTempo = songTempo;
    m.globalVolume = 128;
    m.mixVolume = 66;
    for (int ch = 0; ch < ChannelCount; ++ch) m.channelPan[size_t(ch)] = channelPans[size_t(ch)];
    m.samples = buildSoundBank();
    for (int order = 0; order < songOrders; ++order) {
        it::Pattern p(patternRows, ChannelCount);
        Score s(p);
        orderWriters[size_t(order)](s);
        markSceneEvents(s, order);
        for (int ch : stoppedAtPatternStart) {
            if (s.empty(ch, 0)) s.cut(ch, 0);
        }
        m.patterns.push_back(p);
        m.orders.push_back(uint8_t(order));
    }
    return m;
}

}  // namespace music
