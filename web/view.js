// SPDX-License-Identifier: MIT
// The picture as the page shows it: scaled into a canvas sized in device
// pixels, sharp as in the window. Each source pixel is enlarged by the whole
// factor at or above the target size, nearest neighbour, and brought to the
// target by one linear step, so every pixel's block comes out the same size
// within one device pixel and only the seams between blocks are blended
// (over one device pixel at most). WebGL does it in one pass; without WebGL
// two 2D drawImage steps do the same. With integer scaling each source
// pixel is a whole block, at the largest whole factors that fit, centred.
const kVertex = `
attribute vec2 corner;
varying vec2 place;
void main() {
  place = corner * 0.5 + 0.5;
  place.y = 1.0 - place.y;
  gl_Position = vec4(corner, 0.0, 1.0);
}`;
// Sampled at the source pixel's centre except within half an enlarged pixel
// of its edge, where the linear filter blends it with its neighbour: what a
// linear step after a whole-factor nearest enlargement gives.
const kFragment = `
precision highp float;
uniform sampler2D picture;
uniform vec2 size;
uniform vec2 factor;
varying vec2 place;
void main() {
  vec2 texel = place * size;
  vec2 from_centre = fract(texel) - 0.5;
  vec2 flat_part = 0.5 - 0.5 / factor;
  vec2 at = floor(texel) + 0.5 + (from_centre - clamp(from_centre, -flat_part, flat_part)) * factor;
  gl_FragColor = texture2D(picture, at / size);
}`;

// The whole factor at or above an enlargement from source to target pixels.
export function wholeFactor(source, target) {
  return Math.max(1, Math.ceil(target / source - 1e-9));
}

// The largest whole multiple of source within span (span itself when the
// source is larger).
function wholeSpan(source, span) {
  return span >= source ? Math.floor(span / source) * source : span;
}

export class View {
  // canvas: the shown one. onCanvas(canvas) is told of the canvas that
  // takes its place when WebGL is lost for good (a canvas that had WebGL
  // cannot draw in 2D).
  constructor(canvas, integer = false, onCanvas = null) {
    this.integer = integer;
    this.onCanvas = onCanvas;
    this.width = 0;   // the picture's
    this.height = 0;
    this.tick = -1;   // the tick of the picture shown
    this.pixels = null;  // a copy of it, RGBA, to draw it again in a new context
    this.gl = null;
    this.lost = false;
    this.fallback = 0;
    this.use(canvas, true);
  }

  // Draws on canvas, with WebGL when webgl and it can.
  use(canvas, webgl) {
    this.canvas = canvas;
    this.gl = null;
    this.context = null;
    if (webgl) {
      try {
        this.gl = canvas.getContext('webgl', {alpha: false, antialias: false, depth: false,
          premultipliedAlpha: false, powerPreference: 'low-power'});
      } catch (e) {
        this.gl = null;
      }
      if (this.gl && !this.setUpGl()) this.gl = null;
    }
    if (this.gl) {
      // A lost context (the GPU reset, the browser short of them) is waited
      // for; back, it is set up anew and shows the picture again. One that
      // does not come back is left for the 2D way.
      canvas.addEventListener('webglcontextlost', (e) => {
        e.preventDefault();
        this.lost = true;
        clearTimeout(this.fallback);
        this.fallback = setTimeout(() => this.fallBack(), View.restoreWaitMs);
      });
      canvas.addEventListener('webglcontextrestored', () => {
        clearTimeout(this.fallback);
        if (this.canvas !== canvas) return;
        this.lost = false;
        if (!this.setUpGl()) {
          this.fallBack();
          return;
        }
        this.upload();
        this.draw();
      });
    } else {
      this.context = canvas.getContext('2d', {alpha: false});
      // The picture at its own resolution, and enlarged by whole factors.
      this.source = document.createElement('canvas');
      this.step = document.createElement('canvas');
    }
  }

  // WebGL gone for good: a new canvas in the old one's place, drawn in 2D.
  fallBack() {
    const old = this.canvas;
    if (!this.lost || !old.isConnected) return;
    this.lost = false;
    const canvas = old.cloneNode(false);
    canvas.width = old.width;
    canvas.height = old.height;
    old.replaceWith(canvas);
    this.use(canvas, false);
    this.upload();
    this.draw();
    if (this.onCanvas) this.onCanvas(canvas);
  }

  // The whole of the picture kept into the context's texture or source.
  upload() {
    const {width, height, pixels} = this;
    if (!pixels || !width) return;
    const gl = this.gl;
    if (gl) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      return;
    }
    this.source.width = width;
    this.source.height = height;
    this.source.getContext('2d', {alpha: false}).putImageData(
        new ImageData(new Uint8ClampedArray(pixels.buffer, 0, width * height * 4), width, height), 0, 0);
  }

  setUpGl() {
    const gl = this.gl;
    const compile = (type, text) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kVertex));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, kFragment));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return false;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    this.size = gl.getUniformLocation(program, 'size');
    this.factor = gl.getUniformLocation(program, 'factor');
    return true;
  }

  // The picture of a tick: RGBA bytes, width x height, of which rows
  // first..last-1 are new.
  show(rgba, width, height, first = 0, last = height, tick = -1) {
    const gl = this.gl;
    const resized = width !== this.width || height !== this.height;
    if (resized || !this.pixels) {
      this.pixels = new Uint8Array(width * height * 4);
      first = 0;
      last = height;
    }
    this.pixels.set(rgba.subarray(first * width * 4, last * width * 4), first * width * 4);
    if (gl) {
      if (resized) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      } else if (last > first) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, width, last - first, gl.RGBA, gl.UNSIGNED_BYTE,
            rgba.subarray(first * width * 4, last * width * 4));
      }
    } else {
      if (resized) {
        this.source.width = width;
        this.source.height = height;
        first = 0;
        last = height;
      }
      if (last > first) {
        const rows = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset + first * width * 4,
            (last - first) * width * 4), width, last - first);
        this.source.getContext('2d', {alpha: false}).putImageData(rows, 0, first);
      }
    }
    this.width = width;
    this.height = height;
    this.tick = tick;
    this.draw();
  }

  // The shown canvas's size in device pixels.
  resize(width, height) {
    if (this.canvas.width === width && this.canvas.height === height) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.draw();
  }

  // Black, until the next picture.
  clear() {
    this.width = this.height = 0;
    this.tick = -1;
    this.pixels = null;
    this.draw();
  }

  draw() {
    const {canvas, width, height} = this;
    // Where the picture goes in the canvas.
    const w = this.integer && width ? wholeSpan(width, canvas.width) : canvas.width;
    const h = this.integer && height ? wholeSpan(height, canvas.height) : canvas.height;
    const x = (canvas.width - w) >> 1, y = (canvas.height - h) >> 1;
    const kx = wholeFactor(width, w), ky = wholeFactor(height, h);
    const gl = this.gl;
    if (gl) {
      if (this.lost) return;
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
      if (!width) return;
      gl.viewport(x, y, w, h);
      gl.uniform2f(this.size, width, height);
      gl.uniform2f(this.factor, kx, ky);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      return;
    }
    const c = this.context;
    c.fillStyle = '#000';
    c.fillRect(0, 0, canvas.width, canvas.height);
    if (!width) return;
    const step = this.step;
    step.width = width * kx;
    step.height = height * ky;
    const s = step.getContext('2d', {alpha: false});
    s.imageSmoothingEnabled = false;
    s.drawImage(this.source, 0, 0, step.width, step.height);
    c.imageSmoothingEnabled = true;
    c.imageSmoothingQuality = 'low';
    c.drawImage(step, x, y, w, h);
  }
}

// How long a lost WebGL context is waited for before the 2D way takes over.
View.restoreWaitMs = 2000;
