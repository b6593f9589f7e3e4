// SPDX-License-Identifier: MIT
// The page side of the web host (an Emscripten JS library): the clock, the
// sleep that gives the browser its turn, the canvas, and the speaker's
// blocks. The page passes its parts in the module's settings:
//   canvas   the <canvas id="screen"> element
//   speaker  optional; speaker.ready(), and speaker.block(first, now, samples)
//            plays Float32 samples stamped on the run's clock
//   onDisplayStart(realTime), onDisplayEnd(code, stoppedTick)
mergeInto(LibraryManager.library, {
  $webClock: {
    paused: 0,  // ms the page did not run us, left out of the run's clock
    // A wake-up this much later than asked means the browser held the page
    // (a hidden tab, a stall): that time is left out.
    maxLateMs: 250,
    channel: null,
    now: function () {
      return performance.now() - webClock.paused;
    },
  },

  web_now_ms__deps: ['$webClock'],
  web_now_ms: function () {
    return webClock.now();
  },

  // Sleeps to a point of the run's clock, always giving the browser a turn.
  // Short waits go through a message and then a timer set from it, which
  // browsers do not clamp to 4 ms as they do timers set from timers, so the
  // writer's 2.2 ms beat keeps time.
  web_sleep_until__deps: ['$webClock'],
  web_sleep_until: function (deadline) {
    Asyncify.handleSleep(function (wakeUp) {
      if (!webClock.channel) {
        webClock.channel = new MessageChannel();
        webClock.channel.port1.onmessage = function () {
          const next = webClock.pending;
          webClock.pending = null;
          if (next) next();
        };
      }
      // Browsers hold back timers set from timers to 4 ms at least, which
      // matters only for shorter waits; a wait already over still goes
      // through a message, so that the browser gets its turn.
      const wait = function () {
        const remaining = deadline - webClock.now();
        if (remaining >= 4) {
          setTimeout(check, remaining);
          return;
        }
        webClock.pending = remaining > 0 ? () => setTimeout(check, remaining) : check;
        webClock.channel.port2.postMessage(0);
      };
      const check = function () {
        const late = webClock.now() - deadline;
        if (late < 0) {
          wait();
          return;
        }
        if (late > webClock.maxLateMs) webClock.paused += late;
        wakeUp();
      };
      wait();
    });
  },

  $webScreen: {
    context: null,
    image: null,
    frameRequest: 0,
    shown: false,
  },

  web_display_start__deps: ['$webScreen'],
  web_display_start: function (realTime) {
    const canvas = Module['canvas'];
    webScreen.context = canvas.getContext('2d', {alpha: false});
    if (realTime) {
      const frame = function () {
        webScreen.frameRequest = requestAnimationFrame(frame);
        Module['_web_animation_frame']();
      };
      webScreen.frameRequest = requestAnimationFrame(frame);
    }
    if (Module['onDisplayStart']) Module['onDisplayStart'](!!realTime);
  },

  web_display_show__deps: ['$webScreen'],
  // The picture of a tick; the canvas's data-tick attribute tells which.
  web_display_show: function (rgba, width, height, tick) {
    const canvas = Module['canvas'];
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      webScreen.image = null;
      webScreen.context = canvas.getContext('2d', {alpha: false});
    }
    if (!webScreen.image) webScreen.image = webScreen.context.createImageData(width, height);
    webScreen.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    webScreen.context.putImageData(webScreen.image, 0, 0);
    canvas.dataset.tick = tick;
    if (!webScreen.shown) {
      webScreen.shown = true;
      performance.mark('first picture');
    }
  },

  web_display_end__deps: ['$webScreen'],
  web_display_end: function (code, stoppedTick) {
    if (webScreen.frameRequest) cancelAnimationFrame(webScreen.frameRequest);
    webScreen.frameRequest = 0;
    if (Module['onDisplayEnd']) Module['onDisplayEnd'](code, stoppedTick);
  },

  // A block of the speaker's 48 kHz signal; first: its first sample on the
  // run's clock, now: the run's clock now in samples.
  web_speaker_block: function (first, samples, count, now) {
    const speaker = Module['speaker'];
    if (!speaker || !speaker.ready()) return;
    const block = new Float32Array(count);
    const ints = HEAP16.subarray(samples >> 1, (samples >> 1) + count);
    for (let i = 0; i < count; ++i) block[i] = ints[i] / 32768;
    speaker.block(first, now, block);
  },
});
