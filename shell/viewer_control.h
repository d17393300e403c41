// The real-time viewer's commands applied to the show: pause, a jump to the
// start of the previous or next order, a restart, looping the scene on
// screen, and --loop's new start at the song's wrap.
//
// A jump ahead (Right) plays the show up to the next order with its frames
// skipped, as a run from --from does, so that it arrives exactly as the
// show would (as at ten frames a second); a second or two for an order.
// A jump back (Left, Home) cannot undo what was played: it starts the scene
// that holds the position afresh at its first order, what it keeps for the
// whole run put back as loading left it, and plays it skipped up to the
// position. The first scene gets the GL state the show began in; a later one
// inherits what was last on screen.
#pragma once

#include <functional>

#include "platform/platform.h"
#include "shell/scene_table.h"
#include "shell/skip_ahead.h"

class ViewerControl {
public:
    // rewind(entry) puts back what the scenes keep for the whole run before
    // `entry` starts afresh.
    ViewerControl(const SceneTable& table, MusicModule* module, SkipAhead& skip, std::function<void(int entry)> rewind,
                  bool loopShow);

    // Applies the commands waiting, at show time `now`, the music last read
    // at `order`.
    void takeCommands(SceneCursor& cursor, float now, int order);
    // Whether the frame loop draws this pass: not paused, or paused with a
    // jump or the frame the pause holds still to be drawn.
    bool drawsFrame();
    // The position the scenes get: the music's, but right after a jump its
    // target until the music is heard there (the sound device still plays
    // what it holds from before).
    void adjustPosition(int& order, int& row);
    // A looped scene whose music went back to its first order starts again;
    // after a jump the loop moves to the scene on screen.
    void followLoop(SceneCursor& cursor, int order, int row, float now);
    // At the song's wrap: with --loop the show starts again (true) instead
    // of ending.
    bool restartsAtEnd(SceneCursor& cursor, float now);

    ViewerStatus status(const SceneCursor& cursor, int order, int row) const;

private:
    // The order the show is on its way to: a skip's target, a jump's, or
    // the music's `order`.
    int heading(int order) const;
    void skipToNextOrder(int order);
    void jumpBackTo(SceneCursor& cursor, int order, float now);
    void loopScene(int entry);

    const SceneTable& table_;
    MusicModule* module_;
    SkipAhead& skip_;
    std::function<void(int entry)> rewind_;
    bool loopShow_;
    bool paused_ = false;
    bool drawWhilePaused_ = false;
    bool loopingScene_ = false;
    int loopedEntry_ = -1;  // whose orders the music loops
    bool jumpPending_ = false;
    int jumpOrder_ = 0;
    uint64_t jumpMicros_ = 0;
    int lastOrder_ = -1, lastRow_ = -1;
};
