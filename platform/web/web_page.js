// The web backend's calls into the page (web_platform.cpp), an emscripten
// JavaScript library.
mergeInto(LibraryManager.library, {
  // Returns at the browser's next animation frame, which shows what was drawn.
  webWaitForFrame__sig: 'v',
  webWaitForFrame: function() {
    return Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); });
  },
  // Where the music of the frame shown is, how many frames have been
  // shown, and whether the show is paused.
  webPublishPosition__sig: 'viidii',
  webPublishPosition: function(order, row, seconds, frames, paused) {
    globalThis.brastelwickPosition = {order: order, row: row, seconds: seconds, frames: frames, paused: !!paused};
  },
  // Whether the page asked (globalThis.brastelwickPauseAt = {order, row})
  // for a pause once the frames reach a position, as Space would; asked
  // once.
  webPauseAsked__sig: 'iii',
  webPauseAsked: function(order, row) {
    var at = globalThis.brastelwickPauseAt;
    if (!at || order < at.order || (order == at.order && row < at.row)) return 0;
    globalThis.brastelwickPauseAt = null;
    return 1;
  },
  webToggleFullScreen__sig: 'v',
  webToggleFullScreen: function() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  },
});
