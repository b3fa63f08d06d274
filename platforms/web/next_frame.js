// The game's wait for the display's next frame, in the browser (src/main.cpp, drain_events).
// Asyncify unwinds the game to the page and resumes it in the frame's callback; that callback
// runs as the runtime's own timers do (callUserCallback), so that the game's main returning
// there, after Exit, still ends the program.
//
// A quiet wait (nothing heard, and no new frame shown since the last wait) first
// waits for any event the game's SDL could hear, on the page or the window, or a quarter of a
// second, whichever is first: SDL's own handlers queue the event in the same task, so the
// frame after it drains it. The quarter second bounds what any event not in the list would
// wait.
mergeInto(LibraryManager.library, {
  wait_for_next_frame__deps: ['$callUserCallback'],
  wait_for_next_frame: function (quiet) {
    var wakers = ['mousedown', 'mouseup', 'mousemove', 'wheel', 'pointerdown', 'pointerup',
                  'pointermove', 'touchstart', 'touchend', 'touchmove', 'touchcancel', 'keydown',
                  'keyup', 'keypress', 'focus', 'blur', 'resize', 'visibilitychange',
                  'fullscreenchange', 'beforeunload'];
    return Asyncify.handleSleep(function (wakeUp) {
      function nextFrame() {
        requestAnimationFrame(function () {
          callUserCallback(wakeUp);
        });
      }
      if (!quiet) {
        nextFrame();
        return;
      }
      var timer;
      function heard() {
        clearTimeout(timer);
        wakers.forEach(function (type) {
          window.removeEventListener(type, heard, true);
        });
        nextFrame();
      }
      wakers.forEach(function (type) {
        window.addEventListener(type, heard, true);
      });
      timer = setTimeout(heard, 250);
    });
  },
});
