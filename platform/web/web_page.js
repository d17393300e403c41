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
  webToggleFullScreen__sig: 'v',
  webToggleFullScreen: function() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  },
});
