// The scenes' event rows, read off their sync tables in the order the scenes
// play. Depends on effects/*_sync.h and effects/scene_list.h.
#include "effects/scene_events.h"

#include <algorithm>

#include "effects/boy_surface_sync.h"
#include "effects/character_room_sync.h"
#include "effects/deadline_sync.h"
#include "effects/greetings_sync.h"
#include "effects/metaball_tunnel_sync.h"
#include "effects/scene_list.h"
#include "effects/title_sync.h"
#include "effects/tunnel_flight_sync.h"

namespace {

// Collects candidate events in whatever order the scene functions below add them, then hands back
// one per row of the song. Each function turns its scene's sync constants into add calls on the
// one list that sceneEvents creates, and sorted closes the run. The order of the calls matters
// only where two events share a row, because the one added first gives that row its name.
class EventList {
public:
    EventList(int orders, int rows) : orders_(orders), rows_(rows) {}

    void add(int order, int row, const char* what)
    {
        // Events outside the song are dropped here, so callers can pass table rows unchecked even
        // when the song has fewer orders or rows than the tables reach.
        if (order >= 0 && order < orders_ && row >= 0 && row < rows_) events_.push_back({order, row, what});
    }
    // The orders a scene plays: from its start to the next scene's.
    int firstOrder(int scene) const { return SceneList[scene].firstOrder; }
    // The end is exclusive: tunnel flight starts at 3 and the next scene at 4, so it covers order
    // 3 alone. The last scene runs to the end of the song.
    int endOrder(int scene) const { return scene + 1 < SceneCount ? SceneList[scene + 1].firstOrder : orders_; }
    int rows() const { return rows_; }

    // The sort must be stable and come before the unique pass, which compares neighbours only and
    // keeps the first of each run.
    std::vector<SceneEvent> sorted()
    {
        std::stable_sort(events_.begin(), events_.end(), [](const SceneEvent& a, const SceneEvent& b) {
            return a.order != b.order ? a.order < b.order : a.row < b.row;
        });
        auto same = [](const SceneEvent& a, const SceneEvent& b) { return a.order == b.order && a.row == b.row; };
        events_.erase(std::unique(events_.begin(), events_.end(), same), events_.end());
        return events_;
    }

private:
    int orders_, rows_;
    std::vector<SceneEvent> events_;
};

void sceneChanges(EventList& list)
{
    for (const SceneFacts& scene : SceneList) list.add(scene.firstOrder, 0, "scene change");
}

void title(EventList& list)
{
    using namespace titleSync;
    const int order = list.firstOrder(sceneNumber<TitleEffect>());
    list.add(order, NameFirstRow, "title: name shows");
    list.add(order, LogoFirstRow, "title: logo shows");
    // Bands may stand in any order in their table, since the list is sorted at the end.
    for (const FlashBand& band : FlashBands) list.add(order, band.firstRow, "title: denser flashes");
}

void metaballTunnel(EventList& list)
{
    using namespace metaballTunnelSync;
    list.add(CrossbarOrder, 0, "metaball tunnel: crossbars");
    // With 64 rows the flash toggles on 0, 17, 33 and 49; row 0 is already taken by the crossbars,
    // so it keeps their name.
    for (int row = 0; row < list.rows(); ++row)
        if (flashToggleRow(row)) list.add(CrossbarOrder, row, "metaball tunnel: negative flash");
}

void tunnelFlight(EventList& list)
{
    using namespace tunnelFlightSync;
    constexpr int scene = sceneNumber<TunnelFlightEffect>();
    for (int order = list.firstOrder(scene); order < list.endOrder(scene); ++order) {
        for (int row = 0; row < list.rows(); ++row)
            if (echoRow(row)) list.add(order, row, "tunnel flight: red echo");
        list.add(order, ShakeRow, "tunnel flight: shake");
    }
}

// The third phase draws what the second does, so its row is no event.
void boySurface(EventList& list)
{
    using namespace boySurfaceSync;
    constexpr int scene = sceneNumber<BoySurfaceEffect>();
    for (int order = list.firstOrder(scene); order < list.endOrder(scene); ++order)
        for (int row : AccentRows) list.add(order, row, "Boy's surface: logo jolt");
    list.add(SurfaceOrder, SurfaceRow, "Boy's surface: surface appears");
    list.add(InsetOrder, InsetRow, "Boy's surface: inset appears");
    // The slide begins on the first row past SlideAfterRow, hence the + 1.
    list.add(InsetOrder, SlideAfterRow + 1, "Boy's surface: bars and logo slide");
    // Each entry is a first and last row, both included, and every row between them counts as a
    // jump.
    for (const auto& rows : LogoJumpRows)
        for (int row = rows[0]; row <= rows[1]; ++row) list.add(InsetOrder, row, "Boy's surface: logo jump");
}

void deadline(EventList& list)
{
    using namespace deadlineSync;
    for (int row = 0; row < list.rows(); ++row) {
        // A row that is both kick and flash is reported as the kick.
        if (row % KickEvery == 0) list.add(PanelsOrder, row, "deadline: kick");
        if (row >= FlashFirstRow) list.add(PanelsOrder, row, "deadline: flash");
    }
}

// A rule that names no shot keeps the one before, so a shot starts only where
// a rule names a different one.
void characterRoom(EventList& list)
{
    using namespace characterRoomSync;
    // Declared outside the loops so that a shot carries over from one order to the next; -1 makes
    // the first named shot count as new.
    int shot = -1;
    constexpr int scene = sceneNumber<CharacterRoomEffect>();
    for (int order = list.firstOrder(scene); order < list.endOrder(scene); ++order) {
        for (int row = 0; row < list.rows(); ++row) {
            const int next = shotFor(order, row);
            if (next >= 0 && next != shot) {
                shot = next;
                list.add(order, row, "character room: new shot");
            }
            // Tested after the shot is updated, so a cut on the row where its shot starts merges
            // into "new shot".
            if (shot == CutsShot && std::any_of(std::begin(CutShots), std::end(CutShots), [&](const CutShot& c) { return c.row == row; }))
                list.add(order, row, "character room: hard cut");
            if (shot == FlightShot && insetRow(row)) list.add(order, row, "character room: inset");
        }
    }
}

// The final image fades in from nothing, so its row is no event.
void greetings(EventList& list)
{
    using namespace greetingsSync;
    list.add(GreetingsOrder, 0, "greetings: strip");
    list.add(FinalOrder, 0, "greetings: strip gone");
}

}  // namespace

std::vector<SceneEvent> sceneEvents(int orders, int rows)
{
    EventList list(orders, rows);
    // Goes first so that a scene's opening row is named as the scene change, whatever else the
    // scene fires there.
    sceneChanges(list);
    title(list);
    metaballTunnel(list);
    tunnelFlight(list);
    boySurface(list);
    deadline(list);
    characterRoom(list);
    greetings(list);
    return list.sorted();
}
