// SPDX-License-Identifier: MIT
// The page side of the web host (an Emscripten JS library): the clock, the
// sleep that gives the browser its turn, the canvas, and the speaker's
// blocks. The page passes its parts in the module's settings:
//   canvas     the <canvas id="screen"> element, which holds the picture at
//              its own resolution, its data-tick attribute the tick: always
//              the picture shown when the run is paused, stopped, ended or
//              under the virtual clock; while a real-time run plays, within
//              a quarter of a second of it
//   speaker    optional; speaker.ready(), and speaker.block(first, now,
//              samples) plays 16-bit samples stamped on the run's clock
//   onDisplayStart(realTime), onDisplayEnd(code, stoppedTick)
//   onPicture(rgba, width, height, first, last, tick)   optional; each
//              new picture, of which rows first..last-1 are new, for a view
//              that shows it scaled (rgba is valid during the call only)
//   onFollow()                       optional; the canvas has just followed
//              the picture: the page's own readouts may change with it, in
//              the same frame
//   onProgress(tick)                 optional; under the virtual clock, the
//              tick reached each time the run gives the browser its turn
// and the module gives it webRelease(), which lets go of every timer, frame
// request and port the run holds, so that nothing keeps a finished or
// abandoned run alive.
//
// The run goes in slices. In real time a slice runs at each animation
// frame: the program is woken at the deadline it slept to and runs on, its
// sleeps up to the frame's time returning at once with its clock set to
// their deadlines, so it sees the time it would have seen had each sleep
// been exact; the first sleep past the frame ends the slice. Under the
// virtual clock a slice runs for kSliceMs and the next comes through a
// message, at once. Either way the browser gets a turn between slices.
mergeInto(LibraryManager.library, {
  $webClock__postset: 'Module["webRelease"] = function () { webClock.release(); };',
  $webClock__deps: ['$webScreen'],
  $webClock: {
    paused: 0,  // ms the page did not run us, left out of the run's clock
    // A wake-up this much later than asked means the browser held the page
    // (a hidden tab, a stall): that time is left out.
    maxLateMs: 250,
    // A wake-up this much late (a slow frame, a busy machine) is one the
    // run sees, as a late wake-up natively: its clock goes to now.
    catchUpMs: 50,
    // The longest slice: in real time, past this the run waits for the
    // next frame even when it is behind; under the virtual clock, the next
    // slice comes at once.
    sliceMs: {real: 12, virtual: 20},
    // Until the display says otherwise (and before it: the command line).
    realTime: true,
    program: 0,     // the run's clock: the deadline of its last sleep, or now
    due: Infinity,  // sleeps up to this return at once
    sliceStart: 0,  // when the slice began, on the wall clock
    sleeper: null,  // {deadline, wakeUp} while the run sleeps
    frame: 0,       // the animation frame requested
    watchdog: 0,    // a timer in case no frame comes (a hidden page)
    channel: null,
    released: false,
    wall: function() { return performance.now() - webClock.paused; },
    beginSlice: function(now) {
      webClock.sliceStart = now;
      webClock.due = webClock.realTime ? now : Infinity;
    },
    // Wakes the run if its deadline has come (always under the virtual
    // clock); it runs until its next sleep past the slice.
    wake: function() {
      const sleeper = webClock.sleeper;
      if (!sleeper || webClock.released) return;
      let now = webClock.wall();
      if (webClock.realTime) {
        if (sleeper.deadline > now) return;
        const late = now - sleeper.deadline;
        if (late > webClock.maxLateMs) {
          webClock.paused += late;
          now -= late;
        }
        webClock.program = late > webClock.catchUpMs && late <= webClock.maxLateMs
            ? now : sleeper.deadline;
      }
      webClock.sleeper = null;
      webClock.beginSlice(now);
      sleeper.wakeUp();
    },
    // A sleep this far past its deadline is ended by the timer.
    watchMs: 100,
    // The timer: wakes the run when its sleep is that late, or waits on.
    watch: function() {
      const c = webClock;
      c.watchdog = 0;
      if (!c.sleeper || c.released) return;
      const wait = c.sleeper.deadline + c.watchMs - c.wall();
      if (wait > 1)
        c.watchdog = setTimeout(c.watch, wait);
      else
        c.wake();
    },
    // Real time: each animation frame runs a slice and then draws the
    // latest picture.
    onFrame: function() {
      webClock.frame = requestAnimationFrame(webClock.onFrame);
      webClock.wake();
      if (webClock.released) return;
      Module['_web_animation_frame']();
      if (webScreen.due()) webScreen.follow();
    },
    release: function() {
      webClock.released = true;
      webClock.sleeper = null;
      if (webClock.frame) cancelAnimationFrame(webClock.frame);
      if (webClock.watchdog) clearTimeout(webClock.watchdog);
      webClock.frame = webClock.watchdog = 0;
      // A port with a handler stays alive, and the run with it, while its
      // other end does.
      if (webClock.channel) {
        webClock.channel.port1.onmessage = null;
        webClock.channel.port1.close();
        webClock.channel.port2.close();
        webClock.channel = null;
      }
    },
  },

  web_now_ms__deps: ['$webClock'],
  // The run's clock.
  web_now_ms: function() { return webClock.realTime ? webClock.program : webClock.wall(); },

  web_wall_ms__deps: ['$webClock'],
  // The time now, for what is measured against the browser's clocks.
  web_wall_ms: function() { return webClock.wall(); },

  web_clock_start__deps: ['$webClock'],
  web_clock_start: function() {
    webClock.program = webClock.wall();
    webClock.beginSlice(webClock.program);
  },

  // Sleeps to a point of the run's clock. Within the slice this returns at
  // once, the clock set to the deadline; otherwise the browser gets its turn
  // until the slice the deadline falls in.
  web_sleep_until__deps: ['$webClock'],
  web_sleep_until: function(deadline) {
    const c = webClock;
    // Rewinding after the wake-up, the sleep must be handed back to
    // Asyncify, which then returns from it.
    if (Asyncify.state === Asyncify.State.Normal) {
      if (c.released) return;
      if (deadline <= c.due && c.wall() - c.sliceStart < c.sliceMs[c.realTime ? 'real' : 'virtual']) {
        if (deadline > c.program) c.program = deadline;
        return;
      }
    }
    Asyncify.handleSleep(function (wakeUp) {
      if (c.released) return;
      c.sleeper = {deadline, wakeUp};
      // Frames stop in a hidden page: a timer wakes the run all the same
      // (as late as the browser lets it), its picture drawn when a frame
      // comes. One timer outlives the sleeps that frames end in time, so
      // that a frame costs no timer of its own.
      if (!c.watchdog) c.watchdog = setTimeout(c.watch, Math.max(0, deadline - c.wall()) + c.watchMs);
      if (!c.frame) c.frame = requestAnimationFrame(c.onFrame);
    });
  },

  // Under the virtual clock, at each tick: past the slice's time the
  // browser gets its turn, and the page hears how far the run is.
  web_yield__deps: ['$webClock'],
  web_yield: function(tick) {
    const c = webClock;
    if (Asyncify.state === Asyncify.State.Normal) {
      if (c.released || c.wall() - c.sliceStart < c.sliceMs.virtual) return;
      if (Module['onProgress']) Module['onProgress'](tick);
    }
    Asyncify.handleSleep(function (wakeUp) {
      if (c.released) return;
      c.sleeper = {deadline: -Infinity, wakeUp};
      if (!c.channel) {
        c.channel = new MessageChannel();
        c.channel.port1.onmessage = c.wake;
      }
      c.channel.port2.postMessage(0);
    });
  },

  $webScreen: {
    context: null,
    image: null,   // ImageData over the picture in the module's memory
    at: 0,         // where in it
    pixels: null,  // the same bytes, as the page's view takes them
    shown: false,
    // While a real-time run plays, the canvas follows the picture at most
    // this often: each frame that changes the page costs the browser a
    // style, layout and paint pass, more than the run's own slice.
    followMs: 250,
    followed: -Infinity,  // when it last did
    tick: 0,              // the tick of the latest picture
    first: Infinity,      // its rows first..last-1 are not in the canvas yet
    last: -1,
    // The image and the view's bytes over the picture at rgba in memory.
    place: function(rgba, width, height) {
      const bytes = width * height * 4;
      webScreen.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, bytes), width, height);
      webScreen.at = rgba;
      webScreen.pixels = HEAPU8.subarray(rgba, rgba + bytes);
    },
    // Whether its time to follow has come, and whether the canvas is
    // behind then too.
    waited: function() { return performance.now() - webScreen.followed >= webScreen.followMs; },
    due: function() { return webScreen.last >= 0 && webScreen.waited(); },
    // The latest picture's new rows into the canvas, with its tick.
    follow: function() {
      const s = webScreen;
      if (s.last >= 0) {
        const {width, height} = s.image;
        // The memory may have grown since the picture (its place stays).
        if (s.image.data.buffer !== HEAPU8.buffer) s.place(s.at, width, height);
        s.context.putImageData(s.image, 0, 0, 0, s.first, width, s.last - s.first);
        s.first = Infinity;
        s.last = -1;
      }
      Module['canvas'].dataset.tick = s.tick;
      s.followed = performance.now();
      if (Module['onFollow']) Module['onFollow']();
    },
  },

  web_display_start__deps: ['$webScreen', '$webClock'],
  web_display_start: function(realTime) {
    const canvas = Module['canvas'];
    webScreen.context = canvas.getContext('2d', {alpha: false, willReadFrequently: true});
    webClock.realTime = !!realTime;
    webClock.beginSlice(webClock.wall());
    if (realTime && !webClock.frame) webClock.frame = requestAnimationFrame(webClock.onFrame);
    if (Module['onDisplayStart']) Module['onDisplayStart'](!!realTime);
  },

  web_display_show__deps: ['$webScreen'],
  // The picture of a tick, of which rows first..last-1 are new.
  web_display_show: function(rgba, width, height, tick, first, last) {
    const canvas = Module['canvas'];
    let follow = !webClock.realTime || webScreen.waited();
    if (canvas.width !== width || canvas.height !== height || !webScreen.image) {
      canvas.width = width;
      canvas.height = height;
      // Hidden, the canvas is only written and read back: kept in memory
      // it takes the picture's rows without a trip to the GPU.
      webScreen.context = canvas.getContext('2d', {alpha: false, willReadFrequently: true});
      first = 0;
      last = height;
      follow = true;
    }
    // The picture straight from the module's memory, no copy: the same
    // image while the memory and the picture's place in it stay.
    const image = webScreen.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || webScreen.at !== rgba ||
        image.width !== width || image.height !== height)
      webScreen.place(rgba, width, height);
    webScreen.tick = tick;
    webScreen.first = Math.min(webScreen.first, first);
    webScreen.last = Math.max(webScreen.last, last);
    if (Module['onPicture'])
      Module['onPicture'](webScreen.pixels, width, height, first, last, tick);
    if (follow) webScreen.follow();
    if (!webScreen.shown) {
      webScreen.shown = true;
      performance.mark('first picture');
    }
  },

  // The run's state ("paused at tick N", "speed 2x", both, or nothing) at
  // the tick shown.
  web_display_status__deps: ['$webScreen'],
  web_display_status: function(status, tick) {
    // Paused (or going on), the canvas is the picture shown.
    if (webScreen.image) webScreen.follow();
    if (Module['onStatus']) Module['onStatus'](UTF8ToString(status), tick);
  },

  // The study panel's moment: the dump's JSON (study.js).
  web_study_moment: function(json) {
    if (Module['onStudy']) Module['onStudy'](UTF8ToString(json));
  },

  web_display_end__deps: ['$webClock', '$webScreen'],
  web_display_end: function(code, stoppedTick) {
    if (webScreen.image) webScreen.follow();
    if (webClock.frame) cancelAnimationFrame(webClock.frame);
    webClock.frame = 0;
    if (Module['onDisplayEnd']) Module['onDisplayEnd'](code, stoppedTick);
  },

  // A block of the speaker's 48 kHz signal; first: its first sample on the
  // run's clock, now: the time now in samples on the same scale.
  web_speaker_block: function(first, samples, count, now) {
    const speaker = Module['speaker'];
    if (!speaker || !speaker.ready()) return;
    // A copy the audio thread takes over; it scales the samples.
    speaker.block(first, now, HEAP16.slice(samples >> 1, (samples >> 1) + count));
  },
});
