// The web backend's calls into the page (web_platform.cpp), an emscripten
// JavaScript library.
mergeInto(LibraryManager.library, {
  // Returns at the browser's next animation frame, which shows what was drawn.
  webWaitForFrame__sig: 'v',
  webWaitForFrame: function() {
    return Asyncify.handleSleep(function(wakeUp) { requestAnimationFrame(function() { wakeUp(); }); });
  },
  // Where the music heard is, and how many frames have been shown.
  webPublishPosition__sig: 'viidi',
  webPublishPosition: function(order, row, seconds, frames) {
    globalThis.brastelwickPosition = {order: order, row: row, seconds: seconds, frames: frames};
  },
  webToggleFullScreen__sig: 'v',
  webToggleFullScreen: function() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function() {});
  },
});
