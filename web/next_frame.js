// The game's wait for the display's next frame, in the browser (src/main.cpp, drain_events).
// Asyncify unwinds the game to the page and resumes it in the frame's callback; that callback
// runs as the runtime's own timers do (callUserCallback), so that the game's main returning
// there, after Exit, still ends the program.
mergeInto(LibraryManager.library, {
  wait_for_next_frame__deps: ['$callUserCallback'],
  wait_for_next_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      requestAnimationFrame(function () {
        callUserCallback(wakeUp);
      });
    });
  },
});
