// Depends on the platform layer (the viewer's commands, the music) and the
// scene table.
#include "shell/viewer_control.h"

#include <algorithm>
#include <utility>

namespace {

// How long a jump's target stands in for the music's position at most.
constexpr uint64_t JumpHeardWithinMicros = 500000;

}  // namespace

ViewerControl::ViewerControl(const SceneTable& table, MusicModule* module, SkipAhead& skip,
                             std::function<void(int entry)> rewind, bool loopShow)
    : table_(table), module_(module), skip_(skip), rewind_(std::move(rewind)), loopShow_(loopShow)
{
}

void ViewerControl::takeCommands(SceneCursor& cursor, float now, int order)
{
    for (ViewerCommand c; (c = appTakeViewerCommand()) != ViewerCommand::None;) {
        switch (c) {
        case ViewerCommand::Pause:
            paused_ = !paused_;
            appSetPaused(paused_);
            // The frame the pause holds is drawn still, on the stopped clock.
            drawWhilePaused_ = paused_;
            break;
        case ViewerCommand::NextOrder:
            // Pressed again while skipping: one order further.
            skipToNextOrder(heading(order));
            break;
        case ViewerCommand::PreviousOrder:
            if (heading(order) >= 0) jumpBackTo(cursor, std::max(heading(order) - 1, 0), now);
            break;
        case ViewerCommand::Restart:
            jumpBackTo(cursor, 0, now);
            break;
        case ViewerCommand::LoopScene:
            loopingScene_ = !loopingScene_;
            loopScene(cursor.current);
            break;
        case ViewerCommand::None:
            break;
        }
    }
}

int ViewerControl::heading(int order) const
{
    if (skip_.active()) return skip_.target().order;
    return jumpPending_ ? jumpOrder_ : order;
}

void ViewerControl::skipToNextOrder(int order)
{
    if (!module_ || !musicHasPosition(module_, order + 1, 0)) return;
    // The music must be free to go there; the loop follows it afterwards.
    if (loopingScene_) loopScene(-1);
    skip_.to({order + 1, 0});
}

void ViewerControl::jumpBackTo(SceneCursor& cursor, int order, float now)
{
    if (!module_) return;
    skip_.cancel();
    const int entry = sceneEntryForOrder(table_, order);
    const int first = table_[entry].startOrder;
    if (!musicHasPosition(module_, order, 0) || !musicHasPosition(module_, first, 0)) return;
    if (rewind_) rewind_(entry);
    switchScene(table_, cursor, entry, now);
    // The music moves last: the device plays on while the scene starts,
    // which under load takes rows of it.
    if (!musicSetPosition(module_, first, 0)) return;
    // Later in the scene: its earlier orders are played skipped, so that
    // what it changes on their rows is there when it arrives.
    if (order > first) skip_.to({order, 0});
    if (loopingScene_) loopScene(entry);
    jumpPending_ = true;
    jumpOrder_ = first;
    jumpMicros_ = appWallMicros();
    lastOrder_ = first;
    lastRow_ = 0;
    if (paused_) drawWhilePaused_ = true;
}

// The music loops `entry`'s orders while looping is on; -1, or looping off:
// the whole song.
void ViewerControl::loopScene(int entry)
{
    if (!module_) return;
    const bool on = loopingScene_ && entry >= 0;
    if (on)
        musicSetLoop(module_, table_[entry].startOrder, sceneEndOrder(table_, entry, musicOrderCount(module_)));
    else
        musicSetLoop(module_, -1, -1);
    // After skipToNextOrder frees the music this is -1 while loopingScene_ stays true, which is
    // how followLoop knows to set the loop again after the skip.
    loopedEntry_ = on ? entry : -1;
}

bool ViewerControl::drawsFrame()
{
    // A skip advances through its frames, so it carries on even while paused.
    if (!paused_ || skip_.active()) return true;
    const bool draw = drawWhilePaused_;
    drawWhilePaused_ = false;
    return draw;
}

void ViewerControl::adjustPosition(int& order, int& row)
{
    if (!jumpPending_) return;
    // The row matters when the target is the order already playing: after a restart at 0:40, an
    // old reading of 0:41 is still replaced by 0:0, while 0:3 counts as heard. If no such reading
    // comes within half a second, the music's own position is used again.
    const bool heard = order == jumpOrder_ && row < 8;
    if (heard || appWallMicros() - jumpMicros_ > JumpHeardWithinMicros) {
        jumpPending_ = false;
        return;
    }
    order = jumpOrder_;
    row = 0;
}

void ViewerControl::followLoop(SceneCursor& cursor, int order, int row, float now)
{
    if (loopingScene_ && loopedEntry_ != cursor.current && !skip_.active()) loopScene(cursor.current);
    const bool back = order < lastOrder_ || (order == lastOrder_ && row < lastRow_);
    lastOrder_ = order;
    lastRow_ = row;
    if (!loopingScene_ || !back || order != table_[cursor.current].startOrder) return;
    if (rewind_) rewind_(cursor.current);
    switchScene(table_, cursor, cursor.current, now);
}

bool ViewerControl::restartsAtEnd(SceneCursor& cursor, float now)
{
    if (!loopShow_) return false;
    if (rewind_) rewind_(0);
    switchScene(table_, cursor, 0, now);
    lastOrder_ = lastRow_ = -1;
    return true;
}

ViewerStatus ViewerControl::status(const SceneCursor& cursor, int order, int row) const
{
    ViewerStatus s;
    s.order = order;
    s.row = row;
    s.scene = sceneEntryName(cursor.current);
    s.paused = paused_;
    s.loopScene = loopingScene_;
    s.loopShow = loopShow_;
    // The target is filled in only during a skip; otherwise these fields stay as ViewerStatus sets
    // them up.
    if (skip_.active()) {
        s.skipToOrder = skip_.target().order;
        s.skipToRow = skip_.target().row;
    }
    return s;
}
